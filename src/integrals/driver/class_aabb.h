// The <aa|bb> class: integrals whose bra pair sits on one atom a and whose ket pair on another
// atom b, in batches of quartets that share their type codes and contraction classes, and its
// gradient twins (planner and make routine of the derivative integrals).
#pragma once
#include <cstdint>

#include "integrals/driver/class_aaaa.h"

namespace tarvex {

// Note the order: make routine first, planner second.
void AABB(MakeFn mk, PlanFn gt, FokFn fok, double* trunk);
void MKAABB(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
            const I4* o2, const I4* a1, const I4* a2, const double* w, const double* h,
            const double* e, const double* dist, FokFn fok);
// Gradient planner: the layout of raised pair types and one more Boys order; a bra pair beyond
// d-d, or a trunk too small for one item, is fatal, naming the needed and the granted words.
void GTDAABB(I4& nb, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
             const I4& ld, I4* r);
std::int64_t daabb_words_per_item(I4 m1, I4 m2, I4 la, I4 lb, I4 lc, I4 ld, I4* offsets);
// Gradient accumulation of one batch's derivative integrals: n items, the four level codes, the
// centre code, the items' first functions, the derivative array. It starts as the <aa|bb> gradient
// driver; tests may put their own routine here.
using GraabbFn = void (*)(I4 n, I4 la, I4 lb, I4 lc, I4 ld, I4 ncen, const I4* i1, const I4* i2,
                          const I4* i3, const I4* i4, const double* di);
extern GraabbFn GRAABB;
// Gradient make routine: the derivative integrals of the bra atom, (n, 3 NCARTPR(bra), NCARTPR(ket)),
// handed to GRAABB.
void MKDAABB(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
             const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
             const I4* o2, const I4* a1, const I4* a2, const double* w, const double* h,
             const double* e, const double* dist, FokFn fok);

}  // namespace tarvex
