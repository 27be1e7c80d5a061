// The d-d repulsion choice of the transition-metal guess (iguess 30): the occupation of the one
// metal's d shell chosen among every distribution of its doubly and singly occupied orbitals,
// ranked by orbital energies and then by orbital energies plus the Coulomb repulsion of the d
// shell from the metal's one-centre integrals.
#pragma once
#include <cstdint>

namespace tarvex {

// cgssin, savecgss, tmpini: nfb x m; tmpolap, tmpory: nfb x nfb. ipermtm(1..noccg) receives
// the permutation (position p takes the orbital at ipermtm(p)); room for 3 noccg entries.
void ZDDREP(const std::int32_t& m, const double* cgssin, double* tmpolap, double* tmpory, double* savecgss,
            double* tmpini, std::int32_t* ipermtm);
// The Coulomb matrix of the density d (nfb x nfb) from the one-centre integrals of the atom
// metal alone, over the first nt orbitals of c (nfb rows): d := c' J[d] c (nt x nt, leading
// dimension nfb); work nfb x nt.
void DSHELLJ(const std::int32_t& metal, const std::int32_t& nt, const double* c, double* d, double* work);
// Every placement of nball balls into nbucket buckets (at most one each): table(c, b), leading
// dimension ld, ifull for a filled bucket and iempty for an empty one; nconf the expected count.
void CONFIG(const std::int32_t& nconf, const std::int32_t& nbucket, const std::int32_t& nball, std::int32_t* table,
            const std::int32_t& ld, const std::int32_t& ifull, const std::int32_t& iempty);
// The permutation that moves the d places (dlist) to the occupations occd (2, 1, 0) from the
// current order: places 1..nd2 doubly, nd2+1..ntot singly, the rest empty.
void FLIPO(const std::int32_t& n, const std::int32_t& nd, const std::int32_t& nd2, const std::int32_t& ntot,
           const std::int32_t* occd, const std::int32_t* dlist, std::int32_t* iperm, std::int32_t* idone);

}  // namespace tarvex
