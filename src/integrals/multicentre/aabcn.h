// Class driver of the newer <aa|bc> generation: the ket shell pairs (b any atom, c an atom of the
// current strip block) that pass the unit-87 test, listed by their number of significant
// primitive pairs; per full list the ket groups of one pair type with their pair densities and
// scaled ket vectors, the bra atoms each ket entry needs, and the batches of bra-ket
// combinations split by how many ket primitive pairs are far from the bra atom.
#pragma once
#include <cstdint>

#include "integrals/multicentre/mkaabcn.h"
#include "integrals/multicentre/zerom.h"

namespace tarvex {

// Per ket entry i (of 128) and significant primitive pair j (of ket_prim_limit()) of the current
// list: near/far extent, product centre, prefactor, s = 0.5/(alpha+beta), the two exponents.
using KetprimBlock = KetPrimStore;
extern KetprimBlock KETPRIM;

// The bra kinds' exponent-pair tables of the one-centre set-up, as the [0]^(m) driver reads them.
ExpPairTables expaal_tables();

// Once per strip block (STRIPPOS iatlo..iathi); fok is the Coulomb build routine handed to the
// builders (AABCFOKW), apcut the primitive-pair cut-offs.
void AABCN(AabcnSink fok, const double* apcut);

// One full ket list: nent entries klist (128, 4) of ncon significant primitive pairs each, marks
// kmark(128); lb, lc the angular codes; t and ltot are overwritten with each group's values.
void PROCBCN(const std::int32_t& lb, const std::int32_t& lc, std::int32_t& t,
             const std::int32_t& ncon, const std::int32_t* klist, const std::int32_t& nent,
             const std::int32_t* kmark, std::int32_t& ltot, const double* apcut, double* trunk,
             const void* fok);

}  // namespace tarvex
