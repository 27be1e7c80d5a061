// Z-matrix and Z-variable output, Cartesian rebuild from the Z-matrix, marker flags.
#include "restart/zmatout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/single_real.h"
#include "frame/fatal.h"
#include "numlib/alignment.h"
#include "numlib/charutil.h"
#include "numlib/geometry.h"
#include "numlib/vecalg.h"
#include "recio/recio.h"
#include "state/blocks.h"

namespace tarvex {

// Scratch shared by the steps of OUTZMAT: ZVALUES fills zr, zth and zph, GETXYZ turns them into
// xyzz, and ZXSWAP reorders xyzz in place. Each call of OUTZMAT overwrites the previous contents.
ZmatworkBlock ZMATWORK{};

namespace {

int iout() { return IOUNIT.iout; }

template <typename T>
std::string fmt1(std::string_view f, T v) {
  std::string s;
  recio::write_internal(s, f, v);
  return s;
}

// Atom i and column k count from 1 and the columns are 200 apart, so g200(x, 3, 2) is x[202].
// Arrays passed to these helpers must keep that stride even when the molecule is smaller.
inline double& g200(double* x, int i, int k) { return x[(i - 1) + 200 * (k - 1)]; }
inline double g200(const double* x, int i, int k) { return x[(i - 1) + 200 * (k - 1)]; }
inline std::int32_t zm(const std::int32_t* izmat, int i, int k) { return izmat[(i - 1) + 200 * (k - 1)]; }

// Length and angle factors of the unit switch.
void unit_factors(double& fl, double& fa) {
  // Switch 1 converts both lengths and angles, 2 only angles, 3 only lengths; other values leave
  // both in bohr and radians. The same coding picks the heading in unit_words.
  const int sw = CARRY64.w64_2;
  fl = (sw == 1 || sw == 3) ? CARRY69.w69_1(1) : 1.0;
  fa = (sw == 1 || sw == 2) ? 360.0 / DFCONST.twopi : 1.0;
}

std::string trimmed(std::string_view s) { return std::string(s.substr(0, LNBLNK(s))); }

// Drops trailing zeros of a fixed-notation number, one zero kept after the point.
std::string trim_zeros(const std::string& s) {
  const auto dot = s.find('.');
  if (dot == std::string::npos) return s;
  // Stopping at dot + 2 protects the first decimal: "1.5000" becomes "1.5" and "2.0000" becomes
  // "2.0".
  std::size_t end = s.size();
  while (end > dot + 2 && s[end - 1] == '0') --end;
  return s.substr(0, end);
}

// One line on unit; a failure ends the run through WRERROR with the routine's name.
void put_line(std::int32_t unit, const std::string& line, std::string_view routine) {
  if (recio::write(unit, "(a)", line) != 0) WRERROR(unit, routine);
}

void put_title(std::int32_t unit, std::string_view text, std::string_view routine) {
  if (recio::write_list(unit, text) != 0) WRERROR(unit, routine);
}

void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void unit_of(double* u, const double* a, const double* b) {  // unit(a - b)
  for (int k = 0; k < 3; ++k) u[k] = a[k] - b[k];
  const std::int32_t three = 3;
  NORMAL(three, u);
}

void unit_inplace(double* u) {
  const std::int32_t three = 3;
  NORMAL(three, u);
}

const char* unit_words(int sw) {
  switch (sw) {
    case 1: return "(angstroms and degrees) ";
    case 2: return "(bohr and degrees) ";
    case 3: return "(angstroms and radians) ";
    default: return "(bohr and radians) ";
  }
}

// Scan line pieces after the name, for scan s with factor g.
std::string scan_text(int s, double g) {
  auto num = [](double x) {
    FText<14> t;
    R2STR(x, 1, t);
    return t.trimmed();
  };
  const ZvartabBlock& z = ZVARTAB;
  // Cases 1 and 2 take the end of the range from point np, so nzpts must be a valid index into
  // zvals for them.
  const int np = z.nzpts(s);
  std::string out;
  switch (z.izform(s)) {
    case 1:
      out = " = " + num(g * z.zvals(1, s)) + " to " + num(g * z.zvals(np, s)) + " in " +
            fmt1("(i3)", np);
      break;
    case 2:
      out = " = " + num(g * z.zvals(1, s)) + " to " + num(g * z.zvals(np, s)) + " by " +
            num(g * z.zstep(s));
      break;
    case 3:
      out = " = " + num(g * z.zvals(1, s)) + " by " + num(g * z.zstep(s)) + " in " +
            fmt1("(i3)", np);
      break;
    default:
      out = " at";
      for (int j = 1; j <= np && j <= 51; ++j) out += " " + num(g * z.zvals(j, s));
      break;
  }
  // An index of 1 is left implicit; a scan standing at a later point gets its index written out.
  if (z.izidx(s) > 1) out += " index " + fmt1("(i3)", z.izidx(s));
  return out;
}

// The reference atoms that atom i of a Z-matrix row needs must be atoms of the molecule.
void check_refs(const std::int32_t* izmat, int i) {
  // Column 4 is the row type. From 2 up the row holds Cartesian values and its reference columns
  // are ignored.
  if (zm(izmat, i, 4) >= 2) return;
  // Atom 1 needs no reference, atom 2 one, atom 3 two and later atoms three, so unused columns of
  // the early rows may hold anything.
  const int need = std::min(i - 1, 3);
  for (int k = 1; k <= need; ++k) {
    const std::int32_t r = zm(izmat, i, k);
    if (r >= 1 && r <= MOLDIMS.natom) continue;
    GIVEUP();
    recio::write_list(iout(), " bad Z-matrix reference atoms for atom ", i);
    recio::write_list(iout(), " reference ", k, " is atom ", r);
    SPLAT();
  }
}

}  // namespace

void OUTZHDR(std::int32_t unit) {
  static const char kAxis[] = " xyz";
  std::string code;
  for (int k = 1; k <= 2; ++k) {
    // The sign gives the direction and the magnitude the axis, so iorient (3, -1) is written as
    // "+z-x". A magnitude outside 1 to 3 leaves a blank in place of the letter.
    const int o = ZMATDEF.iorient(k);
    code += o > 0 ? '+' : '-';
    const int p = std::abs(o);
    code += (p >= 1 && p <= 3) ? kAxis[p] : ' ';
  }
  if (recio::write(unit, "(a,a4)", "&zmat orient ", code) != 0) WRERROR(unit, "outzmat");
}

// Refreshes the marks, measures the internal coordinates, rebuilds the geometry from them, turns
// it to the requested orientation and compares it with the input frame through UNROTMOL. The table
// itself is then printed by OZMAT, which measures its values again from ATOMS.coord.
void OUTZMAT(std::int32_t iprint, std::int32_t unit) {
  const std::int32_t n = MOLDIMS.natom;
  ZmatworkBlock& w = ZMATWORK;
  IZFUPDT();
  // Must come before GETXYZ: besides the values it refreshes the side sign in column 4 of izmat,
  // which GETXYZ uses to choose between two mirror positions.
  ZVALUES(n, ATOMS.coord.data(), ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data());
  GETXYZ(n, ZMATDEF.izmat.data(), w.zr.data(), w.zth.data(), w.zph.data(), w.xyzz.data());
  const bool talk = JOBOPTS.iprt(70) > 4;
  auto dump = [&](const char* title, const double* x) {
    recio::write(iout(), "(a)", title);
    for (int i = 1; i <= n; ++i)
      recio::write(iout(), "(i4,3f12.7)", i, g200(x, i, 1), g200(x, i, 2), g200(x, i, 3));
  };
  if (talk) {
    dump("...atcen:", ATOMS.coord.data());
    dump("...xyz:", w.xyzz.data());
  }
  // GETXYZ puts atom 2 along z from atom 1 and atom 3 in the xz plane, so the first axis starts in
  // column 3, the second in column 1 and the remaining one in column 2.
  w.axes(1) = 3;
  w.axes(2) = 1;
  w.axes(3) = 2;
  ZXSWAP(n, w.xyzz.data(), ZMATDEF.iorient.data(), w.axes.data());
  if (talk) dump("...after zxswap:", w.xyzz.data());
  std::int32_t flag = 0;
  double rms = 0.0;
  UNROTMOL(ATOMS.coord.data(), w.xyzz.data(), w.rotz.data(), flag, rms);
  if (iprint == 1) {
    const std::string t = std::string(" Z-matrix: ") + unit_words(CARRY64.w64_2);
    put_title(unit, t, "outzmat");
  }
  std::int32_t ilast[7], ifirst[7];
  // Two passes over the same rows: unit -1 writes nothing and only fills ifirst and ilast, which
  // the second pass needs to cut the columns. Neither array is initialized here, so the order
  // matters.
  OZMAT(-1, ilast, ifirst);
  OZMAT(unit, ilast, ifirst);
  if (iprint == 1) put_title(unit, " ", "outzmat");
}

// A row has up to seven fields: label, then three pairs of reference and value. With a negative
// unit the routine finds the non-blank extent of each field over all atoms; otherwise it prints
// only that extent, which keeps columns aligned without wasted blanks.
void OZMAT(std::int32_t unit, std::int32_t* ilast, std::int32_t* ifirst) {
  double fl, fa;
  unit_factors(fl, fa);
  const bool measure = unit < 0;
  int start[7], width[7];
  if (measure) {
    for (int c = 0; c < 7; ++c) {
      // Start values beyond both ends, so the first non-blank field sets the extent. A column that
      // stays blank keeps ilast at 0 and gets its default width in the writing pass.
      ifirst[c] = 80;
      ilast[c] = 0;
    }
  } else {
    static const int kDefault[7] = {4, 4, 15, 4, 15, 4, 20};
    for (int c = 0; c < 7; ++c) {
      // If the text of a column runs from position 7 to 12 at its widest, start is 7 and width is
      // 6 for every row.
      if (ilast[c] > 0) {
        start[c] = ifirst[c];
        width[c] = ilast[c] - ifirst[c] + 1;
      } else {
        start[c] = 1;
        width[c] = kDefault[c];
      }
    }
  }
  for (int i = 1; i <= MOLDIMS.natom; ++i) {
    std::string field[7];
    int nf = 0;  // fields of this line
    std::string lab = trimmed(ATLABELS.atlab(i).view());
    // The label is marked only when all three coordinate flags are set and the fourth is clear.
    if (ATOMFLAGS(i, 1) == 1 && ATOMFLAGS(i, 2) == 1 && ATOMFLAGS(i, 3) == 1 && ATOMFLAGS(i, 4) == 0)
      lab += "@";
    field[0] = FText<8>(lab).str();
    const int ty = ZMATDEF.iztyp(i);
    auto ref = [&](int k) { return ATLABELS.atlab(ZMATDEF.izmat(i, k)).str(); };
    auto val = [&](int k) {
      FText<40> t;
      // Variable names are preferred to numbers and trailing zeros are kept, so that decimal
      // points line up down the column.
      ZVALSTR(i, k, fl, fa, 1, 1, 0, t);
      return t.str();
    };
    if (ty >= 2) {
      nf = 7;
      for (int k = 1; k <= 3; ++k) {
        // Blank references hold the place of the reference columns, so Cartesian values land under
        // the same value columns as internal ones.
        field[2 * k - 1] = std::string(8, ' ');
        field[2 * k] = val(k);
      }
    } else if (i == 1) {
      nf = 1;
    } else if (i == 2) {
      nf = 3;
      field[1] = ref(1);
      field[2] = val(1);
    } else if (i == 3) {
      nf = 5;
      for (int k = 1; k <= 2; ++k) {
        field[2 * k - 1] = ref(k);
        field[2 * k] = val(k);
      }
    } else {
      nf = 7;
      for (int k = 1; k <= 3; ++k) {
        field[2 * k - 1] = ref(k);
        field[2 * k] = val(k);
      }
    }
    if (measure) {
      for (int c = 0; c < nf; ++c) {
        const int f = INBLNK(field[c]);
        if (f == 0) continue;  // a blank field does not set the column
        ifirst[c] = std::min(ifirst[c], f);
        ilast[c] = std::max(ilast[c], LNBLNK(field[c]));
      }
      continue;
    }
    static const int kGap[7] = {2, 4, 2, 4, 2, 4, 2};
    std::string line;
    for (int c = 0; c < nf; ++c) {
      line.append(static_cast<std::size_t>(kGap[c]), ' ');
      // The start test keeps substr within a field shorter than the column start; such a field
      // yields blanks. The resize then pads each piece to the common width.
      std::string piece = start[c] - 1 < static_cast<int>(field[c].size())
                              ? field[c].substr(static_cast<std::size_t>(start[c] - 1),
                                                static_cast<std::size_t>(width[c]))
                              : std::string();
      piece.resize(static_cast<std::size_t>(width[c]), ' ');
      line += piece;
    }
    put_line(unit, line, "ozmat");
  }
}

// Text of coordinate k of atom i: the variable's name if iname asks for it and one is attached,
// otherwise the value measured from the current geometry. For an internal row k must not exceed i
// - 1, since check_refs examines only the references that such a row needs.
void ZVALSTR(std::int32_t i, std::int32_t k, double fl, double fa, std::int32_t iname,
             std::int32_t imark, std::int32_t itrim, FText<40>& text) {
  std::string marks;
  if (imark > 0) {
    if (ZMATDEF.mk1(i, k) == 1) marks += "#";
    if (ZMATDEF.mk2(i, k) == 1) marks += "*";
  }
  const std::int32_t v = ZMATDEF.iv(i, k);
  if (iname != 0 && v != 0) {
    const int nv = std::abs(v);
    // Both prefixes are six characters wide, so names align whether or not they carry a minus
    // sign. This return comes before the marks are appended, so a named value shows no "#" or "*".
    text = std::string(v > 0 ? "      " : "     -") + trimmed(ZVARNAM.zvnam(nv).view());
    return;
  }
  const int ty = ZMATDEF.iztyp(i);
  if (ty < 2) check_refs(ZMATDEF.izmat.data(), i);
  const std::int32_t a = ZMATDEF.izmat(i, 1), b = ZMATDEF.izmat(i, 2), c = ZMATDEF.izmat(i, 3);
  double x = 0.0;
  std::string side;
  if (ty >= 2) {
    x = ATOMS.coord(i, k) * fl;
  } else if (k == 1) {
    BONDL(i, a, x);
    x *= fl;
  } else if (k == 2) {
    THVAL(a, i, b, x);
    x *= fa;
  } else if (ty == 0) {
    std::int32_t ierr = 0;
    FINPHI(i, a, b, c, x, ierr);
    x *= fa;
  } else if (ty == 1 || ty == -1) {
    std::int32_t isign = 0;
    TH2VAL(i, a, b, c, x, isign);  // the angle i-a-c and the side of the plane a-b-c
    x *= fa;
    // The side goes after the marks as a separate integer, because the two angles alone fit two
    // mirror positions.
    side = fmt1("(i4)", isign);
  } else {
    text = std::string_view("");
    return;
  }
  std::string num = fmt1("(f16.10)", x);
  if (itrim > 0) num = trim_zeros(num);
  text = num + marks + side;
}

void R2STR(double x, std::int32_t itrim, FText<14>& text) {
  std::string s = fmt1("(f14.8)", x);
  const auto first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first);
  if (itrim > 0) s = trim_zeros(s);
  text = s;
}

// Writes each variable once, at its first use in atom and coordinate order, with a value measured
// at that place. With isel nonzero, a scanned variable gets its scan range in place of the value.
void OUTZVAR(std::int32_t iprint, std::int32_t isel, std::int32_t unit) {
  if (ZMATDEF.nzvar < 1) return;
  IZFUPDT();
  double fl, fa;
  unit_factors(fl, fa);
  if (iprint == 1) {
    const int sw = CARRY64.w64_2;
    const std::string t = sw == 0 ? std::string(" Z-variables:")
                                  : std::string(" Z-variables: ") + unit_words(sw);
    put_title(unit, t, "outzvar");
  }
  // Size 601 lets variable numbers 1 to 600 index directly.
  std::vector<char> written(601, 0);
  for (int i = 1; i <= MOLDIMS.natom; ++i)
    for (int k = 1; k <= 3; ++k) {
      const std::int32_t v = ZMATDEF.iv(i, k);
      const int nv = std::abs(v);
      if (nv == 0 || nv > 600 || written[nv]) continue;
      written[nv] = 1;
      int s = 0;
      for (int q = 1; q <= ZVARTAB.nscan && q <= 5; ++q)
        if (ZVARTAB.izvar(q) == nv) s = q;
      const std::string name = "  " + trimmed(ZVARNAM.zvnam(nv).view());
      if (s == 0 || isel == 0) {
        // A negative iv means the coordinate is minus the variable. Folding the sign into the
        // factors gives back the variable's own value: a torsion of -120 degrees stored through -v
        // is written as 120.
        const double sg = v < 0 ? -1.0 : 1.0;
        FText<40> t;
        // iname is 0 here, otherwise the line would show the variable's name on both sides of the
        // equals sign.
        ZVALSTR(i, k, sg * fl, sg * fa, 0, 1, 1, t);
        put_line(unit, name + " =" + t.trimmed(), "outzvar");
      } else {
        // The first coordinate of an internal row and all three of a Cartesian row are lengths;
        // the rest are angles.
        const double g = (k == 1 || ZMATDEF.iztyp(i) >= 2) ? fl : fa;
        put_line(unit, name + scan_text(s, g), "outzvar");
      }
    }
  if (iprint == 1) put_title(unit, " ", "outzvar");
}

void OUTSCAN(std::int32_t iprint, std::int32_t iform, std::int32_t unit) {
  double fl, fa;
  unit_factors(fl, fa);
  if (iprint == 1) {
    const int sw = CARRY64.w64_2;
    const std::string t = sw == 0 ? std::string(" Geometry scan coordinates:")
                                  : std::string(" Geometry scan coordinates: ") + unit_words(sw);
    put_title(unit, t, "outscan");
  }
  for (int s = 1; s <= ZVARTAB.nscan && s <= 5; ++s) {
    // Kind 1 scales as a length and kind 2 as an angle; other kinds are written unscaled.
    const double g = ZVARTAB.izkind(s) == 1 ? fl : (ZVARTAB.izkind(s) == 2 ? fa : 1.0);
    const int nv = ZVARTAB.izvar(s);
    const std::string name =
        "  " + ((nv >= 1 && nv <= 600) ? trimmed(ZVARNAM.zvnam(nv).view()) : std::string());
    if (iform == 0) {
      FText<14> t;
      // The clamp keeps the lookup inside the 51 stored points; an index of 0, for instance, reads
      // the first point.
      const int idx = std::clamp<int>(ZVARTAB.izidx(s), 1, 51);
      R2STR(g * ZVARTAB.zvals(idx, s), 1, t);
      put_line(unit, name + " = " + t.trimmed(), "outscan");
    } else {
      put_line(unit, name + scan_text(s, g), "outscan");
    }
  }
}

// Measures the row values from coord, lengths in the units of coord and angles in radians.
// Coordinates that an early atom does not have stay zero, and Cartesian rows pass x, y and z
// through the same three arrays.
void ZVALUES(std::int32_t natom, const double* coord, std::int32_t* izmat, double* zr, double* zth,
             double* zph) {
  for (std::int32_t i = 1; i <= natom; ++i) {
    zr[i - 1] = zth[i - 1] = zph[i - 1] = 0.0;
    const std::int32_t t = zm(izmat, i, 4);
    check_refs(izmat, i);
    const std::int32_t a = zm(izmat, i, 1), b = zm(izmat, i, 2), c = zm(izmat, i, 3);
    if (t < 2) {
      if (i > 1) BONDL(i, a, zr[i - 1]);
      if (i > 2) THVAL(a, i, b, zth[i - 1]);
      if (i > 3) {
        if (t == 0) {
          std::int32_t ierr = 0;
          FINPHI(i, a, b, c, zph[i - 1], ierr);
        } else if (t == 1 || t == -1) {
          std::int32_t isign = 0;
          TH2VAL(i, a, b, c, zph[i - 1], isign);
          // Replaces the row type by the side found in the current geometry, so that GETXYZ
          // rebuilds the atom on that side even if the input sign differed.
          izmat[(i - 1) + 200 * 3] = isign;
        }
      }
    } else {
      zr[i - 1] = g200(coord, i, 1);
      zth[i - 1] = g200(coord, i, 2);
      zph[i - 1] = g200(coord, i, 3);
    }
  }
  if (JOBOPTS.iprt(70) > 3) {
    recio::write(iout(), "(a)", "...zvalues:");
    for (std::int32_t i = 1; i <= natom; ++i)
      recio::write(iout(), "(i4,3f12.7)", i, zr[i - 1], zth[i - 1], zph[i - 1]);
  }
}

// Places atoms in row order and reads reference positions back from xyz, so each reference must be
// an atom already placed. Rows of type 0 use a torsion, types 1 and -1 a second angle, and types
// from 2 up copy their coordinates.
void GETXYZ(std::int32_t natom, const std::int32_t* izmat, const double* zr, const double* zth,
            const double* zph, double* xyz) {
  auto pos = [&](int i, double* p) {
    for (int k = 0; k < 3; ++k) p[k] = g200(xyz, i, k + 1);
  };
  auto set = [&](int i, const double* p) {
    for (int k = 0; k < 3; ++k) g200(xyz, i, k + 1) = p[k];
  };
  for (std::int32_t i = 1; i <= natom; ++i) {
    const std::int32_t t = zm(izmat, i, 4);
    const double r = zr[i - 1], theta = zth[i - 1], phi = zph[i - 1];
    double p[3] = {0.0, 0.0, 0.0};
    if (t >= 2) {
      p[0] = r;
      p[1] = theta;
      p[2] = phi;
      set(i, p);
      continue;
    }
    if (i == 1) {
      set(i, p);
      continue;
    }
    if (i == 2) {
      pos(1, p);
      p[2] += r;
      set(i, p);
      continue;
    }
    if (i == 3) {
      // The formulas below assume atom 1 at the origin and atom 2 on the z axis, which holds only
      // if neither was given in Cartesian form.
      if (zm(izmat, 1, 4) >= 2 || zm(izmat, 2, 4) >= 2) {
        GIVEUP();
        recio::write_list(iout(), " bad Z-matrix coordinates for atom 3");
        recio::write_list(iout(), " if either of first two atoms is cartesian,");
        recio::write_list(iout(), " then third atom must be cartesian as well.");
        SPLAT();
      }
      p[1] = g200(xyz, 2, 2);
      p[0] = r * std::sin(theta);
      // The angle is measured at the bonded atom towards the other one, hence the reversed sign
      // when the bond goes to atom 2. With atom 2 at z = 2, r = 1 and theta = 120 degrees, z is
      // 2.5 and x about 0.866.
      p[2] = zm(izmat, 3, 1) == 1 ? r * std::cos(theta) : g200(xyz, 2, 3) - r * std::cos(theta);
      set(i, p);
      continue;
    }
    double A[3], B[3], C[3];
    pos(zm(izmat, i, 1), A);
    pos(zm(izmat, i, 2), B);
    pos(zm(izmat, i, 3), C);
    const double ct = std::cos(theta), st = std::sin(theta);
    // At 0 or 180 degrees the third coordinate has no effect and the atom lies on the line through
    // A and B. For 180 degrees ct is -1, which puts it at distance r beyond A, away from B.
    if (std::fabs(ct) > 0.999999999999) {
      double u[3];
      unit_of(u, A, B);
      for (int k = 0; k < 3; ++k) p[k] = A[k] - r * ct * u[k];
    } else if (t == 0) {
      double pv[3], q[3], nv[3], m[3];
      // Builds a frame at A: q runs from B to A, nv is normal to the plane of A, B and C, and m
      // lies in that plane on C's side of the line A-B. So phi = 0 puts the atom on the same side
      // as C, and theta = 90 degrees removes the part along q.
      unit_of(pv, B, C);
      unit_of(q, A, B);
      cross(pv, q, nv);
      unit_inplace(nv);
      cross(nv, q, m);
      unit_inplace(m);
      for (int k = 0; k < 3; ++k)
        p[k] = A[k] + r * (st * std::sin(phi) * nv[k] + st * std::cos(phi) * m[k] - ct * q[k]);
    } else {
      // Second angle: d.e1 = cos theta, d.e2 = cos phi, |d| = 1.
      double e1[3], e2[3], w[3];
      unit_of(e1, B, A);
      unit_of(e2, C, A);
      cross(e1, e2, w);
      const double tiny = widened(1.0e-12f);
      // The cross product vanishes when A, B and C are in line, and the two angles then fix no
      // position. Otherwise its first component above the threshold becomes the pivot, because the
      // elimination below divides by it.
      int piv = -1;
      for (int k = 0; k < 3 && piv < 0; ++k)
        if (std::fabs(w[k]) > tiny) piv = k;
      if (piv < 0) {
        GIVEUP();
        recio::write_list(iout(), "Z-matrix is ill-defined for atom ", i);
        SPLAT();
      }
      const int q = (piv + 1) % 3, s = (piv + 2) % 3;
      const double c1 = ct, c2 = std::cos(phi);
      // d(q) = aq + bq d(piv), d(s) = as + bs d(piv)
      const double aq = (c1 * e2[s] - c2 * e1[s]) / w[piv];
      const double bq = w[q] / w[piv];
      const double as = (e1[q] * c2 - e2[q] * c1) / w[piv];
      const double bs = w[s] / w[piv];
      const double qa = 1.0 + bq * bq + bs * bs;
      const double qb = 2.0 * (aq * bq + as * bs);
      const double qc = aq * aq + as * as - 1.0;
      const double disc = qb * qb - 4.0 * qa * qc;
      // The tolerance lets through a discriminant made slightly negative by rounding when the atom
      // lies in the reference plane; QUAD then treats it as zero.
      if (disc < -1.0e-10 * std::max(1.0, qb * qb)) {
        GIVEUP();
        recio::write_list(iout(), " bad Z-matrix coordinates for atom ", i);
        recio::write_list(iout(), " its two angles to the reference atoms admit no position");
        recio::write_list(iout(), " angles (radians): ", theta, phi);
        SPLAT();
      }
      double x1 = 0.0, x2 = 0.0;
      QUAD(qa, qb, qc, x1, x2);
      double d1[3], d2[3];
      d1[piv] = x1;
      d1[q] = aq + bq * x1;
      d1[s] = as + bs * x1;
      d2[piv] = x2;
      d2[q] = aq + bq * x2;
      d2[s] = as + bs * x2;
      // The two solutions mirror each other across the plane of A, B and C. Type 1 takes the one
      // on the side of w = e1 x e2 and type -1 the other; when the atom lies in the plane both
      // coincide.
      const double dw = d2[0] * w[0] + d2[1] * w[1] + d2[2] * w[2];
      const double* d = (t * dw >= 0.0) ? d2 : d1;
      for (int k = 0; k < 3; ++k) p[k] = A[k] + r * d[k];
    }
    set(i, p);
  }
}

// Moves the first two frame axes to the columns named by iorient; the third takes what is left.
// axes holds the current column of each frame axis and is updated with every exchange. From axes
// (3, 1, 2), iorient (1, -3, 2) exchanges columns 1 and 3, then negates column 3.
void ZXSWAP(std::int32_t natom, double* xyz, const std::int32_t* iorient, std::int32_t* axes) {
  int p[3], sg[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = std::abs(iorient[k]);
    sg[k] = iorient[k] >= 0 ? 1 : -1;
  }
  auto valid = [](int c) { return c >= 1 && c <= 3; };
  auto swapcols = [&](int c1, int c2) {
    if (c1 == c2 || !valid(c1) || !valid(c2)) return;
    for (int i = 1; i <= natom; ++i) std::swap(g200(xyz, i, c1), g200(xyz, i, c2));
  };
  if (valid(p[0])) {
    swapcols(axes[0], p[0]);
    const int old = axes[0];
    // The axis that occupied the target column has moved to the old one. Without this update the
    // second exchange would pick up the wrong column.
    if (p[0] == axes[1]) axes[1] = old;
    else if (p[0] == axes[2]) axes[2] = old;
    axes[0] = p[0];
  }
  if (valid(p[1])) {
    swapcols(axes[1], p[1]);
    const int old = axes[1];
    if (p[1] == axes[2]) axes[2] = old;
    axes[1] = p[1];
  }
  for (int k = 0; k < 3; ++k) {
    // Signs come last because p names destination columns, which hold their final contents only
    // after both exchanges.
    if (!valid(p[k]) || sg[k] > 0) continue;
    for (int i = 1; i <= natom; ++i) g200(xyz, i, p[k]) = -g200(xyz, i, p[k]);
  }
}

void QUAD(double a, double b, double c, double& x1, double& x2) {
  // A discriminant that rounding pushed just below zero is a double root.
  const double d = std::sqrt(std::max(0.0, b * b - 4.0 * a * c));
  // a must be nonzero; GETXYZ passes at least 1. For positive a, x1 is the larger root.
  x1 = (-b + d) / (2.0 * a);
  x2 = (-b - d) / (2.0 * a);
}

// Points from atom j to atom i.
void UVEC(double* u, std::int32_t i, std::int32_t j, const double* xyz) {
  for (int k = 1; k <= 3; ++k) u[k - 1] = g200(xyz, i, k) - g200(xyz, j, k);
  unit_inplace(u);
}

// Types 7, 8 and 9 are the x, y and z coordinate of one atom. Like the three searches below, it
// returns the first matching coordinate number, counted from 1, or 0 if there is none.
std::int32_t IDIDCART(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t /*ld*/,
                      std::int32_t nic, std::int32_t i, std::int32_t k) {
  for (std::int32_t m = 1; m <= nic; ++m)
    if (ictyp[m - 1] == k + 6 && icat[m - 1] == i) return m;
  return 0;
}

// A bond matches in either atom order. ld is the stride between the atom columns of icat.
std::int32_t IDIDBON(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a) {
  for (std::int32_t m = 1; m <= nic; ++m) {
    if (ictyp[m - 1] != 1) continue;
    const std::int32_t p = icat[m - 1], q = icat[m - 1 + ld];
    if ((p == i && q == a) || (p == a && q == i)) return m;
  }
  return 0;
}

// The second atom is the vertex and must equal a; the two end atoms may be exchanged. Types 2 and
// 6 both count as this angle.
std::int32_t IDIDANG(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a, std::int32_t b) {
  for (std::int32_t m = 1; m <= nic; ++m) {
    if (ictyp[m - 1] != 2 && ictyp[m - 1] != 6) continue;
    if (icat[m - 1 + ld] != a) continue;
    const std::int32_t p = icat[m - 1], q = icat[m - 1 + 2 * ld];
    if ((p == i && q == b) || (p == b && q == i)) return m;
  }
  return 0;
}

// Accepts the torsion read forwards or backwards, and also with its two middle atoms exchanged.
// For i, a, b, c = 4, 3, 2, 1 these are 4-3-2-1, 1-2-3-4, 4-2-3-1 and 1-3-2-4.
std::int32_t IDIDTOR(const std::int32_t* ictyp, const std::int32_t* icat, std::int32_t ld,
                     std::int32_t nic, std::int32_t i, std::int32_t a, std::int32_t b,
                     std::int32_t c) {
  for (std::int32_t m = 1; m <= nic; ++m) {
    if (ictyp[m - 1] != 3) continue;
    const std::int32_t q1 = icat[m - 1], q2 = icat[m - 1 + ld], q3 = icat[m - 1 + 2 * ld],
                       q4 = icat[m - 1 + 3 * ld];
    auto is = [&](int w, int x, int y, int z) { return q1 == w && q2 == x && q3 == y && q4 == z; };
    if (is(i, a, b, c) || is(c, b, a, i) || is(i, b, a, c) || is(c, a, b, i)) return m;
  }
  return 0;
}

// Finds the internal coordinate behind each Z-matrix entry and copies its two flags to mk1 and
// mk2, which ZVALSTR prints as "#" and "*". With an empty coordinate table the marks stay as they
// were.
void IZFUPDT() {
  const std::int32_t nic = ZMATCNT.nic;
  if (nic <= 0) return;
  // Must equal the leading dimension of icat, since the searches step through its raw data.
  const std::int32_t ld = 3600;
  const std::int32_t* ty = ZMATTAB.ictyp.data();
  const std::int32_t* ic = ZMATTAB.icat.data();
  std::int32_t a = 0, b = 0, c = 0;
  for (int i = 2; i <= MOLDIMS.natom; ++i) {
    const int zt = ZMATDEF.iztyp(i);
    if (zt < 2) {
      a = ZMATDEF.izmat(i, 1);
      if (i > 2) b = ZMATDEF.izmat(i, 2);
      if (i > 3) c = ZMATDEF.izmat(i, 3);
    }
    for (int k = 1; k <= 3; ++k) {
      // Atom 2 has only a bond and atom 3 a bond and an angle, while a Cartesian row has all three
      // coordinates.
      if (!(k <= i - 1 || zt == 2)) continue;
      std::int32_t m = 0;
      if (zt == 2) {
        m = IDIDCART(ty, ic, ld, nic, i, k);
      } else if (k == 1) {
        m = IDIDBON(ty, ic, ld, nic, i, a);
      } else if (k == 2) {
        m = IDIDANG(ty, ic, ld, nic, i, a, b);
      } else if (zt == 0) {
        m = IDIDTOR(ty, ic, ld, nic, i, a, b, c);
      } else if (zt == 1 || zt == -1) {
        // The second angle shares the vertex a with the first and ends at c, as in the TH2VAL
        // calls.
        m = IDIDANG(ty, ic, ld, nic, i, a, c);
      } else {
        DIE("Bad iztyp in izfupdt");
      }
      // An entry without a matching coordinate keeps its present marks.
      if (m <= 0) continue;
      // A linked coordinate takes its flags from the one it is linked to; the sign of the link
      // does not matter here.
      const std::int32_t j = (m <= 1200 && ZMATTAB.iclink(m) != 0) ? std::abs(ZMATTAB.iclink(m)) : m;
      // The flag tables end at coordinate 1200: a coordinate beyond carries no flags.
      const bool have = j >= 1 && j <= 1200;
      ZMATDEF.mk1(i, k) = have ? ZMATTAB.icmark(j) : 0;
      ZMATDEF.mk2(i, k) = have ? ZMATTAB.icstar(j) : 0;
    }
  }
}

// Prints a Z-matrix straight from the internal coordinate table instead of ZMATDEF. It relies on a
// fixed order in that table: n - 1 bonds, then the angle of the third atom, then an angle and a
// torsion for each later atom.
void OUTZMAT0(std::int32_t iprint, std::int32_t unit) {
  const int n = MOLDIMS.natom;
  double fl, fa;
  unit_factors(fl, fa);
  if (iprint == 1) {
    const std::string t = std::string(" Z-matrix: ") + unit_words(CARRY64.w64_2);
    put_title(unit, t, "outzmat");
  }
  auto cat = [](int m, int p) { return ZMATTAB.icat(m, p); };
  auto lab = [](int a) {
    return (a >= 1 && a <= 200) ? ATLABELS.atlab(a).str() : std::string(4, ' ');
  };
  auto group = [&](int ref, double v, int m) {
    const char flag = (m >= 1 && m <= 1200 && ZMATTAB.icmark(m) == 1) ? '#' : ' ';
    return "    " + lab(ref) + fmt1("(f14.8)", v) + flag;
  };
  auto bond = [&](int m) {
    double r = 0.0;
    BONDL(cat(m, 1), cat(m, 2), r);
    return group(cat(m, 2), r * fl, m);
  };
  auto angle = [&](int m) {
    double th = 0.0;
    // THVAL takes the vertex first, while icat keeps it as the second atom, hence the changed
    // order.
    THVAL(cat(m, 2), cat(m, 1), cat(m, 3), th);
    return group(cat(m, 3), th * fa, m);
  };
  auto torsion = [&](int m) {
    double ph = 0.0;
    std::int32_t ierr = 0;
    FINPHI(cat(m, 1), cat(m, 2), cat(m, 3), cat(m, 4), ph, ierr);
    return group(cat(m, 4), ph * fa, m);
  };
  // Labels are otherwise taken from bond 1, which does not exist for fewer than two atoms.
  if (n < 2) {
    if (n == 1) put_line(unit, "  " + lab(1), "outzmat");
    return;
  }
  // The second atom of bond 1 is the first row, and its first atom starts the next one.
  put_line(unit, "  " + lab(cat(1, 2)), "outzmat");
  put_line(unit, "  " + lab(cat(1, 1)) + bond(1), "outzmat");
  if (n >= 3) put_line(unit, "  " + lab(cat(2, 1)) + bond(2) + angle(n), "outzmat");
  for (int j = 4; j <= n; ++j) {
    // Each atom from the fourth on uses two entries after number n. For n = 5, atom 4 takes angle
    // 6 and torsion 7, and atom 5 takes 8 and 9, which is 3n - 6 in total.
    const int ma = n + 2 * (j - 4) + 1;
    put_line(unit, "  " + lab(cat(j - 1, 1)) + bond(j - 1) + angle(ma) + torsion(ma + 1), "outzmat");
  }
}

}  // namespace tarvex
