/*
 * Builds the virtual orbitals that complete an occupied set, and rotates orbitals so that H0 or
 * the Fock matrix becomes diagonal within chosen blocks. GETVIRT takes the complement from a
 * projector and leaves the full set in strip 6. H0DIAG and DIAGVIRT then transform their matrix to
 * those orbitals, diagonalize it by block and multiply the rotation, held in strip 9, back into
 * strip 6. The Z routines supply the work arrays. The static scratch links the steps, so
 * eigenvalues must be in it before the virtual block is sorted.
 */
#include "guess/getvirt.h"

#include <algorithm>
#include <cstring>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "frame/timing.h"
#include "numlib/blasnames.h"
#include "numlib/diablk.h"
#include "numlib/fock.h"
#include "numlib/population.h"
#include "numlib/sorts.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/symsetup.h"

namespace tarvex {

namespace {

// Eigenvalues, keys and block types of one call (one entry per orbital), and the index list
// (3 x nfb: the permutation routines use the rest as work).
struct GvirtScratch {
  FArray<double, MXBF> e;
  FArray<double, MXBF> key;
  FArray<std::int32_t, MXBF> t;
  FArray<std::int32_t, 3 * MXBF> indx;
};
GvirtScratch g_scr;

void put_ints(std::int32_t iout, const std::int32_t* v, std::int32_t n) {
  recio::write(iout, "(16I5)", recio::arr(v, static_cast<std::size_t>(std::max(n, 0))));
}
void put_reals(std::int32_t iout, std::string_view fmt, const double* v, std::int32_t n) {
  recio::write(iout, fmt, recio::arr(v, static_cast<std::size_t>(std::max(n, 0))));
}

// Orders the virtual block nocc+1..nmo by ascending eigenvalue (H0DIAG step 7, DIAGVIRT).
void sort_virtual_block(double* a, std::int32_t ip) {
  const std::int32_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, nmo = JOBDIMS.nmo;
  const std::int32_t iout = IOUNIT.iout;
  if (nmo - nocc < 1 || JOBOPTS.iopt(126) != 0) return;
  std::int32_t* indx = g_scr.indx.data();
  for (std::int32_t i = 1; i <= n; ++i) indx[i - 1] = i;
  const std::int32_t nv = nmo - nocc;
  // INDEXX numbers the virtual block from 1, so nocc is added to get orbital numbers. With nocc 3
  // and virtual energies 0.5 and 0.2 it returns 2,1, which becomes 5,4. The occupied entries keep
  // their identity order.
  INDEXX(nv, &g_scr.e(nocc + 1), indx + nocc);
  for (std::int32_t i = nocc + 1; i <= nmo; ++i) indx[i - 1] += nocc;
  // Vectors, symmetry types and eigenvalues get the same permutation, or the labels would no
  // longer belong to their orbitals.
  SORTMATJ(0, n, n, a, n, indx);
  SORTIVEC(0, n, &isymmo(1), indx);
  SORTVEC(0, n, g_scr.e.data(), indx);
  if (ip > 1) {
    recio::write_list(iout, " isort ");
    put_ints(iout, indx, n);
    recio::write_list(iout, " Imosy ");
    put_ints(iout, &isymmo(1), n);
    recio::write_list(iout, " eigenvalues of T*H0*T ");
    put_reals(iout, "(8F9.3)", g_scr.e.data(), n);
  }
}

}  // namespace

void ZGETVIRT() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  const std::int64_t n = JOBDIMS.nfb;
  // The two buffers serve both as nfb x nocc matrices and as strip buffers of mtrip columns for
  // OOCNXN, so they are sized for the larger count.
  const std::int32_t m = std::max(RUNCTL.mtrip, JOBDIMS.nocc);
  std::int64_t ia = 0, ib = 0, iw = 0;
  FMALLOC("tempgvir", 2, n * n, ia);
  FMALLOC("tmpgvirt", 2, n * m, ib);
  FMALLOC("wk1lgvir", 2, n * m, iw);
  GETVIRT(m, bw_real(ia), bw_real(ib), bw_real(iw));
  FFREE(iw);
  FFREE(ib);
  FFREE(ia);
  TIME2(t1, t2, "getvirt   ");
}

void GETVIRT(const std::int32_t& m, double* a, double* b, double* w) {
  (void)m;
  const std::int32_t iout = IOUNIT.iout;
  const std::int32_t ip = JOBOPTS.iprt(66);
  const std::int32_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc, nmo = JOBDIMS.nmo;
  if (ip > 1) recio::write_list(iout, " GETVIRT ");

  // Occupied orbitals in the orthonormal basis: B := X' S C.
  RDSTRIP(n, nocc, 6, 0, b);
  RDSTRIP(n, n, 2, 0, a);
  SGEMM("n", "n", n, nocc, n, 1.0, a, n, b, n, 0.0, w, n);
  RDSTRIP(n, n, 3, 0, a);
  SGEMM("n", "n", n, nocc, n, 1.0, a, n, w, n, 0.0, b, n);
  std::memcpy(a, b, static_cast<std::size_t>(n) * nocc * 8);
  // The first nocc columns carry the occupied orbitals in the orthonormal basis; the columns after
  // them have no meaning here.
  WRSTRIP(n, n, 23, 0, a);

  // Projector onto the complement: A := I - B B'.
  SGEMM("n", "t", n, n, nocc, -1.0, b, n, b, n, 0.0, a, n);
  // For orthonormal occupied orbitals this matrix has eigenvalue 0 on their space and 1 on the
  // complement. With n 5 and nocc 2 that means two zeros and three ones.
  for (std::int64_t i = 0; i < n; ++i) a[i + i * n] += 1.0;

  std::int32_t* t = g_scr.t.data();
  double* e = g_scr.e.data();
  SMALLE(CUTOFFS.cut(20), &isymso(1), t);
  ZDIABLK(1, 0, n, a, n, e, t);
  if (ip > 1) {
    recio::write_list(iout, " Isosy ");
    put_ints(iout, &isymso(1), n);
    recio::write_list(iout, " Indx ");
    put_ints(iout, t, n);
    recio::write_list(iout, " eigenvalues of 1 - (X*S*D*S*X)");
    put_reals(iout, "(9F8.5)", e, n);
  }

  // Occupied directions first (keys near 0), then the complement by symmetry type, then the
  // unusable functions.
  const double last = 4.0 * SYMTYPES.nsymtyp + 4.0;
  // The product of type and eigenvalue sorts in one pass. Types 1,2,1,0 with eigenvalues 0,1,1 for
  // the first three give keys 0,2,1 and last, hence the order 1,3,2,4. The value of last lies
  // above the type numbers up to nsymtyp.
  for (std::int32_t i = 0; i < n; ++i) g_scr.key.data()[i] = t[i] > 0 ? t[i] * e[i] : last;
  std::int32_t* indx = g_scr.indx.data();
  INDEXX(n, g_scr.key.data(), indx);
  SORTMATJ(0, n, n, a, n, indx);
  SORTVEC(0, n, e, indx);

  // After the sort, e[nocc] belongs to the first virtual orbital and should be close to 1. A
  // smaller value means the occupied orbitals are not orthonormal or do not match nocc. With nocc
  // equal to n there is no virtual orbital to test.
  if (nocc < n && e[nocc] < double(0.999f)) {
    GIVEUP();
    recio::write_list(iout, " Error : found too small eigenvalue ");
    recio::write_list(iout, " while forming virtual orbitals ");
    put_reals(iout, "(9F8.5)", e, n);
    SPLAT();
  }

  WRSTRIP(n, n, 9, 0, a);
  GETMOSY(nocc + 1, nmo, a);
  // The negative mark makes H0DIAG and DIAGVIRT leave these orbitals out of the mixing.
  for (std::int32_t i = nmo + 1; i <= n; ++i) isymmo(i) = -1234;
  if (ip > 1) {
    recio::write_list(iout, " Virtual : MO -> Symmetry type");
    put_ints(iout, &isymmo(nocc + 1), n - nocc);
  }

  RDSTRIP(n, n, 1, 0, a);
  OOCNXN("n", a, 9, 10, b, w);
  RDSTRIP(n, n, 10, 0, a);
  // Puts the original occupied orbitals over the first nocc columns. The eigenvectors of
  // eigenvalue 0 span the same space but may be any mixture of them.
  RDSTRIP(n, nocc, 6, 0, a);
  WRSTRIP(n, n, 6, 0, a);

  if (ip > 5) {
    RDSTRIP(n, n, 2, 0, a);
    // Forms C' S C for the finished set, which should print as a unit matrix.
    ABANXN(a, -1, 6, -1, b, w);
    recio::write_list(iout, " Overlap Matrix over Full Space ");
    for (std::int64_t j = 0; j < n; ++j) put_reals(iout, "(9F8.5)", a + j * n, n);
  }
}

void ZH0DIAG() {
  double t1 = 0, t2 = 0;
  TIME1(t1, t2);
  const std::int64_t n = JOBDIMS.nfb;
  const std::int64_t mt = RUNCTL.mtrip;
  std::int64_t ia = 0, ib = 0, iw = 0;
  FMALLOC("tempgvir", 2, n * n, ia);
  FMALLOC("wk1gvirt", 2, mt * n, ib);
  FMALLOC("wk2gvirt", 2, mt * n, iw);
  H0DIAG(bw_real(ia), bw_real(ib), bw_real(iw));
  FFREE(iw);
  FFREE(ib);
  FFREE(ia);
  TIME2(t1, t2, " h0virt   ");
}

void H0DIAG(double* a, double* b, double* w) {
  const std::int32_t iout = IOUNIT.iout;
  const std::int32_t ip = JOBOPTS.iprt(66);
  const std::int32_t n = JOBDIMS.nfb, ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  if (ip > 1) recio::write_list(iout, " H0DIAG ");
  RDSTRIP(n, n, 17, 0, a);
  ABANXN(a, -1, 6, -1, b, w);

  // Core orbitals mix within a symmetry type, open shells stay, virtual orbitals mix within a
  // symmetry type, orbitals beyond nmo (-1234) stay.
  std::int32_t* bt = g_scr.t.data();
  // The offset of 2000 keeps core and virtual orbitals of one type in separate blocks, so the
  // occupied space is not changed. With ncore 2 and nocc 3, type 1 gives code 1 for orbital 2,
  // -2001 for orbital 3 and 2001 for orbital 4.
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t s = isymmo(i);
    if (i <= ncore) bt[i - 1] = s;
    else if (i <= nocc) bt[i - 1] = -2000 - s;
    else bt[i - 1] = s >= 0 ? s + 2000 : s;
  }
  if (ip > 1) {
    recio::write_list(iout, " Isosy ");
    put_ints(iout, &isymso(1), n);
    recio::write_list(iout, " Imosy ");
    put_ints(iout, &isymmo(1), n);
    recio::write_list(iout, " Indx ");
    put_ints(iout, bt, n);
  }
  double* e = g_scr.e.data();
  ZDIABLK(1, 0, n, a, n, e, bt);
  if (ip > 1) {
    recio::write_list(iout, " eigenvalues of T*H0*T ");
    put_reals(iout, "(8F9.3)", e, n);
  }
  sort_virtual_block(a, ip);

  // The rotation has to be stored before its array is reused for the orbitals it acts on. It is
  // written after the sort, so strip 6 comes out in sorted order.
  WRSTRIP(n, n, 9, 0, a);
  RDSTRIP(n, n, 6, 0, a);
  OOCNXN("n", a, 9, 6, b, w);
}

void ZNERGV(const std::int32_t& ip) {
  const std::int64_t n = JOBDIMS.nfb;
  const std::int64_t mt = RUNCTL.mtrip;
  std::int64_t ia = 0, it = 0;
  FMALLOC("amatnerg", 2, n * n, ia);
  FMALLOC("tmpnerg ", 2, n * n, it);
  const std::int32_t zero = 0;
  GETFOCK(zero, bw_real(ia), bw_real(it));
  // Saved now because DIAGVIRT transforms the matrix in place and then reuses the array.
  WRSTRIP(JOBDIMS.nfb, JOBDIMS.nfb, 4, 0, bw_real(ia));
  if (JOBDIMS.nocc != JOBDIMS.ntrans) {
    std::int64_t i1 = 0, i2 = 0;
    FMALLOC("wk1gvirt", 2, mt * n, i1);
    FMALLOC("wk2gvirt", 2, mt * n, i2);
    DIAGVIRT(ip, bw_real(ia), bw_real(i1), bw_real(i2));
    FFREE(i2);
    FFREE(i1);
  }
  FFREE(it);
  FFREE(ia);
}

void DIAGVIRT(const std::int32_t& ip, double* f, double* b, double* w) {
  const std::int32_t iout = IOUNIT.iout;
  const std::int32_t n = JOBDIMS.nfb, nocc = JOBDIMS.nocc;
  ABANXN(f, -1, 6, -1, b, w);
  std::int32_t* bt = g_scr.t.data();
  // Each occupied orbital is a block of its own, so it stays unmixed. The shift by nocc + 1 keeps
  // the virtual blocks clear of those numbers: with nocc 5, type 0 gives 6 and type 2 gives 8.
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t s = isymmo(i);
    if (i <= nocc) bt[i - 1] = i;
    else bt[i - 1] = s >= 0 ? nocc + 1 + s : s;
  }
  double* e = g_scr.e.data();
  ZDIABLK(1, 0, n, f, n, e, bt);
  if (ip > 1) {
    recio::write_list(iout, " Imosy ");
    put_ints(iout, &isymmo(1), n);
    recio::write_list(iout, " Indx ");
    put_ints(iout, bt, n);
    recio::write_list(iout, " Eigenvalue of T*Fock*T ");
    put_reals(iout, "(8F9.3)", e, n);
  }
  sort_virtual_block(f, ip);
  WRSTRIP(n, n, 9, 0, f);
  RDSTRIP(n, n, 6, 0, f);
  OOCNXN("n", f, 9, 6, b, w);
  // Taken after the sort, so energies and orbitals agree. The occupied entries of ORBENER are left
  // as they were.
  for (std::int32_t i = nocc + 1; i <= JOBDIMS.ntrans; ++i) ORBENER(i) = e[i - 1];
}

}  // namespace tarvex
