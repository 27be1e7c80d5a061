// Geometry values over the molecule and the nuclear repulsion energy.
#include "numlib/geometry.h"

#include <cmath>
#include <cstdint>

#include "core/single_real.h"
#include "files/strip_store.h"
#include "frame/fatal.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Derives distances, angles, the centre of mass, principal moments, fragments, bond-type flags and
// repulsion energies from the shared atom tables. BONDL supplies the sides from which THVAL and
// TH2VAL get their angles, and INERT takes its origin from GETCOM. NUCREP leaves its sums in
// ENERGIES, while DIANERG reads a matrix strip to form expectation values. DISTPTS, defined here,
// carries both input and output of DIST1: its points and group ends must be set before the call,
// which then fills the distance tables.
DistptsBlock DISTPTS{};

namespace {

inline double cx(std::int32_t i) { return ATOMS.coord(i, 1); }
inline double cy(std::int32_t i) { return ATOMS.coord(i, 2); }
inline double cz(std::int32_t i) { return ATOMS.coord(i, 3); }

// Angle opposite side c of a triangle with sides a, b, c. A zero side leaves no angle; it is
// taken as 0 rather than letting the division produce NaN.
double triangle_angle(double a, double b, double c) {
  // Law of cosines: sides 3, 4 and 5 give den = 24 and a cosine of (9 + 16 - 25) / 24 = 0, hence a
  // right angle.
  const double den = 2.0 * a * b;
  if (den == 0.0) return 0.0;
  double cs = (a * a + b * b - c * c) / den;
  // Rounding can push the cosine of nearly collinear points just past 1 in magnitude, where acos
  // would return NaN.
  if (cs > 1.0) cs = 1.0;
  if (cs < -1.0) cs = -1.0;
  return std::acos(cs);
}

double dist(std::int32_t i, std::int32_t j) {
  double r;
  BONDL(i, j, r);
  return r;
}

}  // namespace

void BONDL(const std::int32_t& i, const std::int32_t& j, double& r) {
  if (i == j) {
    r = 0.0;
    return;
  }
  const double dx = cx(i) - cx(j);
  const double dy = cy(i) - cy(j);
  const double dz = cz(i) - cz(j);
  r = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The angle is at atom i, between the directions to j and k; the side j-k lies opposite it.
// Coinciding atoms at the vertex give 0.
void THVAL(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k, double& theta) {
  const double a = dist(i, j);
  const double b = dist(i, k);
  const double c = dist(j, k);
  theta = triangle_angle(a, b, c);
}

// The angle is at atom j, between i and l. Atom k does not affect theta; it only helps to fix
// isign, which tells the two handednesses of the four atoms apart.
void TH2VAL(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k,
            const std::int32_t& l, double& theta, std::int32_t& isign) {
  const double a = dist(i, j);
  const double b = dist(j, l);
  const double c = dist(i, l);
  theta = triangle_angle(a, b, c);
  // det(R_i - R_j, R_j - R_k, R_j - R_l)
  const double u[3] = {cx(i) - cx(j), cy(i) - cy(j), cz(i) - cz(j)};
  const double v[3] = {cx(j) - cx(k), cy(j) - cy(k), cz(j) - cz(k)};
  const double w[3] = {cx(j) - cx(l), cy(j) - cy(l), cz(j) - cz(l)};
  const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                     u[2] * (v[0] * w[1] - v[1] * w[0]);
  // Four coplanar atoms have a zero determinant and count as positive.
  isign = det >= 0.0 ? 1 : -1;
}

// Torsion of the chain i-j-k-l about the j-k axis, found from the normals p and q of the planes
// i-j-k and j-k-l. The result lies between -pi and pi, with 0 for cis and pi for trans.
void FINPHI(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k,
            const std::int32_t& l, double& phi, std::int32_t& ierr) {
  const double u[3] = {cx(i) - cx(j), cy(i) - cy(j), cz(i) - cz(j)};
  const double v[3] = {cx(k) - cx(j), cy(k) - cy(j), cz(k) - cz(j)};
  const double w[3] = {cx(k) - cx(l), cy(k) - cy(l), cz(k) - cz(l)};
  const double p[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  const double q[3] = {w[1] * v[2] - w[2] * v[1], w[2] * v[0] - w[0] * v[2],
                       w[0] * v[1] - w[1] * v[0]};
  const double pp = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  const double qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  constexpr double tiny = widened(1.0e-6f);
  ierr = 0;
  // A squared normal this short means that three atoms are nearly collinear and the plane is
  // undefined. ierr is 1 for i-j-k, 2 for j-k-l and 3 for both.
  if (pp < tiny) ierr += 1;
  if (qq < tiny) ierr += 2;
  if (ierr != 0) {
    phi = 0.0;
    return;
  }
  double c = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / std::sqrt(pp * qq);
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  phi = std::acos(c);
  // (q x p) . v
  const double s[3] = {q[1] * p[2] - q[2] * p[1], q[2] * p[0] - q[0] * p[2],
                       q[0] * p[1] - q[1] * p[0]};
  // acos gives no sign, so the direction of q x p along the axis supplies it.
  if (s[0] * v[0] + s[1] * v[1] + s[2] * v[2] < 0.0) phi = -phi;
  const double pi = DFCONST.pi;
  const double twopi = DFCONST.twopi;
  // q is built from the reversed bond l to k, so p and q point opposite ways in the cis form and
  // acos gives pi there. Subtracting from pi moves cis to 0. An angle of -pi/2 becomes 3pi/2 and
  // is folded back to -pi/2.
  phi = pi - phi;
  if (phi > pi) phi = phi - twopi;
  if (phi < -pi) phi = phi + twopi;
}

void GETCOM(double& cxo, double& cyo, double& czo, const double* xyz) {
  double sx = 0.0, sy = 0.0, sz = 0.0, tm = 0.0;
  for (std::int32_t i = 1; i <= MOLDIMS.natom; ++i) {
    if (ATOMFLAGS(i, 4) == 0) continue;
    const double m = ATPROPS.atmass(i);
    sx += m * xyz[i - 1];
    // xyz is stored as three columns of 200 atoms, so y and z lie 200 and 400 places after x.
    // Atoms whose fourth flag is 0 carry no weight.
    sy += m * xyz[i - 1 + 200];
    sz += m * xyz[i - 1 + 400];
    tm += m;
  }
  // No mass to weigh by: the centre is put at the origin.
  const double r = tm != 0.0 ? 1.0 / tm : 0.0;
  cxo = sx * r;
  cyo = sy * r;
  czo = sz * r;
}

void INERT(double& totmass, double* eig) {
  double c0, c1, c2;
  GETCOM(c0, c1, c2, ATOMS.coord.data());
  totmass = 0.0;
  for (std::int32_t i = 1; i <= MOLDIMS.natom; ++i)
    if (ATOMFLAGS(i, 4) > 0) totmass += ATPROPS.atmass(i);
  double t[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // 3 x 3, column-major
  for (std::int32_t i = 1; i <= MOLDIMS.natom; ++i) {
    if (ATOMFLAGS(i, 4) == 0) continue;
    const double m = ATPROPS.atmass(i);
    const double dx = cx(i) - c0, dy = cy(i) - c1, dz = cz(i) - c2;
    // Each atom adds its mass times the squared distance from the axis to the diagonal; the
    // products of inertia enter with a minus sign and are summed in the upper triangle only.
    t[0] += m * (dy * dy + dz * dz);
    t[4] += m * (dx * dx + dz * dz);
    t[8] += m * (dx * dx + dy * dy);
    t[3] -= m * dx * dy;
    t[6] -= m * dx * dz;
    t[7] -= m * dy * dz;
  }
  t[1] = t[3];
  t[2] = t[6];
  t[5] = t[7];
  const std::int32_t labels[3] = {1, 1, 1};
  // Equal labels place the three axes in one block so that they may mix, and isort 2 returns the
  // moments in ascending order. The eigenvectors left in t are dropped.
  ZDIABLK(1, 2, 3, t, 3, eig, labels);
}

// Spreads labels over the bonds: a labelled atom passes its number to unlabelled neighbours until
// nothing changes, then the first atom left over starts a new fragment. With bonds 1-2 and 3-4,
// atoms 1 and 2 get label 1 and atoms 3 and 4 label 2. Atoms that do not count get -1.
void FRAG(std::int32_t& nfrag, std::int32_t* ifrag, const std::int32_t* iconn) {
  const std::int32_t natom = MOLDIMS.natom;
  auto conn = [iconn](std::int32_t j, std::int32_t i) { return iconn[(j - 1) + 200 * (i - 1)]; };
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= natom; ++i) ifrag[i - 1] = 0;
  for (std::int32_t i = 1; i <= natom; ++i) {
    if (ATOMFLAGS(i, 4) == 0) {
      ifrag[i - 1] = -1;
      // count tracks settled atoms, including the excluded ones, so that the main loop can stop at
      // natom.
      ++count;
    }
  }
  // With no atom that counts there is no fragment.
  nfrag = 0;
  if (count == natom) return;
  nfrag = 1;
  for (std::int32_t i = 1; i <= natom; ++i) {
    if (ifrag[i - 1] >= 0) {
      ifrag[i - 1] = 1;
      ++count;
      break;
    }
  }
  // Each pass either labels a neighbour or seeds a fragment, so count grows and the loop ends.
  while (count < natom) {
    bool labelled = false;
    for (std::int32_t j = 1; j <= natom; ++j) {
      if (ifrag[j - 1] <= 0) continue;
      for (std::int32_t i = 1; i <= natom; ++i) {
        // The link is looked up from the labelled atom j to i, so iconn should hold a bond in both
        // directions.
        if (ifrag[i - 1] == 0 && conn(j, i) == 1) {
          ifrag[i - 1] = ifrag[j - 1];
          ++count;
          labelled = true;
        }
      }
    }
    if (!labelled && count < natom) {
      ++nfrag;
      for (std::int32_t i = 1; i <= natom; ++i) {
        if (ifrag[i - 1] == 0) {
          ifrag[i - 1] = nfrag;
          ++count;
          break;
        }
      }
    }
  }
}

void ISHETERO(const std::int32_t& iz1, const std::int32_t& iz2, std::int32_t& ihet) {
  ihet = iz1 != iz2 ? 1 : 0;
  // Carbon with hydrogen is treated as not hetero, in either order.
  if ((iz1 == 6 && iz2 == 1) || (iz1 == 1 && iz2 == 6)) ihet = 0;
}

// Later tests override earlier ones, so their order matters. The result depends on the order of
// the two atoms, and unlike in ISHETERO two equal atoms other than carbon give 1.
void GMPHETERO(const std::int32_t& iz1, const std::int32_t& iz2, const std::int32_t& n,
               std::int32_t& ihet) {
  ihet = 1;
  if (n < 2 && iz1 == 6) ihet = iz2 != 6 ? 1 : 0;
  if (iz2 == 6 && LEWIS.w36_1(2) == 4 && iz1 != 6) ihet = 0;
  if (iz1 == 6 && iz2 == 1) ihet = 0;
  if (iz1 == 1 && iz2 == 6) ihet = 0;
}

void NUCREP() {
  const std::int32_t natom = MOLDIMS.natom;
  const std::int32_t npc = PTCHG.npc;
  constexpr double tiny = widened(1.0e-12f);
  double enn = 0.0;
  for (std::int32_t i = 2; i <= natom; ++i)
    for (std::int32_t j = 1; j < i; ++j) enn += ATOMS.zchg(i) * ATOMS.zchg(j) / ATPRMAT.rdist(i, j);
  double enp = 0.0;
  if (natom >= 1) {
    for (std::int32_t i = 1; i <= natom; ++i) {
      for (std::int32_t p = 1; p <= npc; ++p) {
        const double dx = cx(i) - PTCHG.pcxyz(p, 1);
        const double dy = cy(i) - PTCHG.pcxyz(p, 2);
        const double dz = cz(i) - PTCHG.pcxyz(p, 3);
        const double d2 = dx * dx + dy * dy + dz * dz;
        // Coinciding positions are skipped, as the quotient would blow up.
        if (d2 <= tiny) continue;
        enp += ATOMS.zchg(i) * PTCHG.pcq(p) / std::sqrt(d2);
      }
    }
  }
  double epp = 0.0;
  for (std::int32_t p = 2; p <= npc; ++p) {
    for (std::int32_t q = 1; q < p; ++q) {
      const double dx = PTCHG.pcxyz(p, 1) - PTCHG.pcxyz(q, 1);
      const double dy = PTCHG.pcxyz(p, 2) - PTCHG.pcxyz(q, 2);
      const double dz = PTCHG.pcxyz(p, 3) - PTCHG.pcxyz(q, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 <= tiny) continue;
      epp += PTCHG.pcq(p) * PTCHG.pcq(q) / std::sqrt(d2);
    }
  }
  ENERGIES(2) = enn;
  ENERGIES(3) = enp;
  ENERGIES(4) = epp;
  const int io = IOUNIT.iout;
  constexpr const char* fmt = "(2x,a31,f16.9,1x,a8)";
  recio::write(io, fmt, "nuclear repulsion energy.......", enn, "hartrees");
  const bool separate = JOBOPTS.iprt(117) >= 2;
  if (npc > 0 && separate) {
    recio::write(io, fmt, "nuclear-point charge energy....", enp, "hartrees");
    recio::write(io, fmt, "point-charge repulsion energy..", epp, "hartrees");
  }
  // The total replaces the nuclear term after printing, so the printed line shows the nuclear part
  // alone. Entries 3 and 4 keep their parts and must not be added again to this total.
  if (!separate) ENERGIES(2) = enn + enp + epp;
}

// Forms e(k) = c_k' M c_k. The product M C goes to ww first, and one dot product per column then
// yields the diagonal without building the full n x n matrix.
void DIANERG(const std::int32_t& label, double* e, double* wm, double* ww, const double* c,
             const std::int32_t& n) {
  const std::int32_t nfb = JOBDIMS.nfb;
  RDSTRIP(nfb, nfb, label, 0, wm);
  SGEMM("N", "N", nfb, n, nfb, 1.0, wm, nfb, c, nfb, 0.0, ww, nfb);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int64_t off = static_cast<std::int64_t>(k - 1) * nfb;
    e[k - 1] = SDOT(nfb, c + off, 1, ww + off, 1);
  }
}

void DIST1(const double* /*a*/, const double* /*b*/, const std::int32_t& np) {
  DistptsBlock& d = DISTPTS;
  // The tables hold 128 points and 128 groups.
  if (np > kDistPoints || d.ngroup > kDistPoints) DIE("dist1: more than 128 points or groups.");
  const std::int32_t natom = MOLDIMS.natom;
  for (std::int32_t i = 1; i <= natom; ++i) {
    for (std::int32_t p = 1; p <= np; ++p) {
      const double dx = cx(i) - d.xyz(p, 1);
      const double dy = cy(i) - d.xyz(p, 2);
      const double dz = cz(i) - d.xyz(p, 3);
      d.dsq(i, p) = dx * dx + dy * dy + dz * dz;
    }
    // Groups are consecutive runs of points given by their last index: ends 3 and 7 mean points 1
    // to 3 and 4 to 7. An empty group leaves its nearest and dist entries unchanged.
    std::int32_t first = 1;
    for (std::int32_t g = 1; g <= d.ngroup; ++g) {
      const std::int32_t last = d.last(g);
      // A group must hold at least one of the tabulated points.
      if (first <= last && last <= kDistPoints) {
        std::int32_t best = first;
        double dmin = d.dsq(i, first);
        for (std::int32_t p = first + 1; p <= last; ++p) {
          // The strict comparison keeps the lowest-numbered point on a tie. Squared distances
          // suffice for the search, so one root per group is enough.
          if (d.dsq(i, p) < dmin) {
            dmin = d.dsq(i, p);
            best = p;
          }
        }
        d.nearest(i, g) = best;
        d.dist(i, g) = std::sqrt(dmin);
      }
      first = last + 1;
    }
  }
}

}  // namespace tarvex
