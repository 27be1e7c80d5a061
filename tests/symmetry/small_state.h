// A small hand-made job for the symmetry routines: nfb functions over an orthonormal basis
// (S = X = X' = I), types given per function, strips on files in the working directory, unit 6
// on "out" and the log unit on "job.txt".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "frame/scratch.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"
#include "support/strip_setup.h"

namespace tarvex::symtest {

inline void open_text(int unit, const char* name) {
  recio::OpenSpec s;
  s.file = name;
  s.status = "unknown";
  s.form = "formatted";
  s.position = "append";
  recio::open(unit, s);
}

inline void small_state(std::int32_t nfb, const std::vector<std::int32_t>& types, std::int32_t nsymtyp) {
  recio::close_all();
  JOBDIMS = {};
  JOBDIMS.nfb = nfb;
  JOBDIMS.ntrans = nfb;
  JOBDIMS.nmo = nfb;
  MOLDIMS.natom = 1;
  ATFUNCS.nbfa(1) = nfb;
  ATFUNCS.ibfa(1) = 0;
  ATOMORBS.noelec = 0;
  IOUNIT.iout = 6;
  RUNCTL.ilog = 0;
  RUNCTL.mxstrip = 5000;
  testing::empty_strip_layout(nfb, 2);
  CUTOFFS.cut(20) = 1.0e-6;
  SYMFLAGS.isymm = 5;
  SYMOPS.nsymop = 1;
  SYMOPS.nonabel = 0;
  SYMTYPES.nsymtyp = nsymtyp;
  SYMTYPES.grpnam = "Test";
  for (std::int32_t t = 1; t <= nsymtyp; ++t) {
    SYMTYPES.symnam(t) = std::string("T") + std::to_string(t);
    SYMTYPES.nsyimg(t) = 1;
    SYMTYPES.mapirr(t) = t;
    nbfsym(t) = 0;
  }
  for (std::int32_t k = 1; k <= nfb; ++k) {
    isymso(k) = types[k - 1];
    if (types[k - 1] >= 1) ++nbfsym(types[k - 1]);
    SEVAL(k) = 1.0;
    isymmo(k) = 1;
  }
  idoabe = 0;
  open_text(6, "out");
  open_text(0, "job.txt");
  MEMINIT();
  INITIO();
  std::vector<double> I(static_cast<std::size_t>(nfb) * nfb, 0.0);
  for (std::int32_t k = 0; k < nfb; ++k) I[k + static_cast<std::size_t>(nfb) * k] = 1.0;
  for (std::int32_t label : {1, 2, 3}) WRSTRIP(nfb, nfb, label, 0, I.data());
}

inline std::string out_text() {
  recio::flush(6);
  return testing::slurp("out");
}
inline std::string log_text() {
  recio::flush(0);
  return testing::slurp("job.txt");
}

}  // namespace tarvex::symtest
