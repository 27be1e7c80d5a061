/*
 * Prints the occupied-space model from the shared state blocks without changing it. ORBOUT writes
 * the counts on the unit it is given; HAMOUT writes the shells with their coupling coefficients on
 * iout and passes on to PAIROUT when there are pairs. SETHAMS calls ORBOUT and then HAMOUT once
 * the model is built, because the counts, shell maps and coefficients must be filled by then.
 */
#include "guess/model_reports.h"

#include "frame/fatal.h"
#include "guess/model_records.h"
#include "recio/recio.h"
#include "state/basis.h"
#include "state/dims.h"
#include "state/orbitals.h"
#include "state/runctl.h"

namespace tarvex {

namespace {

void count_line(std::int32_t unit, const char* label, std::int32_t value) {
  recio::write(unit, "(A,I10)", label, value);
}

// A column of coefficients, six to a line.
void coef_column(std::int32_t unit, const double* col, std::int32_t n) {
  recio::write(unit, "(6F12.6)", recio::arr(col, static_cast<std::size_t>(n > 0 ? n : 0)));
}

void index_list(std::int32_t unit, const char* label, const std::int32_t* v, std::int32_t n) {
  recio::write_list(unit, label);
  recio::write(unit, "(16I5)", recio::arr(v, static_cast<std::size_t>(n > 0 ? n : 0)));
}

}  // namespace

void ORBOUT(const std::int32_t& unit) {
  const std::int32_t zero = 0;
  // A job without occupied orbitals carries one placeholder: SETHAMS sets noelec, ncore and nocc
  // to 1. Those counts are printed as zero here, so that the placeholder does not show up as a
  // real orbital.
  if (ATOMORBS.noelec == 1) {
    count_line(unit, " number of electrons.......... ", zero);
    count_line(unit, " number of orbitals, total.... ", JOBDIMS.nmo);
    count_line(unit, " number of core orbitals...... ", zero);
    count_line(unit, " number of occupied orbitals.. ", zero);
    count_line(unit, " number of hamiltonians....... ", MOLDIMS.nham);
    count_line(unit, " number of shells............. ", SHELLS.nshl);
    return;
  }
  const std::int32_t iham = HAMTYPE.iham;
  count_line(unit, " number of electrons.......... ", ELECTRONS.nelec);
  if (iham < 3) {
    count_line(unit, " number of alpha electrons.... ", ELECTRONS.nalpha);
    count_line(unit, " number of beta electrons..... ", ELECTRONS.nbeta);
  }
  count_line(unit, " number of orbitals, total.... ", JOBDIMS.nmo);
  count_line(unit, " number of core orbitals...... ", JOBDIMS.ncore);
  // SETHAMS turns iham 1 or 4 into 0 when the atom has no open orbitals, so such an atom is
  // reported with its nopen of 0 and not with an average count.
  if (iham == 0 || iham == 2) {
    count_line(unit, " number of open shell orbs.... ", JOBDIMS.nopen);
  } else if (iham == 1 || iham == 4) {
    count_line(unit, " number of average orbitals... ", ELECTRONS.nopham);
  }
  if (STATEKW.ngvb > 0) {
    count_line(unit, " number of gvb pairs.......... ", STATEKW.ngvb);
    // npairel counts two orbitals for each pair, so 3 pairs print as 6.
    count_line(unit, " number of gvb orbitals....... ", JOBDIMS.npairel);
  }
  count_line(unit, " number of occupied orbitals.. ", JOBDIMS.nocc);
  count_line(unit, " number of virtual orbitals... ", JOBDIMS.nvirt);
  count_line(unit, " number of hamiltonians....... ", MOLDIMS.nham);
  count_line(unit, " number of shells............. ", SHELLS.nshl);
}

void HAMOUT(const std::int32_t& ip) {
  const std::int32_t io = IOUNIT.iout;
  const std::int32_t nshl = SHELLS.nshl;
  recio::write_list(io);
  // The start words give the first shell or Hamiltonian of the core, open and pair groups. HAMPRE
  // clears them, so a 0 marks a group that was not placed.
  if (ip >= 3) {
    recio::write_list(io, "nshl = ", SHELLS.nshl);
    recio::write_list(io, "nham = ", MOLDIMS.nham);
    recio::write_list(io, "ncrshlst = ", SHELLS.ncrshlst);
    recio::write_list(io, "ncrhamst = ", SHELLS.ncrhamst);
    recio::write_list(io, "nopshlst = ", SHELLS.nopshlst);
    recio::write_list(io, "nophamst = ", SHELLS.nophamst);
    recio::write_list(io, "nprshlst = ", SHELLS.nprshlst);
    recio::write_list(io, "nprhamst = ", SHELLS.nprhamst);
  }
  for (std::int32_t i = 1; i <= nshl; ++i) {
    recio::write(io, "(A,I5)", "Shell ", i);
    recio::write(io, "(A,6F12.6)", " fi = ", FABCOEF.fi(i));
    recio::write_list(io, " Jij term: aij for j=1,i");
    // Column i is contiguous and is printed for all nshl shells, so entries with j above i appear
    // too. With 8 shells that takes one line of six values and one of two.
    coef_column(io, &FABCOEF.aj(1, i), nshl);
    recio::write_list(io, " Kij term: bij for j=1,i");
    coef_column(io, &FABCOEF.bk(1, i), nshl);
  }
  if (ip >= 3) {
    const std::int32_t nham = MOLDIMS.nham;
    const std::int32_t nocc = JOBDIMS.nocc;
    index_list(io, "norbs/shl", SHELLS.norbsh.data(), nshl);
    index_list(io, "norbs/ham", SHELLS.norbhm.data(), nham);
    index_list(io, "iorb -> shell", SHELLS.ishorb.data(), nocc);
    index_list(io, "iorb -> ham", SHELLS.ihorb.data(), nocc);
    index_list(io, "iham -> shell", SHELLS.ishham.data(), nham);
  }
  recio::write_list(io);
  if (STATEKW.ngvb > 0) PAIROUT();
}

void PAIROUT() {
  const std::int32_t io = IOUNIT.iout;
  const std::int32_t ngvb = STATEKW.ngvb;
  // The overlap of a pair divides by c1 - c2: refuse a pair without a defined value before
  // anything of the table is written.
  for (std::int32_t k = 1; k <= ngvb; ++k) {
    const double c1 = GVBCOEF.cicoef(k);
    const double c2 = GVBCOEF.cicoef(MXPAIR + k);
    // The test is for an exact zero; nearly equal coefficients pass and can give a very large
    // overlap.
    if (c1 - c2 == 0.0) {
      GIVEUP();
      recio::write_list(io, " GVB pair ", k, " has equal CI coefficients ", c1);
      recio::write_list(io, " the pair overlap (c1+c2)/(c1-c2) is undefined");
      SPLAT();
    }
  }
  const char* hfmt = "(6X,A,2X,A,14X,A)";
  const char* cfmt = "(1X,A,2(1X,A,1X,A,1X,A,2X,A,1X),A,1X,A)";
  recio::write_list(io, " GVB pair information:");
  recio::write_list(io, " ");
  recio::write(io, hfmt, " first natural orbital  ", " second natural orbital ");
  recio::write(io, hfmt, "------------------------", "------------------------", "ci energy");
  recio::write(io, cfmt, "pair", "orb", "ham", "shl", " ci coeff. ", "orb", "ham", "shl",
               " ci coeff. ", "  overlap  ", " lowering  ");
  recio::write(io, cfmt, "----", "---", "---", "---", "-----------", "---", "---", "---",
               "-----------", "-----------", "-----------");
  for (std::int32_t k = 1; k <= ngvb; ++k) {
    // Pair k keeps its first orbital at k and its second at MXPAIR + k, and the CI coefficients
    // use the same layout. The orbital number then leads to the Hamiltonian and shell through the
    // SHELLS maps.
    const std::int32_t o1 = GVBCOEF.iorbpr(k);
    const std::int32_t o2 = GVBCOEF.iorbpr(MXPAIR + k);
    const double c1 = GVBCOEF.cicoef(k);
    const double c2 = GVBCOEF.cicoef(MXPAIR + k);
    // For c1 = 0.8 and c2 = -0.6 this is 0.2 / 1.4 = 0.142857143. With c2 = 0 it is 1 for any
    // nonzero c1, and coefficients of equal size and opposite sign give 0.
    const double ovlp = (c1 + c2) / (c1 - c2);
    recio::write(io, "(1X,I3,2(3I4,F14.9),F12.9,F12.9)", k, o1, SHELLS.ihorb(o1),
                 SHELLS.ishorb(o1), c1, o2, SHELLS.ihorb(o2), SHELLS.ishorb(o2), c2, ovlp,
                 elowpr(k));
  }
  recio::write_list(io, " ");
}

}  // namespace tarvex
