// Symmetry of RWR right-hand sides.
#include "symmetry/rhs.h"

#include <algorithm>
#include <vector>

#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/rwr.h"

namespace tarvex {

// Carries stored right-hand sides from atom to atom by one symmetry operation and measures how far
// the result lies from the rows stored for the image atom. SYMRHS drives the work: it builds the
// per-atom tables in RWRDESC, has USEIB split the columns into shells in RHSCOLS, then sends one
// atom's block at a time through ROTRHS. ROTRHS reads both shared tables, so they must be filled
// first, with the basis 1 tables in place when it runs.
RhscolsBlock RHSCOLS;

namespace {

using I4 = std::int32_t;

int iout() { return IOUNIT.iout; }

// Cartesian matrix of column type t (1..5) under iop, with its order and leading dimension.
const double* column_matrix(I4 t, I4 iop, I4& k) {
  // A null result stands for the 1 x 1 unit matrix, which ROTRHS copies instead of multiplying.
  // The other matrices have k rows, so k serves as their leading dimension too.
  switch (t) {
    case 2: k = 3; return &SYMOPS.symrot(1, 1, iop);
    case 3: k = 6; return &SYMOPS.dcrot(1, 1, iop);
    case 4: k = 10; return &SHELLROT.fcrot(1, 1, iop);
    case 5: k = 15; return &SHELLROT.gcrot(1, 1, iop);
    default: k = 1; return nullptr;
  }
}

}  // namespace

void USEIB(const I4& mrwr, const I4& numj) {
  auto& C = RHSCOLS;
  C.nbcib = 0;
  const I4 base = RWRSETS.ibrwr(mrwr);
  for (I4 j = 1; j <= numj; ++j) {
    const I4 c = RWRSETS.lcrwr(base + j);
    // A column opens a shell when its code is 1, 2, 5, 11 or 21; the steps between these are the
    // shell sizes 1, 3, 6 and 10. Other codes give 0 and add nothing, so codes 1, 2, 3, 4 yield
    // ltyib = 1, 2 and nbcib = 2.
    const I4 t = c == 1 ? 1 : c == 2 ? 2 : c == 5 ? 3 : c == 11 ? 4 : c == 21 ? 5 : 0;
    if (t > 0) C.ltyib(++C.nbcib) = t;
  }
  if (JOBOPTS.iprt(45) >= 2) {
    recio::write_list(iout(), " useib mrwr,numj,ibrwr(mrwr),nbcib");
    recio::write(iout(), "(a,(15i4))", " useib ", mrwr, numj, base, C.nbcib);
    recio::write_list(iout(), " (ltyib(i),i=1,nbcib)  ", recio::arr(&C.ltyib(1), static_cast<std::size_t>(C.nbcib)));
    recio::write_list(iout(), " (iorig(j+ibrwr(mrwr)),j=1,numj)  ",
                      recio::arr(&RWRSETS.iorig(base + 1), static_cast<std::size_t>(std::max(numj, 0))));
  }
}

// Two passes are needed because the components of a shell mix: rows go from x to y, columns from y
// back to x. The input in x is overwritten.
void ROTRHS(const I4& ic, const I4& numj, double* x, double* y, const I4& ld, const I4& iop) {
  auto& D = RWRDESC;
  const I4 h = SYMOPS.iopinv(iop), naf = D.nafrwr(ic);
  const std::size_t L = static_cast<std::size_t>(ld);
  std::vector<double> scratch(45 * 45);
  I4 r = 0;
  for (I4 s = D.iasrwr(ic) + 1; s <= D.iasrwr(ic) + D.ncrwr(ic); ++s) {
    I4 k = 0, ldr = 0;
    const double* R = rwr_shell_matrix(D.ltrwr(s, 1), h, k, ldr, scratch.data());
    // Leaves before a shell would run past the atom's rows; r then differs from naf and the test
    // after the loop ends the run.
    if (r + k > naf) break;
    for (I4 j = 0; j < numj; ++j)
      for (I4 i = 0; i < k; ++i) {
        double t = 0.0;
        if (R == nullptr) t = x[(r + i) + L * j];
        else
          for (I4 q = 0; q < k; ++q) t += R[q + static_cast<std::size_t>(ldr) * i] * x[(r + q) + L * j];
        y[(r + i) + L * j] = t;
      }
    r += k;
  }
  if (r != naf) {
    GIVEUP();
    recio::write_list(iout(), " fatal error in rotrhs  ");
    recio::write_list(iout(), "  ifn  <>  nafrwr(ic) ", r, naf, ic);
    SPLAT();
  }
  I4 cc = 0;
  for (I4 s = 1; s <= RHSCOLS.nbcib; ++s) {
    I4 k = 0;
    // The column matrices take iop itself, while the rows took its inverse. Summing over q along
    // row j of R multiplies by the transpose from the right.
    const double* R = column_matrix(RHSCOLS.ltyib(s), iop, k);
    if (cc + k > numj) break;
    for (I4 j = 0; j < k; ++j)
      for (I4 i = 0; i < naf; ++i) {
        double t = 0.0;
        if (R == nullptr) t = y[i + L * (cc + j)];
        else
          for (I4 q = 0; q < k; ++q) t += y[i + L * (cc + q)] * R[j + static_cast<std::size_t>(k) * q];
        x[i + L * (cc + j)] = t;
      }
    cc += k;
  }
  if (cc != numj) {
    GIVEUP();
    recio::write_list(iout(), " C:fatal error in rotrwr  ");
    recio::write_list(iout(), "  ifn  <>  numj ", cc, numj);
    SPLAT();
  }
}

void SYMRHS(const I4& nrwr, const I4& mrwr, const I4& ntnc, const I4& nt, const I4& numj, const I4& numx,
            const double* x1, double* x2, double* w, double* w2) {
  auto& D = RWRDESC;
  // USEIBC rebuilds the same tables for either basis, so the basis 2 values are taken out before
  // the basis 1 call replaces them.
  USEIBC(nrwr, nt, 2);
  const auto naf2 = D.nafrwr, nast2 = D.nastrw;  // the tables of basis 2
  USEIBC(mrwr, nt, 1);
  USEIB(nrwr, numj);
  // SYMRWR0 leaves irwrop at 0 for a set that is its own representative, so nrwr has to be a set
  // that was mapped onto another one.
  const I4 iop = D.irwrop(nrwr);
  const I4 lvl = JOBOPTS.iprt(43);
  if (lvl >= 2) recio::write(iout(), "(a,4i5)", " symrhs nrwr,mrwr,iop,numj ", nrwr, mrwr, iop, numj);
  const std::size_t L = static_cast<std::size_t>(D.mxnafd), L1 = static_cast<std::size_t>(ntnc),
                    L2 = static_cast<std::size_t>(nt);
  for (I4 ic = 1; ic <= MOLDIMS.natom; ++ic) {
    const I4 naf = D.nafrwr(ic);
    if (naf == 0) continue;
    // w and w2 have mxnafd rows, and x1 and x2 are walked over numj columns; both limits are
    // tested before the block is copied.
    if (numx < numj || naf > D.mxnafd) {
      GIVEUP();
      recio::write_list(iout(), "SYMRHS: nafrwr(ic),mxnafd ", naf, D.mxnafd);
      recio::write_list(iout(), "SYMRHS: numj,numx ", numj, numx);
      SPLAT();
    }
    const I4 i1 = D.nastrw(ic);
    if (i1 + naf > ntnc) {
      GIVEUP();
      recio::write_list(iout(), "SYMRHS: i1,ntnc ", i1 + naf, ntnc);
      SPLAT();
    }
    double s1 = 0.0;
    for (I4 j = 0; j < numj; ++j)
      for (I4 r = 0; r < naf; ++r) {
        const double v = x1[(i1 + r) + L1 * j];
        w[r + L * j] = v;
        s1 += v * v;
      }
    ROTRHS(ic, numj, w, w2, D.mxnafd, iop);
    // The source rows come from the basis 1 tables, the image rows from the saved basis 2 tables.
    const I4 id = SYMOPS.iopmap(ic, iop), i2 = nast2(id), n2 = naf2(id);
    if (lvl >= 2) recio::write(iout(), "(a,3i5,f20.7)", " symrhs nrwr,ic,id ", nrwr, ic, id, s1);
    if (i2 + n2 > nt) {
      GIVEUP();
      recio::write_list(iout(), "SYMRHS: i1,nt ", i2 + n2, nt);
      SPLAT();
    }
    // The stored rows of the image are read from x1 too: they must lie inside it.
    if (i2 + n2 > ntnc) {
      GIVEUP();
      recio::write_list(iout(), "SYMRHS: i2,ntnc ", i2 + n2, ntnc);
      SPLAT();
    }
    if (n2 > D.mxnafd) {
      GIVEUP();
      recio::write_list(iout(), "SYMRHS: nafrwr(id),mxnafd ", n2, D.mxnafd);
      SPLAT();
    }
    // Prints row by row: a is the source, b the carried row, c the row stored for the image atom.
    if (lvl >= 6) {
      std::vector<double> row(static_cast<std::size_t>(numj));
      for (I4 r = 0; r < n2; ++r) {
        for (I4 j = 0; j < numj; ++j) row[j] = x1[(i1 + r) + L1 * j];
        recio::write_list(iout(), " a ");
        recio::write(iout(), "(5e15.7)", recio::arr(row.data(), row.size()));
        for (I4 j = 0; j < numj; ++j) row[j] = w[r + L * j];
        recio::write_list(iout(), " b ");
        recio::write(iout(), "(5e15.7)", recio::arr(row.data(), row.size()));
        for (I4 j = 0; j < numj; ++j) row[j] = x1[(i2 + r) + L1 * j];
        recio::write_list(iout(), " c ");
        recio::write(iout(), "(5e15.7)", recio::arr(row.data(), row.size()));
      }
    }
    // The sums of each atom start from zero.
    double d = 0.0, s2 = 0.0;
    for (I4 r = 0; r < n2; ++r)
      for (I4 j = 0; j < numj; ++j) {
        const double diff = x1[(i2 + r) + L1 * j] - w[r + L * j];
        d += diff * diff;
        // Below isymm 8 x2 is left as it came, yet s2 still sums it, so the caller must pass
        // readable contents. The difference d is only printed; a large value does not stop the
        // run.
        if (SYMFLAGS.isymm >= 8) x2[(i2 + r) + L2 * j] = w[r + L * j];
        s2 += x2[(i2 + r) + L2 * j] * x2[(i2 + r) + L2 * j];
      }
    if (lvl >= 2) recio::write(iout(), "(a,3i5,2f20.7)", " symrhs nrwr,ic,id ", nrwr, ic, id, s2, d);
  }
}

}  // namespace tarvex
