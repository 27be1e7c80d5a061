// Geometry, cut-off and property printers.
#include "print/geoprint.h"

#include <string>

#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Prints the geometry, the cut-off table and the polarizabilities to unit IOUNIT.iout, without
// changing the data it reads. OUTGEO hands the coordinates to geo_table once per length unit, and
// geo_table takes each atom's marked name from geo_label. CUTOUT reads the shared thresholds,
// while POLAROUT works from the tensors passed to it.
int iout() { return IOUNIT.iout; }

// The atom's label, with "@" for a centre with functions that does not count for electrons.
FText<4> geo_label(I4 a) {
  // The mark goes into a local copy, so the shared label stays as it was.
  FText<4> lab = ATLABELS.atlab(a);
  if (ATOMFLAGS(a, 1) == 1 && ATOMFLAGS(a, 2) == 1 && ATOMFLAGS(a, 3) == 1 && ATOMFLAGS(a, 4) == 0) {
    const std::size_t L = lab.len_trim();
    // The mark follows the last non-blank character: "H1" becomes "H1@". A label that already
    // fills four characters is printed unmarked.
    if (L < 4) lab[L] = '@';
  }
  return lab;
}

// f multiplies every coordinate on output, and unit_line names the resulting unit, so the two must
// be passed as a pair.
void geo_table(I4 n, const double* xyz, double f, const char* unit_line) {
  recio::write(iout(), "(32x,a)", unit_line);
  recio::write(iout(), "(2x,'atom',12x,'x',17x,'y',17x,'z')");
  const bool marks = CARRY135.w135_4(1) == 0;
  for (I4 a = 1; a <= n; ++a) {
    FText<1> m[3];
    // icmark runs through x, y, z of atom 1, then of atom 2, and so on: y of atom 2 is entry 5.
    // The coordinates themselves are stored the other way, all x first.
    for (int c = 0; c < 3; ++c) m[c] = marks && ZMATTAB.icmark(3 * (a - 1) + c + 1) == 1 ? "#" : " ";
    // The offsets 200 and 400 are the fixed column length of the block, whatever n is; y of atom 3
    // is xyz[202].
    recio::write(iout(), "(2x,a4,1x,3(1x,f16.10,a1))", geo_label(a), xyz[a - 1] * f, m[0],
                 xyz[a - 1 + 200] * f, m[1], xyz[a - 1 + 400] * f, m[2]);
  }
  recio::write_list(iout(), "  ");
}

}  // namespace

void OUTGEO(const I4& n, const double* xyz) {
  // The bohr table appears only at the higher print level; the angstrom table is always written.
  if (JOBOPTS.iprt(26) > 1) geo_table(n, xyz, 1.0, "   bohr");
  geo_table(n, xyz, CARRY69.w69_1(1), "angstroms");
}

void CUTOUT() {
  static const char* const labels[36] = {
      "Aij.......", "unused....", "getco.....", "fnucut....", "gmax......", "RwR zero..",
      "setf cut..", "novoro....", "spd exp...", "smin updat", "unitvec...", "grid/novo.",
      "boys loco.", "qdrat.....", "qjrat.....", "rdat/qdat.", "qex/rexat.", "D matrix..",
      "unused....", "smin full.", "bc pair 1.", "ab dist k.", "Q I/O.....", "bc pair 2.",
      "cucon.....", "lanczos...", "max rad sh", "epsaabc...", "mp2 A.....", "mp2 B.....",
      "mp2 C.....", "mp2 D.....", "unused....", "unused....", "unused....", "abab anl.."};
  recio::write_list(iout(), " keycut settings ");
  // labels counts from 0 and cut from 1, so labels[k] goes with cut(k + 1). A threshold and its
  // label must keep the same position.
  for (int k = 0; k < 36; k += 2)
    recio::write(iout(), "(2(4x,a10,1pe11.3))", labels[k], CUTOFFS.cut(k + 1), labels[k + 1], CUTOFFS.cut(k + 2));
  recio::write_list(iout(), " ");
}

void POLAROUT(const I4& ipol, const I4& ihyp, const double* alpha, const double* beta) {
  static const char xyz[3] = {'x', 'y', 'z'};
  if (ipol == 1) {
    recio::write_list(iout(), "--------polarizability (in AU)-----------");
    recio::write_list(iout(), " ");
    for (int i = 0; i < 3; ++i) {
      const std::string r(1, xyz[i]), c0(1, 'x'), c1(1, 'y'), c2(1, 'z');
      // alpha is stored by columns: row i takes elements i, i+3 and i+6.
      recio::write(iout(), "(3(a6,a1,1x,a1,a2,1x,f11.3,2x))", "alpha(", r, c0, ")=", alpha[i], "alpha(", r, c1,
                   ")=", alpha[i + 3], "alpha(", r, c2, ")=", alpha[i + 6]);
    }
    recio::write_list(iout(), " ");
  }
  if (ihyp > 0) {
    // The first index runs fastest, so b(0, 1, 2) is element 0 + 3 + 18 = 21.
    auto b = [&](int i, int j, int k) { return beta[i + 3 * j + 9 * k]; };
    recio::write_list(iout(), "----first hyperpolarizability (in AU)-------");
    recio::write_list(iout(), " ");
    struct Comp {
      const char* label;
      int i, j, k;
    };
    // Only one index order of each mixed component is shown, for instance (x,y,y) but not (y,x,y).
    static const Comp comps[] = {{"beta(x,x,x)=", 0, 0, 0}, {"beta(y,y,y)=", 1, 1, 1}, {"beta(z,z,z)=", 2, 2, 2},
                                 {"beta(x,y,y)=", 0, 1, 1}, {"beta(x,z,z)=", 0, 2, 2}, {"beta(y,x,x)=", 1, 0, 0},
                                 {"beta(y,z,z)=", 1, 2, 2}, {"beta(z,x,x)=", 2, 0, 0}, {"beta(z,y,y)=", 2, 1, 1}};
    for (const auto& c : comps) recio::write(iout(), "(a,f11.3)", c.label, b(c.i, c.j, c.k));
    if (ihyp == 2) recio::write(iout(), "(a,f11.3)", "beta(x,y,z)=", b(0, 1, 2));
    // Each sum adds the three components whose last two indices are equal, here xxx + xyy + xzz.
    recio::write(iout(), "(a,f11.3)", "sum beta(x)=", b(0, 0, 0) + b(0, 1, 1) + b(0, 2, 2));
    recio::write(iout(), "(a,f11.3)", "sum beta(y)=", b(1, 0, 0) + b(1, 1, 1) + b(1, 2, 2));
    recio::write(iout(), "(a,f11.3)", "sum beta(z)=", b(2, 0, 0) + b(2, 1, 1) + b(2, 2, 2));
    recio::write_list(iout(), " ");
  }
}

}  // namespace tarvex
