// The symmetry file reader.
#include "symmetry/symfile.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/single_real.h"
#include "files/inputfile.h"
#include "frame/fatal.h"
#include "numlib/diablk.h"
#include "numlib/geometry.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "symmetry/symstate.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;

// While this is null, OPSYMLIS pauses with sleep_five_seconds; set_symfile_sleep changes it for
// all later calls.
SymfileSleep g_sleep = nullptr;

int iout() { return IOUNIT.iout; }

// One non-zero flag of the four is enough. RDSYM uses this to order the centres of the file and
// GETIOPMAP to choose the atoms it maps, so both must keep the same test.
bool takes_part(I4 a) {
  return ATOMFLAGS(a, 1) != 0 || ATOMFLAGS(a, 2) != 0 || ATOMFLAGS(a, 3) != 0 || ATOMFLAGS(a, 4) != 0;
}

void check_read(int status) {
  if (status != 0) RDERROR(kSymUnit, "rdsym");
}

// The next word line; an end of file (or a read error) is a read error of the reader.
I4 word_line(Words80& words) {
  // A result below 1 goes to RDERROR, because callers index words(nw), the last word of the line,
  // which needs nw to be at least 1.
  I4 nw = 0;
  RDLINE(kSymUnit, words, nw, 1);
  if (nw <= 0) RDERROR(kSymUnit, "rdsym");
  return nw;
}

[[noreturn]] void fail_count(const char* msg, I4 v) {
  GIVEUP();
  recio::write_list(iout(), msg, v);
  SPLAT();
}

// The guard keeps an empty list from printing even a blank line; a longer one wraps after 16
// numbers, so 20 values take two lines.
void write_ints16(const I4* v, I4 n) {
  if (n > 0) recio::write(iout(), "(16i5)", recio::arr(v, static_cast<std::size_t>(n)));
}

// The literal goes through the same eight-character form as the stored name, so a short one such
// as "A1" compares on equal terms.
bool same_name(const FText<8>& a, std::string_view b) { return a.view() == FText<8>(b).view(); }

}  // namespace

void set_symfile_sleep(SymfileSleep f) { g_sleep = f; }

// A unit that is already open is only rewound, without a look at which file it is connected to.
// Otherwise failed opens are counted, and the twelfth goes to OPERROR2 before any pause, so there
// are at most 11 pauses.
void OPSYMLIS() {
  if (recio::inquire(kSymUnit).opened) {
    recio::rewind(kSymUnit);
    return;
  }
  recio::OpenSpec conn;
  conn.file = "symtry.lis";
  conn.form = "formatted";
  for (int fails = 0;;) {
    const int st = recio::open(kSymUnit, conn);
    if (st == 0) return;
    recio::write_list(iout(), "** ERROR OPENING SYMTRY.LIS IN SUBR OPSYMLIS **");
    if (++fails >= 12) OPERROR2("symtry.lis", "opsymlis", st);
    if (g_sleep != nullptr) g_sleep();
    else sleep_five_seconds();
    // The unit may have become open during the pause, for instance through the installed function;
    // a second open is then avoided.
    if (recio::inquire(kSymUnit).opened) {
      recio::rewind(kSymUnit);
      return;
    }
  }
}

// The line stays open after the write, so successive calls build up one record.
void WRSYMLIS(std::string_view text) {
  const int st = recio::write_noadvance(kSymUnit, "(a)", text);
  if (st != 0) WRERROR2(kSymUnit, "wrsymlis", st);
}

void RDSYMLIS(char* text, std::size_t len) {
  const int st = recio::read(kSymUnit, "(a)", recio::Txt{text, len});
  if (st != 0) RDERROR2(kSymUnit, "rdsymlis", st);
}

// Reads strictly in file order: title, centre count, centres, group name, operations,
// representations, symmetry types. The atom images, linearity and rotational symmetry number are
// then derived from the state just filled. Inconsistent counts stop the run before they are used
// as array bounds.
void RDSYM(const I4& iflag) {
  OPSYMLIS();
  // A positive iflag gives print level 1, below the lowest threshold of 2 tested here, which is
  // what makes the call quiet. GETIOPMAP, LINMOL and ROTC look at iprt(61) themselves and are not
  // affected.
  const I4 p = iflag > 0 ? 1 : JOBOPTS.iprt(61);
  const I4 natom = MOLDIMS.natom, npc = PTCHG.npc, natom2 = CARRY62.natom2, natom3 = CARRY62.natom3;

  char title[80];
  check_read(recio::read(kSymUnit, "(a80)", recio::Txt{title, 80}));
  I4 ncenter = 0;
  check_read(recio::read_list(kSymUnit, ncenter));
  if (p >= 2) recio::write_list(iout(), " Ncenter from symmetry file ", ncenter);
  if (ncenter != npc + natom + natom2 + natom3) {
    GIVEUP();
    recio::write_list(iout(), " wrong number of atoms in symtry.lis file");
    recio::write(iout(), "(a,i5)", "   ncenter : ", ncenter);
    recio::write(iout(), "(a,i5)", "     natom : ", natom);
    recio::write(iout(), "(a,i5)", "    nptchg : ", npc);
    recio::write(iout(), "(a,i5)", "    natom2 : ", natom2);
    recio::write(iout(), "(a,i5)", "    natom3 : ", natom3);
    SPLAT();
  }

  // Centres into a scratch copy, group by group.
  std::vector<double> xa(3 * MXATOM, 0.0), xp(3 * static_cast<std::size_t>(npc > 0 ? npc : 0), 0.0),
      x2(3 * MXATOM, 0.0), x3(3 * MXATOM, 0.0);
  // Reads one centre and insists on its index, so a file written in another order stops the run.
  // The coordinates go column by column: with ld = 4 and row = 1, x, y and z land at offsets 1, 5
  // and 9.
  auto centre = [&](I4 expect, double* dst, std::size_t ld, std::size_t row, const char* what) {
    I4 idx = 0;
    double v[3] = {0.0, 0.0, 0.0};
    check_read(recio::read_list(kSymUnit, idx, v[0], v[1], v[2]));
    if (idx != expect) DIE(what);
    for (int c = 0; c < 3; ++c) dst[row + ld * c] = v[c];
    if (p >= 3) recio::write(iout(), "(i5,3f20.10)", idx, v[0], v[1], v[2]);
  };
  // The file lists the atoms that take part first and the others after them, each with its own
  // atom number. With atom 2 as the only dummy of three, the order is 1, 3, 2; the row is still a
  // - 1, so xa stays in atom order.
  for (I4 a = 1; a <= natom; ++a)
    if (takes_part(a)) centre(a, xa.data(), MXATOM, a - 1, " Confusion in symtry.lis file (atoms)");
  for (I4 a = 1; a <= natom; ++a)
    if (!takes_part(a)) centre(a, xa.data(), MXATOM, a - 1, " Confusion in symtry.lis file (dummies)");
  for (I4 k = 1; k <= npc; ++k)
    centre(k, xp.data(), static_cast<std::size_t>(npc), k - 1, " Confusion in symtry.lis file (pt charges)");
  for (I4 k = 1; k <= natom2; ++k)
    centre(k, x2.data(), MXATOM, k - 1, " Confusion in symtry.lis file (zmat2 atoms)");
  for (I4 k = 1; k <= natom3; ++k)
    centre(k, x3.data(), MXATOM, k - 1, " Confusion in symtry.lis file (zmat3 atoms)");

  Words80 words;
  I4 nw = word_line(words);
  // The name is the last word of its line, cut to the eight characters that grpnam holds.
  SYMTYPES.grpnam = words(nw).view().substr(0, 8);
  if (p >= 2) recio::write_list(iout(), " Point Group Symmetry : ", SYMTYPES.grpnam);
  nw = word_line(words);
  I4 nsymop = 0;
  GETINT(words(nw).view(), nsymop, 1);
  if (p >= 2) recio::write_list(iout(), " Number of symmetry operations ", nsymop);
  // Checked before anything is stored, since nsymop is the upper index of the operation loops
  // below.
  if (nsymop > NOPMX) fail_count(" nsymop <> NOPMX = ", nsymop);
  if (nsymop == 0) {
    GIVEUP();
    recio::write_list(iout(), " found zero symmetry operations in rdsym");
    SPLAT();
  }
  if (nsymop < 0) fail_count(" negative number of symmetry operations in rdsym: ", nsymop);

  // With a single operation the rest of the file is left unread and the centres in the scratch
  // arrays are dropped; the state comes from PRESYM instead.
  if (nsymop == 1) {
    PRESYM();
    SYMFLAGS.isymm = 0;
  } else {
    SYMOPS.nsymop = nsymop;
    for (I4 c = 1; c <= 3; ++c) {
      // Only iflag = 0 replaces the atoms and point charges. The two further coordinate sets below
      // are taken over whatever iflag is.
      if (iflag == 0) {
        for (I4 a = 1; a <= natom; ++a) ATOMS.coord(a, c) = xa[(a - 1) + MXATOM * (c - 1)];
        for (I4 k = 1; k <= npc; ++k) PTCHG.pcxyz(k, c) = xp[(k - 1) + static_cast<std::size_t>(npc) * (c - 1)];
      }
      for (I4 k = 1; k <= natom2; ++k) CARRY62.coord2(k, c) = x2[(k - 1) + MXATOM * (c - 1)];
      for (I4 k = 1; k <= natom3; ++k) CARRY62.coord3(k, c) = x3[(k - 1) + MXATOM * (c - 1)];
    }

    for (I4 k = 1; k <= nsymop; ++k) {
      check_read(recio::read(kSymUnit, "(3i5,2f20.16,2x,a8)", SYMOPS.nopord(k), SYMOPS.noppow(k),
                             SYMOPS.nopdet(k), OPAXES.optheta(k), OPAXES.opphi(k), SYMTYPES.opnam(k)));
      // The file holds only the two polar angles, so the unit axis is rebuilt from them: theta = 0
      // gives (0, 0, 1), and theta = pi/2 with phi = 0 gives (1, 0, 0) up to rounding.
      const double th = OPAXES.optheta(k), ph = OPAXES.opphi(k);
      OPAXES.opaxis(1, k) = std::cos(ph) * std::sin(th);
      OPAXES.opaxis(2, k) = std::sin(ph) * std::sin(th);
      OPAXES.opaxis(3, k) = std::cos(th);
      if (p >= 3) {
        recio::write(iout(), "(4i5,2f20.16,2x,a8)", k, SYMOPS.nopord(k), SYMOPS.noppow(k), SYMOPS.nopdet(k),
                     th, ph, SYMTYPES.opnam(k));
        recio::write(iout(), "(a,3f10.5)", " axis(x,y,z) ", OPAXES.opaxis(1, k), OPAXES.opaxis(2, k),
                     OPAXES.opaxis(3, k));
      }
      // Each read supplies one matrix row, so symrot(i, j, k) has i as row and j as column.
      // GETIOPMAP relies on this when it forms the image as matrix times column vector.
      for (I4 i = 1; i <= 3; ++i)
        check_read(recio::read_list(kSymUnit, SYMOPS.symrot(i, 1, k), SYMOPS.symrot(i, 2, k), SYMOPS.symrot(i, 3, k)));
      if (p >= 3) {
        recio::write_list(iout(), " rotation matrix read from symtry.lis file");
        for (I4 i = 1; i <= 3; ++i)
          recio::write(iout(), "(3f20.15)", SYMOPS.symrot(i, 1, k), SYMOPS.symrot(i, 2, k), SYMOPS.symrot(i, 3, k));
      }
    }
    if (p >= 2)
      recio::write_list(iout(), " List of all the symmetry operations :",
                        recio::CTxt{SYMTYPES.opnam(1).data(), 8, static_cast<std::size_t>(nsymop)});

    // Representations; the tables hold 120 of each.
    nw = word_line(words);
    I4 nirrep = 0;
    GETINT(words(nw).view(), nirrep, 1);
    if (nirrep < 1 || nirrep > NOPMX) fail_count(" number of irreducible representations out of range in rdsym: ", nirrep);
    SYMOPS.nirrep = nirrep;
    check_read(recio::read_list(kSymUnit, recio::arr(&SYMOPS.irrdim(1), static_cast<std::size_t>(nirrep))));
    I4 ntyp = 0;
    // Stays 0 when all representations have dimension 1; a single one of dimension 2 or more sets
    // it to 1.
    SYMOPS.nonabel = 0;
    for (I4 i = 1; i <= nirrep; ++i) {
      if (SYMOPS.irrdim(i) < 1) fail_count(" dimension of a representation below 1 in rdsym: ", SYMOPS.irrdim(i));
      if (SYMOPS.irrdim(i) >= 2) SYMOPS.nonabel = 1;
      ntyp += SYMOPS.irrdim(i);
      if (ntyp > NOPMX) fail_count(" more than 120 symmetry types in rdsym: ", ntyp);
      // ntyp already includes this representation, so its types are the last irrdim(i) slots.
      // Dimensions 1, 1, 2 give mapirr = 1, 2, 3, 3. The limit is tested just above so that no
      // slot beyond the table is written.
      for (I4 d = 1; d <= SYMOPS.irrdim(i); ++d) SYMTYPES.mapirr(ntyp - SYMOPS.irrdim(i) + d) = i;
    }
    SYMTYPES.nsymtyp = ntyp;
    if (p >= 2) {
      recio::write_list(iout(), " No of Irreducible Representations ", nirrep);
      recio::write_list(iout(), " Dimension of Irreducible Representations ");
      write_ints16(&SYMOPS.irrdim(1), nirrep);
      recio::write_list(iout(), " Number of Symmetry Types ", ntyp);
      recio::write_list(iout(), " Mapping array to IRREP");
      write_ints16(&SYMTYPES.mapirr(1), ntyp);
    }

    // Types and their characters.
    if (p >= 4) recio::write_list(iout(), " Character Table ");
    // This heading line is read only to step over it; title serves as a throwaway buffer.
    check_read(recio::read(kSymUnit, "(a80)", recio::Txt{title, 80}));
    std::vector<double> ch(static_cast<std::size_t>(nsymop));
    for (I4 t = 1; t <= ntyp; ++t) {
      nw = word_line(words);
      if (nw < 2) {
        GIVEUP();
        recio::write_list(iout(), " symmetry type without its code in symtry.lis: ", words(1).trimmed());
        SPLAT();
      }
      SYMTYPES.symnam(t) = words(1).view().substr(0, 8);
      GETINT(words(2).view(), SYMTYPES.nsyimg(t), 1);
      check_read(recio::read_list(kSymUnit, recio::arr(ch.data(), ch.size())));
      for (I4 k = 1; k <= nsymop; ++k) ABELSUB.chartab(t, k) = ch[k - 1];
      if (p >= 4) {
        recio::write_list(iout(), SYMTYPES.symnam(t), SYMTYPES.nsyimg(t));
        recio::write(iout(), "(6f12.6)", recio::arr(ch.data(), ch.size()));
      }
    }
    // Types with a code of zero or less are dropped and the rest move down in place. This cannot
    // overwrite an unread entry, because kept never exceeds t. Codes 1, 0, 2 leave two types, the
    // third moving to slot 2.
    I4 kept = 0;
    for (I4 t = 1; t <= ntyp; ++t) {
      if (SYMTYPES.nsyimg(t) <= 0) continue;
      ++kept;
      FText<8> name = SYMTYPES.symnam(t);
      // Code 2 blanks the last non-blank character of the name, so "Abc" becomes "Ab"; an
      // all-blank name is left alone.
      if (SYMTYPES.nsyimg(t) == 2) {
        const std::size_t L = name.len_trim();
        if (L > 0) name[L - 1] = ' ';
      }
      SYMTYPES.symnam(kept) = name;
      SYMTYPES.nsyimg(kept) = SYMTYPES.nsyimg(t);
      SYMTYPES.mapirr(kept) = SYMTYPES.mapirr(t);
    }
    SYMTYPES.nsymtyp = kept;
    if (p >= 2) {
      recio::write_list(iout(), " No of Irreducible Representations ", nirrep);
      recio::write_list(iout(), " Dimension of Irreducible Representations ");
      write_ints16(&SYMOPS.irrdim(1), nirrep);
      recio::write_list(iout(), " No of Symmetry Types ", kept);
      recio::write_list(iout(), " Mapping array to IRREP");
      write_ints16(&SYMTYPES.mapirr(1), kept);
      recio::write_list(iout(), " nsyimg array ");
      write_ints16(&SYMTYPES.nsyimg(1), kept);
      recio::write_list(iout(), " Name of Symmetry Types ");
      if (kept > 0)
        recio::write(iout(), "(8(a8,2x))", recio::CTxt{SYMTYPES.symnam(1).data(), 8, static_cast<std::size_t>(kept)});
    }
  }

  // LINMOL must come before ROTC and FIXLINEAR, which both read linflag. GETIOPMAP needs the
  // matrices and the final coordinates, so it too must follow the reading.
  GETIOPMAP();
  LINMOL();
  ROTC();
  if (GEOFLAG.linflag == 1) FIXLINEAR();
}

// Every atom starts as its own image, which is the final answer for those that do not take part.
// For the others, each operation is applied to the coordinates and the nearest centre is taken, by
// the sum of absolute coordinate differences. Under inversion, atoms at z = 1 and z = -1 map onto
// each other with distance 0.
void GETIOPMAP() {
  const I4 natom = MOLDIMS.natom, nsymop = SYMOPS.nsymop;
  for (I4 k = 1; k <= nsymop; ++k)
    for (I4 a = 1; a <= natom; ++a) SYMOPS.iopmap(a, k) = a;
  for (I4 a = 1; a <= natom; ++a) {
    if (!takes_part(a)) continue;
    for (I4 k = 1; k <= nsymop; ++k) {
      double r[3];
      for (I4 i = 1; i <= 3; ++i)
        r[i - 1] = SYMOPS.symrot(i, 1, k) * ATOMS.coord(a, 1) + SYMOPS.symrot(i, 2, k) * ATOMS.coord(a, 2) +
                   SYMOPS.symrot(i, 3, k) * ATOMS.coord(a, 3);
      double best = 1.0e10;
      I4 img = 0;
      for (I4 j = 1; j <= natom; ++j) {
        const double d = std::fabs(r[0] - ATOMS.coord(j, 1)) + std::fabs(r[1] - ATOMS.coord(j, 2)) +
                         std::fabs(r[2] - ATOMS.coord(j, 3));
        // The strict comparison keeps the lower index on a tie. Coordinates that are not numbers
        // fail it for every j, leave img at 0 and so end in the error below.
        if (d < best) {
          best = d;
          img = j;
        }
      }
      if (img == 0) {
        GIVEUP();
        recio::write_list(iout(), " Error in getiopmap ");
        SPLAT();
      }
      SYMOPS.iopmap(a, k) = img;
    }
  }
  if (JOBOPTS.iprt(61) >= 3) {
    recio::write_list(iout(), " Center mapping for each atom");
    std::vector<I4> row(static_cast<std::size_t>(nsymop));
    for (I4 a = 1; a <= natom; ++a) {
      for (I4 k = 1; k <= nsymop; ++k) row[k - 1] = SYMOPS.iopmap(a, k);
      write_ints16(row.data(), nsymop);
    }
  }
}

// Sums are taken about the point GETCOM returns, over atoms whose fourth flag is non-zero. The
// diagonal holds sums such as m dx dx, not the moments of inertia about the axes. Two unit masses
// at z = 1 and z = -1 about the origin give 0, 0, 2.
void MOMMAT(double& totmass, double* eig) {
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  GETCOM(c0, c1, c2, ATOMS.coord.data());
  totmass = 0.0;
  double m3[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    if (ATOMFLAGS(a, 4) > 0) totmass += ATPROPS.atmass(a);
    if (ATOMFLAGS(a, 4) == 0) continue;
    const double m = ATPROPS.atmass(a);
    const double dx = ATOMS.coord(a, 1) - c0, dy = ATOMS.coord(a, 2) - c1, dz = ATOMS.coord(a, 3) - c2;
    m3[0] += m * dx * dx;
    m3[4] += m * dy * dy;
    m3[8] += m * dz * dz;
    m3[3] -= m * dx * dy;
    m3[6] -= m * dx * dz;
    m3[7] -= m * dy * dz;
  }
  // Only one triangle was summed; the other is copied so that ZDIABLK receives the full symmetric
  // matrix.
  m3[1] = m3[3];
  m3[2] = m3[6];
  m3[5] = m3[7];
  const I4 ideg = 0, isort = 0, n = 3;
  const I4 isym[3] = {1, 1, 1};
  ZDIABLK(ideg, isort, n, m3, n, eig, isym);
}

void LINMOL() {
  GEOFLAG.linflag = 0;
  if (MOLDIMS.natom < 2) return;
  double tm = 0.0, e[3] = {0.0, 0.0, 0.0};
  MOMMAT(tm, e);
  if (JOBOPTS.iprt(61) > 1) {
    recio::write_list(iout(), " Eigenvalues of moment matrix");
    recio::write(iout(), "(3f15.8)", e[0], e[1], e[2]);
  }
  int nzero = 0;
  for (double x : e)
    if (std::fabs(x) < widened(1.0e-10f)) ++nzero;
  // Exactly two vanishing eigenvalues are required, so atoms that all coincide, with three zeros,
  // do not count as linear. The limit of 1.0e-10 is absolute, in units of mass times length
  // squared.
  if (nzero == 2) GEOFLAG.linflag = 1;
}

// Counts the proper rotations by the sign of each matrix determinant: a group with the identity,
// one twofold rotation and two mirrors gives 2.
void ROTC() {
  I4 nrot = 0;
  for (I4 k = 1; k <= SYMOPS.nsymop; ++k) {
    auto r = [&](I4 i, I4 j) { return SYMOPS.symrot(i, j, k); };
    const double det = r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) -
                       r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
                       r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
    if (det > 0.0) ++nrot;
  }
  // A linear molecule has infinitely many rotations, so the count over the finite group is
  // replaced: 2 for a group name starting with D, otherwise 1.
  if (GEOFLAG.linflag == 1) nrot = SYMTYPES.grpnam[0] == 'D' ? 2 : 1;
  if (nrot <= 0) fail_count(" incorrect rotational symmetry number: ", nrot);
  if (JOBOPTS.iprt(61) > 1) recio::write(iout(), "(a,2x,i5)", "  rotational symmetry number:", nrot);
  ROTSYM.nrotsym = nrot;
}

void FIXLINEAR() {
  if (GEOFLAG.linflag != 1) return;
  if (PTCHG.npc > 0) return;
  // A single atom with any flag other than 1 keeps the finite-group names for the whole molecule.
  for (I4 a = 1; a <= MOLDIMS.natom; ++a)
    for (int c = 1; c <= 4; ++c)
      if (ATOMFLAGS(a, c) != 1) return;
  struct Rename {
    const char* from;
    const char* to;
  };
  static const Rename c4v[] = {{"A1", "A1/Sig+"}, {"A2", "A2/Sig-"}, {"B1", "E2/Del1"},
                               {"B2", "E2/Del2"}, {"E/Ap", "E1/Pi1"}, {"E/App", "E1/Pi2"}};
  static const Rename d4h[] = {{"A1g", "Sig_g+"},  {"A2g", "Sig_g-"},  {"B1g", "Del_g_1"}, {"B2g", "Del_g_2"},
                               {"Eg/App", "Pi_g_1"}, {"Eg/Ap", "Pi_g_2"}, {"A1u", "Sig_u+"},  {"A2u", "Sig_u-"},
                               {"B1u", "Del_u_1"}, {"B2u", "Del_u_2"}, {"Eu/App", "Pi_u_1"}, {"Eu/Ap", "Pi_u_2"}};
  // Each type takes the first matching entry and then stops, and names not in the table stay as
  // they are. The count n must equal the table length, and new names must fit in eight characters.
  auto apply = [](const Rename* tab, int n) {
    for (I4 t = 1; t <= SYMTYPES.nsymtyp; ++t)
      for (int i = 0; i < n; ++i)
        if (same_name(SYMTYPES.symnam(t), tab[i].from)) {
          SYMTYPES.symnam(t) = tab[i].to;
          break;
        }
  };
  // Linear molecules are handled in the finite groups C4v and D4h; only the labels change here,
  // not the operations or characters. In C4v, "B1" becomes "E2/Del1". Any other group name is left
  // untouched.
  if (same_name(SYMTYPES.grpnam, "C4v")) {
    SYMTYPES.grpnam = "C_inf_v";
    apply(c4v, 6);
  } else if (same_name(SYMTYPES.grpnam, "D4h")) {
    SYMTYPES.grpnam = "D_inf_h";
    apply(d4h, 12);
  }
}

}  // namespace tarvex
