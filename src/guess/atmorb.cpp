/*
 * Keeps the shell occupation of the elements as short texts and uses it to put an atom's orbitals
 * into inner-then-valence order. ATMORB spreads the table over ELEMENTS, COUNTEL expands a text
 * such as "2s2p" into one orbital type per function, and ORDERAT matches these types against the
 * atom's own list. ORDERAT relies on the names ATMORB stores, so ATMORB has to run first. A core
 * count or orbital type that does not fit ends the run.
 */
#include "guess/atmorb.h"

#include <algorithm>
#include <cstring>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// 15 * 7 = 105 orbitals fit; COUNTEL itself checks no array bound, so longer shell texts would
// need a larger value.
constexpr int kMaxOrb = 128;  // orbitals of one shell text (15 tokens of at most 7)

// Rows of the element table: first and last atomic number, inner and valence shells.
struct ShellRow {
  int z1, z2;
  const char* core;
  const char* val;
};
// The rows cover 1 to 103 without a gap. The order inside a core text matters: ORDERAT keeps the
// last four or three core orbitals when core electrons are replaced, which is why row 72 to 80
// places 4f before 5s5p.
constexpr ShellRow kShellRows[] = {
    {1, 2, "", "1s"},
    {3, 10, "1s", "2s2p"},
    {11, 18, "1s2s2p", "3s3p"},
    {19, 20, "1s2s2p3s3p", "4s4p"},
    {21, 30, "1s2s2p3s3p", "4s3d"},
    {31, 36, "1s2s2p3s3p3d", "4s4p"},
    {37, 38, "1s2s2p3s3p3d4s4p", "5s5p"},
    {39, 48, "1s2s2p3s3p3d4s4p", "5s4d"},
    {49, 54, "1s2s2p3s3p3d4s4p4d", "5s5p"},
    {55, 56, "1s2s2p3s3p3d4s4p4d5s5p", "6s6p"},
    {57, 57, "1s2s2p3s3p3d4s4p4d5s5p", "6s5d"},
    {58, 71, "1s2s2p3s3p3d4s4p4d5s5p", "6s5d4f"},
    {72, 80, "1s2s2p3s3p3d4s4p4d4f5s5p", "6s5d"},
    {81, 86, "1s2s2p3s3p3d4s4p4d5s5p4f5d", "6s6p"},
    {87, 88, "1s2s2p3s3p3d4s4p4d5s5p4f5d6s6p", "7s7p"},
    {89, 89, "1s2s2p3s3p3d4s4p4d5s5p4f5d6s6p", "7s6d"},
    {90, 103, "1s2s2p3s3p3d4s4p4d5s5p4f5d6s6p", "7s6d5f"},
};

[[noreturn]] void bad_core(std::int32_t necp, std::int32_t ia) {
  GIVEUP();
  recio::write_list(IOUNIT.iout, " Invalid number of core electrons ", necp);
  recio::write_list(IOUNIT.iout, " For atom ", ia);
  SPLAT();
}

}  // namespace

// Copies entry i1 over entries i1+1 to i2 of a contiguous array of len-character items, counted
// from 1. For len = 30 and 21 to 30 the source starts at byte 600 and the first target at 630;
// with i1 = i2 nothing is copied.
void FCPSTR(char* a, std::int32_t len, std::int32_t i1, std::int32_t i2) {
  const char* src = a + static_cast<std::ptrdiff_t>(i1 - 1) * len;
  for (std::int32_t i = i1 + 1; i <= i2; ++i)
    std::memmove(a + static_cast<std::ptrdiff_t>(i - 1) * len, src, static_cast<std::size_t>(len));
}

void ATMORB() {
  for (const ShellRow& r : kShellRows) {
    // Only the row's first element is set directly; FCPSTR then repeats it up to z2, so this
    // assignment must come first.
    ELEMENTS.cornam(r.z1) = std::string_view(r.core);
    ELEMENTS.valnam(r.z1) = std::string_view(r.val);
    FCPSTR(ELEMENTS.cornam(1).data(), 30, r.z1, r.z2);
    FCPSTR(ELEMENTS.valnam(1).data(), 6, r.z1, r.z2);
  }
}

// Each two-character token gives the types l*l+1 to (l+1)*(l+1): "2s2p" yields n = 4 with types 1,
// 2, 3, 4 and names 2s, 2p, 2p, 2p. The caller's arrays must hold all of them.
void COUNTEL(std::string_view str, std::int32_t len, std::int32_t& n, std::int32_t* ltyp,
             FText<2>* names) {
  n = 0;
  const std::int32_t ntok = (len + 1) / 2;
  for (std::int32_t k = 1; k <= ntok; ++k) {
    const std::size_t p = static_cast<std::size_t>(2 * k - 2);
    // Positions past the text or past len read as blank, so a short text or an odd len ends in a
    // token that is skipped.
    const char num = p < str.size() && static_cast<std::int32_t>(p) < len ? str[p] : ' ';
    const char let = p + 1 < str.size() && static_cast<std::int32_t>(p + 1) < len ? str[p + 1] : ' ';
    int l = -1;
    switch (let) {
      case 's': l = 0; break;
      case 'p': l = 1; break;
      case 'd': l = 2; break;
      case 'f': l = 3; break;
      default: break;
    }
    // Blank padding and unknown letters add nothing and raise no error.
    if (l < 0) continue;
    const char tok[2] = {num, let};
    for (int t = l * l + 1; t <= (l + 1) * (l + 1); ++t) {
      ++n;
      ltyp[n - 1] = t;
      names[n - 1] = std::string_view(tok, 2);
    }
  }
}

void ORDERAT(const std::int32_t& ia, const std::int32_t& natocc, std::int32_t& nkeep,
             const std::int32_t& nfa, const std::int32_t& necp, std::int32_t* ltyp, std::int32_t* iord) {
  const std::int32_t iout = IOUNIT.iout;
  const bool show = JOBOPTS.iprt(10) >= 4;
  const std::int32_t z = ATOMS.iatno(ia);
  // A private copy of the types is needed because ltyp is rewritten in the new order while the
  // search is still running.
  std::int32_t iuse[kMaxOrb * 8];
  const std::int32_t nin = std::min<std::int32_t>(natocc, kMaxOrb * 8);
  for (std::int32_t i = 0; i < nin; ++i) iuse[i] = ltyp[i];
  if (show) recio::write_list(iout, "orderat ", z, natocc, nfa);

  std::int32_t t[2 * kMaxOrb], tv[kMaxOrb];
  FText<2> nm[2 * kMaxOrb], nmv[kMaxOrb];
  std::int32_t nacor = 0, naval = 0;
  const bool known = z >= 1 && z <= 103;
  if (known) {
    if (show) recio::write_list(iout, " ia,nat,cornam   ", ELEMENTS.cornam(z), ia, z);
    COUNTEL(ELEMENTS.cornam(z).view(), 30, nacor, t, nm);
  }
  if (show) recio::write_list(iout, " nat,nacor ", z, nacor);

  if (necp > 0) {
    // d is the number of core electrons left after necp are replaced. For atomic number 26 the
    // core has 9 orbitals: necp = 18 leaves 0 and drops them all, necp = 10 leaves 8 and keeps
    // 3s3p, necp = 12 leaves 6 and keeps 3p. Other remainders are fatal, as is a positive necp for
    // an unknown element, whose nacor is 0.
    const std::int32_t d = 2 * nacor - necp;
    if (d == 0) {
      nacor = 0;
    } else if ((d == 8 && nacor > 4) || (d == 6 && nacor > 3)) {
      const std::int32_t nmove = d == 8 ? 4 : 3;
      const std::int32_t first = d == 8 ? 1 : 2;  // the moved orbitals are s p or p
      for (std::int32_t k = 1; k <= nmove; ++k) {
        // The source index is above k because nacor exceeds nmove, so no orbital is overwritten
        // before it has been moved.
        const std::int32_t from = nacor - nmove + k;
        t[k - 1] = t[from - 1];
        nm[k - 1] = nm[from - 1];
        if (show) recio::write_list(iout, d == 8 ? "ndiff=8 " : "ndiff=6 ", nm[k - 1], k, t[k - 1]);
        // The kept orbitals must be exactly types 1 to 4, or 2 to 4 for p alone; a core text
        // ending in another shell is refused.
        if (t[k - 1] != first + k - 1) bad_core(necp, ia);
      }
      nacor = nmove;
    } else {
      bad_core(necp, ia);
    }
  }
  if (show) recio::write_list(iout, " ia,nacor ", ia, nacor);

  if (known) {
    if (show) recio::write_list(iout, " ia,valnam   ", ELEMENTS.valnam(z), ia, z);
    COUNTEL(ELEMENTS.valnam(z).view(), 6, naval, tv, nmv);
  }
  for (std::int32_t k = 0; k < naval; ++k) {
    t[nacor + k] = tv[k];
    nm[nacor + k] = nmv[k];
  }
  if (show) {
    recio::write_list(iout, " ia,nacor,naval ", ia, nacor, naval);
    recio::write_list(iout, " ltyp ", recio::arr(t, static_cast<std::size_t>(nacor + naval)));
    recio::write_list(iout, " iuse ", recio::arr(iuse, static_cast<std::size_t>(std::max(nin, 0))));
  }

  // With fewer occupied orbitals than the table lists, only the leading ones are kept.
  nkeep = std::min(natocc, nacor + naval);
  // Takes the first unused input orbital of each wanted type. Input types 1, 1, 2, 3, 4 against
  // the wanted 1, 2, 3, 4, 1 give iord = 1, 3, 4, 5, 2.
  for (std::int32_t k = 1; k <= nkeep; ++k) {
    std::int32_t m = 0;
    for (std::int32_t j = 1; j <= nin; ++j)
      if (iuse[j - 1] == t[k - 1]) {
        m = j;
        break;
      }
    if (m == 0) {
      GIVEUP();
      recio::write_list(iout, " Can't find orbital of type ", t[k - 1]);
      SPLAT();
    }
    iord[k - 1] = m;
    ltyp[k - 1] = t[k - 1];
    // Types start at 1, so 0 marks the orbital as taken and the next request for this type finds a
    // later one.
    iuse[m - 1] = 0;
    if (show) recio::write_list(iout, t[k - 1], "   ", nm[k - 1], m);
  }
}

}  // namespace tarvex
