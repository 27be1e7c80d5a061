/*
 * Ranks the ways to place a transition metal's d electrons and returns the orbital permutation
 * that puts the chosen one in place. ZDDREP collects the d guess orbitals, counts the electrons
 * left for them, and has CONFIG list the occupations. Those within an energy window are tried in
 * turn: FLIPO permutes a copy of the orbitals, a density is built from it, and DSHELLJ replaces
 * that density by a Coulomb matrix in the same array. The repulsion taken from the matrix is added
 * to the orbital energies before the second ranking. TMGUESS must already hold the metal index of
 * the guess orbitals.
 */
#include "guess/ddrep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "frame/fatal.h"
#include "guess/atblocks.h"
#include "guess/gssdiag.h"
#include "guess/guessrec.h"
#include "guess/tmfix.h"
#include "guess/tmwork.h"
#include "integrals/driver/entry.h"
#include "guess/tmfrag.h"
#include "numlib/blasnames.h"
#include "numlib/boys_table.h"
#include "numlib/diablk.h"
#include "numlib/sorts.h"
#include "print/matprint.h"
#include "recio/recio.h"
#include "state/atei.h"
#include "state/blocks.h"
#include "symmetry/symsetup.h"

namespace tarvex {

namespace {

using I4 = std::int32_t;
using tmwork::at;
using tmwork::iout;
using tmwork::opt_or;

void put_ints(std::string_view title, const std::vector<I4>& v) {
  recio::write_list(iout());
  recio::write_list(iout(), title);
  if (!v.empty()) recio::write(iout(), "(16I5)", recio::arr(v.data(), v.size()));
}

[[noreturn]] void fatal2(std::string_view a, std::string_view b) {
  GIVEUP();
  recio::write_list(iout(), a);
  recio::write_list(iout(), b);
  SPLAT();
}

// Gives 0! = 1 without calling INFACT; the binomials below need it when the d shell is full or has
// no doubly occupied orbital.
I4 fact(I4 n) { return n <= 1 ? 1 : INFACT(n); }

// A configuration is a pair of rows: t1 marks which of the five d places are occupied, t2 gives 2
// or 1 for the occupied places in sequence. Ten rows are enough for either table, since choosing
// from at most five places gives at most 5!/(2! 3!) = 10 ways.
struct Configs {
  I4 n1 = 0, n2 = 0, ntot = 0, nd2 = 0;
  I4 t1[10 * 5] = {}, t2[10 * 5] = {};
  // occd(1..5) of flat configuration f = (c1 - 1) n2 + c2.
  void occd(I4 f, I4* o) const {
    // Example with ntot 3, nd2 1 and n2 3: f = 5 gives c1 = 2 and c2 = 2. Row 2 of t1 is 1 1 0 1 0
    // and row 2 of t2 is 1 2 1, so the occupations are 1 2 0 1 0.
    const I4 c1 = (f - 1) / n2 + 1, c2 = (f - 1) % n2 + 1;
    I4 k = 0;
    for (I4 d = 1; d <= 5; ++d) {
      if (t1[(c1 - 1) + 10 * (d - 1)] == 0) {
        o[d - 1] = 0;
      } else {
        ++k;
        o[d - 1] = t2[(c2 - 1) + 10 * (k - 1)];
      }
    }
  }
};

void put_occd(const I4* o) { recio::write(iout(), "(23X,18I3)", recio::arr(o, 5)); }

// The d positions are printed in the format of the occupations, so each column of the list below
// stands under its orbital.
void window_header(double w, const I4* dlist) {
  recio::write_list(iout(), "Low energy states below ", w, " Hartree");
  recio::write_list(iout(), "No.  Rel. Energy       Occupation of d-orbs");
  put_occd(dlist);
}

}  // namespace

void CONFIG(const std::int32_t& nconf, const std::int32_t& nbucket, const std::int32_t& nball, std::int32_t* table,
            const std::int32_t& ld, const std::int32_t& ifull, const std::int32_t& iempty) {
  auto t = [&](I4 c, I4 b) -> I4& { return table[at(c, b, ld)]; };
  for (I4 b = 1; b <= nbucket; ++b)
    for (I4 c = 1; c <= nconf; ++c) t(c, b) = iempty;
  // Without balls the one row is the all-empty row just filled in. ZDDREP needs this for nd2 = 0,
  // where each occupied place is single.
  if (nball == 0 && nconf == 1) return;
  if (nball < 1 || nball > nbucket) {
    GIVEUP();
    recio::write_list(iout(), " Problematic input to config ");
    recio::write_list(iout(), " nball   =", nball);
    recio::write_list(iout(), " nbucket =", nbucket);
    recio::write_list(iout(), " nconf   =", nconf);
    SPLAT();
  }
  std::vector<I4> cur(static_cast<std::size_t>(nbucket) + 1, 0);
  for (I4 b = 1; b <= nball; ++b) cur[b] = 1;
  I4 made = 0;
  while (true) {
    ++made;
    // Rows beyond nconf are counted but not stored, so a wrong expected count cannot write past
    // them and is reported after the loop.
    if (made <= nconf)
      for (I4 b = 1; b <= nbucket; ++b) t(made, b) = cur[b] ? ifull : iempty;
    if (nball == nbucket) break;
    I4 j = 0, p = 0;
    // Finds the lowest ball with an empty bucket above it, moves it up by one, and packs the p
    // balls below it at the bottom. Two balls in four buckets give 1100, 1010, 0110, 1001, 0101,
    // 0011. When no ball can move, all are at the top and the list is complete.
    for (I4 b = 1; b < nbucket; ++b) {
      if (cur[b] && !cur[b + 1]) {
        j = b;
        break;
      }
      if (cur[b]) ++p;
    }
    if (j == 0) break;
    for (I4 b = 1; b <= j; ++b) cur[b] = b <= p ? 1 : 0;
    cur[j + 1] = 1;
  }
  if (made != nconf) {
    GIVEUP();
    recio::write_list(iout(), "Didnt get the right number of configurations");
    recio::write_list(iout(), "iconf <> nconf ", made, nconf);
    SPLAT();
  }
}

void FLIPO(const std::int32_t& n, const std::int32_t& nd, const std::int32_t& nd2, const std::int32_t& ntot,
           const std::int32_t* occd, const std::int32_t* dlist, std::int32_t* iperm, std::int32_t* idone) {
  auto oc = [&](I4 k) { return occd[k - 1]; };
  auto dl = [&](I4 k) { return dlist[k - 1]; };
  auto done = [&](I4 k) -> I4& { return idone[k - 1]; };
  // Position k takes the orbital of position j and the reverse, which settles both places at once.
  auto swap = [&](I4 k, I4 j) {
    iperm[dl(k) - 1] = dl(j);
    iperm[dl(j) - 1] = dl(k);
    done(k) = done(j) = 1;
  };
  // first place in lo..hi with the occupation want, not yet done
  auto first = [&](I4 lo, I4 hi, I4 want) {
    for (I4 j = lo; j <= hi; ++j)
      if (oc(j) == want && done(j) == 0) return j;
    return 0;
  };
  // Starts from the identity, so orbitals outside dlist keep their positions.
  for (I4 i = 1; i <= n; ++i) iperm[i - 1] = i;
  for (I4 k = 1; k <= nd; ++k) done(k) = 0;
  // Direct exchanges come first. occd(k) is the occupation wanted for the orbital now at place k,
  // so one wanting 1 in a doubly occupied place trades with a singly placed one wanting 2. A
  // result of 0 from first means no partner, and the place is left for the three-way pass.
  for (I4 k = 1; k <= nd2; ++k) {
    if (oc(k) == 2) {
      done(k) = 1;
    } else if (oc(k) == 1) {
      if (const I4 j = first(nd2 + 1, ntot, 2)) swap(k, j);
    } else if (oc(k) == 0) {
      if (const I4 j = first(ntot + 1, nd, 2)) swap(k, j);
    }
  }
  for (I4 k = nd2 + 1; k <= ntot; ++k) {
    if (done(k) != 0) continue;
    if (oc(k) == 1) done(k) = 1;
    else if (oc(k) == 0)
      if (const I4 j = first(ntot + 1, nd, 1)) swap(k, j);
  }
  for (I4 k = ntot + 1; k <= nd; ++k)
    if (done(k) == 0 && oc(k) == 0) done(k) = 1;
  // What remains needs a cycle of three places. With nd2 1, ntot 2 and occupations 1 0 2 0 0, no
  // pair can trade: place 1 takes orbital 3, place 2 takes orbital 1, and place 3 takes orbital 2,
  // giving 2 1 0 in the new order.
  for (I4 k = 1; k <= nd2; ++k) {
    if (done(k) != 0) continue;
    I4 j1 = 0, j2 = 0;
    if (oc(k) == 1) {
      j1 = first(nd2 + 1, ntot, 0);
      j2 = first(ntot + 1, nd, 2);
    } else if (oc(k) == 0) {
      j1 = first(ntot + 1, nd, 1);
      j2 = first(nd2 + 1, ntot, 2);
    }
    if (j1 == 0 || j2 == 0) continue;
    iperm[dl(k) - 1] = dl(j2);
    iperm[dl(j1) - 1] = dl(k);
    iperm[dl(j2) - 1] = dl(j1);
    done(k) = done(j1) = done(j2) = 1;
  }
  // A place left open means occd does not have the numbers of 2s and 1s that nd2 and ntot call
  // for, and the permutation would be incomplete.
  bool all = true;
  for (I4 k = 1; k <= nd; ++k) all = all && done(k) != 0;
  if (!all) {
    GIVEUP();
    recio::write_list(iout(), "ddrepuls: Messed up configuration switch");
    recio::write_list(iout(), "iskip =", recio::arr(idone, static_cast<std::size_t>(nd)));
    SPLAT();
  }
}

// On entry d is the density, after JKATAN the Coulomb matrix over basis functions, and at the end
// its transform over orbitals. The routine writes the shared pair table and nfoldop, with SYMSCF
// called before the changes and again after the integrals. The marks must be set between the first
// SYMSCF and JKATAN.
void DSHELLJ(const std::int32_t& metal, const std::int32_t& nt, const double* c, double* d, double* work) {
  const I4 n = JOBDIMS.nfb;
  SYMSCF();
  SYMFLAGS.nfoldop = 2;
  for (I4 a = 1; a <= MOLDIMS.natom; ++a) {
    ATPRSYM.iatpr(a, a) = -1;
    ATPRSYM.iatprfac(a, a) = 1;
  }
  // Of the entries pairing an atom with itself, the metal's is the one set to 1 during the
  // integral call; the rest stay at -1.
  ATPRSYM.iatpr(metal, metal) = 1;
  const I4 coulomb = 1;
  JKATAN(d, coulomb);
  ATPRSYM.iatpr(metal, metal) = -1;
  SYMSCF();
  if (JOBOPTS.iprt(10) >= 5) OUTMAT2("J_ao      ", n, n, n, d);
  if (JOBOPTS.iprt(10) >= 2) recio::write_list(iout(), " Transform Jao,ao to Jmo,mo");
  // The first product uses up d, so the second may overwrite it; work must not overlap d or c.
  // Rows and columns of d beyond nt keep their values over basis functions and must not be read as
  // orbital elements.
  SGEMM("n", "n", n, nt, n, 1.0, d, n, c, n, 0.0, work, n);
  SGEMM("t", "n", nt, nt, n, 1.0, c, n, work, n, 0.0, d, n);
}

// Works in two rankings: orbital energies alone choose the candidates, then each candidate gets
// its own density and repulsion. The result is ipermtm; cgssin is not reordered. Early returns
// leave the identity in ipermtm.
void ZDDREP(const std::int32_t& m, const double* cgssin, double* tmpolap, double* tmpory, double* savecgss,
            double* tmpini, std::int32_t* ipermtm) {
  (void)m;
  (void)tmpory;
  TmguessBlock& T = TMGUESS;
  const FragdataBlock& F = FRAGDATA;
  const I4 n = JOBDIMS.nfb, ng = GUESSDIM.noccg, nc = GUESSDIM.ncorg;
  const I4 ncore = JOBDIMS.ncore, nocc = JOBDIMS.nocc;
  const I4 p = JOBOPTS.iprt(10);
  const int io = iout();
  // 1. The metal's s, p and d orbitals.
  for (I4 t = 1; t <= MXATOM; ++t) T.ns(t) = T.np(t) = T.nd(t) = 0;
  std::vector<I4> dl, sl, pl;
  I4 tm = 0;
  for (I4 i = nc + 1; i <= ng; ++i) {
    // iotm codes the role of each valence guess orbital: -1 for none, 0 for s, 1 upward for d, 6
    // upward for p. The p code is taken before its counter is raised and the d code after, so the
    // first p gets 6 and the first d gets 1.
    T.iotm(i) = -1;
    T.lclgss(i) = largest_class(cgssin + at(1, i, n));
    const I4 t = T.iatm(i);
    if (t <= 0) continue;
    if (tm != 0 && t != tm)
      fatal2(" DULM: ddrep3: multiple transition metal atoms", " Please use iguess=25 for this case. ");
    tm = t;
    switch (T.lclgss(i)) {
      case 1: sl.push_back(i); T.iotm(i) = 0; break;
      case 2: T.iotm(i) = 6 + T.np(t); ++T.np(t); pl.push_back(i); break;
      case 3: dl.push_back(i); ++T.nd(t); T.iotm(i) = T.nd(t); break;
      default: break;
    }
  }
  // 2.
  if (dl.size() != 5) {
    put_ints(" these are the TM d orbs ", dl);
    put_ints(" these are the TM s orbs ", sl);
    put_ints(" these are the TM p orbs ", pl);
    if (dl.size() < 5) fatal2(" ddrep3: the transition metal has fewer than five d guess orbitals ", " ");
  }
  const I4* dlist = dl.data();
  // tm is nonzero here, because the d orbitals just counted were collected from metal entries.
  const I4 metal = TMATOMS.itmatm(tm);
  // 3, 4.
  FNU(BOYSTAB.data(), kBoysGrid, kBoysOrders);
  if (p >= 3) {
    put_ints(" these are the TM d orbs ", std::vector<I4>(dl.begin(), dl.begin() + 5));
    PRTGSS(cgssin, &GUESSORB.egss(1), ng);
  }
  if (p >= 5) {
    recio::write_list(io);
    recio::write_list(io, " Current d Orbitals ");
    for (I4 r = 1; r <= n; ++r) {
      double row[5];
      for (I4 d = 0; d < 5; ++d) row[d] = cgssin[at(r, dlist[d], n)];
      recio::write(io, "(6F6.3)", recio::arr(row, 5));
    }
  }
  // 5-8. Occupied d places.
  const I4 f = F.ifrag(metal);
  // Starts from the doubly and singly occupied counts of the metal's fragment and takes off what
  // is not d. With 12 and 1, nine metal core orbitals and one s orbital at or below ncore, 12 - 9
  // - 1 leaves nd2 = 2 and nd1 = 1.
  I4 nd2 = F.ndocfr(f), nd1 = F.nsocfr(f);
  for (I4 i = 1; i <= nc; ++i) {
    if (T.iatm(i) <= 0) continue;
    if (nd2 > 0) --nd2;
    else fatal2(" ddrep3: Not enough e- to dbly occupy core ", " ");
  }
  // The place of an s orbital in the guess order tells its occupation: up to ncore double, up to
  // nocc single, beyond that empty.
  for (I4 s : sl) {
    if (s <= ncore) {
      recio::write_list(io, " Leaving s-orb double occupation ");
      --nd2;
    } else if (s <= nocc) {
      recio::write_list(io, " Leaving s-orb single occupation ");
      --nd1;
    }
  }
  const I4 ntot = nd2 + nd1;
  if (ntot > 5) fatal2(" ddrep3: too many occupied valence TM orbs ", " ");
  if (ntot < 0 || nd2 < 0 || nd1 < 0) fatal2(" ddrep3: Error for e- on trans. metal atom ", " ");
  // An empty shell is not an error: both counts below become 1 and the routine returns the
  // identity.
  if (ntot == 0) {
    recio::write_list(io, " ddrep3: No valence d e- on trans. metal atom ");
    recio::write_list(io, " ");
  } else if (p >= 2) {
    recio::write_list(io, " Num doubly occ TM d orbitals ", nd2);
    recio::write_list(io, " Num singly occ TM d orbitals ", nd1);
  }
  // 9-10.
  Configs cf;
  cf.ntot = ntot;
  cf.nd2 = nd2;
  // The number of ways to pick the occupied places, times the ways to pick the double ones among
  // them. For ntot 3 and nd2 2 this is 120/(2*6) = 10 times 6/(2*1) = 3, so 30.
  cf.n1 = fact(5) / (fact(5 - ntot) * fact(ntot));
  cf.n2 = fact(ntot) / (fact(nd2) * fact(ntot - nd2));
  const I4 nconf = cf.n1 * cf.n2;
  if (p >= 3) recio::write_list(io, "number of possible configs ", nconf);
  auto identity = [&] {
    for (I4 i = 1; i <= ng; ++i) ipermtm[i - 1] = i;
  };
  if (nconf == 1) {
    recio::write_list(io, " Only one possible d-orb occupation ");
    recio::write_list(io, " Skip d-d repulsion considerations ");
    identity();
    return;
  }
  // 11.
  CONFIG(cf.n1, 5, ntot, cf.t1, 10, 1, 0);
  // Here a filled bucket means a doubly occupied place and an empty one a singly occupied place,
  // hence the marks 2 and 1.
  CONFIG(cf.n2, ntot, nd2, cf.t2, 10, 2, 1);
  if (p >= 3) {
    recio::write_list(io, cf.n1, " Orbital Use Configurations ");
    for (I4 c = 1; c <= cf.n1; ++c) {
      I4 row[5];
      for (I4 d = 0; d < 5; ++d) row[d] = cf.t1[(c - 1) + 10 * d];
      recio::write(io, "(16I5)", recio::arr(row, 5));
    }
    recio::write_list(io, cf.n2, " Occupation Count Configurations ");
    for (I4 c = 1; c <= cf.n2; ++c) {
      I4 row[5];
      for (I4 d = 0; d < ntot; ++d) row[d] = cf.t2[(c - 1) + 10 * d];
      recio::write(io, "(16I5)", recio::arr(row, static_cast<std::size_t>(ntot)));
    }
  }
  // 12. Orbital-energy sums.
  std::vector<double> e(static_cast<std::size_t>(nconf));
  std::vector<I4> occ(5 * static_cast<std::size_t>(nconf));
  for (I4 fl = 1; fl <= nconf; ++fl) {
    I4* o = &occ[5 * static_cast<std::size_t>(fl - 1)];
    cf.occd(fl, o);
    double s = 0.0;
    // Occupations 1 2 0 1 0 give e1 + 2 e2 + e4, with the energies of the five d positions.
    for (I4 d = 0; d < 5; ++d) s += o[d] * GUESSORB.egss(dlist[d]);
    e[fl - 1] = s;
  }
  // Configuration 1 fills the first rows of both tables, which is the present order of the d
  // orbitals. It is the reference of the window, so configurations lying below it are kept too.
  const double e11 = e[0];
  if (p >= 3)
    for (I4 fl = 1; fl <= nconf; ++fl)
      recio::write_list(io, " Conf", (fl - 1) / cf.n2 + 1, (fl - 1) % cf.n2 + 1, " Rel. Energy", e[fl - 1] - e11);
  // 13. First selection.
  const double w = opt_or(325, 0.01);
  std::vector<I4> idx(static_cast<std::size_t>(nconf));
  INDEXX(nconf, e.data(), idx.data());
  if (p >= 2) {
    recio::write_list(io);
    recio::write_list(io, "Before dd repulsion");
    window_header(w, dlist);
  }
  std::vector<I4> sel;
  for (I4 r = 1; r <= nconf; ++r) {
    const I4 fl = idx[r - 1];
    // With w = 0.01, one that lies 0.005 above the reference stays and one 0.015 above is dropped.
    // The negated test also drops a sum that is not a number.
    if (!(e[fl - 1] - e11 < w)) continue;
    sel.push_back(fl);
    if (p >= 2) {
      recio::write(io, "(I3,2X,F12.9)", r, e[fl - 1] - e11);
      put_occd(&occ[5 * static_cast<std::size_t>(fl - 1)]);
    }
  }
  if (sel.empty()) fatal2(" ddrep3: Problem with orbital energies ", " ");
  // For a positive w the reference passes its own test, so a lone survivor is the present order
  // and the identity is right.
  if (sel.size() == 1) {
    recio::write_list(io, " Only one state below ", w);
    recio::write_list(io, " Skip d-d repulsion considerations ");
    identity();
    return;
  }
  // 14-15. Repulsion of each selected configuration.
  const I4 nt = JOBOPTS.iopt(328) == 1 ? nocc : ng;
  const double a310 = opt_or(310, 1.0), b309 = opt_or(309, 0.0);
  const I4 i311 = JOBOPTS.iopt(311);
  const I4 i324 = JOBOPTS.iopt(324);
  if (i324 < 0 || i324 > 3) fatal2(" ddrep3: iopt324 must be 0, 1, 2 or 3 ", " ");
  // DSHELLJ transforms the first nt orbitals; a d position beyond them would read elements that
  // are not over orbitals.
  for (I4 k = 0; k < 5; ++k)
    if (dlist[k] > nt) fatal2(" ddrep3: a d orbital lies beyond the orbitals transformed (iopt328) ", " ");
  std::vector<I4> idone(5);
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  for (std::size_t si = 0; si < sel.size(); ++si) {
    const I4 fl = sel[si];
    const I4* od = &occ[5 * static_cast<std::size_t>(fl - 1)];
    // Each trial starts from the original columns, since the sort reorders savecgss. After it the
    // first nd2 d places hold the double orbitals and the next ones the single, so the loops below
    // can go by place number.
    std::copy(cgssin, cgssin + at(1, ng + 1, n), savecgss);
    FLIPO(ng, 5, nd2, ntot, od, dlist, ipermtm, idone.data());
    SORTMATJ(0, ng, n, savecgss, n, ipermtm);
    if (p >= 5) PRTGSS(savecgss, &GUESSORB.egss(1), ng);
    std::fill(tmpolap, tmpolap + nn, 0.0);
    auto add = [&](I4 col, double wt) {
      const double* c = savecgss + at(1, col, n);
      for (I4 j = 0; j < n; ++j)
        for (I4 i = 0; i < n; ++i) tmpolap[i + static_cast<std::size_t>(j) * n] += wt * c[i] * c[j];
    };
    // Weights are half occupations. Option 0 uses the d orbitals alone, 1 all guess orbitals at
    // full weight, 2 the first nocc at full weight, and 3 the first nocc with half weight beyond
    // ncore.
    if (i324 == 0) {
      for (I4 k = 1; k <= ntot; ++k) add(dlist[k - 1], k <= nd2 ? 1.0 : 0.5);
    } else {
      const I4 last = i324 == 1 ? ng : nocc;
      for (I4 j = 1; j <= last; ++j) add(j, i324 == 3 && j > ncore ? 0.5 : 1.0);
    }
    if (p >= 5) {
      recio::write_list(io, " Density Matrix for Coulomb ");
      for (I4 r = 1; r <= n; ++r) {
        std::vector<double> row(static_cast<std::size_t>(n));
        for (I4 c = 1; c <= n; ++c) row[c - 1] = tmpolap[at(r, c, n)];
        recio::write(io, "(13F6.3)", recio::arr(row.data(), row.size()));
      }
    }
    // tmpolap goes in as the density and comes back as the Coulomb matrix, which is why it is
    // cleared and rebuilt for each configuration.
    DSHELLJ(metal, nt, savecgss, tmpolap, tmpini);
    const double tiny = double(1.0e-12f);
    if (p >= 2) {
      recio::write_list(io, " Jij(MO) non-zero elements: config ", static_cast<I4>(si + 1));
      for (I4 k = 1; k <= 5; ++k)
        for (I4 l = 1; l <= 5; ++l) {
          const double v = tmpolap[at(dlist[k - 1], dlist[l - 1], n)];
          if (std::abs(v) > tiny) recio::write_list(io, dlist[k - 1], dlist[l - 1], v);
        }
      recio::write_list(io, " Jij(MO) non-zero elements: config ", static_cast<I4>(si + 1));
      for (I4 j = 1; j <= nt; ++j)
        for (I4 i = 1; i <= j; ++i)
          if (std::abs(tmpolap[at(i, j, n)]) > tiny) recio::write_list(io, i, j, tmpolap[at(i, j, n)]);
    }
    double rep = 0.0;
    auto jk = [&](I4 k, I4 l) { return tmpolap[at(dlist[k - 1], dlist[l - 1], n)]; };
    for (I4 k = 1; k <= ntot; ++k) {
      const I4 nk = k <= nd2 ? 2 : 1;
      // With a310 = 1 and i311 = 0 a double place adds 4/4 = 1 times its diagonal element and a
      // single one 1/4. With i311 = 1 these become 1/4 and 0. For a single place option 327
      // decides whether x is squared, which matters once x is neither 0 nor 1: i311 = 2 gives -1
      // or 1.
      const double x = nk - i311;
      const double f2 = (JOBOPTS.iopt(327) == 0 && nk == 1) ? x : x * x;
      rep += 0.25 * a310 * f2 * jk(k, k);
    }
    for (I4 k = 1; k <= ntot; ++k)
      for (I4 l = k + 1; l <= ntot; ++l) {
        const I4 nk = k <= nd2 ? 2 : 1, nl = l <= nd2 ? 2 : 1;
        // Both triangles are added. A double and a single place with equal elements J contribute
        // 0.25 * 2 * 1 * 2J = J, times b309; b309 = 0 turns the pair terms off.
        rep += 0.25 * b309 * nk * nl * (jk(k, l) + jk(l, k));
      }
    e[fl - 1] += rep;
  }
  // 16. Second ordering.
  const I4 nsel = static_cast<I4>(sel.size());
  std::vector<double> es(sel.size());
  // From here on indices are chained: ix gives a rank's place in sel, and sel gives the flat
  // configuration number that e and occ are stored under.
  for (I4 s = 0; s < nsel; ++s) es[s] = e[sel[s] - 1];
  std::vector<I4> ix(sel.size());
  INDEXX(nsel, es.data(), ix.data());
  recio::write_list(io);
  if (p >= 2) recio::write_list(io, "After dd repulsion");
  window_header(w, dlist);
  const double elow = es[ix[0] - 1];
  I4 nlisted = 0;
  for (I4 r = 1; r <= nsel; ++r) {
    const double d = es[ix[r - 1] - 1] - elow;
    // The printed window is half as wide and is measured from the new lowest energy. As the
    // energies ascend, the listed ones are ranks 1 to nlisted.
    if (!(d < w / 2)) continue;
    ++nlisted;
    recio::write(io, "(I3,2X,F12.9)", r, d);
    put_occd(&occ[5 * static_cast<std::size_t>(sel[ix[r - 1] - 1] - 1)]);
  }
  // 17. Near degeneracy.
  const I4 i326 = JOBOPTS.iopt(326);
  // Tested when no rank was requested. A second entry exists because a single candidate has
  // already returned. A gap of 0.00005 stops the run, 0.002 gives a warning, and 0.01 passes
  // silently.
  if (i326 == 0) {
    const double g = std::abs(elow - es[ix[1] - 1]);
    if (g < double(1.0e-4f)) fatal2(" The lowest energy configs are degenerate.", " Please set iopt326 to choose one.");
    if (g < double(0.004f)) {
      recio::write_list(io, " The lowest energy configs are near degenerate.");
      recio::write_list(io, " Please examine all low-lying states.");
    }
  }
  // 18. The choice.
  recio::write_list(io);
  // q is a rank in the ordering after repulsion, not a flat configuration number.
  I4 q = 1;
  if (i326 > 0) {
    q = i326;
    recio::write_list(io, "You have chosen the configuration ", q);
  } else {
    recio::write_list(io, "The lowest energy configuration seems to be ");
  }
  // The widest limit is tested first so that the message fits the cause. The first two tests also
  // keep q within ix; a rank outside the printed window draws a notice and is still used.
  if (q > nconf) {
    GIVEUP();
    recio::write_list(io, "There just are not that many states in ddrepuls.");
    recio::write_list(io, "num confs ", nconf);
    recio::write_list(io, "you set iopt326=", i326);
    SPLAT();
  }
  if (q > nsel) {
    GIVEUP();
    recio::write_list(io, "If you really want to study that state, raise ");
    recio::write_list(io, "iopt325 to a greater value than", JOBOPTS.iopt(325));
    recio::write_list(io, "you set iopt326=", i326);
    SPLAT();
  }
  if (q > nlisted) {
    recio::write_list(io, "If you really want to study that state, you ");
    recio::write_list(io, "can, but it is not very low energy ");
    recio::write_list(io, "you set iopt326=", i326);
  }
  // 19.
  const I4* od = &occ[5 * static_cast<std::size_t>(sel[ix[q - 1] - 1] - 1)];
  put_occd(od);
  // Has to run again, because ipermtm still holds the permutation of the last configuration tried.
  FLIPO(ng, 5, nd2, ntot, od, dlist, ipermtm, idone.data());
  if (p >= 3) {
    recio::write_list(io, " Sorting index for d-d repulsion ");
    recio::write_list(io, recio::arr(ipermtm, static_cast<std::size_t>(ng)));
  }
}

}  // namespace tarvex
