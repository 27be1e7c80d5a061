/*
 * Saves the program's global blocks to a sequential unformatted file and restores them from it.
 * One table, fixed_rows(), says which memory each record covers; expand() turns a row into
 * physical records for the current atom and basis-function counts, and transfer() runs the table
 * in either direction, so reader and writer share one layout. SAVEIT writes a temporary file next
 * to the target, flushes it and renames it into place, with the journal told before and after.
 * READIT reads the records back and checks the result. g_save is shared with the error paths, so a
 * failed write can remove the unfinished file.
 */
#include "files/datafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/ftext.h"
#include "files/journal.h"
#include "files/restore_checks.h"
#include "files/strip_store.h"
#include "files/symrec.h"
#include "frame/fatal.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {
namespace datafile {

namespace {

// The data-file save in progress: the new state is written to tmp_path on unit 50.
struct SaveState {
  // True from the opening of the temporary file until it has been renamed or removed. Outside that
  // time abandon_save does nothing.
  bool active = false;
  std::string tmp_path;
};
SaveState g_save;

// A write failed while saving: drop the half-written file so that the old one stays.
void abandon_save(int unit) {
  // The test lets shared error paths call this freely: during a restore, or for another unit,
  // nothing is closed or removed.
  if (g_save.active && unit == IOSAVE) {
    recio::close(IOSAVE, true);
    std::remove(g_save.tmp_path.c_str());
    g_save.active = false;
  }
}

// Clamped because the counts scale pointer offsets and record lengths in expand(). A negative
// count acts as zero, and none can reach beyond the dimension of the blocks.
long live_natom() { return std::clamp<long>(MOLDIMS.natom, 0, MXATOM); }
long live_nfb() { return std::clamp<long>(JOBDIMS.nfb, 0, MXBF); }

std::int32_t iout() { return IOUNIT.iout; }

// The 80-character message of the real vector records, unit right-aligned in 3 columns.
[[noreturn]] void vector_failure(const char* head, std::int32_t unit, const char* tail) {
  FText<80> msg;
  recio::write_internal_fixed(msg.data(), msg.size(), "(A,I3,A)",
                              recio::detail::items(head, unit, tail));
  DIE(msg.view());
}

// The order of the tests matters: a failure on the very first record is reported as an empty unit
// whatever the status, and END is sorted out before the special message of the real vector
// records.
[[noreturn]] void read_failed(std::int32_t unit, const char* routine, const Physical& p, int st) {
  if (p.first) {
    GIVEUP();
    recio::write_list(iout(), " unit ", unit, " is empty; no data restored");
    SPLAT();
  }
  if (st == recio::END) {
    GIVEUP();
    recio::write_list(iout(), " End of file on unit ", unit, " before ", p.label, " in subr ",
                      routine);
    SPLAT();
  }
  if (p.real) vector_failure("Error reading from unit ", unit, " in subr rdvec");
  GIVEUP();
  RDFAIL2(unit, routine, st);
  recio::write_list(iout(), " while reading ", p.label);
  SPLAT();
}

[[noreturn]] void short_record(std::int32_t unit, const char* routine, const Physical& p,
                               std::size_t found) {
  GIVEUP();
  recio::write_list(iout(), " Data file ", p.label, " on unit ", unit,
                    " is shorter than its layout in subr ", routine);
  recio::write_list(iout(), " bytes found:", static_cast<std::int64_t>(found),
                    " bytes expected:", static_cast<std::int64_t>(p.bytes()));
  SPLAT();
}

// The unfinished file is dropped first, because each of the reports below ends the run.
[[noreturn]] void write_failed(std::int32_t unit, const char* routine, const Physical& p, int st) {
  abandon_save(unit);
  if (p.first) DIE("Error writing to unit iosave in subr saveit");
  if (p.real) vector_failure("Error writing to unit", unit, " in subr wrvec");
  GIVEUP();
  WRFAIL2(unit, routine, st);
  recio::write_list(iout(), " while writing ", p.label);
  SPLAT();
}

// natom and nfb must fit the blocks before any group uses them.
void check_counts(const char* where) {
  // Only the upper limits are tested, since live_natom() and live_nfb() turn negative counts into
  // zero. SAVEIT calls this before its file exists, and the cleanup then has nothing to do.
  if (MOLDIMS.natom > MXATOM) {
    abandon_save(IOSAVE);
    GIVEUP();
    recio::write_list(iout(), where, " natom =", MOLDIMS.natom, " exceeds the limit of",
                      static_cast<std::int32_t>(MXATOM), " atoms");
    SPLAT();
  }
  if (JOBDIMS.nfb > MXBF) {
    abandon_save(IOSAVE);
    GIVEUP();
    recio::write_list(iout(), where, " nfb =", JOBDIMS.nfb, " exceeds the limit of",
                      static_cast<std::int32_t>(MXBF), " basis functions");
    SPLAT();
  }
}

std::string row_label(const Row& row) { return "record " + row.id; }

}  // namespace

std::size_t Physical::bytes() const {
  std::size_t n = 0;
  for (const Span& s : spans) n += s.bytes;
  return n;
}

// Uses the counts as they stand at the time of the call. A row whose size depends on natom or nfb
// must therefore be expanded after the records that hold those counts have been read.
std::vector<Physical> expand(const Row& row, bool first_of_file) {
  std::vector<Physical> out;
  const long natom = live_natom();
  // The groups other than Plain describe a single array, so its start address is all they need.
  // Plain rows pass on their whole list of spans.
  auto* base = row.items.empty() ? nullptr : static_cast<unsigned char*>(row.items[0].p);
  auto add = [&](std::string label, std::vector<Span> spans) {
    out.push_back(Physical{std::move(label), row.real, first_of_file, std::move(spans)});
  };
  switch (row.group) {
    case Group::Plain:
      add(row_label(row), row.items);
      break;
    case Group::NVector:
      // With no basis functions the record is left out altogether rather than written empty. The
      // reader leaves it out too, as it has already restored the same nfb.
      if (live_nfb() > 0) add(row_label(row), {Span{base, live_nfb() * row.elem}});
      break;
    case Group::PerAtom:
      // Each atom owns a full column of 150 elements and all of them are stored, used or not. Atom
      // 3 starts (3 - 1) * 150 = 300 elements after the base.
      for (long a = 1; a <= natom; ++a)
        add(row_label(row) + " (atom " + std::to_string(a) + ")",
            {Span{base + (a - 1) * 150 * row.elem, 150 * row.elem}});
      break;
    case Group::Cols36:
      // The columns lie MXATOM elements apart in memory, but just the first natom elements of each
      // are stored. Without atoms there are no records.
      if (natom > 0)
        for (long k = 1; k <= 36; ++k)
          add(row_label(row) + " (column " + std::to_string(k) + ")",
              {Span{base + (k - 1) * MXATOM * row.elem, natom * row.elem}});
      break;
    case Group::PairCols:
      // Stores the leading natom by natom corner of a matrix whose columns are MXATOM long. Three
      // atoms give three records of three elements, and the rest of the matrix is neither written
      // nor restored.
      for (long j = 1; j <= natom; ++j)
        add("column " + std::to_string(j) + " of " + row.name + " after " + row_label(row),
            {Span{base + (j - 1) * MXATOM * row.elem, natom * row.elem}});
      break;
  }
  return out;
}

// The result holds for the present natom and nfb and changes with them. The flag passed to
// expand() affects error texts, not the number of records.
long count_fixed_records() {
  long n = 0;
  for (const Row& row : fixed_rows()) n += static_cast<long>(expand(row, false).size());
  return n;
}

// Handles any row table in either direction, one physical record at a time, through a single
// reused buffer. Failures do not return to the caller.
void transfer(int unit, const std::vector<Row>& rows, Dir dir, const char* routine) {
  // The table is recognised by its address, so a copy of it would lose the special report for an
  // empty file.
  const bool data_file = &rows == &fixed_rows();
  std::vector<unsigned char> buf;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    // Expanding inside the loop is essential when reading: the counts restored by earlier rows set
    // the sizes of later ones. Expanding all rows beforehand would use the counts from before the
    // restore.
    for (const Physical& p : expand(row, data_file && r == 0)) {
      if (dir == Dir::read) {
        const int st = recio::read_record(unit, buf);
        if (st != 0) read_failed(unit, routine, p, st);
        // A longer record is accepted and its tail ignored. A shorter one is fatal before anything
        // is copied, so no row is left half filled.
        if (buf.size() < p.bytes()) short_record(unit, routine, p, buf.size());
        std::size_t off = 0;
        // The spans of a record follow each other without gaps, in the order of the row's list.
        // That order is therefore part of the file format, as is the size of each block.
        for (const Span& s : p.spans) {
          std::memcpy(s.p, buf.data() + off, s.bytes);
          off += s.bytes;
        }
      } else {
        // The buffer gets the exact record length and the spans then fill all of it, so no bytes
        // of the previous record reach the file.
        buf.resize(p.bytes());
        std::size_t off = 0;
        for (const Span& s : p.spans) {
          std::memcpy(buf.data() + off, s.p, s.bytes);
          off += s.bytes;
        }
        const int st = recio::write_record(unit, buf.data(), buf.size());
        if (st != 0) write_failed(unit, routine, p, st);
      }
    }
    // Rows 3 and 4 bring in natom and nfb. Checking at once stops a count that is too large before
    // row 11, the first sized by atoms, and row 14, the first sized by basis functions.
    if (dir == Dir::read && row.check != Check::none)
      check_counts((" Data file " + row_label(row) + ":").c_str());
  }
}

// The name of the connected file wins over the default name. SAVEIT has to ask before it closes
// the unit, or the connected name would be lost.
std::string data_file_name() {
  const recio::UnitInfo info = recio::inquire(IOSAVE);
  if (info.opened && !info.name.empty()) return info.name;
  return recio::default_file_name(IOSAVE);
}

// The order of the rows and of the spans in each row is the layout of the file: moving, adding or
// removing one makes existing files unreadable or shifts their data. Rows 3 and 4 must stay ahead
// of every row sized by natom or nfb. The ids are labels for messages and may repeat, as the
// matrices after records 66, 77 and 99 carry the id of the record before them.
const std::vector<Row>& fixed_rows() {
  // Built on the first call and kept, because transfer() compares the address of this very object.
  // The rows point at the global blocks, so they follow the current contents without being
  // rebuilt.
  static const std::vector<Row> rows = {
    plain("1", {F(RUNCTL.ilog)}),
    plain("2", {F(IOUNIT.iout), F(IOUNIT.ioutsav)}),
    plain("3", {F(MOLDIMS.natom), F(MOLDIMS.w3_2), F(MOLDIMS.nham), F(MOLDIMS.w3_4), F(MOLDIMS.igrad), F(MOLDIMS.w3_6)}, Check::natom),
    plain("4", {F(JOBDIMS.nfb), F(JOBDIMS.w4_2)}, Check::nfb),
    plain("5", {F(FILETAB.nhead)}),
    plain("6", {F(FILETAB.jobname), F(FILETAB.fnames), F(FILETAB.headln)}),
    plain("7", {F(GENKW.nswitch), F(GENKW.iswitch)}),
    plain("8", {F(KEYREG.flags_), F(KEYREG.nkywd), F(KEYREG.nlook), F(KEYREG.nprobe), F(KEYREG.keys_)}),
    plain("9", {F(CARRY9.w9_1)}),
    plain("10", {F(CARRY10.w10_1), F(CARRY10.w10_2), F(CARRY10.w10_3), F(CARRY10.w10_4)}),
    per_atom("11", BASPRIM.exprm, true),
    per_atom("12", BASPRIM.cfread, true),
    per_atom("13", BASPRIM.lprm),
    nvector("14", CARRY14.w14_1, true),
    plain("15", {F(CARRY15.w15_1)}),
    per_atom("16", BASPRIM.ishl),
    per_atom("17", BASPRIM.ncontr),
    per_atom("18", BASPRIM.iprmfn),
    plain("19", {F(BASNAMES.bname0), F(BASNAMES.bname)}),
    per_atom("20", BASPRIM.cfprm, true),
    plain("21", {F(ATKINDS.nkat), F(ATKINDS.kofs), F(ATKINDS.kindat), F(ATKINDS.katlst), F(ATKINDS.w21_5), F(ATKINDS.nkind)}),
    plain("22", {F(CARRY22.w22_1), F(CARRY22.w22_2), F(CARRY22.w22_3), F(CARRY22.w22_4)}),
    plain("23", {F(STATEKW.igsssym), F(STATEKW.igssgvb), F(STATEKW.w23_3), F(STATEKW.w23_4), F(STATEKW.w23_5), F(STATEKW.locmode), F(STATEKW.idft)}),
    plain("24", {F(GEOFLAG.linflag), F(GEOFLAG.w24_2)}),
    plain("25", {F(CARRY25.w25_1)}),
    plain("26", {F(HAMTYPE.locmeth)}),
    plain("27", {F(CARRY27.w27_1), F(CARRY27.w27_2), F(CARRY27.w27_3), F(CARRY27.w27_4), F(CARRY27.w27_5)}),
    plain("28", {F(CARRY28.w28_1)}),
    plain("29", {F(CARRY29.w29_1), F(CARRY29.w29_2), F(CARRY29.w29_3), F(CARRY29.w29_4), F(CARRY29.w29_5)}),
    plain("30", {F(CARRY30.w30_1), F(CARRY30.w30_2)}),
    plain("31", {F(CARRY31.w31_1)}),
    plain("32", {F(CARRY32.w32_1), F(CARRY32.w32_2)}),
    plain("33", {F(CARRY33.w33_1), F(CARRY33.w33_2)}),
    plain("34", {F(CARRY34.w34_1)}),
    plain("35", {F(CMPOPT.icomp)}),
    plain("36", {F(LEWIS.w36_1), F(LEWIS.ilewis), F(LEWIS.lewstr), F(LEWIS.w36_4)}),
    plain("37", {F(JOBDIMS.ncore), F(JOBDIMS.nopen), F(JOBDIMS.npairel), F(JOBDIMS.nocc), F(JOBDIMS.nvirt), F(JOBDIMS.nmo), F(JOBDIMS.ntrans)}),
    plain("38", {F(ELECTRONS.nelec), F(ELECTRONS.nalpha), F(ELECTRONS.nbeta), F(ELECTRONS.nopham)}),
    plain("39", {F(HAMTYPE.iham), F(HAMTYPE.w39_2), F(HAMTYPE.iurohf)}),
    plain("40", {F(STATEKW.molchg), F(STATEKW.multip), F(STATEKW.ngvb), F(STATEKW.ngvbin)}),
    plain("41", {F(ENERGIES)}),
    plain("42", {F(CARRY42.w42_1)}),
    plain("43", {F(CARRY43.w43_1), F(CARRY43.w43_2), F(CARRY43.w43_3), F(CARRY43.w43_4)}),
    plain("44", {F(CARRY44.w44_1)}),
    nvector("45", ORBENER, true),
    nvector("46", CARRY46.w46_1, true),
    cols36("47", CARRY47.w47_1),
    nvector("48", CSHELLS.isrflg),
    plain("49", {F(ANGTAB.cnrm), F(ANGTAB.ipow), F(ANGTAB.NCARTL), F(ANGTAB.LOFFSET)}),
    plain("50", {F(CARRY50.w50_1)}),
    plain("51", {F(TMTAB.iangcls), F(TMTAB.w51_2), F(TMTAB.w51_3)}),
    plain("52", {F(ATFUNCS.nbfa), F(ATFUNCS.w52_2), F(ATFUNCS.w52_3)}),
    plain("53", {F(BASPRIM.nprm), F(BASPRIM.w53_2), F(BASPRIM.w53_3)}),
    plain("54", {F(ATFUNCS.ibfa), F(ATFUNCS.w54_2), F(ATFUNCS.w54_3)}),
    plain("55", {F(ATOMORBS.nbfat), F(ATOMORBS.w55_2)}),
    plain("56", {F(CARRY56.w56_1)}),
    plain("57", {F(DFCONST.dfact), F(DFCONST.dnorm), F(DFCONST.pi), F(DFCONST.ovlfac), F(DFCONST.w57_4), F(DFCONST.w57_5), F(DFCONST.twopi)}),
    plain("58", {F(CARRY58.w58_1)}),
    plain("59", {F(FNORM.w59_1)}),
    plain("60", {F(ATOMS.coord), F(ATOMS.zchg), F(ATOMS.nzel), F(ATOMS.iatno)}),
    plain("61", {F(ORIENT.w61_1), F(ORIENT.rotmat), F(ORIENT.irot)}),
    plain("62", {F(CARRY62.coord2), F(CARRY62.coord3), F(CARRY62.natom2), F(CARRY62.natom3)}),
    plain("63", {F(ATOMFLAGS)}),
    plain("64", {F(CARRY64.w64_1), F(CARRY64.w64_2)}),
    plain("65", {F(JOBOPTS.opt), F(JOBOPTS.iopt), F(JOBOPTS.iprt)}),
    plain("66", {F(STATEKW.iguess), F(STATEKW.idecon), F(STATEKW.w66_3)}),
    pair_cols("66", ATPRMAT.rdist, "rdist", true),
    pair_cols("66", ATPRMAT.rdistsq, "rdistsq", true),
    pair_cols("66", ATPRMAT.w66m3, "w66m3", true),
    pair_cols("66", ATPRMAT.w66m4, "w66m4", true),
    pair_cols("66", ATPRMAT.w66m5, "w66m5", true),
    plain("67", {F(CPUTOT.totusr), F(CPUTOT.totsys)}),
    plain("68", {F(CUTOFFS.cut)}),
    plain("69", {F(CARRY69.w69_1), F(CARRY69.w69_2)}),
    plain("70", {F(CARRY70.w70_1)}),
    plain("71", {F(CARRY71.w71_1), F(CARRY71.w71_2)}),
    plain("72", {F(CARRY72.w72_1), F(CARRY72.w72_2)}),
    plain("73", {F(CARRY73.w73_1), F(CARRY73.w73_2)}),
    plain("74", {F(CARRY74.w74_1), F(CARRY74.w74_2), F(CARRY74.w74_3)}),
    plain("75", {F(CARRY75.w75_1)}),
    plain("76", {F(CARRY76.w76_1), F(CARRY76.w76_2)}),
    plain("77", {F(BONDTAB.w77_1)}),
    pair_cols("77", BONDTAB.ibond, "ibond"),
    plain("78", {F(CARRY78.w78_1), F(CARRY78.w78_2)}),
    plain("79", {F(CARRY79.w79_1), F(CARRY79.w79_2)}),
    plain("80", {F(CARRY80.w80_1), F(CARRY80.w80_2)}),
    plain("81", {F(FABCOEF.fi), F(FABCOEF.aj), F(FABCOEF.bk)}),
    plain("82", {F(OCCVEC)}),
    plain("83", {F(GVBCOEF.cicoef), F(GVBCOEF.norbpr), F(GVBCOEF.iorbpr)}),
    plain("84", {F(SHELLS.nshl), F(SHELLS.ishham), F(SHELLS.norbsh), F(SHELLS.norbhm), F(SHELLS.ncrshlst), F(SHELLS.nopshlst), F(SHELLS.nprshlst), F(SHELLS.ncrhamst), F(SHELLS.nophamst), F(SHELLS.nprhamst)}),
    nvector("85", SHELLS.ishorb),
    nvector("86", SHELLS.ihorb),
    plain("87", {F(CARRY87.w87_1), F(CARRY87.w87_2)}),
    plain("88", {F(ATPROPS.vdw), F(ATPROPS.vdw2), F(ATPROPS.atmass), F(ATPROPS.cov)}),
    plain("89", {F(SCFWORDS.w89_1), F(SCFWORDS.iscfm), F(SCFWORDS.w89_3), F(SCFWORDS.irohfq)}),
    plain("90", {F(CARRY90.w90_1), F(CARRY90.w90_2)}),
    plain("91", {F(CARRY91.w91_1), F(CARRY91.w91_2)}),
    plain("92", {F(CARRY92.w92_1)}),
    plain("93", {F(CARRY93.w93_1), F(CARRY93.w93_2)}),
    plain("94", {F(INTMODE.w94_1)}),
    plain("95", {F(CARRY95.w95_1)}),
    plain("96", {F(ATSHELLS.nshat), F(ATSHELLS.iprmlo), F(ATSHELLS.iprmhi), F(ATSHELLS.lshat)}),
    plain("97", {F(CSHELLS.nsbl), F(CSHELLS.nsbl1), F(CSHELLS.nsbl2)}),
    plain("98", {F(CSHELLS.nblkf), F(CSHELLS.ifstrt), F(CSHELLS.mama), F(CSHELLS.iprlo), F(CSHELLS.iprhi), F(CSHELLS.iprsh)}),
    plain("99", {F(CARRY99.w99_1)}),
    pair_cols("99", CARRY99.w99_2, "w99_2"),
    plain("100", {F(CARRY100.w100_1)}),
    plain("101", {F(STRIPGEOM.nstrip), F(STRIPGEOM.iatstr), F(STRIPGEOM.w101_3)}),
    nvector("102", STRIPGEOM.ncol),
    plain("103", {F(RUNCTL.mxstrip), F(RUNCTL.mtrip)}),
    plain("104", {F(STRIPDIR.numnxn), F(STRIPDIR.nxnlook), F(STRIPDIR.indnxn), F(STRIPDIR.inxn)}),
    plain("105", {F(NXNLDIR.ntrilen), F(NXNLDIR.ntrirec), F(NXNLDIR.indtri)}),
    plain("106", {F(CARRY106.w106_1), F(CARRY106.w106_2), F(CARRY106.w106_3)}),
    plain("107", {F(CARRY107.w107_1)}),
    plain("108", {F(CARRY108.w108_1), F(CARRY108.w108_2), F(CARRY108.w108_3), F(CARRY108.w108_4), F(CARRY108.w108_5), F(CARRY108.w108_6), F(CARRY108.w108_7)}),
    plain("109", {F(CARRY109.w109_1)}),
    plain("110", {F(CARRY110.w110_1), F(CARRY110.w110_2)}),
    plain("111", {F(CARRY111.w111_1), F(CARRY111.w111_2)}),
    plain("112", {F(CARRY112.w112_1), F(CARRY112.w112_2), F(CARRY112.w112_3), F(CARRY112.w112_4), F(CARRY112.w112_5)}),
    plain("113", {F(HAMTYPE.w113_1)}),
    plain("114", {F(CARRY114.w114_1), F(CARRY114.ipkat), F(CARRY114.w114_3)}),
    plain("115", {F(CARRY115.w115_1), F(CARRY115.w115_2)}),
    plain("116", {F(CARRY116.w116_1), F(CARRY116.w116_2)}),
    plain("117", {F(CARRY117.w117_1), F(CARRY117.w117_2)}),
    plain("118", {F(CARRY118.w118_1), F(CARRY118.w118_2), F(CARRY118.w118_3)}),
    plain("119", {F(CARRY119.w119_1), F(CARRY119.w119_2)}),
    plain("120", {F(PTCHG.pcxyz), F(PTCHG.pcq), F(PTCHG.npc)}),
    plain("121", {F(CARRY121.w121_1), F(CARRY121.w121_2), F(CARRY121.w121_3), F(CARRY121.w121_4)}),
    plain("122", {F(CARRY122.ctrterm), F(CARRY122.itrterm), F(CARRY122.ntrterm)}),
    plain("123", {F(CARRY123.w123_1)}),
    plain("124", {F(CARRY124.bflab), F(CARRY124.w124_2)}),
    plain("125", {F(CARRY125.w125_1), F(CARRY125.w125_2)}),
    plain("126", {F(CARRY126.w126_1), F(CARRY126.w126_2), F(CARRY126.w126_3)}),
    plain("127", {F(CARRY127.w127_1), F(CARRY127.w127_2), F(CARRY127.w127_3)}),
    nvector("128", ATFUNCS.ibftyp),
    plain("129", {F(ATFUNCS.w129_1), F(ATFUNCS.w129_2)}),
    plain("130", {F(CARRY130.w130_1)}),
    nvector("131", SEVAL, true),
    plain("132", {F(GVBPAIRS.iatgvba), F(GVBPAIRS.iatgvbb), F(GVBPAIRS.itypgvb), F(GVBPAIRS.iattgvb)}),
    plain("133", {F(CARRY133.w133_1), F(CARRY133.w133_2)}),
    plain("134", {F(HAMTYPE.iordlc), F(HAMTYPE.ixtrlc)}),
    plain("135", {F(CARRY135.w135_1), F(CARRY135.w135_2), F(CARRY135.iqst), F(CARRY135.w135_4), F(CARRY135.itrvec), F(CARRY135.w135_6)}),
    plain("136", {F(CARRY136.w136_1)}),
    plain("137", {F(ZVARTAB.zvals), F(ZVARTAB.zstep), F(ZVARTAB.nzpts), F(ZVARTAB.izidx), F(ZVARTAB.izvar), F(ZVARTAB.izform), F(ZVARTAB.izkind), F(ZVARTAB.ztail)}),
    plain("138", {F(CARRY138.w138_1), F(CARRY138.w138_2)}),
    plain("139", {F(ZMATCNT.izcnt)}),
    plain("140", {F(ZMATTAB.icat), F(ZMATTAB.ictyp), F(ZMATTAB.icmark), F(ZMATTAB.iclink), F(ZMATTAB.icstar), F(ZMATTAB.w140_6), F(ZMATTAB.w140_7)}),
    plain("141", {F(CARRY141.w141_1), F(CARRY141.w141_2), F(CARRY141.w141_3), F(CARRY141.w141_4), F(CARRY141.w141_5), F(CARRY141.w141_6)}),
    plain("142", {F(ZMATDEF.izmat), F(ZMATDEF.mk1), F(ZMATDEF.mk2), F(ZMATDEF.iv), F(ZMATDEF.iztyp), F(ZMATDEF.w142_6), F(ZMATDEF.w142_7), F(ZMATDEF.nzvar), F(ZMATDEF.iorient)}),
    plain("143", {F(ZVARNAM.zvnam), F(ZVARNAM.izvtag)}),
    plain("144", {F(FRMCHG.w144_1), F(FRMCHG.w144_2), F(FRMCHG.iformal), F(FRMCHG.imultf)}),
    plain("145", {F(CARRY145.w145_1)}),
    plain("146", {F(CARRY146.w146_1)}),
    plain("147", {F(ATOMORBS.noelec)}),
    plain("148", {F(CARRY148.w148_1)}),
    plain("149", {F(CARRY149.w149_1)}),
    plain("150", {F(idoabe)}),
    plain("151", {F(RWRSETS.ibrwr), F(RWRSETS.iorig), F(RWRSETS.lcrwr), F(RWRSETS.w151_4)}),
    plain("152", {F(CARRY152.w152_1)}),
    plain("153", {F(CARRY153.w153_1), F(CARRY153.w153_2)}),
    plain("154", {F(ROTSYM.w154_1), F(ROTSYM.w154_2), F(ROTSYM.nrotsym)}),
    plain("155", {F(CARRY155.w155_1), F(CARRY155.w155_2)}),
    plain("156", {F(CARRY156.w156_1), F(CARRY156.w156_2), F(CARRY156.w156_3)}),
    plain("157", {F(NEXTCMD.ncmd)}),
    plain("158", {F(NEXTCMD.cmdline)}),
    plain("159", {F(ELEMENTS.symup_), F(ELEMENTS.symlow_)}),
    plain("160", {F(CARRY160.w160_1), F(CARRY160.w160_2)}),
    plain("161", {F(DIGITS)}),
    plain("162", {F(ATLABELS.atlab), F(ATLABELS.w162_2), F(ATLABELS.atlabin)}),
    plain("163", {F(CARRY163.w163_1)}),
    plain("164", {F(SYMFLAGS.isymm), F(SYMFLAGS.igrdsym), F(SYMFLAGS.ngrdop), F(SYMFLAGS.nfoldop)}),
    plain("165", {F(SYMTYPES.grpnam), F(SYMTYPES.opnam), F(SYMTYPES.symnam)}),
    plain("166", {F(SYMOPS.nsymop), F(SYMOPS.nopord), F(SYMOPS.noppow), F(SYMOPS.nopdet)}),
    plain("167", {F(nbfsym)}),
    nvector("168", isymso),
    nvector("169", isymmo),
    plain("170", {F(SYMTYPES.nsymtyp), F(SYMTYPES.nsyimg), F(SYMTYPES.mapirr)}),
    plain("171", {F(symref)}),
    plain("172", {F(lcomp)}),
    plain("173", {F(DCNTAB.nfbtru), F(DCNTAB.w173_2)}),
    nvector("174", DCNTAB.dcnfac, true),
    nvector("175", DCNTAB.idcn),
    plain("176", {F(GUESSDIM.natxa)}),
    nvector("177", GUESSDIM.ltypxa),
    plain("178", {F(CARRY178.w178_1)}),
    plain("179", {F(ECPDATA.lecpmx), F(ECPDATA.necp), F(ECPDATA.necpterm)}),
    per_atom("180", ECPPRIM.zecp, true),
    per_atom("181", ECPPRIM.cecp, true),
    per_atom("182", ECPPRIM.npecp),
    plain("183", {F(CARRY183.w183_1), F(CARRY183.w183_2)}),
    plain("184", {F(PLOTCTL.iplot), F(PLOTCTL.w184_2), F(PLOTCTL.w184_3)}),
    plain("185", {F(CARRY185.w185_1), F(CARRY185.w185_2)}),
    plain("186", {F(CARRY186.w186_1)}),
    plain("187", {F(CARRY187.w187_1)}),
    plain("188", {F(HFSNAP.hfener), F(HFSNAP.hfenergy)}),
    plain("189", {F(HFSNAP.hfcount)}),
    plain("190", {F(HFSNAP.w190_1)}),
    plain("191", {F(CARRY191.w191_1), F(CARRY191.w191_2), F(CARRY191.w191_3), F(CARRY191.w191_4), F(CARRY191.w191_5)}),
    plain("192", {F(CARRY192.w192_1)}),
    plain("193", {F(CARRY193.w193_1)}),
    plain("194", {F(CARRY194.w194_1), F(CARRY194.w194_2), F(CARRY194.w194_3)}),
    plain("195", {F(CARRY195.w195_1), F(CARRY195.w195_2), F(CARRY195.w195_3), F(CARRY195.w195_4)}),
    plain("196", {F(CARRY196.w196_1)}),
    plain("197", {F(CARRY197.w197_1), F(CARRY197.w197_2), F(CARRY197.w197_3), F(CARRY197.w197_4), F(CARRY197.w197_5), F(CARRY197.w197_6), F(CARRY197.w197_7)}),
    plain("198", {F(CARRY198.w198_1)}),
    plain("199", {F(CARRY199.w199_1)}),
    plain("200", {F(CARRY200.w200_1), F(CARRY200.w200_2)}),
    plain("201", {F(CARRY201.w201_1)}),
    plain("202", {F(CARRY202.w202_1), F(CARRY202.w202_2)}),
    plain("203", {F(CARRY203.w203_1), F(CARRY203.w203_2), F(CARRY203.w203_3), F(CARRY203.w203_4)}),
    plain("204", {F(CARRY204.w204_1), F(CARRY204.w204_2), F(CARRY204.w204_3), F(CARRY204.w204_4), F(CARRY204.w204_5), F(CARRY204.w204_6), F(CARRY204.w204_7)}),
    plain("205", {F(CARRY205.w205_1)}),
    plain("206", {F(CARRY206.w206_1)}),
    plain("207", {F(CARRY207.w207_1), F(CARRY207.w207_2), F(CARRY207.w207_3)}),
    plain("208", {F(CARRY208.w208_1), F(CARRY208.w208_2), F(CARRY208.w208_3)}),
  };
  return rows;
}

}  // namespace datafile

using datafile::Dir;
using datafile::IOSAVE;

void datafile::restore_records() {
  // A unit that is already connected is read again from its start, whatever its position, and no
  // second connection is made.
  if (recio::inquire(IOSAVE).opened) {
    recio::rewind(IOSAVE);
  } else {
    recio::OpenSpec conn;
    // The status "old" makes a missing file an error instead of creating an empty one. The failure
    // gets the same message as an empty file.
    conn.status = "old";
    conn.form = "unformatted";
    if (recio::open(IOSAVE, conn) != 0) {
      GIVEUP();
      recio::write_list(IOUNIT.iout, " unit ", static_cast<std::int32_t>(IOSAVE),
                        " is empty; no data restored");
      SPLAT();
    }
  }
  datafile::transfer(IOSAVE, datafile::fixed_rows(), Dir::read, "readit");
  // isymm has just been restored by record 164, so the test follows the state that was saved.
  // SAVEIT decides by the same flag whether to write the symmetry records, which keeps both sides
  // in step.
  if (SYMFLAGS.isymm > 0) SYMREAD(IOSAVE);
}

void READIT() {
  // Taken before the restore, because that overwrites the global blocks; record 2, for one,
  // replaces IOUNIT.iout. check_restored() gets these starting values once the records are in.
  const datafile::StartUnits start = datafile::start_units();
  datafile::restore_records();
  datafile::check_restored(start);
  clear_saved_pool_offsets();
}

// If the data file is a symbolic link, the real path is returned, so that the rename in SAVEIT
// replaces the file behind the link and not the link itself. A link that cannot be resolved gives
// back the name unchanged.
std::string datafile::resolved_target(const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_symlink(name, ec)) {
    auto real = std::filesystem::canonical(name, ec);
    if (!ec) return real.string();
  }
  return name;
}

namespace {

// Forces the new file's contents to disk before it replaces the old one.
bool sync_file(const std::string& path) {
  // The unit is closed by now, so the file is opened again by its path for fsync. Without the
  // flush, a crash soon after the rename could leave the new name with incomplete contents.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Used up to and including a failed rename, when the old data file is still in place. Only the
// temporary file is removed, and the save is marked as over before the report ends the run.
[[noreturn]] void install_failed(const std::string& what, const std::string& tmp) {
  std::remove(tmp.c_str());
  datafile::g_save.active = false;
  GIVEUP();
  recio::write_list(IOUNIT.iout, " saveit: ", what);
  SPLAT();
}

}  // namespace

// The old data file stays untouched until the rename, so a failure before that point leaves the
// last good state on disk. Each step relies on the one before: write, close, flush, copy the
// permissions, tell the journal, rename, reconnect.
void SAVEIT() {
  // Comes before the unit is closed or any file is touched, so counts that are too large leave
  // everything as it was.
  datafile::check_counts(" saveit:");
  const std::string name = datafile::data_file_name();
  const std::string target = datafile::resolved_target(name);
  // The same directory keeps both names on one file system, where rename can replace the target in
  // a single step. Between file systems rename would fail.
  const std::string tmp = target + ".saving";
  // The one unit serves both files, so the old connection has to end before the temporary file can
  // be opened on it.
  if (recio::inquire(IOSAVE).opened) recio::close(IOSAVE);
  // A stale file of an interrupted save goes first (a link too: never write through it).
  ::unlink(tmp.c_str());

  recio::OpenSpec conn;
  conn.file = tmp;
  conn.status = "replace";
  conn.form = "unformatted";
  const int ost = recio::open(IOSAVE, conn);
  if (ost != 0) OPERROR2(tmp, "saveit", ost);
  // Set only after the open has succeeded; from here on a failed write removes the temporary file
  // through abandon_save.
  datafile::g_save = {true, tmp};

  datafile::transfer(IOSAVE, datafile::fixed_rows(), Dir::write, "saveit");
  // Follows the fixed records, in the order in which restore_records() reads them back.
  if (SYMFLAGS.isymm > 0) SYMSAVE(IOSAVE);

  // The status matters, since an error in delayed output may show up only on closing. A file that
  // failed here must not replace the old one.
  const int cst = recio::close(IOSAVE);
  if (cst != 0) {
    std::remove(tmp.c_str());
    datafile::g_save.active = false;
    WRERROR2(IOSAVE, "saveit", cst);
  }
  if (!sync_file(tmp)) install_failed("the new data file could not be flushed to disk", tmp);
  std::error_code ec;
  // The new file takes over the permissions of the one it replaces. On a first save there is no
  // target and the defaults stay; an error in this step does not stop the save.
  if (std::filesystem::exists(target, ec)) {
    const auto perms = std::filesystem::status(target, ec).permissions();
    if (!ec) std::filesystem::permissions(tmp, perms, ec);
  }
  // The strip store's journal is retired together with the old data file.
  journal::before_install(tmp);
  // The replacement is a single step: whoever opens the target finds either the old file or the
  // complete new one.
  if (std::rename(tmp.c_str(), target.c_str()) != 0)
    install_failed(std::string("the new data file could not replace ") + target + ": " +
                       std::strerror(errno),
                   tmp);
  // The temporary name no longer exists, so the cleanup is switched off before the journal is told
  // that the new file is in place.
  datafile::g_save.active = false;
  journal::after_install(target);

  // The unit stays connected, positioned after the last record.
  recio::OpenSpec again;
  // Uses the original name, not the resolved target, so a link stays the name of the connection
  // and the next save resolves it afresh.
  again.file = name;
  again.status = "old";
  again.form = "unformatted";
  again.position = "append";
  recio::open(IOSAVE, again);
}

}  // namespace tarvex
