// Comparison diagnostics: how well one orbital set spans another, shell by shell, and element
// statistics of two sets of Coulomb, exchange and Fock matrices (one of them read from the
// $nbyn section of the input file).
//
// Strip labels: 2 S, 1 and 3 X and X', 5 density, 17 H0; 3101..3104 set 1 (orbitals, J, K,
// Fock), 3201 orbitals read for comparison, 3202..3204 set 2 (J, K, Fock); 9 and 10 scratch.
#pragma once
#include <cstdint>
#include <string_view>

#include "state/types.h"

namespace tarvex {

// Results of the last WVBIORTH, per shell, and its singular values.
struct WvbresBlock {
  RArr<150> sumsq;   // sum of squared overlaps within the shell
  RArr<150> avgerr;  // average error per orbital
  RArr<150> maxerr;  // 1 - (smallest singular value of the shell)^2
  RArr<MXBF> sval;   // singular values, in the order of the decomposition
};
extern WvbresBlock WVBRES;

// Overlap of the first nocc orbitals of strips a (final) and b (initial), shell by shell,
// through a singular value decomposition. Changes no strip.
void ZWVBIORTH(const std::int32_t& a, const std::int32_t& b);
// olap: N x N; evsl, tmp: N x nocc; uaa, ubb: nocc x nocc.
void WVBIORTH(const std::int32_t& a, const std::int32_t& b, double* olap, double* evsl, double* tmp,
              double* uaa, double* ubb);
// Per-shell sums of squared overlaps without the decomposition.
void ZWVCOMP(const std::int32_t& a, const std::int32_t& b);
void WVCOMP(const std::int32_t& a, const std::int32_t& b, double* olap, double* evsl, double* tmp);

// Copies of this run's matrices as set 1: mode 1 or 3 orbitals, J and K; mode 2 or 3 Fock.
void SAVEOJK(const std::int32_t& mode);
// Set 2 from the $nbyn section of unit 12 (a: N x N work).
void ZINREDOJK();
void INREDOJK(double* a);
// Compares set 1 with set 2 (switches in iprt(142)).
void CMPOJK();
// Strip lblj := H0 + 2 J - K.
void FORM2JMK(const std::int32_t& lblj, const std::int32_t& lblk, double* a, double* b);
// Element statistics of two N x N matrices.
void COMPCO(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, const std::int32_t& ld,
            double* a, double* b, double* d);
void COMPMO(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, double* a, double* b);
void CMPNXN(const std::int32_t& l1, const std::int32_t& l2, double* a, double* b);
void COMPNXN(std::string_view title, const std::int32_t& l1, const std::int32_t& l2, double* a, double* b);

}  // namespace tarvex
