// Matrix, vector and table printers.
#include "print/matprint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Prints matrices, vectors and tables in fixed-width rows, splitting wide matrices into blocks of
// columns. In OUTMAT, OUTVEC, their variants, OUTSYM and DCNPRT, iprt(99) of 2 or more replaces
// the elements by one line with their sum of squares. OUTDCN can first read a matrix from the
// strip store, then passes it to OUTSYM as it stands or to DCNPRT, which has MKDCN build each row
// in the external function order. The remaining printers write their listing whatever iprt(99)
// says.
std::int32_t iout() { return IOUNIT.iout; }

// i and j count from one: with lda = 10, element (3, 2) is a[12]. The cast comes before the
// product, so the offset of a large matrix is not formed in 32 bits.
inline double at(const double* a, std::int32_t lda, std::int32_t i, std::int32_t j) {
  return a[(i - 1) + static_cast<std::size_t>(j - 1) * lda];
}

void blank_pair() { recio::write_list(iout(), "  "); }

void checksum_line(std::string_view title, double s) {
  recio::write(iout(), "(2x,a,6x,'sum of all elements**2 =',f20.10)", title, s);
}

// Column numbers b..e of a block.
void column_line(const char* fmt, std::int32_t b, std::int32_t e) {
  // Room for one block only: callers keep e at most b + 4.
  std::int32_t col[5];
  for (std::int32_t j = b; j <= e; ++j) col[j - b] = j;
  recio::write(iout(), fmt, recio::arr(col, static_cast<std::size_t>(e - b + 1)));
}

// Blocks of five columns; row i shows columns b..min(e, last(i)); rows from first(b).
template <typename Elem, typename First, typename Last>
void five_column_blocks(std::int32_t nrow, std::int32_t ncol, const char* colfmt,
                        const char* rowfmt, Elem elem, First first, Last last) {
  // The two callbacks set the shape. A rectangle starts at row 1 and ends at the last column; a
  // lower triangle starts at row b and ends at column i. For a triangle of order 7 the second
  // block has b = 6 and e = 7: row 6 shows one value and row 7 two.
  for (std::int32_t b = 1; b <= ncol; b += 5) {
    const std::int32_t e = std::min(b + 4, ncol);
    blank_pair();
    column_line(colfmt, b, e);
    for (std::int32_t i = first(b); i <= nrow; ++i) {
      // For the triangle, starting at row b keeps hi from falling below b, so the count passed
      // below is at least one.
      const std::int32_t hi = std::min(e, last(i));
      double v[5];
      for (std::int32_t j = b; j <= hi; ++j) v[j - b] = elem(i, j);
      recio::write(iout(), rowfmt, i, recio::arr(v, static_cast<std::size_t>(hi - b + 1)));
    }
  }
}

// Headings and rows must agree in width: 5 characters in front, then 15 per column here (6 + 3 +
// 6) and 12 per column in the fixed form (3 + 3 + 6).
constexpr const char* kExpCols = "(5x,5(6x,i3,6x))";
constexpr const char* kExpRow = "(i4,1x,5(1pe15.6))";
constexpr const char* kFixCols = "(5x,5(3x,i3,6x))";
constexpr const char* kFixRow = "(i4,1x,5f12.6)";

void outmat_any(std::string_view title, std::int32_t lda, std::int32_t nrow, std::int32_t ncol,
                const double* a, const char* colfmt, const char* rowfmt) {
  // The sum covers the nrow x ncol elements and not the rest of each column up to lda. It is
  // formed at either print level but shown only in the checksum branch.
  double s = 0.0;
  for (std::int32_t j = 1; j <= ncol; ++j)
    for (std::int32_t i = 1; i <= nrow; ++i) s += at(a, lda, i, j) * at(a, lda, i, j);
  blank_pair();
  if (JOBOPTS.iprt(99) < 2) {
    recio::write(iout(), "(2x,a)", title);
    five_column_blocks(
        nrow, ncol, colfmt, rowfmt, [&](std::int32_t i, std::int32_t j) { return at(a, lda, i, j); },
        [](std::int32_t) { return 1; }, [&](std::int32_t) { return ncol; });
  } else {
    checksum_line(title, s);
  }
  blank_pair();
}

// per is the number of values on a line and must equal the repeat count in fmt.
void outvec_any(std::string_view title, std::int32_t n, const double* v, std::int32_t per,
                const char* fmt) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += v[i] * v[i];
  blank_pair();
  if (JOBOPTS.iprt(99) < 2) {
    recio::write(iout(), "(2x,a)", title);
    // The last line takes what is left: n = 7 with per = 5 gives lines of 5 and 2 values.
    for (std::int32_t b = 0; b < n; b += per)
      recio::write(iout(), fmt, recio::arr(v + b, static_cast<std::size_t>(std::min(per, n - b))));
  } else {
    checksum_line(title, s);
  }
  blank_pair();
}

}  // namespace

void OUTMAT(std::string_view title, std::int32_t lda, std::int32_t nrow, std::int32_t ncol,
            const double* a) {
  outmat_any(title, lda, nrow, ncol, a, kExpCols, kExpRow);
}

// Fixed point with six decimals: easier to scan than OUTMAT, but elements below about 5e-7 in size
// show as zero.
void OUTMAT2(std::string_view title, std::int32_t lda, std::int32_t nrow, std::int32_t ncol,
             const double* a) {
  outmat_any(title, lda, nrow, ncol, a, kFixCols, kFixRow);
}

void OUTVEC(std::string_view title, std::int32_t n, const double* v) {
  outvec_any(title, n, v, 5, "(1p,5e15.6)");
}

void OUTVEC2(std::string_view title, std::int32_t n, const double* v) {
  outvec_any(title, n, v, 6, "(6f12.6)");
}

// Only the lower triangle is listed, yet the sum runs over the full square, so the upper half of a
// must be filled for the checksum to be meaningful.
void OUTSYM(std::string_view title, std::int32_t lda, std::int32_t n, const double* a) {
  double s = 0.0;
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t i = 1; i <= n; ++i) s += at(a, lda, i, j) * at(a, lda, i, j);
  blank_pair();
  if (JOBOPTS.iprt(99) < 2) {
    recio::write(iout(), "(2x,a)", title);
    five_column_blocks(
        n, n, kExpCols, kExpRow, [&](std::int32_t i, std::int32_t j) { return at(a, lda, i, j); },
        [](std::int32_t b) { return b; }, [](std::int32_t i) { return i; });
  } else {
    checksum_line(title, s);
  }
  blank_pair();
}

// Fills row(jlo..jhi) with elements of external row i and leaves its other entries alone. inv(d,
// k) is the k-th internal function that maps to external function d, and cnt(d) tells how many
// there are; DCNPRT builds both.
void MKDCN(const double* a, std::int32_t mode, std::int32_t lda, double* row, std::int32_t i,
           std::int32_t jlo, std::int32_t jhi, const std::int32_t* inv, const std::int32_t* cnt) {
  const std::int32_t nfb = JOBDIMS.nfb;
  auto invof = [&](std::int32_t d, std::int32_t k) {
    return inv[(d - 1) + static_cast<std::size_t>(k - 1) * nfb];
  };
  for (std::int32_t j = jlo; j <= jhi; ++j) {
    double x = 0.0;
    // Below 1, mode takes the element of the first internal pair alone and divides by both
    // factors, which must not be zero. Otherwise all internal pairs are summed with the factors
    // multiplied in. With one function on each side and both factors 2, an element 8 becomes 2 in
    // the first case and 32 in the second.
    if (mode < 1) {
      // An external function that no internal one reaches has no element.
      if (cnt[i - 1] >= 1 && cnt[j - 1] >= 1) {
        const std::int32_t p = invof(i, 1);
        const std::int32_t q = invof(j, 1);
        x = at(a, lda, p, q) / (DCNTAB.dcnfac(p) * DCNTAB.dcnfac(q));
      }
    } else {
      // A count of zero on either side leaves the loops empty and the element zero.
      for (std::int32_t k = 1; k <= cnt[i - 1]; ++k)
        for (std::int32_t l = 1; l <= cnt[j - 1]; ++l) {
          const std::int32_t p = invof(i, k);
          const std::int32_t q = invof(j, l);
          x += at(a, lda, p, q) * DCNTAB.dcnfac(p) * DCNTAB.dcnfac(q);
        }
    }
    row[j - 1] = x;
  }
}

// row needs space for nfbtru values, cnt for nfb and inv for nfb x 3; their contents on entry do
// not matter.
void DCNPRT(std::string_view title, std::int32_t mode, std::int32_t lda, const double* a,
            double* row, std::int32_t* inv, std::int32_t* cnt) {
  const std::int32_t nfb = JOBDIMS.nfb;
  const std::int32_t ntru = DCNTAB.nfbtru;
  // The counts also give the next free column of inv, so they must start at zero.
  for (std::int32_t d = 0; d < nfb; ++d) cnt[d] = 0;
  for (std::int32_t f = 1; f <= nfb; ++f) {
    const std::int32_t d = std::abs(DCNTAB.idcn(f));
    if (d == 0) continue;  // a function without an external position
    // inv has three columns, so a fourth function for the same position, or a position above nfb,
    // would be stored outside it.
    if (d > nfb || cnt[d - 1] >= 3) {
      GIVEUP();
      recio::write_list(iout(), " Error in dcnprt: bad conversion entry of function ", f,
                        DCNTAB.idcn(f));
      SPLAT();
    }
    cnt[d - 1] += 1;
    inv[(d - 1) + static_cast<std::size_t>(cnt[d - 1] - 1) * nfb] = f;
  }
  // The sum takes in the full square of external functions, although the listing shows the lower
  // triangle.
  double s = 0.0;
  for (std::int32_t i = 1; i <= ntru; ++i) {
    MKDCN(a, mode, lda, row, i, 1, ntru, inv, cnt);
    for (std::int32_t j = 1; j <= ntru; ++j) s += row[j - 1] * row[j - 1];
  }
  blank_pair();
  if (JOBOPTS.iprt(99) < 2) {
    recio::write(iout(), "(2x,a)", title);
    for (std::int32_t b = 1; b <= ntru; b += 5) {
      const std::int32_t e = std::min(b + 4, ntru);
      blank_pair();
      column_line(kExpCols, b, e);
      for (std::int32_t i = b; i <= ntru; ++i) {
        const std::int32_t hi = std::min(i, e);
        // row holds a single row, so each one is built again for the listing, and only for the
        // columns shown. For i = 7 in the block 6 to 10 these are columns 6 and 7.
        MKDCN(a, mode, lda, row, i, b, hi, inv, cnt);
        recio::write(iout(), kExpRow, i, recio::arr(row + (b - 1), static_cast<std::size_t>(hi - b + 1)));
      }
    }
  } else {
    checksum_line(title, s);
  }
  blank_pair();
}

void OUTDCN(std::string_view title, std::int32_t mode, std::int32_t label, std::int32_t lda,
            double* a) {
  const std::int32_t nfb = JOBDIMS.nfb;
  // A positive label makes a the destination of the read, so its former contents are lost; with
  // zero or a negative label a is printed as passed.
  if (label > 0) RDSTRIP(nfb, nfb, label, 0, a);
  // Only the converted listing uses mode. With any other option value the matrix appears in
  // internal order.
  if (JOBOPTS.iopt(57) == 0) {
    // These receive positions in the work memory, which bw_real and bw_int turn into pointers. The
    // three blocks are needed only during DCNPRT and are released last first.
    std::int64_t prow = 0, pinv = 0, pcnt = 0;
    FMALLOC("dcnout1 ", 2, nfb, prow);
    FMALLOC("dcnout1 ", 1, static_cast<std::int64_t>(nfb) * 3, pinv);
    FMALLOC("dcnout1 ", 1, nfb, pcnt);
    DCNPRT(title, mode, lda, a, bw_real(prow), bw_int(pinv), bw_int(pcnt));
    FFREE(pcnt);
    FFREE(pinv);
    FFREE(prow);
  } else {
    OUTSYM(title, lda, nfb, a);
  }
}

void OUTMAT3(std::string_view trans, std::string_view title, std::int32_t lda, std::int32_t nrow,
             std::int32_t ncol, const double* a) {
  blank_pair();
  recio::write(iout(), "(a)", title);
  // Only a leading lower-case 'n' selects rows; an empty text or any other letter lists the matrix
  // column by column.
  const bool by_rows = !trans.empty() && trans[0] == 'n';
  const std::int32_t ngroup = by_rows ? nrow : ncol;
  const std::int32_t nval = by_rows ? ncol : nrow;
  // A negative count would turn into a huge unsigned size, so it is raised to zero.
  std::vector<double> g(static_cast<std::size_t>(std::max(nval, 0)));
  for (std::int32_t k = 1; k <= ngroup; ++k) {
    for (std::int32_t l = 1; l <= nval; ++l) g[l - 1] = by_rows ? at(a, lda, k, l) : at(a, lda, l, k);
    // Every row or column starts on a new line: 23 values take lines of 10, 10 and 3.
    for (std::int32_t b = 0; b < nval; b += 10)
      recio::write(iout(), "(10f12.6)",
                   recio::arr(g.data() + b, static_cast<std::size_t>(std::min(10, nval - b))));
  }
}

// Lists each column as its non-negligible elements, labels first and values after. ioff places the
// first row in the label table: with ioff = 20, row 1 takes label 21.
void OUTSPDF(std::string_view title, std::int32_t lda, std::int32_t ioff, std::int32_t nrow,
             std::int32_t ncol, const double* a) {
  blank_pair();
  recio::write_list(iout(), title);
  std::vector<double> val;
  std::vector<FText<4>> lab;
  for (std::int32_t j = 1; j <= ncol; ++j) {
    val.clear();
    lab.clear();
    for (std::int32_t i = 1; i <= nrow; ++i) {
      const double x = at(a, lda, i, j);
      // Labels and values are added together, so equal positions in the two lists belong together.
      // A NaN fails this comparison and is left out.
      if (std::fabs(x) > 1.0e-10) {
        val.push_back(x);
        lab.push_back(CARRY124.bflab(ioff + i));
      }
    }
    const std::int32_t n = static_cast<std::int32_t>(val.size());
    // A column with nothing to show still takes two lines, so columns can be told apart by
    // position.
    if (n == 0) {
      recio::write_line(iout(), "");
      recio::write_line(iout(), "");
      continue;
    }
    // The labels are read as one run of characters from the first one on, which relies on FText<4>
    // elements lying four bytes apart in the vector.
    for (std::int32_t b = 0; b < n; b += 16)
      recio::write(iout(), "(16(1x,a4))",
                   recio::CTxt{lab[b].c, 4, static_cast<std::size_t>(std::min(16, n - b))});
    for (std::int32_t b = 0; b < n; b += 4)
      recio::write(iout(), "(4f19.16)",
                   recio::arr(val.data() + b, static_cast<std::size_t>(std::min(4, n - b))));
  }
}

// Gives the sum of squares of each atom-pair block. Both orders of a pair are listed, so a need
// not be symmetric.
void OUTPAIR(std::string_view title, const double* a) {
  const std::int32_t nfb = JOBDIMS.nfb;
  blank_pair();
  double total = 0.0;
  for (std::int32_t ia = 1; ia <= MOLDIMS.natom; ++ia) {
    for (std::int32_t ja = 1; ja <= MOLDIMS.natom; ++ja) {
      double t = 0.0;
      for (std::int32_t k = 1; k <= ATFUNCS.nbfa(ia); ++k)
        for (std::int32_t l = 1; l <= ATFUNCS.nbfa(ja); ++l) {
          // ibfa is the number of functions before the atom: with ibfa = 5 and nbfa = 3 the block
          // covers functions 6 to 8. The leading dimension is taken to be nfb.
          const double x = at(a, nfb, ATFUNCS.ibfa(ia) + k, ATFUNCS.ibfa(ja) + l);
          t += x * x;
        }
      recio::write(iout(), "(a,a,2i5,e20.10)", " outpair ", title, ia, ja, t);
      total += t;
    }
  }
  recio::write(iout(), "(a,a,e20.10)", " outpair Total Sum ", title, total);
}

// Prints the lower triangle of an integer atom-by-atom table, 14 columns at a time, to the unit
// given by the caller and not to iout.
void PRTMATA(const std::int32_t* ia, std::int32_t iunit, std::string_view head,
             std::string_view tail) {
  const std::int32_t natom = MOLDIMS.natom;
  recio::write(iunit, "(a)", head);
  for (std::int32_t b = 1; b <= natom; b += 14) {
    const std::int32_t e = std::min(b + 13, natom);
    std::string hdr(9, ' ');
    for (std::int32_t k = b; k <= e; ++k) {
      if (k > b) hdr += ' ';
      hdr += std::string(ATLABELS.atlab(k).view());
    }
    recio::write(iunit, "(a)", hdr);
    // Rows start at the block's first column, so hi is never below b. With 16 atoms the second
    // block holds rows 15 and 16.
    for (std::int32_t i = b; i <= natom; ++i) {
      const std::int32_t hi = std::min(i, e);
      std::int32_t v[14];
      // The table has a fixed leading dimension of 200, whatever the number of atoms.
      for (std::int32_t j = b; j <= hi; ++j) v[j - b] = ia[(i - 1) + static_cast<std::size_t>(j - 1) * 200];
      recio::write(iunit, "(2x,a4,14i5)", ATLABELS.atlab(i),
                   recio::arr(v, static_cast<std::size_t>(hi - b + 1)));
    }
  }
  recio::write(iunit, "(a)", tail);
}

namespace {

// The ten rows of the periodic table: first element, count, and the format of the row with the
// entry descriptor E (i2 or a2).
struct TableRow {
  int first;
  int count;
  const char* fmt;
};

template <typename Writer>
void periodic_rows(Writer w, bool text) {
  // An entry is three characters wide, so gaps are multiples of three: 48 blanks skip 16 places
  // and 30 skip 10. The row from 72 is indented by 9 to leave room for 55 to 57. Each count must
  // equal the number of entries in its format, and the two tables must stay alike except for i2
  // and a2.
  const TableRow rows_i[10] = {
      {1, 2, "(3x,1x,i2,48x,1x,i2)"},          {3, 8, "(3x,2(1x,i2),30x,6(1x,i2))"},
      {11, 8, "(3x,2(1x,i2),30x,6(1x,i2))"},   {19, 18, "(3x,18(1x,i2))"},
      {37, 18, "(3x,18(1x,i2))"},              {55, 3, "(3x,3(1x,i2))"},
      {58, 14, "(3x,12x,14(1x,i2))"},          {72, 15, "(3x,9x,15(1x,i2))"},
      {87, 3, "(3x,3(1x,i2))"},                {90, 14, "(3x,12x,14(1x,i2))"}};
  const TableRow rows_a[10] = {
      {1, 2, "(3x,1x,a2,48x,1x,a2)"},          {3, 8, "(3x,2(1x,a2),30x,6(1x,a2))"},
      {11, 8, "(3x,2(1x,a2),30x,6(1x,a2))"},   {19, 18, "(3x,18(1x,a2))"},
      {37, 18, "(3x,18(1x,a2))"},              {55, 3, "(3x,3(1x,a2))"},
      {58, 14, "(3x,12x,14(1x,a2))"},          {72, 15, "(3x,9x,15(1x,a2))"},
      {87, 3, "(3x,3(1x,a2))"},                {90, 14, "(3x,12x,14(1x,a2))"}};
  recio::write_list(iout());
  for (const TableRow& r : text ? rows_a : rows_i) w(r);
  recio::write_list(iout());
}

}  // namespace

// iel is indexed by atomic number less one and must hold 103 entries, since the last row starts at
// 90 and has 14.
void WRTELMI(const std::int32_t* iel) {
  periodic_rows(
      [&](const TableRow& r) {
        recio::write(iout(), r.fmt, recio::arr(iel + (r.first - 1), static_cast<std::size_t>(r.count)));
      },
      false);
}

// sym needs 103 entries as well, and each row is read as one run of two-character symbols from its
// first element.
void WRTELMA(const FText<2>* sym) {
  periodic_rows(
      [&](const TableRow& r) {
        recio::write(iout(), r.fmt,
                     recio::CTxt{sym[r.first - 1].c, 2, static_cast<std::size_t>(r.count)});
      },
      true);
}

}  // namespace tarvex
