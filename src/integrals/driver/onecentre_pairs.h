// One-centre pair tables of the integral package: per atom kind its shell pairs on one atom with
// pair types and sorted primitive pairs, the contraction classes of the pairs, the Hermite levels
// a kind needs, the positions of the atoms' transformed pair densities, the sp halves and the
// exponent-pair tables; and the transformation of the atom-diagonal density blocks into Hermite
// pair densities on these tables (used by the <aa|bc> class).
//
// The primitive-pair stores ("aa pairs", the working storage of ATPR) are sized from the basis
// (nprimk of ATEICTL, the square of the largest contraction degree), so no contraction degree is
// refused here.
#pragma once
#include <cstdint>

#include "integrals/driver/tables.h"
#include "state/types.h"

namespace tarvex {

constexpr I4 kMaxKinds = 8;
constexpr I4 kPairsPerAtom = 666;  // 36 shells: 36 * 37 / 2 one-centre pairs
constexpr I4 kNpcd = 12;           // contraction classes of one pair type
constexpr I4 kNpcl = 30;           // pairs of one kind in one class

struct AaprtabBlock {
  IArr<kMaxKinds> npraa;
  IArr<kPairsPerAtom, kMaxKinds> IPRSHA, IPRSHB, IPRTYP, NPPR;
  IArr<kPairsPerAtom, MXATOM> IPAIR1, IPAIR2;
  IArr<kMaxKinds> MXTYPK;
  IArr<kMaxKinds> ipdo, ncmpdo;
  BArray<I4, Dim<0, 14>, Dim<1, kMaxKinds>> LEVDO, LEVGRD;
  I4 mxnhb, mxtypa;
  BArray<I4, Dim<0, 14>> IOFTY1, IOFTY2;
  IArr<kPairsPerAtom, MXATOM> IPRPOS;
  I4 nprpos;
  IArr<kMaxKinds, 36> ISPFLG;
  I4 iaaflg;
  std::int64_t iuaap, inqaa, icmpaa;
};
extern AaprtabBlock AAPRTAB;

// Contraction classes of the one-centre pairs (read by the <aa|aa> and <aa|bb> drivers).
struct AaclassBlock {
  BArray<I4, Dim<0, 14>> nclsaa;
  BArray<I4, Dim<1, kNpcd>, Dim<0, 14>> nppaa;
  BArray<I4, Dim<0, 14>, Dim<1, kNpcd>, Dim<1, kMaxKinds>> nclpr;
  BArray<I4, Dim<0, 14>, Dim<1, kNpcd>, Dim<1, kMaxKinds>, Dim<1, kNpcl>> lclpr;
};
extern AaclassBlock AACLASS;

// Exponent-pair tables; the three pool arrays live until the package entry ends.
struct ExpaalBlock {
  I4 nexpmx, ncls;
  IArr<kMaxKinds> NLCODE;
  IArr<15, kMaxKinds> LCODE;
  BArray<I4, Dim<0, 14>, Dim<1, kMaxKinds>> NEXPL;
  std::int64_t isigaal, iexpaal, iexpaa2;
};
extern ExpaalBlock EXPAAL;

// Words shared by the class drivers and builders: isymsk, the symmetry skipping switch of the one-
// and multi-centre classes; isymkl, the ket atom-pair reduction of the four-centre enumerator; the
// contraction strategy of the current <aa|bc> block, the quantum level flags iclsl(0:15) and the
// finish words (ifin1: the ket block buffer holds a finish; ifin2: the bra block buffer does).
struct AabcflgBlock {
  I4 isymsk;
  I4 isymkl;
  I4 istrat;
  I4 iclsl[16];
  I4 ifin1, ifin2, ifin3, ifin4, ifin5, ifin6;
};
extern AabcflgBlock AABCFLG;

// First basis function (1-based, molecular) of shell s of atom a: record 130.
I4& ISHBF(I4 a, I4 s);

void ATPR(double* ppwgt, double* pphalf, double* ppexp, double* ppmom);
void PIMAX(const I4& iflag, const I4& t, I4& ipdo, I4& ncmpdo, I4* levdo, I4* seen,
           const I4& nterm, const I4* terms, I4* levgrd);
void EXPINFO(const double* ppexp);
void MKSIGAA(const I4* nexpk, const I4* lexpk, I4* iexppr, I4* iwork, double* sigaal,
             double* expaalx, const double* expk, double* key, double* pairs, const double* ppexp);
// Releases the three EXPAAL pool arrays (the end of the package call).
void free_expaal();

void ZTRNSFMAA(const double* d);
void TRNSFMAADEN(I4* cnt, I4* comp, double* ninn, double* coef, const double* d);
void FOLDAA(const I4& mxnhb, const I4& atom, const I4& nh, const I4& sa, const I4& sb,
            const I4* iaib, const I4* comp, const I4* cnt, const double* coef, const double* d,
            double* out);
void TRNSAA(const I4& t, const I4& mxnhb, I4* comp, I4* cnt, double* coef);

}  // namespace tarvex
