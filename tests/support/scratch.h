// Scratch working directories for tests that touch files.
#pragma once
#include <filesystem>
#include <string>

namespace tarvex::testing {

// Creates a fresh directory under the build tree (or $TMPDIR) and makes it the working directory
// for the life of the object; the previous working directory is restored on destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "t");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

// Whole file as bytes (empty when missing).
std::string slurp(const std::filesystem::path& p);
void spit(const std::filesystem::path& p, const std::string& bytes);
// Runs a shell command, returns its exit status (-1 when it could not run).
int run_command(const std::string& cmd);
// True when the program is on PATH.
bool have_program(const std::string& name);

}  // namespace tarvex::testing
