// Number <-> text conversions of the record layer (edit descriptors and free form).
// Output follows gfortran byte for byte; digits come from std::to_chars, which rounds the
// exact binary value correctly (ties to even, as glibc's printf does).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::recio::num {

// Sign control of numeric output (S/SS default, SP forces '+').
struct OutCtl {
  bool plus = false;  // SP in effect
  int scale = 0;      // kP
};

// Each put_* appends exactly w characters (w > 0) to out, or the minimal text when w == 0.
void put_int(std::string& out, std::int64_t v, int w, int m, const OutCtl& c);
void put_F(std::string& out, double x, int w, int d, const OutCtl& c);
// E and D: 0.ddd form scaled by kP; e = exponent digits (0: the default form). ech 'E' or 'D'.
void put_E(std::string& out, double x, int w, int d, int e, char ech, const OutCtl& c);
void put_ES(std::string& out, double x, int w, int d, int e, const OutCtl& c);
void put_EN(std::string& out, double x, int w, int d, int e, const OutCtl& c);
// G: the range is decided in the item's precision (`single`: a 4-byte real widened).
void put_G(std::string& out, double x, int w, int d, int e, const OutCtl& c, bool single = false);
void put_L(std::string& out, bool v, int w);
// Free-form (list-directed) fields, without the separator: 4-byte and 8-byte integers in 11 and
// 20 columns, reals as gfortran's 1PG25.17E3 (8-byte) or 1PG16.9E2 (4-byte).
void put_list_int(std::string& out, std::int64_t v, bool wide);
void put_list_real(std::string& out, double x, bool single);

// ---- input ----
// Result codes: 0 ok, 1 not a number.
// Integer field (blanks already handled by the caller: `s` holds the field without blanks).
int parse_int(std::string_view s, std::int64_t& v);
// Real field of a formatted read as it stands in the record: blanks ignored (BN) or zeros (bz);
// d implied decimals when no point; scale kP when no exponent. A blank field, a sign or a point
// alone read as zero; a field may not end at an exponent letter or sign, and blanks alone after
// an exponent sign are exponent 0.
// With `single` the text is rounded once, straight to a 4-byte real (then widened exactly).
int parse_real_field(std::string_view s, bool bz, int d, int scale, double& v, bool single = false);
// A free-form real constant (no implied decimals, no scale; at least one digit).
int parse_real_free(std::string_view s, double& v, bool single = false);

}  // namespace tarvex::recio::num
