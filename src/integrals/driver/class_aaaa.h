// The <aa|aa> class: two-electron integrals whose four shells sit on one atom, in batches of
// quartets of one-centre pairs that share their type codes and contraction classes, handed to a
// J/K build routine. GTAABB, the batch planner, serves the <aa|bb> class as well.
//
// Trunk regions of a batch (GTAABB): r[0..18] hold the 1-based trunk positions of R1..R19, each
// region holding a fixed number of words per item times the batch capacity.
#pragma once
#include <cstdint>

#include "integrals/driver/mkfock.h"
#include "integrals/driver/tables.h"

namespace tarvex {

constexpr I4 kNRegions = 19;

// Batch planner: nb (capacity, 1..128) and the region starts r[0..18]. A trunk too small for one
// item is fatal, naming the needed and the granted words.
void GTAABB(I4& nb, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, I4* r);
// The regions r (planned for capacity nb) packed for a batch of n <= nb items, so that a partial
// batch touches only the trunk words it needs.
void pack_regions(const I4* r, I4 nb, I4 n, I4* packed);
// Words per item of the layout, without planning (also for the messages and the tests).
std::int64_t aabb_words_per_item(I4 m1, I4 m2, I4 la, I4 lb, I4 lc, I4 ld, I4* offsets);

// The planner and the make routine as their drivers take them.
using PlanFn = void (*)(I4&, const I4&, const I4&, const I4&, const I4&, const I4&, const I4&, I4*);
// n items; the batch's regions in trunk; item lists P1, P2 (positions in IPAIR1/IPAIR2),
// O1, O2 (offsets of the pairs' primitive data), A1, A2 (atoms); the "aa pairs" parts W, H, E;
// dist ("dist tbl", unused by <aa|aa>); the J/K routine.
using MakeFn = void (*)(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb,
                        const I4& lc, const I4& ld, double* trunk, const I4* r, const I4* p1,
                        const I4* p2, const I4* o1, const I4* o2, const I4* a1, const I4* a2,
                        const double* w, const double* h, const double* e, const double* dist,
                        FokFn fok);

void AAAA(FokFn fok, double* trunk);
void MKAAAA(const I4& n, const I4& m1, const I4& m2, const I4& la, const I4& lb, const I4& lc,
            const I4& ld, double* trunk, const I4* r, const I4* p1, const I4* p2, const I4* o1,
            const I4* o2, const I4* a1, const I4* a2, const double* w, const double* h,
            const double* e, const double* dist, FokFn fok);

// Shared steps of the one-centre and two-atom make routines.
namespace aabb_detail {
// The [p|q] formation of a batch from F0 (R7) and R (R8) to the Cartesian integrals; returns the
// region (R15 or R16) that holds them.
double* pq_to_cartesian(I4 n, I4 m1, I4 m2, I4 tab, I4 tcd, double* trunk, const I4* r);
// I1..I4 of the items.
void first_functions(I4 n, const I4* p1, const I4* p2, I4* i1, I4* i2, I4* i3, I4* i4);
// Exponents of the items' primitive pairs into R1 and R2.
void copy_exponents(I4 n, I4 m1, I4 m2, const I4* o1, const I4* o2, const double* e, double* r1,
                    double* r2);
// The <aa|aa> and <aa|bb> batch arrays "fv" and "dv". A driver holds one pair for batches of up
// to 128 items (held = true) that its make routine's calls borrow; without one, each make call
// allocates its own.
struct FokWork {
  std::int64_t ifv = 0, idv = 0;
  bool owned = true, held = false;
  explicit FokWork(I4 n, bool held = false);
  ~FokWork();
  double* fv() const;
  double* dv() const;
};
}  // namespace aabb_detail

}  // namespace tarvex
