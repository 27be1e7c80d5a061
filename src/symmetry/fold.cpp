// Folding of basis matrices over the group.
#include "symmetry/fold.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/strip_store.h"
#include "frame/timing.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/shellrot.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// Makes an N x N basis matrix follow the symmetry group, one atom-pair block at a time. FOLDMAT
// averages the block of an irreducible pair over the folding operations and spreads the average to
// the equivalent pairs. SYMMAT takes the irreducible block as it stands, spreads it and measures
// how far the old blocks were from it. Both rely on the pair tables iatpr and iopatpr, the atom
// map iopmap and the inverses iopinv being filled beforehand. Blocks copies between the matrix and
// the square work areas, and a last pass mirrors the lower blocks into the upper ones.
int iout() { return IOUNIT.iout; }

// An atom-pair block of the N x N matrix f and square work blocks of ld rows.
struct Blocks {
  // ld has to be declared ahead of the vectors: members are initialised in declaration order, and
  // sz() reads ld to size them.
  I4 n, ld;
  // Belongs to the caller; put and symmetrise change the caller's matrix directly.
  double* f;
  std::vector<double> acc, img, rot, work;
  Blocks(double* f_, I4 ld_)
      : n(JOBDIMS.nfb), ld(ld_), f(f_), acc(sz()), img(sz()), rot(sz()), work(sz()) {}
  std::size_t sz() const { return static_cast<std::size_t>(ld) * ld; }
  // Row and column count from 1 and the storage runs column by column; ibfa(a) is an offset, so
  // the first function of atom a is ibfa(a) + 1.
  double& F(I4 i, I4 j) { return f[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }
  // The stride is ld, not the atom's own count, so blocks of different shapes share the same
  // squares. With ld = 62, element (2, 3) lies at 1 + 62 * 2 = 125.
  double& B(std::vector<double>& b, I4 i, I4 j) { return b[(i - 1) + static_cast<std::size_t>(ld) * (j - 1)]; }
  // b := block (a, c) of f.
  void get(std::vector<double>& b, I4 a, I4 c) {
    for (I4 j = 1; j <= ATFUNCS.nbfa(c); ++j)
      for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i) B(b, i, j) = F(ATFUNCS.ibfa(a) + i, ATFUNCS.ibfa(c) + j);
  }
  // block (a, c) of f := b (transposed: b holds the block (c, a)); returns the sum of squares.
  double put(std::vector<double>& b, I4 a, I4 c, bool transposed) {
    double s = 0.0;
    for (I4 j = 1; j <= ATFUNCS.nbfa(c); ++j)
      for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i) {
        // i runs over atom a and j over atom c in both cases, because they name the target block;
        // only the lookup in b is swapped.
        const double v = transposed ? B(b, j, i) : B(b, i, j);
        F(ATFUNCS.ibfa(a) + i, ATFUNCS.ibfa(c) + j) = v;
        s += v * v;
      }
    return s;
  }
  void print_rows(std::vector<double>& b, I4 nr, I4 nc) {
    std::vector<double> row(static_cast<std::size_t>(nc));
    for (I4 i = 1; i <= nr; ++i) {
      // A row is not contiguous in b, so it is gathered first; the format then breaks it after
      // five values.
      for (I4 j = 1; j <= nc; ++j) row[j - 1] = B(b, i, j);
      if (nc > 0) recio::write(iout(), "(5f13.8)", recio::arr(row.data(), row.size()));
    }
  }
  // Upper blocks from the transposes of the lower ones.
  void symmetrise() {
    // The lower block decides: whatever the upper one held is overwritten. Diagonal blocks are not
    // touched, so they stay as the rotation steps left them.
    const I4 natom = MOLDIMS.natom;
    for (I4 a = 2; a <= natom; ++a)
      for (I4 b = 1; b < a; ++b)
        for (I4 i = 1; i <= ATFUNCS.nbfa(a); ++i)
          for (I4 j = 1; j <= ATFUNCS.nbfa(b); ++j)
            F(ATFUNCS.ibfa(b) + j, ATFUNCS.ibfa(a) + i) = F(ATFUNCS.ibfa(a) + i, ATFUNCS.ibfa(b) + j);
  }
};

// Zero counts as negative; the result goes only into printed lines.
I4 sign_of(I4 q) { return q > 0 ? 1 : -1; }

}  // namespace

I4 fold_block_size() {
  // The result serves as leading dimension, so it must not be below any atom's function count, or
  // the columns of a block would overlap.
  I4 m = 62;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) m = std::max(m, ATFUNCS.nbfa(a));
  return m;
}

void FOLDMAT(const I4& label, double* f) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 lvl = JOBOPTS.iprt(64), natom = MOLDIMS.natom, nfold = SYMFLAGS.nfoldop;
  if (lvl >= 2) {
    recio::write_list(iout(), " foldmat :", label, nfold);
    recio::write_list(iout(), recio::arr(&SYMOPS.ifoldop(1), static_cast<std::size_t>(std::max(nfold, 0))));
  }
  const I4 n = JOBDIMS.nfb, zero = 0;
  if (label >= 0) RDSTRIP(n, n, label, zero, f);
  Blocks w(f, fold_block_size());
  long ncalls = 0, nelem = 0;
  auto& T = ATPRSYM;
  for (I4 ia = 1; ia <= natom; ++ia)
    for (I4 ib = 1; ib <= natom; ++ib) {
      const I4 p = T.iatpr(ia, ib);
      if (lvl >= 6) recio::write_list(iout(), " Atom pair ia,ib", ia, ib, p);
      // A positive entry marks the irreducible pair of an orbit. Equivalent pairs carry the same
      // number negated and are filled by the inner search below.
      if (p <= 0) continue;
      const I4 na = ATFUNCS.nbfa(ia), nb = ATFUNCS.nbfa(ib);
      // The squares are reused from pair to pair, so the sum has to restart at zero.
      std::fill(w.acc.begin(), w.acc.end(), 0.0);
      for (I4 k = 1; k <= nfold; ++k) {
        // g takes (ia, ib) to (la, lb), where the image block is read; the inverse h brings that
        // block back to (ia, ib) so that the terms can be added.
        const I4 g = SYMOPS.ifoldop(k), h = SYMOPS.iopinv(g);
        const I4 la = SYMOPS.iopmap(ia, g), lb = SYMOPS.iopmap(ib, g);
        w.get(w.img, la, lb);
        ROTMAT(ia, ib, w.img.data(), w.rot.data(), w.work.data(), h, w.ld);
        ++ncalls;
        nelem += static_cast<long>(na) * nb;
        // Dividing each term gives the average directly: with four folding operations each image
        // contributes a quarter of its value.
        for (I4 j = 1; j <= nb; ++j)
          for (I4 i = 1; i <= na; ++i) w.B(w.acc, i, j) += w.B(w.rot, i, j) / nfold;
        if (lvl >= 6) {
          recio::write_list(iout(), " Fold for atom pair la,lb,iop", la, lb, h);
          w.print_rows(w.img, na, nb);
          recio::write_list(iout(), " Frot for atom pair la,lb,iop", la, lb, h);
          w.print_rows(w.rot, na, nb);
        }
      }
      if (lvl >= 6) {
        recio::write_list(iout(), " Fnew for atom pair ia,ib", ia, ib);
        w.print_rows(w.acc, na, nb);
      }
      // By now the images for this orbit have all been read. Writing the average sooner would feed
      // it into later terms, because operations that leave the pair in place read this very block.
      const double s = w.put(w.acc, ia, ib, false);
      if (lvl >= 2) recio::write_list(iout(), " foldmat Total sum F(a,b)", ia, ib, s);
      for (I4 la = 1; la <= natom; ++la)
        for (I4 lb = 1; lb <= natom; ++lb) {
          if (T.iatpr(la, lb) != -p) continue;
          // Operation |q| takes (la, lb) to the irreducible pair, so going outward needs its
          // inverse. A negative q means the atoms arrive in swapped order; the rotated block then
          // belongs to (lb, la) and put transposes it.
          const I4 q = T.iopatpr(la, lb), h = SYMOPS.iopinv(std::abs(q));
          ROTMAT(ia, ib, w.acc.data(), w.rot.data(), w.work.data(), h, w.ld);
          ++ncalls;
          nelem += static_cast<long>(na) * nb;
          if (lvl >= 6) {
            recio::write_list(iout(), " Ftrs la,lb,iop,itrs,iopspr ", la, lb, h, sign_of(q), q);
            recio::write_list(iout(), " naf(ia),naf(ib) ", na, nb);
            w.print_rows(w.rot, na, nb);
          }
          const double s2 = w.put(w.rot, la, lb, q < 0);
          if (lvl >= 2) recio::write_list(iout(), " foldmat Total sum F(a,b)", la, lb, s2);
        }
    }
  w.symmetrise();
  if (label >= 0) WRSTRIP(n, n, label, zero, f);
  if (lvl >= 2) {
    OUTPAIR("foldmat   ", f);
    // The number printed after "time" counts the block elements rotated; it is not a duration.
    recio::write_list(iout(), " foldmat : call rotmat", static_cast<I4>(ncalls), " time ", static_cast<I4>(nelem));
    TIME2(tu, ts, "foldmat   ");
  }
}

void SYMMAT(const I4& label, const I4& mode, double* f) {
  double tu = 0.0, ts = 0.0;
  TIME1(tu, ts);
  const I4 lvl = JOBOPTS.iprt(65), natom = MOLDIMS.natom;
  if (lvl >= 2) recio::write_list(iout(), " symmat :", label);
  const I4 n = JOBDIMS.nfb, zero = 0;
  if (label >= 0) RDSTRIP(n, n, label, zero, f);
  Blocks w(f, fold_block_size());
  long ncalls = 0, nelem = 0;
  double total = 0.0;
  auto& T = ATPRSYM;
  for (I4 ia = 1; ia <= natom; ++ia)
    for (I4 ib = 1; ib <= natom; ++ib) {
      const I4 p = T.iatpr(ia, ib);
      if (p <= 0) continue;
      const I4 na = ATFUNCS.nbfa(ia), nb = ATFUNCS.nbfa(ib);
      if (lvl >= 2) {
        recio::write_list(iout(), " Atom pair ia,ib", ia, ib);
        recio::write_list(iout(), na, nb, ATFUNCS.ibfa(ia), ATFUNCS.ibfa(ib));
      }
      // No average is formed here: the irreducible block stays unchanged in f, and its contents
      // are what the rest of the orbit receives.
      w.get(w.acc, ia, ib);
      if (lvl >= 3) {
        recio::write_list(iout(), " F(ia,ib)ia,ib ", ia, ib);
        w.print_rows(w.acc, na, nb);
      }
      for (I4 la = 1; la <= natom; ++la)
        for (I4 lb = 1; lb <= natom; ++lb) {
          if (T.iatpr(la, lb) != -p) continue;
          const I4 q = T.iopatpr(la, lb), g = std::abs(q), h = SYMOPS.iopinv(g);
          if (mode == 0) ROTMAT(ia, ib, w.acc.data(), w.rot.data(), w.work.data(), h, w.ld);
          else ROTTAM(ia, ib, w.acc.data(), w.rot.data(), w.work.data(), g, w.ld);
          ++ncalls;
          nelem += static_cast<long>(na) * nb;
          // The difference must be summed before put overwrites the old block. Absolute values
          // keep errors from cancelling: an old 0.5 against a regenerated 0.3 adds 0.2.
          double d = 0.0;
          for (I4 j = 1; j <= ATFUNCS.nbfa(lb); ++j)
            for (I4 i = 1; i <= ATFUNCS.nbfa(la); ++i) {
              const double v = q < 0 ? w.B(w.rot, j, i) : w.B(w.rot, i, j);
              d += std::fabs(v - w.F(ATFUNCS.ibfa(la) + i, ATFUNCS.ibfa(lb) + j));
            }
          total += d;
          if (lvl >= 3) {
            recio::write_list(iout(), " Ftrs la,lb,iop,itrs,iopspr ", la, lb, h, sign_of(q), q);
            recio::write_list(iout(), " naf(ia),naf(ib) ", na, nb);
            w.print_rows(w.rot, na, nb);
          }
          w.put(w.rot, la, lb, q < 0);
          if (lvl >= 2) recio::write_list(iout(), " symmat Total sum F(a,b)", la, lb, d);
        }
    }
  w.symmetrise();
  if (label >= 0) WRSTRIP(n, n, label, zero, f);
  if (lvl >= 4) OUTMAT("symmat    ", n, n, n, f);
  if (lvl >= 2) {
    // The total is not returned to the caller; it appears only in this print, from level 2 on.
    recio::write_list(iout(), " Symmat : Total sum of diff ", total);
    OUTPAIR("symmat    ", f);
    recio::write_list(iout(), " symmat  : call rotmat", static_cast<I4>(ncalls), " time ", static_cast<I4>(nelem));
    TIME2(tu, ts, "symmat    ");
  }
}

}  // namespace tarvex
