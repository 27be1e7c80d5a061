// The restart input file: every part in its fixed order.
#include "restart/restart_writer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/strip_store.h"
#include "frame/fatal.h"
#include "frame/memory.h"
#include "numlib/basorder.h"
#include "numlib/charutil.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "restart/hessout.h"
#include "restart/lineout.h"
#include "restart/seccopy.h"
#include "restart/zmatout.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

// Writes a job's current state as a new input file, regenerating some sections from the shared
// blocks and copying others from the user's input on unit 12. ZINOUT supplies a scratch array,
// which INOUT uses for the orbitals and later for the J/K matrices. The order of the parts
// matters: the Z-matrix output sets the rotation that the orbitals and the Hessian need
// afterwards. Most write failures are reported and end the writer early with a flush, while lines
// sent through restart_io::put end the process.
constexpr std::int32_t kUnit = 68;

using restart_io::cut;
using restart_io::fmt;

char digit(int d) {
  const char c = DIGITS[static_cast<std::size_t>(d)];
  // A blank entry in DIGITS falls back to the plain character for d.
  return c == ' ' ? static_cast<char>('0' + d) : c;
}

std::string file_name(std::int32_t mode) {
  if (mode == 0) return "restart.in";
  if (mode > 0) return "step.in";
  const long m = -static_cast<long>(mode);
  std::string s = "iter";
  // Only the last two digits are kept: mode -7 gives iter07.in and mode -123 gives iter23.in.
  s += digit(static_cast<int>((m / 10) % 10));
  s += digit(static_cast<int>(m % 10));
  return s + ".in";
}

std::string label_of(std::int32_t atom) {
  // A number outside 1 to 200 yields four blanks, which keeps the columns aligned and the label
  // table within bounds.
  return (atom >= 1 && atom <= 200) ? ATLABELS.atlab(atom).str() : std::string(4, ' ');
}

// Right-aligned in 6 columns, as an A6 field of a 4-character label.
std::string a6(std::int32_t atom) { return "  " + label_of(atom); }

int sw(int k) { return GENKW.iswitch(k); }

// The lines of a geometry-like 200 x 3 array under its section name.
bool geometry_section(const char* head, const double* x) {
  auto put = [](const std::string& s) { return restart_io::put_status(kUnit, s); };
  int st = put(head);
  for (int i = 1; i <= MOLDIMS.natom && st == 0; ++i) {
    std::string line = ATLABELS.atlab(i).str();
    // x is stored by columns with 200 rows, so the y value of atom 2 is x[201].
    for (int k = 1; k <= 3; ++k) line += " " + fmt("(e23.15)", x[(i - 1) + 200 * (k - 1)]) + " ";
    st = put(line);
  }
  if (st == 0) st = put("&");
  // The loop stops at the first failed line, so the failure is reported once. The false result
  // tells INOUT to flush and leave.
  if (st != 0) WRFAIL2(kUnit, "inout", st);
  return st == 0;
}

}  // namespace

void ZINOUT(std::int32_t mode, std::int32_t iorb, std::int32_t iforce, std::int32_t igeo) {
  // The product is formed in 64 bits: nfb = 50000 gives 2500000000, beyond a 32-bit integer.
  const std::int64_t n = std::int64_t{JOBDIMS.nfb} * JOBDIMS.nfb;
  std::int64_t ipt = 0;
  FMALLOC("tempinou", 2, n, ipt);
  INOUT(bw_real(ipt), mode, iorb, iforce, igeo);
  FFREE(ipt);
}

void INOUT(double* work, std::int32_t mode, std::int32_t iorb, std::int32_t iforce,
           std::int32_t igeo) {
  const std::int32_t nhessupd = CARRY153.w153_2(2);
  // Once the Hessian has been updated, a call without iforce returns before unit 68 is touched, so
  // an existing file stays as it was.
  if (nhessupd > 0 && iforce == 0) return;

  const std::string name = file_name(mode);
  // A unit that is already connected keeps its file and is overwritten from the top; name matters
  // only when the unit has to be opened.
  if (recio::inquire(kUnit).opened) {
    recio::rewind(kUnit);
  } else {
    recio::OpenSpec conn;
    conn.file = name;
    conn.status = "unknown";
    conn.form = "formatted";
    const int st = recio::open(kUnit, conn);
    if (st != 0) {
      OPFAIL2(FText<32>(name).view(), "inout", st);
      return;
    }
  }
  // Unit 12 is the source of the copied sections.
  if (recio::inquire(12).opened) recio::rewind(12);

  // Lines whose failure stops the writer: false after a failed write (reported by WRFAIL2).
  bool ok = true;
  // After one failure each later call returns false without writing, so WRFAIL2 is called once for
  // this lambda.
  auto put = [&](const std::string& s) {
    if (!ok) return false;
    const int st = restart_io::put_status(kUnit, s);
    if (st != 0) {
      WRFAIL2(kUnit, "inout", st);
      ok = false;
    }
    return ok;
  };
  auto finish = [&]() { recio::flush(kUnit); };

  // DELPHI line, header lines, a blank line.
  if (FILETAB.fnames(4).view().substr(0, 3) != "OFF") {
    if (!put("DELPHI: " + cut(FILETAB.fnames(4).view()) + " " + cut(FILETAB.fnames(5).view()) +
             " " + cut(FILETAB.fnames(6).view())))
      return finish();
  }
  for (int k = 1; k <= FILETAB.nhead && k <= 20; ++k)
    if (!put(cut(FILETAB.headln(k).view()))) return finish();
  {
    const int st = recio::write_list(kUnit, " ");
    if (st != 0) {
      WRFAIL2(kUnit, "inout", st);
      return finish();
    }
  }

  // &gen: the user's pairs, then the regenerated keywords.
  if (!put("&gen ")) return finish();
  // KEYCOPY leaves out iqst, itrvec, ipkat, esolv0 and idoabe. They reach the file only through
  // the tests below, with their current values, and so do not appear twice. A key added to one
  // place needs its counterpart in the other.
  KEYCOPY(kUnit, "gen");
  if (CARRY135.iqst != 0 && !put("iqst=" + fmt("(i1)", CARRY135.iqst))) return finish();
  if (CARRY135.itrvec != 0 && !put("itrvec=" + fmt("(i3)", CARRY135.itrvec))) return finish();
  if (CARRY114.w114_3 != 0) {
    const std::int32_t v = CARRY114.ipkat;
    // The format fits the number of digits, so 42 is written as ipkat=42 with no blank after the
    // equals sign.
    const char* f = v < 10 ? "(i1)" : (v < 100 ? "(i2)" : "(i3)");
    if (!put("ipkat=" + fmt(f, v))) return finish();
  }
  if (CARRY112.w112_2(2) != 0.0 && STATEKW.w23_3 > 0 && STATEKW.w23_4 > 0) {
    if (!put("esolv0=" + fmt("(f18.11)", CARRY112.w112_2(1)))) return finish();
    if (GEOFLAG.w24_2(2) == 0 && !put("nogas=1")) return finish();
  }
  if (idoabe > 0 && !put("idoabe=" + fmt("(i1)", idoabe))) return finish();
  if (igeo >= 1 && !put("energy=" + fmt("(f18.11)", ENERGIES(5)))) return finish();
  if (!put("&")) return finish();
  if (sw(10) > 0 && !put("&echo &")) return finish();

  // The Z-matrix and its variables; OUTZMAT sets rotz.
  if (ZMATDEF.iorient(1) == 3 && ZMATDEF.iorient(2) == 1) {
    if (!put("&zmat")) return finish();
  } else {
    OUTZHDR(kUnit);
  }
  OUTZMAT(0, kUnit);
  if (!put("&")) return finish();
  if (ZMATDEF.nzvar > 0) {
    if (!put("&zvar")) return finish();
    OUTZVAR(0, mode <= 0 ? 1 : 0, kUnit);
    if (!put("&")) return finish();
  }
  {
    // The geometry just written takes the place of the first one. In the shifting case the user's
    // old sections each move up by one: zmat becomes zmat2 and zmat2 becomes zmat3. This requires
    // a second geometry and no third one, whose name would be taken. Otherwise the numbered
    // sections keep their names.
    const bool shift = (CARRY135.itrvec == -5 || CARRY135.iqst > 0) && sw(20) == 0 && sw(21) == 0 &&
                       (sw(17) > 0 || sw(18) > 0);
    if (shift) {
      if (sw(2) > 0) COPYSECTION(kUnit, "zmat", "&", "zmat2");
      if (sw(9) > 0) COPYSECTION(kUnit, "zvar", "&", "zvar2");
      if (sw(17) > 0) COPYSECTION(kUnit, "zmat2", "&", "zmat3");
      if (sw(18) > 0) COPYSECTION(kUnit, "zvar2", "&", "zvar3");
    } else {
      if (sw(17) > 0) COPYSECTION(kUnit, "zmat2", "&", "zmat2");
      if (sw(18) > 0) COPYSECTION(kUnit, "zvar2", "&", "zvar2");
      if (sw(20) > 0) COPYSECTION(kUnit, "zmat3", "&", "zmat3");
      if (sw(21) > 0) COPYSECTION(kUnit, "zvar3", "&", "zvar3");
    }
  }
  if (igeo >= 1 && !geometry_section("&geo", ATOMS.coord.data())) return finish();
  if (igeo > 1 && !geometry_section("&grad", CARRY78.w78_1.data())) return finish();
  if (sw(33) > 0) COPYCOORD(kUnit, "coord", "&");
  if (sw(22) > 0) COPYCOORD(kUnit, "connect", "&");
  if (sw(23) > 0) COPYSEC(kUnit, "tvec", "&");

  if (STATEKW.ngvb > 0) {
    if (!put("&gvb")) return finish();
    for (int i = 1; i <= STATEKW.ngvb && i <= 500; ++i) {
      // cicoef holds two columns of 500, so the second coefficient of pair i is at 500 + i.
      const std::string line = fmt("(i3)", GVBPAIRS.itypgvb(i)) + a6(GVBPAIRS.iatgvba(i)) +
                               a6(GVBPAIRS.iatgvbb(i)) + fmt("(i3)", GVBPAIRS.iattgvb(i)) +
                               fmt("(f16.12)", GVBCOEF.cicoef(i)) +
                               fmt("(f16.12)", GVBCOEF.cicoef(500 + i));
      if (!put(line)) return finish();
    }
    if (!put("&")) return finish();
  }

  {
    const std::int32_t npair = CARRY195.w195_1;
    const std::int32_t ngrp = std::min<std::int32_t>(CARRY207.w207_1, 50);
    if (npair > 0 || (CARRY193.w193_1(4) > 0 && ngrp > 0)) {
      // 1-based element r of group g in a table with 200 rows: T(2, 3) is element 402.
      auto T = [](int r, int g) { return CARRY207.w207_2((r - 1) + 200 * (g - 1) + 1); };
      if (!put("&lmp2")) return finish();
      for (int g = 1; g <= ngrp; ++g) {
        const int len = std::clamp<int>(CARRY207.w207_3(g), 0, 200);
        std::string line;
        for (int r = 1; r <= len; ++r) {
          // Two extra blanks set the leading pair of atoms apart from the rest of the group.
          if (r == 3) line += "  ";
          line += a6(T(r, g));
        }
        if (!put(line)) return finish();
      }
      for (int p = 1; p <= npair && p <= 1000; ++p) {
        const std::int32_t a = CARRY195.w195_2(p), b = CARRY195.w195_3(p);
        // A pair that already leads one of the groups is skipped, whichever way round it is: with
        // a group starting 3, 5 the pair 5, 3 is not written again.
        bool grouped = false;
        for (int j = 1; j <= ngrp && !grouped; ++j)
          grouped = (a == T(1, j) && b == T(2, j)) || (a == T(2, j) && b == T(1, j));
        if (grouped) continue;
        if (!put(a6(a) + a6(b))) return finish();
      }
      if (!put("&")) return finish();
    }
  }

  if (sw(14) > 0) COPYSEC(kUnit, "plot", "&");
  if (sw(25) > 0) COPYSEC(kUnit, "insight", "&");
  if (sw(13) > 0) COPYSEC(kUnit, "efields", "&");
  if (sw(15) > 0) COPYSEC(kUnit, "path", "&");
  if (sw(8) > 0) COPYSEC(kUnit, "ham", "&");

  if (sw(3) > 0) {
    if (!put("&pointch")) return finish();
    const int us = CARRY64.w64_2;
    // Unit codes 0 and 2 write the coordinates as stored; other codes scale them. The charge is
    // not scaled.
    const double f = (us == 0 || us == 2) ? 1.0 : CARRY69.w69_1(1);
    for (int i = 1; i <= PTCHG.npc && i <= 20000; ++i) {
      std::string line = fmt("(e24.16)", PTCHG.pcq(i));
      for (int k = 1; k <= 3; ++k) line += fmt("(e24.16)", PTCHG.pcxyz(i, k) * f);
      if (!put(line)) return finish();
    }
    if (!put("&")) return finish();
  }
  // The user's own section takes precedence. COPYATOMIC calls PKATOMIC itself before closing the
  // section, so the call is needed only in the other branch.
  if (sw(19) > 0) {
    COPYATOMIC(kUnit, "atomic ", "&");
  } else if (CARRY114.w114_1 == 1) {
    if (!put("&atomic")) return finish();
    PKATOMIC(kUnit);
    if (!put("&")) return finish();
  }
  if (CARRY71.w71_2(2) != 0) PRTMATA(CARRY71.w71_1.data(), kUnit, "&dafcon", "&");
  if (sw(26) > 0) COPYSEC(kUnit, "nbo", "&");
  if (sw(27) > 0) COPYSEC(kUnit, "core", "&");
  if (sw(28) > 0) COPYSEC(kUnit, "choose", "&");
  if (sw(29) > 0) COPYSEC(kUnit, "del", "&");
  if (sw(30) > 0) COPYSEC(kUnit, "delh", "&");
  if (sw(31) > 0) COPYSEC(kUnit, "nrtstr", "&");

  // &guess: the orbitals, turned into the Z-matrix frame and the external basis order.
  const std::int32_t nfb = JOBDIMS.nfb;
  {
    const std::int32_t m = std::min(JOBDIMS.nmo, JOBDIMS.ntrans);
    const std::int32_t e = CARRY100.w100_1;
    // Number of orbitals to write. With nocc = 10 and m = 50, e = 5 gives 15, e = 45 is capped at
    // 50, e = -1 gives all 50 and other values give the 10 occupied ones.
    const std::int32_t norb = e > 0 ? std::min(JOBDIMS.nocc + e, m) : (e == -1 ? m : JOBDIMS.nocc);
    if (norb > 0 && iorb >= 0) {
      if (!put("&guess  basgss=" + BASNAMES.bname0.str())) return finish();
      const std::int32_t zero = 0;
      RDSTRIP(nfb, norb, 6, zero, work);
      std::int64_t ipt = 0;
      // Scratch for ORBSROT, which needs nfb x norb; nfb x nfb is enough while norb does not
      // exceed nfb.
      FMALLOC("tempino2", 2, std::int64_t{nfb} * nfb, ipt);
      ORBSROT(work, bw_real(ipt), norb, ZMATWORK.rotz.data());
      FFREE(ipt);
      // Must follow ORBSROT, which walks the shells in the internal order with nfb functions per
      // column. Afterwards nfbtru values of each column are printed, but the columns still start
      // nfb apart.
      MATDCN(work, nfb, norb);
      const std::int32_t c = DCNTAB.nfbtru;
      const std::int32_t one = 1;
      for (std::int32_t i = 1; i <= norb; ++i) {
        std::string line = fmt("(i5)", i) + " Orbital Energy " + fmt("(f12.6)", ORBENER(i)) +
                           " Occupation " + fmt("(f9.6)", OCCVEC(i));
        const std::int32_t t = isymmo(i);
        // The symmetry label is left out when there are fewer than two types or the orbital's type
        // is out of range.
        if (SYMTYPES.nsymtyp >= 2 && t >= 1 && t <= SYMTYPES.nsymtyp)
          line += " Symmetry " + SYMTYPES.symnam(t).str();
        restart_io::put(kUnit, line);
        PRTLNG(c, work + static_cast<std::size_t>(i - 1) * nfb, one, kUnit);
      }
      restart_io::put(kUnit, "&");
    }
  }

  // &hess: the stored Hessian, turned into the Z-matrix frame.
  if (mode <= 0 || igeo >= 4) {
    const std::int32_t nd = 3 * MOLDIMS.natom;
    std::int64_t ih = 0;
    FMALLOC("outhess ", 2, std::int64_t{nd} * nd, ih);
    double* h = bw_real(ih);
    std::fill(h, h + std::int64_t{nd} * nd, 0.0);  // a smaller stored Hessian leaves zeros
    std::int32_t nh = 0;
    RDHESS(h, nd, nh);
    bool stop = false;
    if (nh > 0) {
      // Up to one update, k is 0 and the full Hessian is turned and printed as a triangle. From
      // two updates on, the history form is written without turning: five updates give a head with
      // 4 and, through OUTHESC, two columns.
      const std::int32_t k = std::max(nhessupd - 1, 0);
      if (k < 1) {
        std::int64_t it = 0;
        FMALLOC("temphess", 2, std::int64_t{nd} * nd, it);
        HESSROT(0, ZMATWORK.rotz.data(), h, nd, bw_real(it));
        FFREE(it);
        if (put("&hess")) OUTHESS(kUnit, h, nd, nh);
      } else {
        restart_io::put(kUnit, "&hess" + fmt("(i7)", k));
        OUTHESC(kUnit, h, nd, nh, nhessupd);
      }
      // The result is remembered rather than acted on, so that the Hessian array is freed before
      // an early return.
      stop = !put("&");
    }
    FFREE(ih);
    if (stop) return finish();
  }

  // Overwrites work, so it has to come after the orbitals have been written.
  if (CMPOPT.icomp == 1 && iorb == 1) INSAVOJK(kUnit, work);

  // Auxiliary file lines.
  static const char* const kLabel[7] = {"GRIDFILE: ",  "DAFFILE: ",   "CUTOFFFILE: ", "LEWISFILE: ",
                                        "ATOMIGFILE: ", "BASISFILE: ", "GPTSFILE: "};
  static const std::int32_t kCopyUnit[7] = {10, 9, 13, 15, 14, 11, 17};
  // File numbers 8 to 14 map to entries 0 to 6 of both tables: number 8 is GRIDFILE with unit 10.
  // A file named none is left out.
  for (int j = 8; j <= 14; ++j) {
    const std::string_view f = FILETAB.fnames(j).view();
    if (f.substr(0, 4) == "none") continue;
    // There is no file name to refer to, so the label stands alone and the unit's text follows it.
    if (f.substr(0, 10) == "user input") {
      if (!put(kLabel[j - 8])) return finish();
      INSERTF(kUnit, kCopyUnit[j - 8]);
    } else {
      if (!put(kLabel[j - 8] + cut(f))) return finish();
    }
  }
  if (mode > 0 && !put("END_OF_INPUT")) return finish();
  finish();
}

}  // namespace tarvex
