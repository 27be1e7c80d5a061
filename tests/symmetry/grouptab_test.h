// Shared set-up of the group tests: the angular tables of a Cartesian basis, a molecule of
// point centres, a group read from a symmetry file of tests/data/symmetry with the program's
// reader and group tables, output on "out", and water jobs from the job maker.
#pragma once
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "numlib/aoorder.h"
#include "numlib/lrot.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/start_blocks.h"
#include "symmetry/grouptab.h"
#include "symmetry/symfile.h"

namespace tarvex::grouptest {

inline std::string data(const std::string& f) { return std::string(TARVEX_TEST_DATA) + "/symmetry/" + f; }

inline void open_out(const char* name = "out") {
  recio::OpenSpec s;
  s.file = name;
  s.status = "unknown";
  s.form = "formatted";
  s.position = "append";
  recio::open(6, s);
  IOUNIT.iout = 6;
  IOUNIT.ioutsav = 6;
}

inline std::string read_out(const char* name = "out") {
  recio::close(6);
  return testing::slurp(name);
}

// Angular tables, component numbers and unit AO-to-shell tables of a Cartesian basis.
inline void angular_tables() {
  auto dfact = [](int n) {
    double r = 1.0;
    for (int k = n; k > 1; k -= 2) r *= k;
    return r;
  };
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
        ANGTAB.cnrm(c, code) = std::sqrt(dfact(2 * l - 1) / (dfact(2 * ax - 1) * dfact(2 * ay - 1) * dfact(2 * az - 1)));
        icmpxyz(ax + 1, ay + 1, az + 1) = off + c;
      }
    off += ANGTAB.NCARTL(code);
  }
  std::int32_t pos = 1;
  for (std::int32_t L = 1; L <= 9; ++L) {
    const std::int32_t n = ANGTAB.NCARTL(L);
    for (std::int32_t k = 1; k <= n; ++k) {
      iaosh(k, L) = pos;
      for (std::int32_t i = 0; i < n; ++i) aosh_elem(pos + i) = shao_elem(pos + i) = i == k - 1 ? 1.0 : 0.0;
      pos += n;
    }
  }
}


// natom centres that take part, with unit masses; no point charges or extra centres.
inline void molecule(std::int32_t natom) {
  recio::close_all();
  testing::StartBlocks::restore();
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
  JOBOPTS.iprt.fill(0);
  JOBOPTS.iopt.fill(0);
  MOLDIMS.natom = natom;
  PTCHG.npc = 0;
  CARRY62.natom2 = CARRY62.natom3 = 0;
  ATOMFLAGS.fill(0);
  for (std::int32_t a = 1; a <= natom; ++a) {
    ATOMFLAGS(a, 1) = ATOMFLAGS(a, 4) = 1;
    ATPROPS.atmass(a) = 1.0 + a;
    ATLABELS.atlab(a) = "X" + std::to_string(a);
  }
  symref(1) = 0.0123456789;
  symref(2) = 0.0234567891;
  symref(3) = 0.0345678912;
  angular_tables();
  MEMINIT();
}

inline std::int32_t centres_of(const std::string& file) {
  std::ifstream in(file);
  std::string title;
  std::getline(in, title);
  std::int32_t n = 0;
  in >> n;
  return n;
}

// The group of a symmetry file of the test data, read and tabulated (isymm = 1); the molecule
// takes the file's centres. Unit 6 writes to "out".
inline void load_group(const std::string& file) {
  molecule(centres_of(data(file)));
  std::filesystem::copy_file(data(file), "symtry.lis", std::filesystem::copy_options::overwrite_existing);
  open_out();
  SYMFLAGS.isymm = 1;
  RDSYM(0);
  recio::close(kSymUnit);
  SETSYM0();
}

// Water jobs from the job maker (6-31G**), with or without the bundled C2v symmetry file.
inline bool make_water_job(const std::string& dir, bool symmetry, const std::string& basis = "6-31g.bas") {
#ifdef TARVEX_MKJOB
  const std::string src = TARVEX_SOURCE_DIR;
  std::string cmd = std::string(TARVEX_MKJOB) + " --xyz " + src + "/examples/water/water.xyz --basis-file " + src +
                    "/tests/data/basis/" + basis + " --basis '" + (basis == "6-31g.bas" ? "6-31G**" : "cc-pVTZ") +
                    "' --dir " + dir;
  if (symmetry) cmd += " --symmetry " + src + "/examples/water/symtry.lis";
  return testing::run_command(cmd + " >mkjob.log 2>&1") == 0;
#else
  (void)dir;
  (void)symmetry;
  (void)basis;
  return false;
#endif
}

// Restores the job of the working directory.
inline void load_job() {
  recio::close_all();
  READIT();
  MEMINIT();
  INITIO();
  IOUNIT.iout = 6;
}

inline std::vector<double> strip(std::int32_t label) {
  const std::int32_t n = JOBDIMS.nfb;
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  RDSTRIP(n, n, label, 0, a.data());
  return a;
}

}  // namespace tarvex::grouptest
