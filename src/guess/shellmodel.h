// The shell and Hamiltonian model of the occupied space.
//
// SETHAMS rebuilds the model from the electronic-state keywords (charge, multiplicity, GVB
// pairs, Hamiltonian type iham): electron and orbital counts, the orbital-to-shell and
// orbital-to-Hamiltonian maps, shell occupations and the Coulomb (aj) and exchange (bk)
// coupling coefficients. iham: 0 high-spin open shells, 1 average Hamiltonian of one atom,
// 2 open-shell singlet, 3 and 5 the $ham section, 4 average Hamiltonian per angular momentum.
#pragma once
#include <cstdint>

#include "core/farray.h"

namespace tarvex {

void SETHAMS(const std::int32_t& ip);

// Steps of SETHAMS.
void HAMPRE();     // clears the maps and sets the core shell
void HAMCHK();     // checks of the chosen Hamiltonian type
void GVBINIT();    // pair bookkeeping: natural orbitals after the core and open orbitals
void SHELLINIT();  // orbital-to-shell and orbital-to-Hamiltonian maps
void FABINIT();    // shell occupations, then AB_CALC
void AB_CALC();    // coupling coefficients

// Electron shares of the s, p, d and f subshells for nop open orbitals holding nel electrons.
void SETXNELL(FArray<double, 4>& xnell, const std::int32_t& nop, const std::int32_t& nel);
// Averaged coupling within one subshell of m orbitals holding n electrons (prints a line).
void AVGSAM(const std::int32_t& m, const double& n, double& a, double& b);
// Averaged coupling between two subshells of ma and mb orbitals (prints a line).
void AVGDIF(const std::int32_t& ma, const std::int32_t& mb, const double& ea, const double& eb,
            double& a, double& b);

// Moves the last n core orbitals into Hamiltonians of their own (they stay in shell 1).
void ADDHAM(const std::int32_t& n);

// Per-element tables of the averaged Hamiltonians (atomic numbers 1..103): closed-shell
// electrons and open orbitals, of the subshell being filled (AVG) or of the valence set (AVL).
std::int32_t NCLAVG(std::int32_t z);
std::int32_t NOPAVG(std::int32_t z);
std::int32_t NCLAVL(std::int32_t z);
std::int32_t NOPAVL(std::int32_t z);

}  // namespace tarvex
