// Auxiliary [0]^(m) values of a flushed batch of <aa|bc> bra-ket combinations: exact Boys values
// wherever a bra exponent pair and a ket primitive pair are near, the classical form
// (2m-1)!!/R^(2m+1) for the ket pairs far from the bra atom, and the gathers of one bra pair's
// values into the dump areas of the builders.
//
// The bra side goes by the distinct exponent pairs of the bra kind: list entries n = 1..nltk with
// level ltlk(n) and nepk(ltlk(n)) exponent pairs, s_ep = 0.5/(a+b) of each. Per entry the block
// ZM1 (nbat, ncon, nepk, 0:Lz(n)), Lz(n) = lketmax + ltlk(n) (+1 with the gradient switch), rows =
// batch positions (all near) or ranks in ascending BDMIN (some far), far ket columns first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex {

constexpr std::int32_t kKetLd = 128;        // ket entries of one list
constexpr std::int32_t kMaxKetPrims = 169;  // fewest significant primitive pairs the ket stores hold
constexpr std::int32_t kMaxKeys = 2200;     // bra keys of one kind

// Significant primitive pairs one ket pair of this job can have: the square of the job's largest
// contraction degree, at least kMaxKetPrims. The ket lists and bins are sized from it.
std::int32_t ket_prim_limit();
// Far products of one batch: kKetLd entries of ket_prim_limit() primitive pairs.
std::int64_t far_product_limit();

// Per ket entry i and primitive pair j, leading dimension kKetLd: near/far extent, product
// centre, prefactor and s = 0.5/(alpha+beta).
struct KetPrimArrays {
  const double *qext, *pkx, *pky, *pkz, *eket, *sket;
  const double *aket = nullptr, *bket = nullptr;  // exponents on b and on c
};

// Those arrays, (kKetLd, npcn) each, and the two exponents AKET (on b) and BKET (on c).
struct KetPrimStore {
  std::vector<double> QEXT, PKX, PKY, PKZ, EKET, SKET, AKET, BKET;
  void size_for(std::int32_t npcn);
  KetPrimArrays view() const {
    return {QEXT.data(), PKX.data(), PKY.data(), PKZ.data(), EKET.data(), SKET.data(), AKET.data(), BKET.data()};
  }
};

// Waiting ket entries by their count n = 1..npcn of significant primitive pairs: KETLST(kKetLd,
// 4, npcn) (atom b, atom c, shell on b, shell on c), KETMRK(kKetLd, npcn) their marks, NKETW(npcn)
// entries waiting, KETWT(npcn) their weight.
struct KetWaitLists {
  std::vector<std::int32_t> KETLST, KETMRK, NKETW, KETWT;
  void size_for(std::int32_t npcn);
  std::int32_t* list(std::int32_t n) { return KETLST.data() + static_cast<std::ptrdiff_t>(kKetLd) * 4 * (n - 1); }
  std::int32_t* marks(std::int32_t n) { return KETMRK.data() + static_cast<std::ptrdiff_t>(kKetLd) * (n - 1); }
};

// Exponent-pair tables of the atom kinds (the one-centre set-up's lists): nltk(8); ltlk(15, 8);
// nepk(0:14, 8) by level; sig (nexpmx, ncls, nkind); expmap(jp, p, 1..2, k) with extents
// (nprimk, npairk, 2, nkind): list entry and exponent pair of primitive pair jp of pair p.
struct ExpPairTables {
  std::int32_t nkind;
  const std::int32_t* nltk;
  const std::int32_t* ltlk;
  const std::int32_t* nepk;
  std::int32_t nexpmx, ncls;
  const double* sig;
  const std::int32_t* expmap;
  std::int32_t nprimk, npairk;
  std::int32_t entries(std::int32_t k) const { return nltk[k - 1]; }
  std::int32_t level(std::int32_t n, std::int32_t k) const { return ltlk[(n - 1) + 15 * (k - 1)]; }
  std::int32_t pairs(std::int32_t n, std::int32_t k) const {
    return nepk[level(n, k) + 15 * (k - 1)];
  }
  double s(std::int32_t ep, std::int32_t n, std::int32_t k) const {
    return sig[(ep - 1) + static_cast<long>(nexpmx) * ((n - 1) + static_cast<long>(ncls) * (k - 1))];
  }
  std::int32_t map(std::int32_t jp, std::int32_t p, std::int32_t w, std::int32_t k) const {
    return expmap[(jp - 1) + static_cast<long>(nprimk) *
                                 ((p - 1) + static_cast<long>(npairk) * ((w - 1) + 2L * (k - 1)))];
  }
};

// Sorted bra keys 120 s of each kind: NKEY2(8), SHPKEY2(ld, 8), SHPIDX2(ld, 2, 8) = (entry,
// exponent pair - 1); the first set (NKEY, SHPKEY, SHPIDX) by one-centre primitive pair. ld is the
// largest count of one-centre primitive pairs of a kind, at least kMaxKeys.
struct ShpkeysBlock {
  std::int32_t ld = kMaxKeys;
  std::int32_t NKEY[8];
  std::vector<double> SHPKEY = std::vector<double>(kMaxKeys * 8);
  std::vector<std::int32_t> SHPIDX = std::vector<std::int32_t>(kMaxKeys * 2 * 8);
  std::int32_t NKEY2[8];
  std::vector<double> SHPKEY2 = std::vector<double>(kMaxKeys * 8);
  std::vector<std::int32_t> SHPIDX2 = std::vector<std::int32_t>(kMaxKeys * 2 * 8);
  // Sized from the one-centre pair tables of the job (cleared when the size changes).
  void size_for_job();
  const double* key(std::int32_t k) const { return SHPKEY.data() + static_cast<std::ptrdiff_t>(ld) * (k - 1); }
  const std::int32_t* index(std::int32_t k) const { return SHPIDX.data() + 2 * static_cast<std::ptrdiff_t>(ld) * (k - 1); }
  const double* key2(std::int32_t k) const { return SHPKEY2.data() + static_cast<std::ptrdiff_t>(ld) * (k - 1); }
  const std::int32_t* index2(std::int32_t k) const { return SHPIDX2.data() + 2 * static_cast<std::ptrdiff_t>(ld) * (k - 1); }
};
extern ShpkeysBlock SHPKEYS;

// Keys of the one-centre primitive pairs: h = 1/(2 zeta) (nprimk, npairk, nkind); naapr(8) pairs
// per kind, nprpr (666, 8) primitive pairs of each.
void RPOINTN(const double* h, const std::int32_t& nkind, const std::int32_t* naapr,
             const std::int32_t* nprpr, const std::int32_t& nprimk, const std::int32_t& npairk);
// Keys of the distinct exponent pairs.
void RPOINTNEW(const ExpPairTables& tab);

// The batch: nbat combinations, bitem (ket entry), batom (bra atom), bdmin their smallest squared
// far distance; ncon ket primitive pairs of which ncfar far; k the bra kind. izof1..3 (15) the
// per-entry starts (from 1) in ZM1 and the two further arrays, izfar (128, 15), izrow (128),
// nzrest (15); izm1..3 the pool indices of "zero mat1" and the two "zero mat2" (allocated here,
// released by the caller); zmcl "zero mcl " (nbat, ncfar, 0:lmaxk). ifill: the trunk's fill mark
// (from 1); ATEICTL.itrmark is moved past the batch geometry.
void ZEROMDRIV(const std::int32_t& lmaxk, const std::int32_t& lketmax, const std::int32_t& tketmax,
               const std::int32_t& ifill, const std::int32_t& nent, const std::int32_t& ncon,
               const std::int32_t& ncfar, const std::int32_t* bitem, const std::int32_t* batom,
               const std::int32_t& nbat, const std::int32_t& icat, const std::int32_t& k,
               std::int32_t* izof1, std::int32_t* izof2, std::int32_t* izof3, std::int32_t* izfar,
               std::int32_t* izrow, std::int32_t* nzrest, std::int64_t& izm1, std::int64_t& izm2,
               std::int64_t& izm3, const double* bdmin, double* zmcl, double* trunk,
               const KetPrimArrays& ket, const ExpPairTables& tab);

// Batch geometry in batch order (all near): r2b = |P - A|^2, ekb = EKET, skb = SKET (nbat, ncon).
void GENZDAT(const std::int32_t& nent, const std::int32_t& ncfar, const std::int32_t& nq,
             const std::int32_t& ncon, const std::int32_t* bitem, const std::int32_t* batom,
             const std::int32_t& nbat, double* r2b, double* ekb, double* skb,
             const KetPrimArrays& ket);
// In BDMIN order (idx = the sorted positions), far pairs first; izrow(position) = rank; the
// classical values into zmcl.
void GENZDATCL(const std::int32_t& nent, const std::int32_t& ncfar, const std::int32_t& nq,
               const std::int32_t& ncon, const std::int32_t* bitem, const std::int32_t* batom,
               const std::int32_t& nbat, const std::int32_t& lmaxk, const std::int32_t* idx,
               std::int32_t* izrow, double* r2b, double* ones, double* skb, double* zmcl,
               const KetPrimArrays& ket);

// Exact values out (cnt, ncol, ne, 0:lz) for rows r0+1.., columns c0+1.., exponent pairs e0+1..
// of entry n; t, w, g scratch of cnt*ncol*ne words; r2b, skb (nbat, ncon).
void DOZEROMA(const std::int32_t& nbat, const std::int32_t& r0, const std::int32_t& cnt,
              const std::int32_t& c0, const std::int32_t& ncol, const std::int32_t& e0,
              const std::int32_t& ne, const std::int32_t& lz, const double* sig,
              const double* r2b, const double* skb, double* t, double* w, double* g, double* out);
void DOZEROMB(const std::int32_t& nbat, const std::int32_t& r0, const std::int32_t& cnt,
              const std::int32_t& c0, const std::int32_t& ncol, const std::int32_t& e0,
              const std::int32_t& ne, const std::int32_t& lz, const double* sig,
              const double* r2b, const double* skb, double* t, double* w, double* g, double* out);
// All rows, columns and exponent pairs, straight into the entry's ZM1 block.
void DOZEROMC(const std::int32_t& nbat, const std::int32_t& ncon, const std::int32_t& nepk,
              const std::int32_t& lz, const double* sig, const double* r2b, const double* skb,
              double* t, double* w, double* g, double* zm1n);
// zm1n(r0+i, c0+c, e0+e, m) = a4(i, c, e, m); zm1n (nbat, ncon, nepk, 0:lz).
void ZDUMP(const std::int32_t& cnt, const std::int32_t& r0, const std::int32_t& c0,
           const std::int32_t& ncol, const std::int32_t& nbat, const std::int32_t& ncon,
           const std::int32_t& nepk, const std::int32_t& lz, const double* a4, double* zm1n);
void ZDUMP2(const std::int32_t& cnt, const std::int32_t& r0, const std::int32_t& ncfar,
            const std::int32_t& e0, const std::int32_t& ne, const std::int32_t& nbat,
            const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& lz,
            const double* a4, double* zm1n);
// Far-case values of one list entry.
void ZEROMPRCL(const std::int32_t& nbat, const std::int32_t& n, const std::int32_t& lz,
               const std::int32_t& k, const std::int32_t& ncon, const std::int32_t& ncfar,
               const std::int32_t* nfar2n, std::int32_t* izfar, const ExpPairTables& tab,
               double* s1, double* s2, double* s3, const double* r2b, const double* skb,
               double* a4, double* zm1n);

// out(i, 0) = q(i)/sqrt(r2(i)); out(i, m) = (2m-1) out(i, m-1)/r2(i); out (n, 0:lmax).
void CLC0MCL3(const std::int32_t& n, const double* q, const double* r2, double* out,
              const std::int32_t& lmax);
// As CLC0MCL3 with q = 1 and out (225, 0:lmax).
void CLC0MCL2(const std::int32_t& n, const double* r2, double* out, const std::int32_t& lmax);

// Gathers of bra pair p (npp primitive pairs) of kind k for a block of nblk combinations.
// Loop 1: dump1 (nblk, nq, npp, 0:lz) near columns, dump2 (nblk, ncfar, npp-jb, 0:lz) far columns
// of the bra primitive pairs jb+1..npp; rows izrows(f+i).
void ZEROMDUMP(const std::int32_t& nbat, const std::int32_t& k, const std::int32_t& p,
               const std::int32_t& npp, const std::int32_t& lz, const std::int32_t& jb,
               const std::int32_t& ncfar, const std::int32_t& nq, const std::int32_t& nblk,
               const std::int32_t& f, const std::int32_t* nzrest, const std::int32_t* izof1,
               const std::int32_t* izof2, const std::int32_t* izfar, const std::int32_t* izrows,
               const ExpPairTables& tab, const std::int64_t& izm1, const std::int64_t& izm2,
               double* dump1, double* dump2);
// Loop 2, all near: dump (nblk, ncon, npp, 0:lz), rows iselpos(i).
void ZEROMDUMPB(const std::int32_t& nbat, const std::int32_t& k, const std::int32_t& p,
                const std::int32_t& npp, const std::int32_t& lz, const std::int32_t& ncon,
                const std::int32_t& nblk, const std::int32_t* izof1, const std::int32_t* iselpos,
                const ExpPairTables& tab, const std::int64_t& izm1, double* dump);
// Loop 2, some far: one dump (nblk, ncon, npp, 0:lz), far columns first; rows izrows(f+i).
void ZEROMDUMPC(const std::int32_t& nbat, const std::int32_t& k, const std::int32_t& p,
                const std::int32_t& npp, const std::int32_t& lz, const std::int32_t& ncon,
                const std::int32_t& ncfar, const std::int32_t& nq, const std::int32_t& nblk,
                const std::int32_t& f, const std::int32_t* nzrest, const std::int32_t* izof1,
                const std::int32_t* izof2, const std::int32_t* izfar, const std::int32_t* izrows,
                const ExpPairTables& tab, const std::int64_t& izm1, double* dump);

// dst(i, dc0+c, jd, m) = src(rows(i), sc0+c, ep, m), c = 1..ncol, m = 0..lz; src (nbat, ncon,
// nepk, 0:*), dst (nblk, dncol, dnpp, 0:lz), jd the destination bra primitive pair (from 1).
void GETZONE(const std::int32_t& nblk, const std::int32_t* rows, const std::int32_t& nbat,
             const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& ep,
             const std::int32_t& sc0, const std::int32_t& ncol, const std::int32_t& lz,
             const double* src, const std::int32_t& dncol, const std::int32_t& dnpp,
             const std::int32_t& jd, const std::int32_t& dc0, double* dst);
void GETZONEB(const std::int32_t& nblk, const std::int32_t* rows, const std::int32_t& nbat,
              const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& ep,
              const std::int32_t& ncfar, const std::int32_t& lz, const double* src,
              const std::int32_t& npp, const std::int32_t& jd, double* dst);
void GETZTWO(const std::int32_t& nblk, const std::int32_t* rows, const std::int32_t& nbat,
             const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& ep,
             const std::int32_t& ncfar, const std::int32_t& lz, const double* src,
             const std::int32_t& nrest, const std::int32_t& jd, double* dst);
void GETZTWOB(const std::int32_t& nblk, const std::int32_t* rows, const std::int32_t& nbat,
              const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& ep,
              const std::int32_t& ncfar, const std::int32_t& lz, const double* src,
              const std::int32_t& npp, const std::int32_t& jd, double* dst);
// By an explicit row list, one bra primitive pair, columns sc0+1..sc0+ncol into dst (nblk, ncol,
// 1, 0:lz).
void GETZTHREE(const std::int32_t& nblk, const std::int32_t* rows, const std::int32_t& nbat,
               const std::int32_t& ncon, const std::int32_t& nepk, const std::int32_t& ep,
               const std::int32_t& sc0, const std::int32_t& ncol, const std::int32_t& lz,
               const double* src, double* dst);

}  // namespace tarvex
