#include "recio/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvex::recio::num {

namespace {

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// Right-aligns `n` characters of `s` in w columns (w == 0: as they stand).
void put_right(std::string& out, const char* s, std::size_t n, int w) {
  if (w > 0) out.append(static_cast<std::size_t>(w) - n, ' ');
  out.append(s, n);
}

// Infinity and NaN, laid out as gfortran does.
void put_nonfinite(std::string& out, double x, int w, bool plus) {
  const bool nan = std::isnan(x);
  const bool neg = !nan && std::signbit(x);
  int nb = w;
  if (nb == 0) nb = nan ? 3 : ((neg || plus) ? 4 : 3);
  if (nb < 3) return put_stars(out, nb);
  std::string f(static_cast<std::size_t>(nb), ' ');
  if (nan) {
    std::memcpy(&f[nb - 3], "NaN", 3);
  } else {
    const bool sign = neg || plus;
    if (neg && nb == 3) return put_stars(out, nb);
    if (nb > 8 || (nb == 8 && !sign)) std::memcpy(&f[nb - 8], "Infinity", 8);
    else std::memcpy(&f[nb - 3], "Inf", 3);
    if (sign) {
      const char sc = neg ? '-' : '+';
      if (nb < 9 && nb > 3) f[nb - 4] = sc;
      else if (nb > 8) f[nb - 9] = sc;
    }
  }
  out += f;
}

// Scientific digits of ax > 0: `nd` significant digits into dig, returns the decimal exponent X
// with ax ~ d.ddd x 10^X.
int sci_digits(double ax, int nd, char* dig) {
  char buf[320];  // nd <= 201 digits, the point and the exponent
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, nd - 1);
  const char* p = buf;
  int n = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') dig[n++] = *p;
    ++p;
  }
  int ex = 0;
  std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, r.ptr, ex);
  return ex;
}

// Exponent digits beyond this print the field as asterisks (as decimals beyond 200 do); the
// body of an E/ES/EN field then holds at most 203 + 202 characters.
constexpr int kMaxExpDigits = 200;
constexpr std::size_t kBodyLen = 416;

// Exponent field of E/D/ES output; returns false when it does not fit.
bool exponent_field(char* buf, int& n, int ex, int e, char ech, bool minimal) {
  if (e > kMaxExpDigits) return false;
  const int ae = ex < 0 ? -ex : ex;
  const char sg = ex < 0 ? '-' : '+';
  n = 0;
  if (minimal && ex == 0) return true;  // E0.d and its kin leave a zero exponent out
  int nd;
  if (minimal) {
    buf[n++] = ech;
    nd = ae >= 100 ? 3 : (ae >= 10 ? 2 : 1);
    if (e > nd) nd = e;
  } else if (e == 0) {
    if (ae <= 99) {
      buf[n++] = ech;
      nd = 2;
    } else if (ae <= 999) {
      nd = 3;
    } else {
      return false;
    }
  } else {
    long lim = 1;
    for (int i = 0; i < e && lim <= 1000000000L; ++i) lim *= 10;
    if (ae >= lim) return false;
    buf[n++] = ech;
    nd = e;
  }
  buf[n++] = sg;
  for (int i = nd - 1, v = ae; i >= 0; --i, v /= 10) buf[n + i] = static_cast<char>('0' + v % 10);
  n += nd;
  return true;
}

// Assembles sign, optional leading zero and the rest; drops the zero when the field is tight.
void put_assembled(std::string& out, bool neg, bool plus, bool opt_zero, const char* body, std::size_t nbody,
                   int w) {
  const std::size_t ns = (neg || plus) ? 1 : 0;
  std::size_t len = ns + (opt_zero ? 1 : 0) + nbody;
  bool zero = opt_zero;
  if (opt_zero && (w == 0 || len > static_cast<std::size_t>(w))) {
    zero = false;
    --len;
  }
  if (w > 0 && len > static_cast<std::size_t>(w)) return put_stars(out, w);
  if (w > 0) out.append(static_cast<std::size_t>(w) - len, ' ');
  if (ns) out += neg ? '-' : '+';
  if (zero) out += '0';
  out.append(body, nbody);
}

}  // namespace

void put_int(std::string& out, std::int64_t v, int w, int m, const OutCtl& c) {
  char dig[32];
  int nd = 0;
  std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  while (a) {
    dig[31 - nd++] = static_cast<char>('0' + a % 10);
    a /= 10;
  }
  if (nd == 0 && m != 0) dig[31 - nd++] = '0';
  while (nd < m && nd < 31) dig[31 - nd++] = '0';
  if (nd == 0) {  // Iw.0 of zero: all blanks, with no sign even under SP
    out.append(static_cast<std::size_t>(w > 0 ? w : 1), ' ');
    return;
  }
  const bool sg = v < 0 || c.plus;
  const int len = nd + (sg ? 1 : 0);
  if (w > 0 && len > w) return put_stars(out, w);
  if (w > 0) out.append(static_cast<std::size_t>(w - len), ' ');
  if (sg) out += v < 0 ? '-' : '+';
  out.append(dig + 32 - nd, static_cast<std::size_t>(nd));
}

void put_F(std::string& out, double x, int w, int d, const OutCtl& c) {
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, c.plus);
  const bool neg = std::signbit(x);
  double ax = std::fabs(x);
  int prec = d + c.scale;
  int shift = c.scale;
  if (prec < 0) {  // rounding left of the units digit: scale first (not exact, never used in practice)
    ax *= std::pow(10.0, c.scale);
    prec = d;
    shift = 0;
  }
  char sbuf[400];
  std::string big;
  char* buf = sbuf;
  std::size_t cap = sizeof sbuf;
  if (prec > 60) {
    big.resize(static_cast<std::size_t>(prec) + 340);
    buf = big.data();
    cap = big.size();
  }
  auto r = std::to_chars(buf, buf + cap, ax, std::chars_format::fixed, prec);
  char* dot = static_cast<char*>(std::memchr(buf, '.', static_cast<std::size_t>(r.ptr - buf)));
  const char* ip = buf;
  std::size_t nip = dot ? static_cast<std::size_t>(dot - buf) : static_cast<std::size_t>(r.ptr - buf);
  const char* fp = dot ? dot + 1 : r.ptr;
  std::size_t nfp = static_cast<std::size_t>(r.ptr - fp);
  std::string shifted;
  if (shift != 0) {  // move the point by the scale factor
    std::string digs(ip, nip);
    digs.append(fp, nfp);
    long point = static_cast<long>(nip) + shift;  // digits before the point
    if (point <= 0) {
      digs.insert(0, static_cast<std::size_t>(1 - point), '0');
      point = 1;
    }
    std::size_t lead = 0;
    while (lead + 1 < static_cast<std::size_t>(point) && digs[lead] == '0') ++lead;
    shifted = digs.substr(lead, static_cast<std::size_t>(point) - lead);
    shifted += '.';
    shifted.append(digs, static_cast<std::size_t>(point), std::string::npos);
    std::size_t sd = shifted.find('.');
    ip = shifted.data();
    nip = sd;
    fp = shifted.data() + sd + 1;
    nfp = shifted.size() - sd - 1;
  }
  // the zero before the point is optional; F0.d leaves it out
  const bool opt_zero = (nip == 1 && ip[0] == '0' && d > 0);
  char body[512];
  std::string bigbody;
  char* b = body;
  if (nip + nfp + 2 > sizeof body) {
    bigbody.resize(nip + nfp + 2);
    b = bigbody.data();
  }
  std::size_t nb = 0;
  if (!opt_zero) {
    std::memcpy(b, ip, nip);
    nb = nip;
  }
  b[nb++] = '.';
  std::memcpy(b + nb, fp, nfp);
  nb += nfp;
  put_assembled(out, neg, c.plus && !neg, opt_zero, b, nb, w);
}

void put_E(std::string& out, double x, int w, int d, int e, char ech, const OutCtl& c) {
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, c.plus);
  const int k = c.scale;
  if (d < 0 || k <= -d || k >= d + 2 || d > 200) return put_stars(out, w);
  const bool neg = std::signbit(x);
  const double ax = std::fabs(x);
  const int nd = k > 0 ? d + 1 : d + k;
  char dig[256];
  int ex;
  if (ax == 0) {
    std::memset(dig, '0', static_cast<std::size_t>(nd));
    ex = 0;
  } else {
    ex = sci_digits(ax, nd, dig) + 1 - k;
  }
  char body[kBodyLen];
  int nb = 0;
  if (k <= 0) {
    body[nb++] = '.';
    for (int i = 0; i < -k; ++i) body[nb++] = '0';
    std::memcpy(body + nb, dig, static_cast<std::size_t>(nd));
    nb += nd;
  } else {
    std::memcpy(body + nb, dig, static_cast<std::size_t>(k));
    nb += k;
    body[nb++] = '.';
    std::memcpy(body + nb, dig + k, static_cast<std::size_t>(nd - k));
    nb += nd - k;
  }
  int ne;
  if (!exponent_field(body + nb, ne, ex, e, ech, w == 0)) return put_stars(out, w);
  nb += ne;
  if (w == 0 && k <= 0) {  // E0.d keeps its zero
    std::memmove(body + 1, body, static_cast<std::size_t>(nb));
    body[0] = '0';
    ++nb;
  }
  put_assembled(out, neg, c.plus && !neg, k <= 0 && w > 0, body, static_cast<std::size_t>(nb), w);
}

void put_ES(std::string& out, double x, int w, int d, int e, const OutCtl& c) {
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, c.plus);
  if (d < 0 || d > 200) return put_stars(out, w);
  const bool neg = std::signbit(x);
  const double ax = std::fabs(x);
  char dig[256];
  int ex = 0;
  if (ax == 0) std::memset(dig, '0', static_cast<std::size_t>(d + 1));
  else ex = sci_digits(ax, d + 1, dig);
  char body[kBodyLen];
  int nb = 0;
  body[nb++] = dig[0];
  body[nb++] = '.';
  std::memcpy(body + nb, dig + 1, static_cast<std::size_t>(d));
  nb += d;
  int ne;
  if (!exponent_field(body + nb, ne, ex, e, 'E', w == 0)) return put_stars(out, w);
  nb += ne;
  put_assembled(out, neg, c.plus && !neg, false, body, static_cast<std::size_t>(nb), w);
}

void put_EN(std::string& out, double x, int w, int d, int e, const OutCtl& c) {
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, c.plus);
  if (d < 0 || d > 200) return put_stars(out, w);
  const bool neg = std::signbit(x);
  const double ax = std::fabs(x);
  char dig[256];
  int ex = 0, before = 1;
  if (ax == 0) {
    std::memset(dig, '0', static_cast<std::size_t>(d + 1));
  } else {
    // 1 to 3 digits before the point; the exponent is a multiple of 3. The digit count comes
    // from the value itself; when rounding carries into the next digit the rounded value is
    // the power of ten 10^ex, laid out in its own group (9999.995 -> 10.000E+03).
    const int x0 = sci_digits(ax, 40, dig);  // the exponent of the value itself
    const int m = ((x0 % 3) + 3) % 3;
    ex = sci_digits(ax, d + 1 + m, dig);
    const int m2 = ((ex % 3) + 3) % 3;
    if (ex != x0) {
      dig[0] = '1';
      std::memset(dig + 1, '0', static_cast<std::size_t>(d + m2));
    }
    before = m2 + 1;
    ex -= m2;
  }
  char body[kBodyLen];
  int nb = 0;
  std::memcpy(body, dig, static_cast<std::size_t>(before));
  nb = before;
  body[nb++] = '.';
  std::memcpy(body + nb, dig + before, static_cast<std::size_t>(d));
  nb += d;
  int ne;
  if (!exponent_field(body + nb, ne, ex, e, 'E', w == 0)) return put_stars(out, w);
  nb += ne;
  put_assembled(out, neg, c.plus && !neg, false, body, static_cast<std::size_t>(nb), w);
}

namespace {

// The range of Gw.d for ax > 0: s of the F(w-n).(d-s) form, or -1 for the E form. The bounds
// 0.1 - 0.05 10^-d, 10^s (1 - 0.5 10^-d) and 10^d - 0.5 are computed in the item's own
// precision, 10^k by repeated products, and compared in binary (as gfortran does): the item
// nearest a bound on its low side may take the next range.
template <class T>
int g_range(T ax, int d) {
  const T r = T(0.5);
  T exp_d = 1;
  for (int i = 0; i < d; ++i) exp_d *= 10;
  if (ax < T(0.1) - T(0.1) * r / exp_d || ax >= exp_d - r) return -1;
  const T t = 1 - r / exp_d;
  T p = 1;
  for (int s = 0; s < d; ++s, p *= 10) {
    if (ax < p * t) return s;
  }
  return d;
}

int g_range(double ax, int d, bool single) {
  if (ax == 0) return 1;
  if (d > 200) return -1;
  return single ? g_range(static_cast<float>(ax), d) : g_range(ax, d);
}

}  // namespace

void put_G(std::string& out, double x, int w, int d, int e, const OutCtl& c, bool single) {
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, c.plus);
  const int n = e > 0 ? e + 2 : 4;
  const double ax = std::fabs(x);
  OutCtl fc = c;
  fc.scale = 0;
  if (w == 0 && d > 0 && d <= 200) {
    // G0.d: the F or E form of Gw.d at its minimal width; the F form keeps its leading zero
    // and has no trailing blanks, the E form is E0.d.
    const int s = g_range(ax, d, single);
    if (s >= 0) {
      std::string f;
      put_F(f, x, d + 3, d - s, fc);
      out.append(f, f.find_first_not_of(' '), std::string::npos);
      return;
    }
    return put_E(out, x, 0, d, e, 'E', c);
  }
  if (d > 0 && w > n) {
    const int s = g_range(ax, d, single);
    if (s >= 0) {
      const std::size_t at = out.size();
      put_F(out, x, w - n, d - s, fc);
      if (out[at] == '*') {  // the whole field is starred
        out.resize(at);
        return put_stars(out, w);
      }
      out.append(static_cast<std::size_t>(n), ' ');
      return;
    }
  }
  put_E(out, x, w, d, e, 'E', c);
}

void put_L(std::string& out, bool v, int w) {
  if (w > 1) out.append(static_cast<std::size_t>(w - 1), ' ');
  out += v ? 'T' : 'F';
}

void put_list_int(std::string& out, std::int64_t v, bool wide) { put_int(out, v, wide ? 20 : 11, 1, OutCtl{}); }

void put_list_real(std::string& out, double x, bool single) {
  const int w = single ? 16 : 25, d = single ? 9 : 17, e = single ? 2 : 3;
  if (!std::isfinite(x)) return put_nonfinite(out, x, w, false);
  const int n = e + 2;
  const double ax = std::fabs(x);
  char dig[32];
  int s = 1;
  int ex = 0;
  if (ax != 0) {
    ex = sci_digits(ax, d, dig);
    s = ex + 1;
  }
  if (s >= 0 && s <= d) {
    put_F(out, x, w - n, d - s, OutCtl{});
    out.append(static_cast<std::size_t>(n), ' ');
    return;
  }
  char body[64];
  int nb = 0;
  if (std::signbit(x)) body[nb++] = '-';
  body[nb++] = dig[0];
  body[nb++] = '.';
  std::memcpy(body + nb, dig + 1, static_cast<std::size_t>(d - 1));
  nb += d - 1;
  int ne;
  exponent_field(body + nb, ne, ex, e, 'E', false);
  nb += ne;
  put_right(out, body, static_cast<std::size_t>(nb), w);
}

// ---- input ----

int parse_int(std::string_view s, std::int64_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (s.empty()) {
    v = 0;
    return 0;
  }
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    ++i;
    if (i == s.size()) return 1;
  }
  std::uint64_t a = 0;
  const std::uint64_t lim = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch < '0' || ch > '9') return 1;
    const std::uint64_t dgt = static_cast<std::uint64_t>(ch - '0');
    if (a > (lim - dgt) / 10) return 1;
    a = a * 10 + dgt;
  }
  v = neg ? static_cast<std::int64_t>(0 - a) : static_cast<std::int64_t>(a);
  return 0;
}

namespace {
bool ieq(std::string_view a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}
}  // namespace

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool exp_letter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

// Infinity and NaN by name (case ignored), after the sign.
bool nonfinite_name(std::string_view rest, bool neg, double& v) {
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  if (ieq(rest, "inf") || ieq(rest, "infinity")) {
    v = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (ieq(rest, "nan") || (rest.size() > 4 && ieq(rest.substr(0, 4), "nan(") && rest.back() == ')')) {
    v = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// A real number as gfortran reads it. Formatted fields (`field`): blanks follow BN/BZ, except
// that blanks before the sign, after it and right after the exponent letter are skipped; a field
// of blanks, or of a sign alone, is +0; digits are optional ("." or "-." read as zero); the
// exponent's magnitude is at most 9999. Free-form constants (!field) need a digit before the
// exponent. An exponent that ends the field at its letter or sign is an error; an exponent sign
// followed by blanks alone is exponent 0.
int parse_real(std::string_view s, bool field, bool bz, int d, int scale, double& v, bool single) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && blank(s[i])) ++i;
  if (i == n) {
    if (!field) return 1;
    v = 0.0;
    return 0;
  }
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  while (field && i < n && blank(s[i])) ++i;
  if (i == n) {
    if (!field) return 1;
    v = 0.0;
    return 0;
  }
  if (nonfinite_name(s.substr(i), neg, v)) return 0;
  if (!(s[i] >= '0' && s[i] <= '9') && s[i] != '.' && !exp_letter(s[i]) && s[i] != '+' && s[i] != '-') return 1;
  std::string m;
  m.reserve(n + 16);
  if (neg) m += '-';
  bool point = false;
  long after = 0;
  int ndig = 0;
  bool has_exp = false;
  for (; i < n; ++i) {
    char ch = s[i];
    if (blank(ch)) {
      if (!bz) continue;
      ch = '0';
    }
    if (ch >= '0' && ch <= '9') {
      m += ch;
      ++ndig;
      if (point) ++after;
    } else if (ch == '.') {
      if (point) return 1;
      point = true;
    } else if (ch == '+' || ch == '-') {
      has_exp = true;
      break;
    } else if (exp_letter(ch)) {
      has_exp = true;
      ++i;
      break;
    } else {
      return 1;
    }
  }
  if (ndig == 0 && !field) return 1;
  long ex = 0;
  if (has_exp) {
    while (i < n && blank(s[i])) ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      ++i;
    }
    if (i == n) return 1;  // the field ends at the letter or sign
    for (; i < n; ++i) {
      char ch = s[i];
      if (blank(ch)) {
        if (!bz) continue;
        ch = '0';
      }
      if (ch < '0' || ch > '9') return 1;
      if (ex < 100000) ex = ex * 10 + (ch - '0');
      if (field && ex > 9999) return 1;
    }
    if (eneg) ex = -ex;
  }
  if (ndig == 0) {  // no digits: zero with its sign
    v = neg ? -0.0 : 0.0;
    return 0;
  }
  long total = ex - (point ? after : d);
  if (!has_exp) total -= scale;
  m += 'e';
  m += std::to_string(total);
  v = single ? static_cast<double>(std::strtof(m.c_str(), nullptr)) : std::strtod(m.c_str(), nullptr);
  return 0;
}

}  // namespace

int parse_real_field(std::string_view s, bool bz, int d, int scale, double& v, bool single) {
  return parse_real(s, true, bz, d, scale, v, single);
}

int parse_real_free(std::string_view s, double& v, bool single) { return parse_real(s, false, false, 0, 0, v, single); }

}  // namespace tarvex::recio::num
