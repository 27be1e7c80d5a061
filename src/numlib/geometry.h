// Geometry values over the molecule of ATOMS: distances, bond and dihedral angles, centre of
// mass and inertia, fragments of a bond table, polar-bond tests, nuclear repulsion with point
// charges, orbital diagonals of a stored matrix and nearest points of point groups.
// Coordinates in bohr, angles in radians; atoms are numbered from 1.
#pragma once
#include <cstdint>

#include "core/farray.h"

namespace tarvex {

// r = |R_i - R_j| (exactly 0 when i = j).
void BONDL(const std::int32_t& i, const std::int32_t& j, double& r);
// Angle at atom i between the directions to j and k.
void THVAL(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k, double& theta);
// Angle at atom j between the directions to i and l; isign = +1 when
// det(R_i - R_j, R_j - R_k, R_j - R_l) >= 0, else -1.
void TH2VAL(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k,
            const std::int32_t& l, double& theta, std::int32_t& isign);
// Dihedral angle of the chain i-j-k-l in (-pi, pi]; ierr 1: i, j, k collinear, 2: j, k, l
// collinear, 3: both (phi = 0 then).
void FINPHI(const std::int32_t& i, const std::int32_t& j, const std::int32_t& k,
            const std::int32_t& l, double& phi, std::int32_t& ierr);
// Mass-weighted centre of the geometry xyz (200 x 3, like coord) over the counted atoms.
void GETCOM(double& cx, double& cy, double& cz, const double* xyz);
// Total mass of the counted atoms and the principal moments of inertia of coord.
void INERT(double& totmass, double* eig);
// Fragments of the bond table iconn (200 x 200, 1 = bonded): ifrag(i) = 1..nfrag, or -1 for
// atoms that do not count.
void FRAG(std::int32_t& nfrag, std::int32_t* ifrag, const std::int32_t* iconn);
// ihet = 1 when the bond between atomic numbers iz1 and iz2 counts as polar.
void ISHETERO(const std::int32_t& iz1, const std::int32_t& iz2, std::int32_t& ihet);
void GMPHETERO(const std::int32_t& iz1, const std::int32_t& iz2, const std::int32_t& n,
               std::int32_t& ihet);
// Nuclear repulsion, nucleus-point-charge and point-charge energies: printed and stored in
// words 2, 3 and 4 of ENERGIES.
void NUCREP();
// e(k) = c_k' M c_k, k = 1..n, M the nfb x nfb matrix of strip label `label`; wm (nfb x nfb)
// and ww (nfb x n) are work matrices.
void DIANERG(const std::int32_t& label, double* e, double* wm, double* ww, const double* c,
             const std::int32_t& n);
// Nearest point of every point group to every atom, over the first np points of DISTPTS.
// a and b are not used.
void DIST1(const double* a, const double* b, const std::int32_t& np);

// Point tables of DIST1: up to 128 points in consecutive groups (group g ends at point
// last(g), the first group begins at point 1), and the results per atom and group.
constexpr int kDistPoints = 128;
struct DistptsBlock {
  FArray<double, kDistPoints, 3> xyz;    // points
  std::int32_t ngroup;                   // number of groups
  FArray<std::int32_t, kDistPoints> last;  // last point of each group
  FArray<double, 200, kDistPoints> dsq;  // squared distance atom - point
  FArray<std::int32_t, 200, kDistPoints> nearest;  // nearest point of each group
  FArray<double, 200, kDistPoints> dist;  // its distance
};
extern DistptsBlock DISTPTS;

}  // namespace tarvex
