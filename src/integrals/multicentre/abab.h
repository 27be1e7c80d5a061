// Four-centre classes <ab|ab> and <ab|cd>: class drivers, the class data of atom-pair chunks,
// the quartet enumerators, the atom-pair scratch file (unit 96), and the batch planner and make
// routine of the plain integrals.
//
// Class data of a chunk and a shell-kind pair, from trunk word 1: NCP(nchunk, npcmx) (4-byte
// integers), IRB(nsp, 2) (4-byte integers in 2 nsp words), RC(nsp, 3) pair vectors B - A,
// RD(npp, nr) primitive-pair rows (a, b, 1/(2p), K, P, sp ratios).
#pragma once
#include <cstdint>
#include <vector>

#include "integrals/driver/mkfock.h"
#include "integrals/driver/onecentre_pairs.h"
#include "state/types.h"

namespace tarvex {

// Words shared by the four-centre drivers and make routines.
struct AbabcomBlock {
  IArr<4> lsh;    // level + 1 of the four shells (bra first, bra second, ket first, ket second)
  IArr<4> nfsh;   // functions of the four shells (4 for sp)
  IArr<4> ksh;    // active-kind numbers of the four shells
  IArr<6, 6> ncmn, ncmx, nppk, nspk, npcmx, nrk;
  // Three tables (6, 6, npcn) by kind pair and primitive-pair count c, one after the other:
  // nstk, ipstk, nbyc. npcn is the job's largest primitive-pair count of a shell pair (at least 169).
  std::int32_t npcn = 169;
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(3 * 36 * 169, 0);
  std::int32_t& nstk(int k1, int k2, int c) { return counts[count_at(0, k1, k2, c)]; }
  std::int32_t& ipstk(int k1, int k2, int c) { return counts[count_at(1, k1, k2, c)]; }
  std::int32_t& nbyc(int k1, int k2, int c) { return counts[count_at(2, k1, k2, c)]; }
  // Words of one of the three tables.
  std::int32_t table_words() const { return 36 * npcn; }
  // Sized for npcn counts (cleared when the size changes).
  void size_counts(std::int32_t n) {
    if (n == npcn) return;
    npcn = n;
    counts.assign(3 * static_cast<std::size_t>(table_words()), 0);
  }
  std::size_t count_at(int t, int k1, int k2, int c) const {
    return static_cast<std::size_t>(table_words()) * t + (k1 - 1) + 6 * ((k2 - 1) + 6 * static_cast<std::size_t>(c - 1));
  }
  std::int32_t nchunk, icbra, icket, nppw, nppr, nspw, nspr, nrw, nrr;
  IArr<19900> iata, iatb;
  std::int32_t nchunk2;
  IArr<6> lkind, nfkind, mxckind, mxskind;
};
extern AbabcomBlock ABABCOM;

// The four-centre drivers' symmetry words isymsk and isymkl live in AABCFLG; ABABSYM names it.
inline AabcflgBlock& ABABSYM = AABCFLG;

// Atom-pair keys of SYMKL (no routine fills them: all zero keeps every candidate) and the kept
// list with the number of distinct image pairs of each entry.
extern IArr<MXATOM, MXATOM> IPRKEY;
extern IArr<19900> KLIST;
extern IArr<19900> KLDEG;

// The 28 trunk positions of a planner: x1..x24, then lbra, lket, pbra, pket.
struct AbabPlan {
  std::int32_t w[28];
};

// Planner: given base (last trunk word in use) the batch length and the positions.
using AbabPlanFn = void (*)(std::int32_t& nbat, const std::int32_t& base, AbabPlan& plan,
                            const std::int32_t& ifull4);

// Work arrays of a make routine: x[0..23] = x1..x24, then the four quartet lists.
struct AbabWork {
  double* x[24];
  std::int32_t* lbra;
  std::int32_t* lket;
  std::int32_t* pbra;
  std::int32_t* pket;
};

// Make routine: nb quartets of the current class; bra and ket class data.
using AbabMakeFn = void (*)(const std::int32_t& nb, const std::int32_t* irbb, const double* rcb,
                            const double* rdb, const std::int32_t* irbk, const double* rck,
                            const double* rdk, const std::int32_t& isame, const AbabWork& w,
                            FokFn fok);

// Class drivers: strip mode (quartets inside one atom pair) and full-matrix mode (all).
void ABAB(AbabPlanFn gt, AbabMakeFn mk, FokFn fok, double* trunk);
void ABCD(AbabPlanFn gt, AbabMakeFn mk, FokFn fok, double* trunk);

// Enumerators: quartets inside one atom pair, at most 128 a batch; and across atom pairs
// (kettab: the ket data's nstk table, its ipstk table table_words() words further).
void QUIB(const std::int32_t& nbat, const std::int32_t* ncpb, const std::int32_t* irbb,
          const double* rcb, const double* rdb, const std::int32_t* ncpk, const std::int32_t* irbk,
          const double* rck, const double* rdk, const AbabWork& w, const std::int32_t& isame,
          AbabMakeFn mk, FokFn fok);
void ABU(const std::int32_t& nbat, const std::int32_t* kettab, const std::int32_t* ncpb,
         const std::int32_t* irbb, const double* rcb, const double* rdb, const std::int32_t* ncpk,
         const std::int32_t* irbk, const double* rck, const double* rdk, const AbabWork& w,
         const std::int32_t& isame, AbabMakeFn mk, FokFn fok);
// Keeps the symmetry-unique ket atom pairs 1..n of bra atom pair m in KLIST; n the kept count.
void SYMKL(const std::int32_t& m, std::int32_t& n, const std::int32_t* list);

// Class data of one chunk and kind pair.
void GETAB(std::int32_t& ncmnv, std::int32_t& ncmxv, std::int32_t& npp, std::int32_t& nsp,
           const std::int32_t& npcmx, const std::int32_t& nsh, const std::int32_t* ata,
           const double* key, std::int32_t* ncp, std::int32_t* lst, std::int32_t* ifst,
           std::int32_t* pa, std::int32_t* pb, std::int32_t* ipa, std::int32_t* ipb, double* rab,
           const double* apcut);
void SORTAB(const std::int32_t& ncmnv, const std::int32_t& ncmxv, const std::int32_t& npp,
            const std::int32_t& npcmx, const std::int32_t& nsh, const std::int32_t* ncp,
            const std::int32_t* lst, const std::int32_t* ifst, const std::int32_t* pa,
            const std::int32_t* pb, const std::int32_t* ipa, const std::int32_t* ipb,
            const double* rab, std::int32_t* wat, std::int32_t* wip, double* wr);
void CALCAB(const std::int32_t& ncmnv, const std::int32_t& ncmxv, const std::int32_t& npp,
            const std::int32_t& nsp, const double& rlev, const std::int32_t* ncp,
            std::int32_t* wat, const std::int32_t* wip, const double* wr, std::int32_t* irb,
            double* rc, double* rd);
// One data record of unit 96 (write failure and read failure are fatal).
void WRTAB(const std::int32_t* ncp, const std::int32_t* irb, const double* rc, const double* rd,
           const std::int32_t& npcmx);
void RDAB(std::int32_t* ncp, std::int32_t* irb, double* rc, double* rd, const std::int32_t& npcmx);
// Heapsort of key(1..n), carrying ia and ib.
void SORTPC(double* key, std::int32_t* ia, std::int32_t* ib, const std::int32_t& n);

// Trunk words one quartet of the current shell kinds and contraction counts (lsh, nfsh, icbra,
// icket) takes in the planners' batches, beyond the class data.
std::int64_t abab_quartet_words(const std::int32_t& ifull4);
std::int64_t dabab_quartet_words();
// The trunk the four-centre classes of this job need: one quartet of the largest kinds and
// counts and the class data of one atom pair for each side, twice over.
std::int64_t abab_trunk_need();

// Planner and make routine of the plain integrals.
void GTABAB(std::int32_t& nbat, const std::int32_t& base, AbabPlan& plan, const std::int32_t& ifull4);
void MKABAB(const std::int32_t& nb, const std::int32_t* irbb, const double* rcb, const double* rdb,
            const std::int32_t* irbk, const double* rck, const double* rdk,
            const std::int32_t& isame, const AbabWork& w, FokFn fok);

// Planner and make routine of the derivative integrals (gradient mode: derivative shell tables,
// no sp shells). The make routine hands every centre's derivative integrals to GRABAB and
// ignores fok; the planner ignores ifull4.
void GTDABAB(std::int32_t& nbat, const std::int32_t& base, AbabPlan& plan, const std::int32_t& ifull4);
void MKDABAB(const std::int32_t& nb, const std::int32_t* irbb, const double* rcb, const double* rdb,
             const std::int32_t* irbk, const double* rck, const double* rdk,
             const std::int32_t& isame, const AbabWork& w, FokFn fok);

// Unit and name of the atom-pair scratch file.
constexpr std::int32_t kAbabUnit = 96;

}  // namespace tarvex
