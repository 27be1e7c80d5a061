// J/K build from integral batches: for every request of JKLIST, the gather / contraction /
// scatter passes of one batch with the variants of its integral class, the request-kind
// check, the statistics (iprt(99) >= 2) and the dumps (iprt(180..183) >= 2).
//
// Batch record: n quartets (at most 128), NCARTPR of the bra and ket pair types, the types tA
// and tB, the first functions I1..I4 of the four shells, the integrals X(n, N1 N2, N3 N4) and
// two work blocks of n x mxcomp^2 reals.
#pragma once
#include <cstdint>

namespace tarvex {

// <aa|aa>, <aa|bb> (output work, then density work).
void AAAAFOK(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
             const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* i1,
             const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x,
             double* owork, double* gwork);
void AABBFOK(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
             const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* i1,
             const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x,
             double* owork, double* gwork);
// <ab|ab> and <ab|cd> (density work, then output work); no batch-size limit.
void ABABFOK(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
             const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* i1,
             const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x,
             double* gwork, double* owork);
// <aa|bc>: idx is n x 4 (column j holds Ij); iclass 1 exchange only, 2 Coulomb only, 3 both.
void AABCFOK(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
             const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* idx, double* x,
             const std::int32_t& iclass, double* owork, double* gwork);
void AABCKFOK(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
              const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* idx, double* x,
              const std::int32_t& iclass, double* owork, double* gwork);
void AABCFOK2(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
              const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* i1,
              const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x,
              const std::int32_t& iclass, double* owork, double* gwork);
// As AABCFOK2, skipping Coulomb requests.
void AABCKFOK2(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& npb,
               const std::int32_t& ta, const std::int32_t& tb, const std::int32_t* i1,
               const std::int32_t* i2, const std::int32_t* i3, const std::int32_t* i4, double* x,
               const std::int32_t& iclass, double* owork, double* gwork);
// Finished Coulomb blocks of the newer <aa|bc> builder: V is n x N2 x N1 (bra, into the
// atom-diagonal outputs) or n x N4 x N3 (ket, into the strip outputs).
void AABCFOKW(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& ta,
              const std::int32_t& iclass, const std::int32_t* idx, const double* v);
void AABCFOKWB(const std::int32_t& n, const std::int32_t& npb, const std::int32_t& tb,
               const std::int32_t& iclass, const std::int32_t* idx, const double* v);
void AABCFOKW2(const std::int32_t& n, const std::int32_t& npa, const std::int32_t& ta,
               const std::int32_t& iclass, const std::int32_t* i1, const std::int32_t* i2,
               const double* v);
void AABCFOKW2B(const std::int32_t& n, const std::int32_t& npb, const std::int32_t& tb,
                const std::int32_t& iclass, const std::int32_t* i3, const std::int32_t* i4,
                const double* v);

// The make routines' argument form of AAAAFOK / AABBFOK / ABABFOK.
using FokFn = void (*)(const std::int32_t&, const std::int32_t&, const std::int32_t&,
                       const std::int32_t&, const std::int32_t&, const std::int32_t*,
                       const std::int32_t*, const std::int32_t*, const std::int32_t*, double*,
                       double*, double*);

}  // namespace tarvex
