// Common ground of the shell and Hamiltonian model tests: clean blocks, small molecules and a
// fixture that catches what the routines write on the output unit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace tarvex::testing {

inline constexpr std::int32_t kModelCapture = 66;

// Every block the model reads or writes back to its empty state, with 30 functions, 28
// orbitals and a singlet (elowpr is left to the caller).
inline void reset_model_state() {
  MOLDIMS = {};
  JOBDIMS = {};
  ELECTRONS = {};
  HAMTYPE = {};
  SCFWORDS = {};
  STATEKW = {};
  SHELLS = {};
  FABCOEF = {};
  OCCVEC.fill(0.0);
  GVBCOEF = {};
  ATOMS = {};
  ATOMFLAGS.fill(0);
  ECPDATA = {};
  SYMFLAGS = {};
  JOBOPTS = {};
  ATOMORBS.noelec = 0;
  JOBDIMS.nfb = 30;
  JOBDIMS.nmo = 28;
  STATEKW.multip = 1;
}

// Atoms with the given electron counts (and atomic numbers equal to them unless given).
inline void molecule(const std::vector<std::int32_t>& nzel, std::vector<std::int32_t> z = {}) {
  if (z.empty()) z = nzel;
  MOLDIMS.natom = static_cast<std::int32_t>(nzel.size());
  for (std::size_t a = 0; a < nzel.size(); ++a) {
    ATOMS.nzel(a + 1) = nzel[a];
    ATOMS.iatno(a + 1) = z[a];
    ATOMFLAGS(a + 1, 4) = 1;
  }
}

// Clean model blocks in a scratch directory; the output unit can be caught on a file.
class ModelTest : public ::testing::Test {
 protected:
  explicit ModelTest(const std::string& tag) : dir_(tag) {}
  void SetUp() override {
    recio::close(kModelCapture);
    saved_iout_ = IOUNIT.iout;
    reset_model_state();
  }
  void TearDown() override {
    recio::close(kModelCapture);
    IOUNIT.iout = saved_iout_;
  }
  void open_capture() {
    recio::OpenSpec conn;
    conn.file = "capture.txt";
    conn.status = "replace";
    ASSERT_EQ(recio::open(kModelCapture, conn), 0);
    IOUNIT.iout = kModelCapture;
  }
  // Runs f with the output unit on a file and returns what it wrote.
  std::string capture(const std::function<void()>& f) {
    open_capture();
    f();
    recio::close(kModelCapture);
    IOUNIT.iout = saved_iout_;
    return slurp(dir_.path() / "capture.txt");
  }
  // Runs a fatal path in a child; returns what it wrote to the output unit.
  std::string fatal_output(const std::function<void()>& f) {
    EXPECT_EXIT(
        {
          open_capture();
          f();
        },
        ::testing::ExitedWithCode(1), "");
    return slurp(dir_.path() / "capture.txt");
  }
  // The lines must stand together, right after the fatal-error header.
  static void expect_fatal(const std::string& out, const std::vector<std::string>& lines) {
    std::string block = "  ERROR: fatal error -- debug information follows\n  \n";
    for (const auto& l : lines) block += l + "\n";
    EXPECT_NE(out.find(block), std::string::npos) << out;
  }
  ScratchDir dir_;
  std::int32_t saved_iout_ = 6;
};

}  // namespace tarvex::testing
