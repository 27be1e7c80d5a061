// Abelian subgroups, cubic axes and site frames. Operations are recognised by their names:
// "C2" two-fold ("C2 " a plain two-fold rotation), "C3", "C4", "sigma" reflections, "i" inversion.
#include "symmetry/abelian.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/shellrot.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Tested against cosines it is an angular tolerance; tested against a squared length, as in dot(z,
// z) < kTol, it means a length below about 1e-3.
constexpr double kTol = widened(1.0e-6f);
// For squared lengths: dot(y, y) < kTol2 is the same limit as length < kTol.
constexpr double kTol2 = widened(1.0e-6f) * widened(1.0e-6f);

int iout() { return IOUNIT.iout; }
bool lvl3() { return JOBOPTS.iprt(198) >= 3; }

// Prefix match, so "C2" also accepts names with more characters after the 2, while "C2 " with its
// blank does not.
bool begins(I4 k, std::string_view p) { return SYMTYPES.opnam(k).view().substr(0, p.size()) == p; }

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
const double* axis(I4 k) { return &OPAXES.opaxis(1, k); }

// The noreturn promise rests on SPLAT ending the run.
[[noreturn]] void abelian_fail(const char* msg) {
  GIVEUP();
  recio::write_list(iout(), " Error in Setting Abelian Subgroup ");
  recio::write_list(iout(), msg);
  SPLAT();
}

void names_and_numbers(const I4* ops, I4 n) {
  // An empty list must leave here, because names[0] is taken below.
  if (n <= 0) return;
  std::vector<FText<8>> names;
  for (I4 i = 0; i < n; ++i) names.push_back(SYMTYPES.opnam(ops[i]));
  recio::write(iout(), "(6x,8a8)", recio::CTxt{names[0].data(), 8, names.size()});
  recio::write(iout(), "(8i8)", recio::arr(ops, static_cast<std::size_t>(n)));
}

// Divides by the length, so v must not be null; both callers handle short vectors before calling.
void normalise(double* v) {
  const double r = std::sqrt(dot(v, v));
  for (int c = 0; c < 3; ++c) v[c] /= r;
}

// Rows x, y, z of u (3 x 3, column-major).
void set_rows(double* u, const double* x, const double* y, const double* z) {
  // Column-major storage puts row x in u[0], u[3], u[6], the order in which ATOMGRP prints it.
  for (int c = 0; c < 3; ++c) {
    u[0 + 3 * c] = x[c];
    u[1 + 3 * c] = y[c];
    u[2 + 3 * c] = z[c];
  }
}

// Gives a unit vector perpendicular to z from its azimuth ph alone. For z along the x axis ph is 0
// and y becomes (0, 1, 0).
void azimuthal(const double* z, double* y) {
  double th = 0.0, ph = 0.0;
  RTOPOL(z, th, ph);
  y[0] = -std::sin(ph);
  y[1] = std::cos(ph);
  y[2] = 0.0;
}

}  // namespace

// Picks up to three mutually perpendicular axes, gathers the identity, inversion, two-fold
// rotations and reflections that belong to them, names the result from the counts, and splits the
// whole group into cosets of it. The operation names, axes, orders and multab must be filled
// first; CUBGRP later reads the iabel list set here.
void ABEGRP() {
  const I4 nop = SYMOPS.nsymop;
  auto& A = ABELSUB;
  if (lvl3()) recio::write_list(iout(), " Group name ", SYMTYPES.grpnam);
  I4 inv = 0, nc2 = 0, nsig = 0;
  std::vector<I4> sub;
  if (nop >= 3) {
    // A first axis from the group's kind.
    std::vector<I4> list;
    // Appends the matches to list but returns only the number found by this call. Later steps take
    // just list[0] as an axis; the other entries serve the trace.
    auto collect = [&](std::string_view p) {
      I4 c = 0;
      for (I4 k = 1; k <= nop; ++k)
        if (begins(k, p)) {
          list.push_back(k);
          ++c;
        }
      return c;
    };
    const char g0 = SYMTYPES.grpnam[0];
    if (g0 == 'T' || g0 == 'O' || g0 == 'I') {
      const char* kind = g0 == 'T' ? " Group type T" : g0 == 'O' ? " Group type O" : " Group type I";
      // Group O also has two-fold axes between the cube axes, so the C4 prefix is used to start
      // from a cube axis.
      const char* pre = g0 == 'O' ? "C4" : "C2";
      // For O, three four-fold axes with two quarter turns each give 6 operations.
      const I4 want = g0 == 'T' ? 3 : g0 == 'O' ? 6 : 15;
      if (lvl3()) recio::write_list(iout(), kind);
      const I4 c = collect(pre);
      if (lvl3()) recio::write_list(iout(), " Found ", c, g0 == 'O' ? " C4 axes in group " : " C2 axes in group ");
      if (c != want)
        abelian_fail(g0 == 'T'   ? " was expecting  3 C2 Sym Ops this group"
                     : g0 == 'O' ? " was expecting  6 C4 Sym Ops this group"
                                 : " was expecting 15 C2 Sym Ops this group");
    } else {
      if (lvl3()) recio::write_list(iout(), " Group type other");
      // The strict comparison keeps the lowest-numbered operation on a tie: orders 1, 3, 3, 2
      // select operation 2.
      I4 best = 1;
      for (I4 k = 2; k <= nop; ++k)
        if (SYMOPS.nopord(k) > SYMOPS.nopord(best)) best = k;
      if (lvl3()) {
        recio::write_list(iout(), " Maximum order for this group ", SYMOPS.nopord(best));
        recio::write_list(iout(), "   for symmetry operation ", SYMTYPES.opnam(best));
      }
      if (SYMOPS.nopord(best) < 2) abelian_fail(" was expecting the group order to be >2");
      list.push_back(best);
      const I4 c2 = collect("C2");
      if (lvl3()) recio::write_list(iout(), " Found ", c2, " C2 axes ");
      const I4 cs = collect("sigma");
      if (lvl3()) recio::write_list(iout(), " Found ", cs, " sigma axes ");
    }
    if (lvl3()) {
      recio::write_list(iout(), " List of possible axes ");
      names_and_numbers(list.data(), static_cast<I4>(list.size()));
    }

    // Up to three perpendicular axes.
    std::vector<I4> perp{list[0]};
    // Takes the first operation of any kind whose axis is perpendicular to the first one. If there
    // is none, perp keeps one entry and the search for a third axis is skipped.
    for (I4 k = 1; k <= nop; ++k)
      if (std::fabs(dot(axis(k), axis(perp[0]))) < kTol) {
        perp.push_back(k);
        break;
      }
    if (perp.size() == 2)
      for (I4 k = 1; k <= nop; ++k)
        if (std::fabs(dot(axis(k), axis(perp[0]))) + std::fabs(dot(axis(k), axis(perp[1]))) < kTol) {
          perp.push_back(k);
          break;
        }
    if (lvl3()) {
      recio::write_list(iout(), " Number of Perpendicular axes", static_cast<I4>(perp.size()));
      names_and_numbers(perp.data(), static_cast<I4>(perp.size()));
    }

    // Two-fold rotations and reflections along them.
    auto parallel = [&](I4 k) {
      // The absolute value makes opposite directions count as the same axis. For a reflection the
      // axis is the normal of its plane.
      for (I4 q : perp)
        if (std::fabs(std::fabs(dot(axis(k), axis(q))) - 1.0) < kTol) return true;
      return false;
    };
    std::vector<I4> c2s, sigs;
    for (I4 k = 1; k <= nop; ++k) {
      if (begins(k, "C2 ") && parallel(k)) c2s.push_back(k);
      if (begins(k, "sigma") && parallel(k)) sigs.push_back(k);
    }
    if (lvl3()) {
      recio::write_list(iout(), " Number of associated C2 axes", static_cast<I4>(c2s.size()));
      names_and_numbers(c2s.data(), static_cast<I4>(c2s.size()));
      recio::write_list(iout(), " Number of associated SIGMA ", static_cast<I4>(sigs.size()));
      names_and_numbers(sigs.data(), static_cast<I4>(sigs.size()));
    }
    // Operation 1 is taken as the identity without a test of its name.
    sub.push_back(1);
    for (I4 k = 1; k <= nop; ++k)
      if (begins(k, "i")) {
        sub.push_back(k);
        inv = 1;
      }
    sub.insert(sub.end(), c2s.begin(), c2s.end());
    sub.insert(sub.end(), sigs.begin(), sigs.end());
    nc2 = static_cast<I4>(c2s.size());
    nsig = static_cast<I4>(sigs.size());
  } else {
    // A group of one or two operations is Abelian as it stands, so it is taken whole and only
    // operation 2 needs classifying.
    for (I4 k = 1; k <= nop; ++k) sub.push_back(k);
    if (nop == 2) {
      inv = begins(2, "i") ? 1 : 0;
      nc2 = begins(2, "C2") ? 1 : 0;
      nsig = begins(2, "sigma") ? 1 : 0;
    }
  }
  const I4 nabel = static_cast<I4>(sub.size());
  if (nabel > NOPMX) abelian_fail(" too many operations for an Abelian subgroup");
  // nabel and the lists share storage with chartab, so these writes overwrite the start of the
  // character table.
  A.nabel = nabel;
  for (I4 i = 1; i <= nabel; ++i) A.iabel(i) = sub[i - 1];
  if (lvl3()) {
    recio::write_list(iout(), " Abelian Subgroup contains following operations");
    names_and_numbers(sub.data(), nabel);
  }

  // Check and name.
  const char* name = nullptr;
  // The name stays null, which ends the run below, if an operation was not classified or the
  // counts fit no case. Two reflections, one rotation and the identity give 4 operations and
  // "C2v"; 8 operations are taken as "D2h" without a look at the mix.
  if (nabel == nc2 + inv + nsig + 1) {
    if (nabel == 1) name = "C1";
    else if (nabel == 2) name = inv == 1 ? "Ci" : nsig == 1 ? "Cs" : nc2 == 1 ? "C2" : nullptr;
    else if (nabel == 4) {
      if (nsig == 1 && inv == 1 && nc2 == 1) name = "C2h";
      else if (nc2 == 3 && nsig == 0 && inv == 0) name = "D2";
      else if (nsig == 2 && nc2 == 1) name = "C2v";
    } else if (nabel == 8) {
      name = "D2h";
    }
  }
  if (name == nullptr) {
    GIVEUP();
    recio::write_list(iout(), " Error in Setting Abelian Subgroup ");
    recio::write_list(iout(), " inv,nc2,nsig", inv, nc2, nsig);
    SPLAT();
  }
  SYMTYPES.abenam = name;
  if (lvl3()) recio::write_list(iout(), " Name of Abelian subgroup ", SYMTYPES.abenam);

  // Complementary operations.
  std::vector<I4> mark(static_cast<std::size_t>(nop), 0), comp;
  // Each operation not yet marked becomes a representative, and its products with the whole
  // subgroup are marked as its coset. Operation 1 is therefore the first representative. Hitting a
  // marked product means that the cosets overlap, so sub does not behave as a subgroup.
  for (I4 o = 1; o <= nop; ++o) {
    if (mark[o - 1] != 0) continue;
    comp.push_back(o);
    for (I4 a : sub) {
      const I4 p = multab(a, o);
      if (mark[p - 1] != 0) {
        GIVEUP();
        recio::write_list(iout(), " operation ", p, " already used ");
        recio::write_list(iout(), " for abelian subgroup iop=", o);
        recio::write_list(iout(), " iuse()=", recio::arr(mark.data(), mark.size()));
        SPLAT();
      }
      mark[p - 1] = o;
    }
  }
  A.ncabel = static_cast<I4>(comp.size());
  for (I4 i = 1; i <= A.ncabel; ++i) A.icabel(i) = comp[i - 1];
  if (lvl3()) {
    recio::write_list(iout(), " Complementary operations to abelian subgroup");
    names_and_numbers(comp.data(), A.ncabel);
    recio::write_list(iout());
  }
  // The cosets must fill the group exactly: 24 operations with a subgroup of 4 need 6
  // representatives.
  if (nop != A.nabel * A.ncabel) {
    GIVEUP();
    recio::write_list(iout(), " Fatal error in abegrp ");
    recio::write_list(iout(), " Did not find correct number of elements");
    SPLAT();
  }
}

// Copies the three two-fold axes of the Abelian subgroup into cubaxes for T and O groups, so
// ABEGRP has to run first. Other groups, including I, only get icubic = 0, which turns off the
// cubic branch of SETUR.
void CUBGRP() {
  const char g0 = SYMTYPES.grpnam[0];
  if (g0 != 'T' && g0 != 'O') {
    CUBAXES.icubic = 0;
    return;
  }
  if (lvl3()) {
    recio::write_list(iout());
    recio::write_list(iout(), " Orient atomic grid using cubic point group");
  }
  CUBAXES.icubic = 1;
  I4 n = 0;
  for (I4 i = 1; i <= ABELSUB.nabel; ++i) {
    const I4 k = ABELSUB.iabel(i);
    if (!begins(k, "C2")) continue;
    // Tested before the copy, since cubaxes has only three columns.
    if (++n > 3) {
      GIVEUP();
      recio::write_list(iout(), " No of C2 axis > 3 ");
      SPLAT();
    }
    for (I4 c = 1; c <= 3; ++c) CUBAXES.cubaxes(c, n) = OPAXES.opaxis(c, k);
    if (lvl3()) recio::write_list(iout(), " C2 axis ", OPAXES.opaxis(1, k), OPAXES.opaxis(2, k), OPAXES.opaxis(3, k));
  }
  if (n < 3) {
    GIVEUP();
    recio::write_list(iout(), " No of C2 axis <> 3 :", n);
    SPLAT();
  }
}

// For each atom with a positive iratm entry, collects the operations that leave it in place and
// derives a local frame from them. SETUR tries symmetry first; NAYSYM uses the neighbours when
// that fails. The frame u lives only for one pass of the loop and is printed at level 3.
void ATOMGRP() {
  const I4 nop = SYMOPS.nsymop;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    if (ATPRSYM.iratm(a) <= 0) continue;
    std::vector<I4> site;
    for (I4 k = 1; k <= nop; ++k)
      if (SYMOPS.iopmap(a, k) == a) site.push_back(k);
    const I4 cnt = static_cast<I4>(site.size());
    if (lvl3()) {
      recio::write_list(iout(), " Small group for atom ", a);
      recio::write_list(iout(), " Number of sym op ", cnt);
      names_and_numbers(site.data(), cnt);
    }
    double u[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    I4 ifail = 0;
    // Level 9 passes the iprint tests of both SETUR and NAYSYM, so their output does not depend on
    // lvl3.
    const I4 nine = 9;
    SETUR(a, u, cnt, site.data(), ifail, nine);
    if (ifail > 0) NAYSYM(a, u, ifail, nine);
    if (lvl3()) {
      recio::write_list(iout(), " ifail ", ifail);
      recio::write(iout(), "(a,3f15.6)", " xp ", u[0], u[3], u[6]);
      recio::write(iout(), "(a,3f15.6)", " yp ", u[1], u[4], u[7]);
      recio::write(iout(), "(a,3f15.6)", " zp ", u[2], u[5], u[8]);
    }
  }
}

// Builds the frame rows from symmetry: the cubic axes if the site has a C3 operation and icubic is
// 1, otherwise z along the atom's position and y normal to a mirror plane containing z. With no
// such plane it returns ifail = 1 and leaves u untouched.
void SETUR(const I4& ia, double* u, const I4& nop, const I4* iops, I4& ifail, const I4& iprint) {
  ifail = 0;
  if (CUBAXES.icubic == 1) {
    for (I4 i = 0; i < nop; ++i)
      if (begins(iops[i], "C3")) {
        if (iprint > 2) recio::write_list(iout(), " Using cubic axis");
        set_rows(u, &CUBAXES.cubaxes(1, 1), &CUBAXES.cubaxes(1, 2), &CUBAXES.cubaxes(1, 3));
        return;
      }
  }
  double z[3] = {ATOMS.coord(ia, 1), ATOMS.coord(ia, 2), ATOMS.coord(ia, 3)};
  if (dot(z, z) < kTol) {
    // An atom at the origin has no radial direction, so the axis of the first operation in opsort
    // stands in; opsort must be filled by then.
    for (int c = 0; c < 3; ++c) z[c] = OPAXES.opaxis(c + 1, CUBAXES.opsort(1));
  } else {
    normalise(z);
  }
  for (I4 i = 0; i < nop; ++i) {
    const I4 k = iops[i];
    // A plane contains z exactly when its normal is perpendicular to z; the first such reflection
    // in iops is used.
    if (!begins(k, "sigma") || std::fabs(dot(axis(k), z)) >= kTol) continue;
    const double* y = axis(k);
    double x[3];
    CROSS(y, z, x);
    set_rows(u, x, y, z);
    return;
  }
  ifail = 1;
}

// Builds the frame from neighbours: z is radial and y is perpendicular to both z and a neighbour
// direction, which puts that direction in the xz plane. On return ifail is 0 when neighbours fixed
// y, 1 when three or more share the shortest distance, and 2 when the directions tried lie along
// z. In the last two cases y comes from azimuthal.
void NAYSYM(const I4& ia, double* u, I4& ifail, const I4& iprint) {
  ifail = 0;
  const I4 natom = MOLDIMS.natom;
  std::vector<I4> nb;
  // Widens the ibond limit until six neighbours are found. The list is rebuilt each time, so
  // nothing is entered twice: four atoms at 1 and three at 2 give 4, then 7, and the loop stops.
  // After pass 11 a shorter list is accepted unless it is empty.
  for (I4 pass = 1; pass <= 11; ++pass) {
    nb.clear();
    for (I4 j = 1; j <= natom; ++j)
      if (BONDTAB.ibond(ia, j) != 0 && BONDTAB.ibond(ia, j) <= pass) nb.push_back(j);
    if (nb.size() >= 6) break;
  }
  if (nb.empty()) {
    GIVEUP();
    recio::write_list(iout(), " Can't find neighbor to atom", ia);
    SPLAT();
  }
  const I4 n = static_cast<I4>(nb.size());
  std::vector<double> d(nb.size());
  for (I4 i = 0; i < n; ++i) d[i] = ATPRMAT.rdist(ia, nb[i]);
  std::vector<I4> idx(nb.size());
  INDEXX(n, d.data(), idx.data());
  std::vector<I4> sorted(nb.size()), shells;
  // idx holds positions counted from 1, hence the -1 here and below.
  for (I4 i = 0; i < n; ++i) sorted[i] = nb[idx[i] - 1];
  for (I4 i = 0; i < n; ++i) {
    // A new shell starts where the distance differs from the previous one by at least kTol;
    // distances 1.0, 1.0, 1.5 give shells 2 and 1.
    if (i == 0 || std::fabs(d[idx[i] - 1] - d[idx[i - 1] - 1]) >= kTol) shells.push_back(0);
    ++shells.back();
  }
  if (iprint >= 3) {
    recio::write_list(iout(), " Number of nearest neighbors ", n);
    recio::write(iout(), "(5i15)", recio::arr(nb.data(), nb.size()));
    recio::write(iout(), "(5f15.6)", recio::arr(d.data(), d.size()));
    recio::write_list(iout(), " Ordered nearest neighbors ", n);
    recio::write(iout(), "(5i15)", recio::arr(sorted.data(), sorted.size()));
    recio::write_list(iout(), " Shells of nearest neighbors ", static_cast<I4>(shells.size()));
    recio::write(iout(), "(16i5)", recio::arr(shells.data(), shells.size()));
  }
  double z[3] = {ATOMS.coord(ia, 1), ATOMS.coord(ia, 2), ATOMS.coord(ia, 3)};
  if (dot(z, z) < kTol) {
    // Unlike SETUR, an atom at the origin gets the fixed z axis here.
    z[0] = 0.0;
    z[1] = 0.0;
    z[2] = 1.0;
  } else {
    normalise(z);
  }
  auto v = [&](I4 pos, double* out) {
    const I4 j = sorted[pos];
    out[0] = ATPRMAT.w66m3(ia, j);
    out[1] = ATPRMAT.w66m4(ia, j);
    out[2] = ATPRMAT.w66m5(ia, j);
  };
  double y[3] = {0.0, 0.0, 0.0}, w[3], w2[3];
  if (shells[0] == 1) {
    v(0, w);
    CROSS(z, w, y);
    // The cross product vanishes when the nearest neighbour lies along z, so it cannot define y.
    if (dot(y, y) < kTol2) {
      // Only the second neighbour can give the direction; without one there is none.
      if (n >= 2) {
        v(1, w);
        CROSS(z, w, y);
      } else {
        ifail = 2;
        azimuthal(z, y);
      }
    }
  } else if (shells[0] == 2) {
    v(0, w);
    v(1, w2);
    // The sum does not depend on which of the two equidistant neighbours was sorted first.
    for (int c = 0; c < 3; ++c) w[c] += w2[c];
    const double along = dot(w, z);
    for (int c = 0; c < 3; ++c) w[c] -= along * z[c];
    CROSS(z, w, y);
    // Opposite neighbours cancel: with z = (0, 0, 1), (1, 0, 0) and (-1, 0, 0) sum to zero. The
    // first alone then gives y = (0, 1, 0).
    if (dot(y, y) < kTol2) {
      v(0, w);
      CROSS(z, w, y);
    }
  } else {
    // With three or more equidistant neighbours no single one or pair stands out, so y depends on
    // z alone.
    ifail = 1;
    azimuthal(z, y);
  }
  const double len = std::sqrt(dot(y, y));
  // Catches the cases where the fallback neighbour was also along z, before the division by len.
  if (len <= kTol) {
    ifail = 2;
    azimuthal(z, y);
  } else {
    for (int c = 0; c < 3; ++c) y[c] /= len;
  }
  double x[3];
  // y and z are perpendicular unit vectors here, so x needs no normalising.
  CROSS(y, z, x);
  set_rows(u, x, y, z);
}

}  // namespace tarvex
