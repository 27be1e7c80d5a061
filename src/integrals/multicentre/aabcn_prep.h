// Small steps of the newer <aa|bc> pipeline that need no driver: the split of a ket list into
// groups of one pair type, the trunk layout of a group, the ket-side gathers, the level and
// component bounds, the level flags and the per-block strategy choice.
#pragma once
#include <cstdint>

#include "integrals/multicentre/zerom.h"
#include "state/atei.h"
#include "state/blocks.h"

namespace tarvex {

// Calls f(j, ip, kp) for the significant primitive pairs j = 0, 1, ... of shell items ish of b
// and jsh of c (primitive of b outer): apcut(ip, kind b, kp, kind c) above rdistsq(b, c). Returns
// their count.
template <typename F>
std::int32_t for_significant_pairs(std::int32_t b, std::int32_t c, std::int32_t ish,
                                   std::int32_t jsh, const double* apcut, F&& f) {
  const long mp = ATEICTL.mxprmk, nk = ATKINDS.nkind;
  const std::int32_t kb = ATKINDS.kindat(b), kc = ATKINDS.kindat(c);
  const double r2 = ATPRMAT.rdistsq(b, c);
  std::int32_t j = 0;
  for (std::int32_t ip = ATSHELLS.ipfshat(b, ish); ip <= ATSHELLS.iplshat(b, ish); ++ip)
    for (std::int32_t kp = ATSHELLS.ipfshat(c, jsh); kp <= ATSHELLS.iplshat(c, jsh); ++kp)
      if (apcut[(ip - 1) + mp * ((kb - 1) + nk * ((kp - 1) + mp * (kc - 1)))] > r2) f(j++, ip, kp);
  return j;
}

// LTOTPR(t): la + lb of pair type t.
extern const std::int32_t LTOTPR[15];
// MODETAB(icatk), icatk = 0..5: -1, 1 (exchange only), 2 (Coulomb only), 3 (both), 2, 3.
extern const std::int32_t MODETAB[6];

// Sub-items of the nent ket entries klist (128, 4: atom b, atom c, item on b, item on c) whose
// shells have angular codes lb, lc; sp shells (isplit(kind, item) = 1 on the s item, -1 on the
// p item; isplit (8, 36)) give their further sub-items. subket (128, 5, 15), nsubk (15), kgtype
// (15), ngrp. More than 128 sub-items is fatal.
void SORTBC(const std::int32_t& lb, const std::int32_t& lc, const std::int32_t& nent,
            const std::int32_t* klist, std::int32_t* subket, std::int32_t* nsubk,
            std::int32_t& ngrp, std::int32_t* kgtype, const std::int32_t* isplit);

// Trunk layout of a group from start (s = nsub*ncon): UQ (nblk*s), UC (nterm*s), power tables of
// 3s, 3s and 5s words, alpha (s), beta (s); next = iq1.
void GETUPOINT(const std::int32_t& start, const std::int32_t& nblk, const std::int32_t& nterm,
               const std::int32_t& nsub, const std::int32_t& ncon, std::int32_t& iq1,
               std::int32_t& iq2, std::int32_t& iq3, std::int32_t& iuc, std::int32_t& iuq,
               std::int32_t& lenuq, std::int32_t& ial, std::int32_t& ibe, std::int32_t& next);
// The same without UQ: iuc = start.
void GETUPOINTD(const std::int32_t& start, const std::int32_t& nsub, const std::int32_t& ncon,
                const std::int32_t& nterm, std::int32_t& iq1, std::int32_t& iq2,
                std::int32_t& iq3, std::int32_t& iuc, std::int32_t& ial, std::int32_t& ibe);
// alpha(s, j), beta(s, j) (nsub rows): exponents on b and c of significant primitive pair j of
// sub-item s (primitive of b outer, of c inner, those with apcut > rdistsq only).
void GETALPBET(const std::int32_t& nsub, const std::int32_t& ncon, const std::int32_t* subket,
               double* alpha, double* beta, const double* apcut);

// mx := max(mx, ktrip(t) + ncart(t)) over the term levels.
void QVECMAX(std::int32_t& mx, const std::int32_t& nterm, const std::int32_t* terms);
// lmx := largest level of the first list + largest of the second.
void LMXFIND(std::int32_t& lmx, const std::int32_t& nta, const std::int32_t* termsa,
             const std::int32_t& ntb, const std::int32_t* termsb);
// flags(1..n) := 0.
void PMLOGZER(const std::int32_t& n, std::int32_t* flags);
// iclsl(level of each term) := flag unless already 1.
void CLASSP(const std::int32_t& flag, std::int32_t* iclsl, const std::int32_t& nterm,
            const std::int32_t* terms);

// rt(e, j, 1..3) = P(entry, j) - A(atom) for the nent combinations (bitem, batom); rt (nent,
// ncon, 3).
void GETRT(const std::int32_t& nent, const std::int32_t& ncon, const std::int32_t* bitem,
           const std::int32_t* batom, double* rt, const KetPrimArrays& ket);
// rt(., 1..ncl, .) = pqcl, rt(., ncl+1..ncon, .) = pqq; pqcl (ndo, ncl, 3), pqq (ndo, nq, 3).
void ADDRT(const std::int32_t& ndo, const std::int32_t& ncon, const std::int32_t& ncl,
           const std::int32_t& nq, const double* pqcl, const double* pqq, double* rt);
// DBRA(d, c) = ninn(INNOFF(p, kiat(d)) + c - 1), c = 1..nhb1; innoff (666, 200).
void UAADUMP(const std::int32_t& ndo, const std::int32_t& p, const std::int32_t& nhb1,
             const std::int32_t* kiat, const double* ninn, double* dbra,
             const std::int32_t* innoff);

// Per-combination data of one ket group in the trunk layout of the class pipeline. The ndo
// selections isel (128, 4: sub-item, bra atom, ket entry, batch position) are taken in the order
// ord (1-based selection numbers; the identity when every pair is near). Group arrays: uq (nsub,
// ncon, H2), uc (nsub, ncon, T), rho (nsub, H2); ubc (128, ncon) by selection; dist the atom-pair
// vectors (natom, natom, 3). Outputs, leading dimension ndo: kiat, kids, kbf (ndo, 2) first basis
// functions of the ket shells, gpair (ndo, 3), P - A of the far pairs pqcl (ndo, ncl, 3) and of
// the near ones pqq (ndo, ncon - ncl, 3), r2pq, ubcd, skd (ndo,
// ncon), abd (ndo, ncon, 2), uqd (ndo, ncon, H2), ucd (ndo, ncon, T), rhod (ndo, H2). With ncl > 0
// the far pairs (|P - A|^2 > QEXT) come first in every combination, and a combination whose far
// count differs from ncl is fatal.
struct GroupData {
  std::int32_t nsub, H2, T;
  const std::int32_t* subket;
  const double *uq, *uc, *rho, *ubc, *dist;
};
struct CombData {
  std::int32_t *kiat, *kids, *kbf;
  double *gpair, *pqcl, *pqq, *r2pq, *ubcd, *skd, *abd, *uqd, *ucd, *rhod;
};
void GENDATN(const std::int32_t& ndo, const std::int32_t& ncon, const std::int32_t& ncl,
             const std::int32_t* isel, const std::int32_t* ord, const KetPrimArrays& ket,
             const GroupData& grp, const CombData& out);
// The same with the far pairs first, and the far values: izrow (128) the row of each batch
// position in zmcl (nbat, ncl, 0:L); zcl (ndo, ncl, 0:L) = zmcl(row, kc, m) ubcd(d, kc); with
// calcr non-zero the far R integrals of levels 1..L into rclx (ndo*ncl, nh1).
void GENCLDATN(const std::int32_t& ndo, const std::int32_t& ncon, const std::int32_t& ncl,
               const std::int32_t* isel, const std::int32_t* ord, const KetPrimArrays& ket,
               const GroupData& grp, const CombData& out, const std::int32_t& nbat,
               const std::int32_t& L, const std::int32_t* izrow, const double* zmcl, double* zcl,
               const std::int32_t& calcr, double* rclx);

// Selection of a group's combinations from a flushed batch (bitem, batom, bdmin of nbat
// positions): isel (128, 4) = (sub-item, bra atom, ket entry, position), dsel their BDMIN, ndo
// the count; then ubc (128, ncon) = EKET sket^h cfprm(ip, b) cfprm(kp, c) over the significant
// primitive pairs of each selection (eket, sket: the list's per-entry arrays, leading dimension
// kKetLd). More than nbmax selections, or a recount other than ncon, is fatal.
void LOADIPART(const std::int32_t& ncon, const std::int32_t& nbmax, const std::int32_t& nbat,
               std::int32_t& ndo, const std::int32_t* bitem, const std::int32_t* batom,
               const std::int32_t& nsub, const std::int32_t* subket, std::int32_t* isel,
               const double& h, const double* bdmin, double* dsel, double* ubc,
               const double* eket, const double* sket, const double* apcut);

// Strategy 0..3 of one block by the operation counts of the four contraction orders (32-bit
// integer arithmetic); istrat unchanged when every cost is 1000000 or more.
void DECISOR(const std::int32_t& ncon, const std::int32_t& ncl, const std::int32_t& nq,
             const std::int32_t& npp, const std::int32_t& jb, const std::int32_t& nrest,
             const std::int32_t& nhl, const std::int32_t& lab, const std::int32_t& nhb1,
             const std::int32_t& nhb2, const std::int32_t& ntb, const std::int32_t& ntk,
             const std::int32_t& nbt, std::int32_t& istrat);

}  // namespace tarvex
