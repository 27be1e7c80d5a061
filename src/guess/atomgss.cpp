/*
 * Finds one element's entry in the atomic guess file, loads its orbitals sorted by energy, and
 * places them in the shared guess orbital block behind the noccg already there. RDATGSS looks for
 * the basis header, then the element line, then reads the counts and the orbitals. Sorting has to
 * come before the keys are made and before REDUCGSS, which shifts block entries and matrix columns
 * down together. noccg is not advanced here, so a second call with the same value overwrites the
 * first atom's block entries. A missing basis or element comes back through istat; malformed data
 * stops the run.
 */
#include "guess/atomgss.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "files/basis_reader.h"
#include "files/inputfile.h"
#include "frame/fatal.h"
#include "guess/guessrec.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

constexpr int kUnit = 14;

I4 iout() { return IOUNIT.iout; }

void lower(char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
}

// The next record as 132 characters (blank padded); false at the end of the file or on error.
bool next_line(std::string& line) {
  if (recio::read_line(kUnit, line) != 0) return false;
  // The padding lets callers take fixed prefixes of short lines; a bare "basis" then also matches
  // the six-character test "basis ".
  line.resize(kLineLen, ' ');
  return true;
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string_view word_of(const Words80& w, I4 k) { return w(k).view(); }

[[noreturn]] void fail_lines(std::string_view a, std::string_view b = {}) {
  GIVEUP();
  recio::write_list(iout(), a);
  if (!b.empty()) recio::write_list(iout(), b);
  SPLAT();
}

}  // namespace

void RDATGSS(const std::int32_t& ia, FText<16>& bname, std::int32_t& iabf, std::int32_t& natocc,
             double* cgss, std::int32_t& istat) {
  GuessorbBlock& O = GUESSORB;
  const I4 g0 = GUESSDIM.noccg;
  const int io = iout();
  istat = 0;
  // An earlier call leaves the file behind the entry it read, so without the rewind entries nearer
  // the top would be missed.
  if (recio::inquire(kUnit).opened) recio::rewind(kUnit);

  // Work name: lower case, without "*" and "+".
  FText<16> want = bname;
  lower(want.c, 16);
  I4 npol = 0, ndif = 0;
  POLDIF(want.c, 16, npol, ndif);

  // The basis header line that lists the name.
  std::string line;
  Words80 w;
  I4 nw = 0;
  bool matched = false;
  while (!matched) {
    if (!next_line(line)) {
      istat = 907;
      return;
    }
    std::string head = line.substr(0, 5);
    lower(head.data(), head.size());
    if (head != "basis") continue;
    lower(line.data(), line.size());
    CUTLINE(line, kLineLen, w.data()->c, kWordLen, nw);
    // Word 1 is the word "basis" itself. The first two characters are compared before a copy of
    // the name is stripped and compared in full.
    for (I4 k = 2; k <= nw; ++k) {
      const std::string_view wk = word_of(w, k);
      if (wk.substr(0, 2) != want.view().substr(0, 2)) continue;
      FText<16> cand(wk.substr(0, 16));
      POLDIF(cand.c, 16, npol, ndif);
      if (cand == want) {
        matched = true;
        break;
      }
    }
  }
  // A match on a later word still gives the header's second word, in lower case. Its "*" and "+"
  // survive because only the copy cand was stripped.
  bname = word_of(w, 2).substr(0, 16);

  // The element's entry: the first line after the header(s) or after an end-of-entry line.
  const I4 z = ATOMS.iatno(ia);
  const std::string_view sym = ELEMENTS.symlow(z).view();
  I4 counter = 0;
  bool after_header = true;
  for (;;) {
    if (!next_line(line)) {
      istat = 908;
      return;
    }
    std::string s6 = line.substr(0, 6);
    // counter is the line's number within its entry. An end line sets it to 0, so the element line
    // is 1 and a coefficient line is not taken for a symbol.
    ++counter;
    if (starts(s6, "**") || starts(s6, "++")) counter = 0;
    lower(s6.data(), s6.size());
    // Consecutive headers share the entries below them, so they are skipped until some other line
    // appears. After that a header starts another set, and the element is reported missing.
    if (s6 == "basis " && after_header) {
      counter = 0;
      continue;
    }
    after_header = false;
    if (s6 == "basis ") {
      istat = 908;
      return;
    }
    if (counter == 1 && s6.substr(0, 2) == sym) break;
  }

  // Counts.
  natocc = 0;
  I4 nelcor = 0;
  if (recio::read_list(kUnit, iabf, nelcor) != 0)
    fail_lines(" Error reading Iabf and Nelcor in atmgss file ");
  if (iabf > kAtomicFuncs) {
    GIVEUP();
    recio::write_list(io, " error in rdatgss");
    recio::write_list(io, " Iabf > Nafmx ", iabf, kAtomicFuncs);
    SPLAT();
  }

  // Orbitals.
  double occ[kAtomicFuncs], ener[kAtomicFuncs];
  auto cg = [&](I4 i, I4 k) -> double& {
    return cgss[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(k - 1) * kAtomicFuncs];
  };
  for (;;) {
    RDLINE(kUnit, w, nw, 0);
    if (nw == 0) {
      GIVEUP();
      recio::write_list(io, " error in rdatgss");
      recio::write_list(io, " the asterisks marking the end of the basis set");
      recio::write_list(io, " for atom ", ia, " were not found.  Check basis set.");
      SPLAT();
    }
    if (starts(word_of(w, 1), "**") || starts(word_of(w, 1), "++")) break;
    if (nw != 3) {
      GIVEUP();
      recio::write_list(io, " error in rdatgss");
      recio::write_list(io, " invalid line found ");
      recio::write_list(io, " iocc,natocc ", g0 + natocc, natocc);
      for (I4 k = 1; k <= nw; ++k) recio::write_line(io, word_of(w, k));
      SPLAT();
    }
    // The count is raised first and tested against both limits before anything is written at the
    // new position.
    ++natocc;
    if (natocc > kAtomicFuncs) {
      GIVEUP();
      recio::write_list(io, " error in rdatgss, Natocc > nafmx ", natocc, kAtomicFuncs);
      SPLAT();
    }
    if (g0 + natocc > MXBF) {
      GIVEUP();
      recio::write_list(io, " error in rdatgss, more guess orbitals than ", MXBF);
      SPLAT();
    }
    GETREAL(word_of(w, 2), occ[natocc - 1]);
    GETREAL(word_of(w, 3), ener[natocc - 1]);
    O.iatomg(g0 + natocc) = ia;
    for (I4 i = 1; i <= kAtomicFuncs; ++i) cg(i, natocc) = 0.0;
    // Tested per orbital, so an entry without orbitals passes even when iabf is below 1.
    if (iabf < 1)
      fail_lines(" Can't find enough coefficients for orbital", " while reading atmgss file ");
    // Coefficients; numbers beyond the iabf-th of the orbital are ignored.
    I4 nread = 0;
    while (nread < iabf) {
      RDLINE2(kUnit, w, nw, 0);
      if (nw == 0) {
        GIVEUP();
        recio::write_list(io, " Illegal input while reading coefficients for orbital", natocc);
        recio::write_list(io, " in atmgss file ");
        SPLAT();
      }
      for (I4 k = 1; k <= nw && nread < iabf; ++k) GETREAL(word_of(w, k), cg(++nread, natocc));
    }
  }

  // Ascending energy; the keys.
  if (natocc > 0) {
    I4 idx[3 * kAtomicFuncs];
    // One index made from the energies reorders coefficients, occupations and energies alike, so
    // position i keeps describing one orbital. iatomg holds ia throughout and needs no sorting.
    INDEXX(natocc, ener, idx);
    SORTMATJ(0, natocc, iabf, cgss, kAtomicFuncs, idx);
    SORTVEC(0, natocc, occ, idx);
    SORTVEC(0, natocc, ener, idx);
  }
  const I4 nin = ATOMORBS.ninner(ia);
  for (I4 i = 1; i <= natocc; ++i) {
    const I4 g = g0 + i;
    O.egss(g) = ener[i - 1];
    O.occgss(g) = 0.5 * occ[i - 1];
    // Inner orbitals get 1; for the others occupation 2 gives 2, 1 gives 3 and 0 gives 4. Atom and
    // orbital numbers break ties: orbital 5 of atom 3 with occupation 2 gets about 2 + 3.0e-8 +
    // 5.0e-10. As i is at most 62, the orbital part stays below one atom step of 1.0e-8.
    const double j = i <= nin ? 1.0 : 4.0 - occ[i - 1];
    O.keygss(g) = (j + static_cast<double>(static_cast<float>(ia) * 1.0e-8f)) +
                  static_cast<double>(static_cast<float>(i) * 1.0e-10f);
  }
  if (ATOMS.nzel(ia) > 0 && nelcor > ECPDATA.necp(ia)) {
    GIVEUP();
    recio::write_list(io, " Error in reading atmgss file");
    recio::write_list(io, " Nelcor > Lpcor(ia) ", nelcor, ECPDATA.necp(ia));
    SPLAT();
  }
  // With necp 28 and nelcor 10 the difference is 18 electrons, so nine orbitals go.
  if (ECPDATA.necp(ia) > 0) REDUCGSS(ia, iabf, natocc, ECPDATA.necp(ia) - nelcor, cgss);
  if (ATOMS.nzel(ia) == 0) natocc = 0;
}

void REDUCGSS(const std::int32_t& ia, const std::int32_t& iabf, std::int32_t& natocc,
              const std::int32_t& nskipel, double* cgss) {
  if (nskipel <= 0) return;
  // Relies on the ascending energies made by RDATGSS: the first nskip orbitals are the lowest. An
  // odd count rounds down, so 5 electrons drop 2 orbitals.
  const I4 nskip = nskipel / 2;
  const int io = iout();
  if (nskip >= natocc) {
    GIVEUP();
    recio::write_list(io, " Ooops Nskip >= Natocc for atom ");
    recio::write_list(io, " nskip, natocc ", nskip, natocc);
    recio::write_list(io, " ia, itrow ", ia, nskipel);
    SPLAT();
  }
  const I4 old = natocc;
  natocc -= nskip;
  if (JOBOPTS.iprt(10) > 1) recio::write_list(io, " Reduce Natocc ", old, natocc);
  GuessorbBlock& O = GUESSORB;
  const I4 g0 = GUESSDIM.noccg;
  // Ascending i reads each source before it is overwritten, as it lies nskip places higher.
  // Entries above the new natocc keep old values and no longer count.
  for (I4 i = 1; i <= natocc; ++i) {
    const I4 g = g0 + i;
    O.egss(g) = O.egss(g + nskip);
    O.keygss(g) = O.keygss(g + nskip);
    O.occgss(g) = O.occgss(g + nskip);
    for (I4 r = 1; r <= iabf; ++r)
      cgss[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(i - 1) * kAtomicFuncs] =
          cgss[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(i + nskip - 1) * kAtomicFuncs];
  }
}

}  // namespace tarvex
