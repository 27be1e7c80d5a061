/*
 * Makes the guess file by handing the basis to a Python script in a child process and moving its
 * result into place. make_atomic_guess_file picks one atom per element, writes their shells with
 * psi4_shell_blocks into a scratch folder, starts the script through run_in, and quotes the end of
 * the log with tail if that fails. ATFUNCS must already hold the atoms' function ranges. A failed
 * run leaves the scratch folder and its log behind; a successful one removes them.
 */
#include "mkjob/atomic_guess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "state/blocks.h"

namespace fs = std::filesystem;

namespace tarvex::mkjob {

namespace {

// Runs argv[0] with the arguments argv in dir, output to log; the exit status (-1: not run).
int run_in(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only the child changes folder, so relative names in argv and log count from dir. _exit ends
    // the child without flushing the output buffers it copied from the parent.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the log cannot be opened, the program still runs and writes to the inherited output.
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    // execv wants a list ended by a null pointer. The entries point into the strings of argv,
    // which stay alive until the new program takes over.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int st = 0;
  if (::waitpid(pid, &st, 0) < 0) return -1;
  // A child ended by a signal gives -1, the same as a failed fork.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string tail(const fs::path& p, std::size_t nlines) {
  std::ifstream f(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  std::string out;
  // The size test keeps the unsigned difference from wrapping: 30 lines with 12 wanted start at
  // index 18, 5 lines at 0.
  for (std::size_t i = lines.size() > nlines ? lines.size() - nlines : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

}  // namespace

std::string psi4_shell_blocks(const JobSpec& req, const std::vector<CShell>& shells,
                              const std::vector<int>& shell_first, const std::vector<int>& atoms) {
  static const char kLetter[] = "SPDFGHIK";
  std::ostringstream s;
  // Seventeen digits let a double be read back unchanged.
  s.precision(17);
  s << "cartesian\n****\n";
  for (int a : atoms) {
    s << element_symbol(req.atoms[a - 1].z) << " 0\n";
    const int lo = ATFUNCS.ibfa(a), hi = lo + ATFUNCS.nbfa(a);
    for (std::size_t k = 0; k < shells.size(); ++k) {
      // Function numbers count from 0 here: an atom with offset 15 and 5 functions owns the shells
      // that start at 15 to 19.
      if (shell_first[k] < lo || shell_first[k] >= hi) continue;
      const CShell& sh = shells[k];
      s << kLetter[sh.l] << " " << sh.exps.size() << " 1.00\n";
      for (std::size_t j = 0; j < sh.exps.size(); ++j) {
        // The guess basis gives a shell of one primitive a positive coefficient.
        const double c = sh.exps.size() == 1 ? std::fabs(sh.coefs[j]) : sh.coefs[j];
        s << "  " << sh.exps[j] << " " << c << "\n";
      }
    }
    s << "****\n";
  }
  return s.str();
}

bool make_atomic_guess_file(const JobSpec& req, const std::vector<CShell>& shells,
                            const std::vector<int>& shell_first, const fs::path& out, std::string& err) {
  std::vector<int> atoms;  // the first atom of each element
  for (int a = 1; a <= static_cast<int>(req.atoms.size()); ++a) {
    bool seen = false;
    for (int b : atoms) seen = seen || req.atoms[b - 1].z == req.atoms[a - 1].z;
    if (!seen) atoms.push_back(a);
  }
  std::error_code ec;
  // If the link cannot be read, the path is empty and ec is set, which the next test reports as a
  // missing script.
  const fs::path script = fs::read_symlink("/proc/self/exe", ec).parent_path() / "tarvex_atomgss.py";
  if (ec || !fs::is_regular_file(script)) {
    err = "the atomic-guess script " + script.string() + " is missing (it is installed beside tarvex_mkjob)";
    return false;
  }
  const fs::path work = out.parent_path() / "atomgss.work";
  // An atoms.atm left by an earlier run must not pass for the result of this one.
  fs::remove_all(work);
  fs::create_directories(work);
  {
    // The enclosing block closes the stream, so the file is complete on disk before the child
    // reads it.
    std::ofstream f(work / "shells.gbs");
    f << psi4_shell_blocks(req, shells, shell_first, atoms);
  }
  // psi4 of the Debian package is imported from its library folder.
  std::string pp = "/usr/lib/x86_64-linux-gnu";
  if (const char* old = std::getenv("PYTHONPATH"); old && *old) pp += std::string(":") + old;
  ::setenv("PYTHONPATH", pp.c_str(), 1);
  std::vector<std::string> argv = {"/usr/bin/python3", script.string(), "shells.gbs", req.basis, "atoms.atm"};
  for (int a : atoms) argv.push_back(element_symbol(req.atoms[a - 1].z));
  const int st = run_in(work, argv, work / "atomgss.log");
  if (st != 0 || !fs::is_regular_file(work / "atoms.atm")) {
    err = "the atomic initial-guess file could not be made with psi4 (status " + std::to_string(st) + "):\n" +
          tail(work / "atomgss.log", 12);
    return false;
  }
  // The scratch folder lies beside out, so this is a plain rename; it must come before the folder
  // is removed.
  fs::rename(work / "atoms.atm", out);
  fs::remove_all(work);
  return true;
}

}  // namespace tarvex::mkjob
