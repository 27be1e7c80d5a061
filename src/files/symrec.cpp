/*
 * Saves and restores the symmetry data through one table of record descriptions, which names the
 * state words of records S1 to S14. SYMSAVE and SYMREAD hand this same table to datafile::transfer
 * and differ only in the direction and the routine name, so an edit of a row changes the written
 * and the read layout together.
 */
#include "files/symrec.h"

#include "files/datafile.h"
#include "state/blocks.h"

namespace tarvex {

namespace datafile {

// The table is built on the first call and kept afterwards, so the returned reference stays valid.
// S7 and S13 take several rows each.
const std::vector<Row>& symmetry_rows() {
  static const std::vector<Row> rows = {
      plain("S1", {F(OPAXES.optheta), F(OPAXES.opphi), F(OPAXES.opaxis)}),
      plain("S2", {F(SHELLROT.gcrot), F(SHELLROT.gsrot)}),
      plain("S3", {F(SHELLROT.fcrot), F(SHELLROT.fsrot)}),
      plain("S4", {F(SHELLROT.dsrot)}),
      plain("S5", {F(SYMOPS.symrot), F(SYMOPS.iopmap)}),
      plain("S6", {F(SYMOPS.dcrot), F(SYMOPS.iopinv)}),
      plain("S7", {F(ATPRSYM.iratm)}),
      pair_cols("S7", ATPRSYM.iatpr, "iatpr"),
      pair_cols("S7", ATPRSYM.iopatpr, "iopatpr"),
      plain("S8", {F(CUBAXES.opsort), F(CUBAXES.opkey)}),
      plain("S9", {F(SYMOPS.nirrep), F(SYMOPS.irrdim), F(SYMOPS.nonabel)}),
      plain("S10", {F(CUBAXES.cubaxes), F(CUBAXES.icubic)}),
      plain("S11", {F(SUBGROUPS.isubgr), F(SUBGROUPS.icmpop)}),
      plain("S12", {F(SUBGROUPS.nsubgr), F(SUBGROUPS.nopsub), F(SUBGROUPS.ncmpop)}),
      plain("S13", {F(SUBGROUPS.isubat)}),
      pair_cols("S13", SUBGROUPS.isubpr, "isubpr"),
      // The character table or the Abelian-subgroup words over it, as its raw bytes.
      plain("S14", {F(ABELSUB)}),
  };
  return rows;
}

}  // namespace datafile

void SYMSAVE(const std::int32_t& iunit) {
  datafile::transfer(iunit, datafile::symmetry_rows(), datafile::Dir::write, "symsave");
}

void SYMREAD(const std::int32_t& iunit) {
  datafile::transfer(iunit, datafile::symmetry_rows(), datafile::Dir::read, "symread");
}

}  // namespace tarvex
