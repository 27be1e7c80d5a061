// Refusals of the four-centre classes on a real job: exit status 1, the message on the output,
// the data file unchanged.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/strip_store.h"
#include "frame/memory.h"
#include "integrals/driver/drivers.h"
#include "integrals/driver/entry.h"
#include "integrals/driver/mkfock.h"
#include "integrals/driver/onecentre_job.h"
#include "integrals/driver/refusal.h"
#include "integrals/multicentre/abab.h"
#include "integrals/multicentre/four_centre_job.h"
#include "state/blocks.h"
#include "support/package_words.h"
#include "support/scratch.h"

namespace tarvex::testing {
namespace {

// A copy of the job in the refusal's scratch directory.
void prepare(const std::string& job) {
  std::filesystem::copy(job, ".", std::filesystem::copy_options::recursive);
  load(".");
  INTMODE.w94_1(4) = 1;
}

// The package's set-up, then spoil runs and the full-matrix (or strip) four-centre driver goes.
void run_driver(bool grad, bool strip, const std::function<void()>& spoil) {
  GhgpCall c;
  begin_four_centre(grad, 0.1, c);
  spoil();
  double* trunk = bw_real(GHGPARR.itrunk);
  if (strip) ABAB(grad ? GTDABAB : GTABAB, grad ? MKDABAB : MKABAB, ABABFOK, trunk);
  else ABCD(grad ? GTDABAB : GTABAB, grad ? MKDABAB : MKABAB, ABABFOK, trunk);
}

struct Refusal {
  const char* name;
  bool grad, strip;
  std::function<void()> spoil;
  std::vector<std::string> needles;
};

TEST(FourCentreRefusal, ExitOneWithMessageAndTheDataFileUnchanged) {
  const KeepPackageWords keep;
  ScratchDir outer;
  ASSERT_TRUE(make_job({"w", kWaterXyz, "6-31g.bas", "6-31G**", ""}, "job"));
  const std::string job = std::filesystem::absolute("job").string();
  const std::vector<Refusal> cases = {
      // A shell of five functions is no shell kind.
      {"kind", false, false, [] { CSHELLS.nblkf(2, 1) = 5; }, {"Unknown nblkf value:", "5"}},
      // A contraction degree below the shell's primitive count: more primitive pairs than planned.
      {"npcmx", false, true, [] { BASPRIM.ncontr(CSHELLS.iprlo(1, 1), 1) = 1; },
       {"Basis set info error: ncmx > npcmx"}},
      // The class data no longer fits on the scratch file.
      {"scratch", false, false,
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit lim{};
         lim.rlim_cur = lim.rlim_max = 4000;
         setrlimit(RLIMIT_FSIZE, &lim);
       },
       {"Error writing to unit 96 in subr abcd"}},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    expect_refusal([&] { prepare(job); }, [&] { run_driver(r.grad, r.strip, r.spoil); }, r.needles);
  }
}

}  // namespace
}  // namespace tarvex::testing
