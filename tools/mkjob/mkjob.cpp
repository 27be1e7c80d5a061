// tarvex_mkjob: prepares a job directory the way the suite's earlier programs leave it for
// this program: the shared data file (unit 50), the strip store (unit 81) with the overlap S
// (label 2), the one-electron Hamiltonian H0 = T + V (label 17), the orthonormalising
// transformation X (label 1) and X' (label 3), the per-atom atomic functions (label 24), the
// control file "nextex", the job's input file (unit 12) with the settings of its &gen and &gvb
// sections, on request the shell-block bounds of unit 87, and for atomic guesses the basis-set
// file (unit 11) and the atomic initial-guess file (unit 14). See tools/README.md for every value the tool chooses.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/basis_reader.h"
#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/geometry.h"
#include "numlib/lrot.h"
#include "mkjob/atomfuncs.h"
#include "mkjob/atomic_guess.h"
#include "mkjob/bonds.h"
#include "mkjob/jobspec.h"
#include "mkjob/one_electron.h"
#include "mkjob/symmetry.h"
#include "mkjob/unit87.h"
#include "mkjob/checks.h"
#include "recio/recio.h"
#include "integrals/driver/onecentre_pairs.h"
#include "state/blocks.h"
#include "symmetry/symstate.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, std::size_t, std::size_t);

namespace fs = std::filesystem;
using namespace tarvex;
using namespace tarvex::mkjob;

namespace {

fs::path g_tmpdir;
bool g_done = false;

// A job is built in a temporary directory beside the target and moved into place only when
// complete, so that a failure (here or in a routine that ends the process) leaves no partial job.
void remove_partial_job() {
  if (!g_done && !g_tmpdir.empty()) {
    std::error_code ec;
    fs::current_path(g_tmpdir.parent_path(), ec);
    fs::remove_all(g_tmpdir, ec);
  }
}

[[noreturn]] void fail(const std::string& msg) {
  std::fprintf(stderr, "tarvex_mkjob: %s\n", msg.c_str());
  std::exit(2);
}

double dfact(int n) {  // n!! for odd n >= -1
  double r = 1.0;
  for (int k = n; k > 1; k -= 2) r *= k;
  return r;
}

// Cartesian component tables: components of each level in lexicographic order
// (x^L first, then decreasing x power, then decreasing y power).
void fill_angular_tables() {
  ANGTAB.cnrm.fill(0.0);
  ANGTAB.ipow.fill(0);
  ANGTAB.NCARTL.fill(0);
  ANGTAB.LOFFSET.fill(0);
  int off = 0;
  for (int code = 1; code <= 9; ++code) {
    const int l = code - 1;
    ANGTAB.NCARTL(code) = (l + 1) * (l + 2) / 2;
    ANGTAB.LOFFSET(code) = off;
    int c = 0;
    for (int ax = l; ax >= 0; --ax)
      for (int ay = l - ax; ay >= 0; --ay) {
        const int az = l - ax - ay;
        ++c;
        ANGTAB.ipow(c, code, 1) = ax + 1;
        ANGTAB.ipow(c, code, 2) = ay + 1;
        ANGTAB.ipow(c, code, 3) = az + 1;
        ANGTAB.cnrm(c, code) =
            std::sqrt(dfact(2 * l - 1) / (dfact(2 * ax - 1) * dfact(2 * ay - 1) * dfact(2 * az - 1)));
      }
    off += ANGTAB.NCARTL(code);
  }
  for (int code = 10; code <= 31; ++code) ANGTAB.LOFFSET(code) = off;
  // Angular class of every type code (1 s, 2 p, 3 d, ...), read by the transition-metal guess.
  for (int code = 1; code <= 9; ++code)
    for (int c = 1; c <= ANGTAB.NCARTL(code); ++c) TMTAB.iangcls(ANGTAB.LOFFSET(code) + c) = code;
  // Labels of the component types: the powers as letters (s, x, xy, ...) up to g; beyond g the
  // level letter and the component number (h1 .. k45).
  for (int code = 1; code <= 9; ++code)
    for (int c = 1; c <= ANGTAB.NCARTL(code); ++c) {
      std::string lab;
      if (code == 1) lab = "s";
      else if (code <= 5)
        lab = std::string(ANGTAB.ipow(c, code, 1) - 1, 'x') + std::string(ANGTAB.ipow(c, code, 2) - 1, 'y') +
              std::string(ANGTAB.ipow(c, code, 3) - 1, 'z');
      else lab = std::string(1, "hijk"[code - 6]) + std::to_string(c);
      CARRY124.bflab(ANGTAB.LOFFSET(code) + c) = lab;
    }
  // Component index by powers: icmpxyz(ax + 1, ay + 1, az + 1) = LOFFSET(code) + component.
  for (int code = 1; code <= 9; ++code)
    for (int c = 1; c <= ANGTAB.NCARTL(code); ++c)
      icmpxyz(ANGTAB.ipow(c, code, 1), ANGTAB.ipow(c, code, 2), ANGTAB.ipow(c, code, 3)) = ANGTAB.LOFFSET(code) + c;
  for (int code = 1; code <= 17; ++code) DFCONST.dfact(code) = dfact(2 * (code - 1) - 1);
  DFCONST.pi = 4.0 * std::atan(1.0);
  DFCONST.ovlfac = std::pow(DFCONST.pi, 1.5);
  DFCONST.twopi = 2.0 * DFCONST.pi;
  DFCONST.dnorm = std::sqrt(3.0);
}

void fill_elements() {
  for (int z = 0; z <= 103; ++z) {
    std::string s = element_symbol(z);
    ELEMENTS.symbol(z) = s;
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ELEMENTS.symlow(z) = s;
  }
  DIGITS = std::string_view("0123456789");
}

struct AtomBasis {
  std::vector<CShell> shells;  // contracted shells in the atom's function order
  std::vector<int> first;      // first function of each contracted shell within the atom
  int nfun = 0;
};

// Reads atom ia's basis with the program's own basis-set reader and fills BASPRIM.
AtomBasis read_atom_basis(int ia, const JobSpec& req) {
  std::int32_t ncong = 0, nashg = 0, nd56 = 0, lpmaxg = 0, lpcorg = 0;
  std::vector<std::int32_t> nprcon(kBasisSlots), lash(kBasisSlots, 1), iftru(kBasisSlots), kss(kBasisSlots),
      necpt(kEcpProjections), necpn(kBasisSlots);
  std::vector<double> zash(kBasisSlots), coef(kBasisSlots, 1.0), mgvb(kBasisSlots), ex1(kBasisSlots),
      ex2(kBasisSlots);
  FText<16> name(req.basis);
  const std::int32_t iforce = 0, iat = ia;
  READBS(iat, ncong, FView<std::int32_t>(nprcon.data(), kBasisSlots), name,
         FView<double>(zash.data(), kBasisSlots), FView<double>(coef.data(), kBasisSlots),
         FView<std::int32_t>(lash.data(), kBasisSlots), FView<double>(mgvb.data(), kBasisSlots), nashg,
         FView<std::int32_t>(iftru.data(), kBasisSlots), FView<std::int32_t>(kss.data(), kBasisSlots), nd56,
         lpmaxg, lpcorg, FView<std::int32_t>(necpt.data(), kEcpProjections),
         FView<std::int32_t>(necpn.data(), kBasisSlots), FView<double>(ex2.data(), kBasisSlots),
         FView<double>(ex1.data(), kBasisSlots), iforce);
  if (lpmaxg >= 0) fail("effective core potentials are not supported by the job maker (atom " +
                        std::to_string(ia) + ")");
  if (const std::string e = check_atom_basis(ia, req, ncong, nprcon, zash, coef, lash, nashg); !e.empty()) fail(e);
  BASNAMES.bname(ia) = name.view();
  if (ia == 1) BASNAMES.bname0 = name.view();

  // Contracted shells: ncong shells of nprcon(k) primitives each, primitives in order. An sp
  // line gives its s contraction and then its p contraction, primitives in the same order.
  AtomBasis ab;
  int p = 0;
  for (int k = 0; k < ncong; ++k) {
    CShell s;
    s.l = lash[p] - 1;
    s.centre = req.atoms[ia - 1].r;
    for (int j = 0; j < nprcon[k]; ++j, ++p) {
      s.exps.push_back(zash[p]);
      s.coefs.push_back(coef[p]);
    }
    ab.first.push_back(iftru[p - 1]);
    ab.shells.push_back(s);
  }
  if (p != nashg) fail("inconsistent primitive counts for atom " + std::to_string(ia));
  for (std::size_t k = 0; k < ab.shells.size(); ++k)
    ab.nfun = std::max(ab.nfun, ab.first[k] + ANGTAB.NCARTL(ab.shells[k].l + 1));
  return ab;
}

// Atom of a pair or of a formal charge: its number (1..natom) or its label (O1, H2: element and
// number).
int pair_atom(const std::string& w, const JobSpec& req, const char* what = "GVB pair atom") {
  const int natom = static_cast<int>(req.atoms.size());
  char* end = nullptr;
  const long k = std::strtol(w.c_str(), &end, 10);
  if (!w.empty() && *end == '\0') {
    if (k < 1 || k > natom) fail(std::string(what) + " " + w + " is not an atom of the molecule (1.." + std::to_string(natom) + ")");
    return static_cast<int>(k);
  }
  for (int a = 1; a <= natom; ++a) {
    const std::string lab = std::string(element_symbol(req.atoms[a - 1].z)) + std::to_string(a);
    if (lab.size() == w.size() &&
        std::equal(lab.begin(), lab.end(), w.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); }))
      return a;
  }
  fail(std::string(what) + " " + w + " is neither an atom number nor a label such as " + element_symbol(req.atoms[0].z) + "1");
}

// The GVB pair table and its counts (ngvbin, ngvb) from the pairs given.
void set_gvb_pairs(const JobSpec& req) {
  if (req.pairs.empty()) return;
  const int np = static_cast<int>(req.pairs.size());
  if (np > 500) fail(std::to_string(np) + " GVB pairs, at most 500 allowed");
  if (req.keys.count("ngvb") && req.keys.at("ngvb") != np)
    fail("ngvb=" + std::to_string(req.keys.at("ngvb")) + " differs from the " + std::to_string(np) + " GVB pairs given");
  for (int k = 1; k <= np; ++k) {
    const PairSpec& p = req.pairs[k - 1];
    GVBPAIRS.itypgvb(k) = p.type;
    GVBPAIRS.iatgvba(k) = pair_atom(p.a, req);
    GVBPAIRS.iatgvbb(k) = pair_atom(p.b, req);
    GVBPAIRS.iattgvb(k) = p.attr;
  }
  STATEKW.ngvbin = STATEKW.ngvb = np;
}

// Formal charges and multiplicities: 999 (not given) but for the atoms of --formal.
void set_formal(const JobSpec& req) {
  for (int a = 1; a <= MXATOM; ++a) {
    FRMCHG.iformal(a) = 999;
    FRMCHG.imultf(a) = 999;
  }
  for (const FormalSpec& f : req.formal) {
    const int a = pair_atom(f.atom, req, "formal-charge atom");
    if (f.mult != 999 && f.mult < 1) fail("formal multiplicity of atom " + f.atom + " must be at least 1");
    FRMCHG.iformal(a) = f.charge;
    FRMCHG.imultf(a) = f.mult;
  }
}

// The bond table: bonds from covalent radii with the user's additions and removals, each entry
// the number of bonds between two atoms. With a transition metal, the fragments of the metal
// guesses are named on standard output, and --formal must name each fragment once.
void set_bonds(const JobSpec& req) {
  std::vector<std::pair<int, int>> add, drop;
  for (const auto& [a, b] : req.bond_add) add.emplace_back(pair_atom(a, req, "bonded atom"), pair_atom(b, req, "bonded atom"));
  for (const auto& [a, b] : req.bond_drop) drop.emplace_back(pair_atom(a, req, "bonded atom"), pair_atom(b, req, "bonded atom"));
  for (const auto& p : add)
    if (p.first == p.second) fail("an atom cannot be bonded to itself: --bond " + std::to_string(p.first));
  const auto bonded = bonds_from_radii(req.atoms, add, drop);
  const int natom = static_cast<int>(req.atoms.size());
  const std::vector<int> t = bond_path_lengths(bonded);
  for (int b = 1; b <= MXATOM; ++b)
    for (int a = 1; a <= MXATOM; ++a)
      BONDTAB.ibond(a, b) = a <= natom && b <= natom ? t[(a - 1) + static_cast<std::size_t>(b - 1) * natom] : 0;
  for (int a = 0; a < natom; ++a)
    if (covalent_radius(req.atoms[a].z) <= 0)
      std::fprintf(stderr, "tarvex_mkjob: no covalent radius for %s%d: bonded only by --bond\n",
                   element_symbol(req.atoms[a].z), a + 1);
  bool metal = false;
  for (const Atom& at : req.atoms) metal = metal || is_transition_metal(at.z);
  if (!metal) return;
  const std::vector<int> frag = metal_fragments(req.atoms, bonded);
  std::vector<int> named(static_cast<std::size_t>(natom) + 1, 0);
  for (const FormalSpec& f : req.formal) {
    const int a = pair_atom(f.atom, req, "formal-charge atom");
    int& first = named[static_cast<std::size_t>(frag[a - 1])];
    if (first != 0 && first != a)
      fail("--formal names one fragment twice (atoms " + std::to_string(first) + " and " + std::to_string(a) +
           "): give each fragment's charge once, on one of its atoms");
    first = a;
  }
  const int nfrag = *std::max_element(frag.begin(), frag.end());
  std::printf("fragments of the metal guesses:");
  for (int f = 1; f <= nfrag; ++f) {
    std::printf(" (");
    const char* sep = "";
    for (int a = 1; a <= natom; ++a)
      if (frag[a - 1] == f) {
        std::printf("%s%s%d", sep, element_symbol(req.atoms[a - 1].z), a);
        sep = " ";
      }
    std::printf(")");
  }
  std::printf("\n");
}

void write_text_file(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) fail("cannot write " + p.string());
}

}  // namespace

int make_job(int argc, char** argv) {
  JobSpec req;
  std::string err;
  const std::string symmetry_file = take_symmetry_arg(argc, argv);
  if (!parse_args(argc, argv, req, err) || !read_xyz(req, err)) fail(err);
  for (const auto& f : {req.basis_file, req.input, req.atomic_guess_file})
    if (!f.empty() && !fs::is_regular_file(f)) fail("cannot open " + f);
  if (!read_job_input(req, err)) fail(err);
  const int iguess = req.keys.count("iguess") ? req.keys.at("iguess") : 0;
  if (iguess >= 10 && !req.atomic_guess && req.atomic_guess_file.empty())
    std::fprintf(stderr,
                 "tarvex_mkjob: iguess=%d is an atomic guess: it reads an atomic initial-guess file as fort.14, "
                 "which --atomic-guess (psi4) or --atomic-guess-file FILE places in the job; none placed\n",
                 iguess);
  const fs::path guess_file = req.atomic_guess_file.empty() ? fs::path() : fs::absolute(req.atomic_guess_file);

  const fs::path target = fs::absolute(req.dir);
  const fs::path basis_file = fs::absolute(req.basis_file);
  const fs::path input_file = req.input.empty() ? fs::path() : fs::absolute(req.input);
  if (fs::exists(target) && !fs::is_empty(target)) fail(target.string() + " exists and is not empty");
  fs::create_directories(target.parent_path());
  g_tmpdir = target.parent_path() / (target.filename().string() + ".partial." + std::to_string(::getpid()));
  std::atexit(remove_partial_job);
  fs::remove_all(g_tmpdir);
  fs::create_directories(g_tmpdir);
  fs::current_path(g_tmpdir);
  ::setenv("FORT11", basis_file.c_str(), 1);
  // Messages of the program's routines go to standard output.
  IOUNIT.iout = 6;
  IOUNIT.ioutsav = 6;
  RUNCTL.ilog = 0;

  // ---- molecule ----
  const int natom = static_cast<int>(req.atoms.size());
  MOLDIMS.natom = natom;
  MOLDIMS.nham = 1;
  int nuclear = 0;
  fill_elements();
  fill_angular_tables();
  for (int a = 1; a <= natom; ++a) {
    const Atom& at = req.atoms[a - 1];
    for (int k = 1; k <= 3; ++k) ATOMS.coord(a, k) = at.r[k - 1];
    ATOMS.zchg(a) = at.z;
    ATOMS.nzel(a) = at.z;
    ATOMS.iatno(a) = at.z;
    ATOMFLAGS(a, 1) = 1;
    ATOMFLAGS(a, 4) = 1;
    ATLABELS.atlab(a) = std::string(element_symbol(at.z)) + std::to_string(a);
    ATLABELS.atlabin(a) = ATLABELS.atlab(a).view();
    ATPROPS.atmass(a) = isotope_mass(at.z);
    // The geometry is given in Cartesian coordinates.
    ZMATDEF.iztyp(a) = 2;
    ZMATDEF.izmat(a, 4) = 2;
    nuclear += at.z;
  }
  for (int a = 1; a <= natom; ++a)
    for (int b = 1; b <= natom; ++b) {
      double r2 = 0;
      for (int k = 1; k <= 3; ++k) r2 += (ATOMS.coord(a, k) - ATOMS.coord(b, k)) * (ATOMS.coord(a, k) - ATOMS.coord(b, k));
      ATPRMAT.rdistsq(a, b) = r2;
      ATPRMAT.rdist(a, b) = std::sqrt(r2);
    }
  if (const std::string e = check_atom_distances(req); !e.empty()) fail(e);
  const int nelec = nuclear - req.charge;
  const int nopen = req.mult - 1;
  if (nelec < 0 || nelec < nopen || (nelec - nopen) % 2 != 0)
    fail("charge " + std::to_string(req.charge) + " and multiplicity " + std::to_string(req.mult) +
         " do not fit " + std::to_string(nuclear) + " nuclear charges");

  // ---- basis ----
  std::vector<CShell> shells;
  std::vector<int> shell_first;  // first function of each shell in the molecule
  int nfb = 0, nbfat = 0;
  for (int a = 1; a <= natom; ++a) {
    AtomBasis ab = read_atom_basis(a, req);
    ATFUNCS.ibfa(a) = nfb;
    ATFUNCS.nbfa(a) = ab.nfun;
    for (std::size_t k = 0; k < ab.shells.size(); ++k) {
      shells.push_back(ab.shells[k]);
      shell_first.push_back(nfb + ab.first[k]);
    }
    nfb += ab.nfun;
    nbfat = std::max(nbfat, ab.nfun);
  }
  ATFUNCS.ibfa(natom + 1) = nfb;
  for (int a = 1; a <= natom; ++a)
    if (ATFUNCS.nbfa(a) > 62)
      std::fprintf(stderr, "tarvex_mkjob: atom %d has %d basis functions: more than the 62 per atom that the atomic "
                   "guesses and sorpa take\n", a, static_cast<int>(ATFUNCS.nbfa(a)));
  if (nfb > MXBF) fail(std::to_string(nfb) + " basis functions, at most 5000 allowed");
  JOBDIMS.nfb = nfb;
  ATOMORBS.nbfat = nbfat;

  std::vector<PointCharge> nuclei;
  for (const auto& at : req.atoms) nuclei.push_back({static_cast<double>(at.z), at.r});
  OneElectron oe = one_electron_integrals(shells, nuclei);
  if (oe.n != nfb) fail("integral dimension differs from the basis dimension");
  for (const auto* m : {&oe.S, &oe.T, &oe.V})
    if (!std::all_of(m->begin(), m->end(), [](double x) { return std::isfinite(x); }))
      fail("the basis set gives one-electron integrals that are not finite (check the exponents)");

  // Primitive tables and function types, shell by shell in function order.
  {
    std::size_t k = 0;
    for (int a = 1; a <= natom; ++a) {
      int np = 0;
      int nsh = 0;
      for (; k < shells.size() && shell_first[k] < ATFUNCS.ibfa(a) + ATFUNCS.nbfa(a); ++k) {
        const CShell& s = shells[k];
        const int code = s.l + 1;
        // Shell items of the atom (an sp line gives an s and a p item).
        ++nsh;
        if (nsh > 36) fail("more than 36 shells on atom " + std::to_string(a));
        ATSHELLS.iprmlo(a, nsh) = np + 1;
        ATSHELLS.iprmhi(a, nsh) = np + static_cast<int>(s.exps.size());
        ATSHELLS.lshat(a, nsh) = code;
        for (int c = 1; c <= ANGTAB.NCARTL(code); ++c)
          ATFUNCS.ibftyp(shell_first[k] + c) = ANGTAB.LOFFSET(code) + c;
        for (std::size_t j = 0; j < s.exps.size(); ++j) {
          ++np;
          BASPRIM.exprm(np, a) = s.exps[j];
          BASPRIM.cfread(np, a) = s.coefs[j];
          BASPRIM.cfprm(np, a) = oe.norm_coefs[k][j];
          BASPRIM.lprm(np, a) = code;
          BASPRIM.iprmfn(np, a) = shell_first[k];
          if (j == 0) BASPRIM.ncontr(np, a) = static_cast<std::int32_t>(s.exps.size());
        }
      }
      BASPRIM.nprm(a) = np;
      ATSHELLS.nshat(a) = nsh;
      // Contracted shells (superblocks): an s item followed by a p item over the same exponents
      // is one sp shell of 4 functions whose p coefficients lie iprsh positions further on.
      int ncs = 0;
      for (int t = 1; t <= nsh; ++t) {
        ++ncs;
        const int lo = ATSHELLS.iprmlo(a, t), hi = ATSHELLS.iprmhi(a, t);
        CSHELLS.iprlo(a, ncs) = lo;
        CSHELLS.iprhi(a, ncs) = hi;
        CSHELLS.iprsh(a, ncs) = 0;
        CSHELLS.ifstrt(a, ncs) = BASPRIM.iprmfn(lo, a) + 1;
        CSHELLS.nblkf(a, ncs) = ANGTAB.NCARTL(ATSHELLS.lshat(a, t));
        bool sp = false;
        if (t < nsh && ATSHELLS.lshat(a, t) == 1 && ATSHELLS.lshat(a, t + 1) == 2) {
          const int lo2 = ATSHELLS.iprmlo(a, t + 1), hi2 = ATSHELLS.iprmhi(a, t + 1);
          sp = hi2 - lo2 == hi - lo && BASPRIM.iprmfn(lo2, a) == BASPRIM.iprmfn(lo, a) + 1;
          for (int q = 0; sp && q <= hi - lo; ++q) sp = BASPRIM.exprm(lo + q, a) == BASPRIM.exprm(lo2 + q, a);
          if (sp) {
            CSHELLS.nblkf(a, ncs) = 4;
            CSHELLS.iprsh(a, ncs) = lo2 - lo;
            ++t;
          }
        }
      }
      CSHELLS.nsbl(a) = ncs;
      CSHELLS.nsbl1(a) = ncs;
      CSHELLS.nsbl2(a) = ncs;
    }
  }

  // What the integral package reads of the basis: the atom kinds (one kind per element, the
  // atoms of a kind in atom order; at most 8 kinds), the first function of every shell, and the
  // squared normalisation ratios of the xxy-type and xyz f components.
  {
    AtkindsBlock& kinds = ATKINDS;
    std::vector<int> zs;
    for (int a = 1; a <= natom; ++a)
      if (std::find(zs.begin(), zs.end(), ATOMS.iatno(a)) == zs.end()) zs.push_back(ATOMS.iatno(a));
    if (zs.size() <= 8) {
      kinds.nkind = static_cast<int>(zs.size());
      int pos = 0;
      for (int kind = 1; kind <= kinds.nkind; ++kind) {
        kinds.kofs(kind) = pos + 1;
        kinds.nkat(kind) = 0;
        for (int a = 1; a <= natom; ++a)
          if (ATOMS.iatno(a) == zs[static_cast<std::size_t>(kind - 1)]) {
            kinds.kindat(a) = kind;
            kinds.katlst(++pos) = a;
            ++kinds.nkat(kind);
          }
      }
    } else {
      std::fprintf(stderr, "tarvex_mkjob: %zu elements, more than the 8 atom kinds of the integral package: "
                           "the kinds are left empty\n", zs.size());
    }
    for (int a = 1; a <= natom; ++a)
      for (int t = 1; t <= ATSHELLS.nshat(a); ++t) ISHBF(a, t) = BASPRIM.iprmfn(ATSHELLS.iprmlo(a, t), a) + 1;
    FNORM.w59_1(5) = 5.0;
    FNORM.w59_1(6) = 15.0;
  }

  // Program normalisation: every Cartesian component normalised, cnrm folded in.
  std::vector<double> d(nfb);
  for (int i = 1; i <= nfb; ++i) {
    const int t = ATFUNCS.ibftyp(i);
    int code = 1;
    while (code < 9 && ANGTAB.LOFFSET(code + 1) < t) ++code;
    d[i - 1] = ANGTAB.cnrm(t - ANGTAB.LOFFSET(code), code);
  }
  std::vector<double> S(oe.S), H(oe.S.size());
  for (int j = 0; j < nfb; ++j)
    for (int i = 0; i < nfb; ++i) {
      const std::size_t ij = i + static_cast<std::size_t>(j) * nfb;
      S[ij] = oe.S[ij] * d[i] * d[j];
      H[ij] = (oe.T[ij] + oe.V[ij]) * d[i] * d[j];
    }

  // Canonical orthogonalisation: X = U s^(-1/2) over the eigenvalues at or above the drop
  // threshold, largest first; the columns of dropped eigenvalues are zero and unusable.
  std::vector<double> U(S), w(nfb), X(static_cast<std::size_t>(nfb) * nfb, 0.0);
  {
    int info = 0, lwork = -1;
    double q;
    dsyev_("V", "U", &nfb, U.data(), &nfb, w.data(), &q, &lwork, &info, 1, 1);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    dsyev_("V", "U", &nfb, U.data(), &nfb, w.data(), work.data(), &lwork, &info, 1, 1);
    if (info != 0) fail("diagonalisation of the overlap failed");
  }
  int nmo = 0;
  for (int k = nfb - 1; k >= 0; --k) {
    const int col = nfb - 1 - k;
    SEVAL(col + 1) = w[k];
    if (w[k] >= req.drop) {
      ++nmo;
      // Sign convention: the first component of magnitude above 1e-6 is positive, so that the
      // job does not depend on the eigensolver's choice of sign.
      double f = 1.0 / std::sqrt(w[k]);
      for (int i = 0; i < nfb; ++i) {
        const double u = U[i + static_cast<std::size_t>(k) * nfb];
        if (std::fabs(u) > 1.0e-6) {
          if (u < 0) f = -f;
          break;
        }
      }
      for (int i = 0; i < nfb; ++i) X[i + static_cast<std::size_t>(col) * nfb] = U[i + static_cast<std::size_t>(k) * nfb] * f;
      isymso(col + 1) = 1;
    } else {
      isymso(col + 1) = 0;
    }
  }
  std::vector<double> XT(X.size());
  for (int j = 0; j < nfb; ++j)
    for (int i = 0; i < nfb; ++i) XT[j + static_cast<std::size_t>(i) * nfb] = X[i + static_cast<std::size_t>(j) * nfb];

  // ---- dimensions, state keywords, options ----
  ELECTRONS.nelec = nelec;
  ELECTRONS.nalpha = (nelec + nopen) / 2;
  ELECTRONS.nbeta = (nelec - nopen) / 2;
  JOBDIMS.nopen = nopen;
  JOBDIMS.ncore = (nelec - nopen) / 2;
  JOBDIMS.nocc = JOBDIMS.ncore + nopen;
  if (JOBDIMS.nocc > nmo)
    fail(std::to_string(nelec) + " electrons need " + std::to_string(JOBDIMS.nocc) +
         " orbitals, the basis holds " + std::to_string(nmo));
  JOBDIMS.nmo = nmo;
  JOBDIMS.nvirt = nmo - JOBDIMS.nocc;
  JOBDIMS.ntrans = nfb;
  STATEKW.molchg = req.charge;
  STATEKW.multip = req.mult;
  STATEKW.iguess = 0;
  HAMTYPE.iham = 0;  // the standard model: closed shells, high-spin open shells
  for (const auto& [k, v] : req.keys) {
    if (k == "iguess") STATEKW.iguess = v;
    else if (k == "igsssym") STATEKW.igsssym = v;
    else if (k == "igssgvb") STATEKW.igssgvb = v;
    else if (k == "iham") HAMTYPE.iham = v;
    else if (k == "ngvb") STATEKW.ngvb = STATEKW.ngvbin = v;
    else if (k == "noelec") ATOMORBS.noelec = v;
    else if (k.rfind("locmeth", 0) == 0) HAMTYPE.locmeth(k[7] - '0') = v;
    else if (k == "locmode") STATEKW.locmode = v;
    else if (k == "iordlc") HAMTYPE.iordlc = v;
    else if (k == "ixtrlc") HAMTYPE.ixtrlc = v;
    else fail("unknown state keyword " + k);
  }
  set_gvb_pairs(req);
  set_formal(req);
  set_bonds(req);
  for (const auto& [k, v] : req.iopt) JOBOPTS.iopt(k) = v;
  for (const auto& [k, v] : req.iprt) JOBOPTS.iprt(k) = v;
  for (const auto& [k, v] : req.opt) JOBOPTS.opt(k) = v;
  CUTOFFS.cut(20) = req.drop;
  CUTOFFS.cut(13) = 1.0e-6;  // largest |sin| of a converged localisation sweep
  // Integral package: screening well below the noise of the tabulated Boys values (some 1e-9).
  CUTOFFS.cut(21) = 1.0e-10;  // ket shell pairs of unit 87 below this bound are left out
  CUTOFFS.cut(24) = 1.0e-10;  // ket shell pairs below this bound are weak (none above cut 21)
  CUTOFFS.cut(25) = 1.0e-13;  // primitive pairs whose product falls below this are left out
  CUTOFFS.cut(28) = 1.0e-12;  // Boys values by their asymptotic form to this relative error
  for (const auto& [k, v] : req.cut) CUTOFFS.cut(k) = v;

  // Basis-order conversion: the external order is the internal one.
  for (int i = 1; i <= nfb; ++i) {
    DCNTAB.idcn(i) = i;
    DCNTAB.dcnfac(i) = 1.0;
  }
  DCNTAB.nfbtru = nfb;

  fill_unit_shell_tables();

  // C1 symmetry state.
  SYMFLAGS.isymm = 0;
  SYMMOFF();
  nbfsym(1) = nmo;
  for (int i = 1; i <= nfb; ++i) isymmo(i) = 1;
  if (!symmetry_file.empty()) {
    apply_symmetry(symmetry_file, S, X, XT, req.drop);
    nmo = JOBDIMS.nmo;
  }

  // Strip geometry: strips of whole atoms, at most `cols` columns unless one atom needs more.
  const int cols = req.strip_columns > 0 ? req.strip_columns : std::max(nbfat, 256);
  STRIPGEOM.nstrip = 0;
  int mtrip = 0;
  for (int a = 1; a <= natom; ++a) {
    const int na = ATFUNCS.nbfa(a);
    if (STRIPGEOM.nstrip == 0 || STRIPGEOM.ncol(STRIPGEOM.nstrip) + na > cols) {
      ++STRIPGEOM.nstrip;
      STRIPGEOM.ncol(STRIPGEOM.nstrip) = 0;
    }
    STRIPGEOM.ncol(STRIPGEOM.nstrip) += na;
    STRIPGEOM.iatstr(a) = STRIPGEOM.nstrip;
    mtrip = std::max(mtrip, STRIPGEOM.ncol(STRIPGEOM.nstrip));
  }
  RUNCTL.mtrip = mtrip;
  RUNCTL.mxstrip = STRIPGEOM.nstrip;
  RUNCTL.levj = RUNCTL.levk = 1;
  STRIPDIR.numnxn = 0;
  STRIPDIR.nxnlook = 0;
  STRIPDIR.indnxn.fill(-1);
  STRIPDIR.inxn.fill(0);
  NXNLDIR.ntrilen = nfb * (nfb + 1) / 2;
  NXNLDIR.ntrirec = 0;
  NXNLDIR.indtri.fill(0);

  FILETAB.jobname = std::string_view("job");
  for (int k = 1; k <= 14; ++k) FILETAB.fnames(k) = std::string_view("NONE");

  NUCREP();

  // ---- store the matrices and save the state ----
  MEMINIT();
  INITIO();
  const std::int32_t n = nfb, zero = 0;
  WRSTRIP(n, n, 2, zero, S.data());
  WRSTRIP(n, n, 17, zero, H.data());
  WRSTRIP(n, n, 1, zero, X.data());
  WRSTRIP(n, n, 3, zero, XT.data());
  // The orbitals an earlier SCF step would leave: the orthonormal functions themselves.
  WRSTRIP(n, n, 6, zero, X.data());
  // Atomic functions of definite angular type for the atomic guesses and sorpa (s to g shells).
  std::vector<double> W;
  if (build_atomic_functions(S, W)) WRSTRIP(n, n, 24, zero, W.data());
  else std::fprintf(stderr, "tarvex_mkjob: shells above g: no atomic functions (strip 24) for the atomic guesses and sorpa\n");
  SAVEIT();
  // Shell-block bounds for the three-centre classes' ket-pair thresholds.
  if (req.unit87) write_unit87(block_pair_bounds(shells, oe.norm_coefs));
  recio::close_all();

  write_text_file(g_tmpdir / "nextex", req.mode + "\n");
  if (!input_file.empty()) fs::copy_file(input_file, g_tmpdir / "fort.12");
  else write_text_file(g_tmpdir / "fort.12", " &gen\n &end\n");

  // Leave only the job's files: the scratch units that INITIO opened are not part of a job.
  for (const char* f : {"fort.11", "fort.61", "fort.69", "fort.71", "fort.72", "fort.82"}) fs::remove(g_tmpdir / f);
  if (!write_empty_hessian(g_tmpdir / "fort.89")) fail("cannot write " + (g_tmpdir / "fort.89").string());
  // An atomic guess reads the basis-set file (unit 11) and the atomic initial-guess file (unit 14);
  // read orbitals (iguess 1, -1) read it to project orbitals of another basis.
  if (iguess >= 10 || iguess == 1 || iguess == -1 || req.atomic_guess || !guess_file.empty()) {
    fs::copy_file(basis_file, g_tmpdir / "fort.11");
    if (!guess_file.empty()) fs::copy_file(guess_file, g_tmpdir / "fort.14");
    else if (req.atomic_guess && !make_atomic_guess_file(req, shells, shell_first, g_tmpdir / "fort.14", err))
      fail(err);
  }
  fs::current_path(target.parent_path());
  if (fs::exists(target)) fs::remove(target);
  fs::rename(g_tmpdir, target);
  g_done = true;
  std::printf("job prepared in %s: %d atoms, %d basis functions, %d orthonormal functions, %d electrons\n",
              target.c_str(), natom, nfb, nmo, nelec);
  return 0;
}

// Every failure, an exception included, ends with a message, a non-zero status and no partial job.
int main(int argc, char** argv) {
  if (wants_help(argc, argv)) {
    std::fputs(usage_text(), stdout);
    return 0;
  }
  try {
    return make_job(argc, argv);
  } catch (const std::exception& e) {
    fail(std::string("failed: ") + e.what());
  } catch (...) {
    fail("failed with an unknown exception");
  }
}
