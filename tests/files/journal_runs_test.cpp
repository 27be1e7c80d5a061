// Whole runs of the program on one job: runs started at once never tear it; a journal that is not
// the job's own, or is damaged, is refused with the job left as it is, and a torn one is put back
// exactly; a strip directory that does not fit the store ends the run at its start, naming the
// label; a failed run leaves no new file; the journal reaches the disk before the store it guards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/datafile.h"
#include "files/journal.h"
#include "files/journal_job.h"

namespace {

using namespace tarvex;
using namespace tarvex::journaltest;
namespace fs = std::filesystem;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;
using tarvex::testing::spit;

// The names of the files in dir, the runs' own reports (output, log, console) left out.
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != "out" && n != "job.txt" && n.rfind("console", 0) != 0) names.insert(n);
  }
  return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Started {
  pid_t pid = 0;
  int status = -1;
  std::string console;
};

// Starts n runs on the job in dir at one moment (they wait at a closed pipe); their statuses and
// what each wrote on its console.
std::vector<Started> run_at_once(const std::string& dir, int n) {
  const std::string abs = fs::absolute(dir).string();
  const std::string arg = "*PATH*" + abs + "/job";
  std::vector<std::string> consoles;
  for (int i = 0; i < n; ++i) consoles.push_back(abs + "/console" + std::to_string(i) + ".txt");
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::fflush(nullptr);
  std::vector<Started> runs(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      const int fd = ::open(consoles[static_cast<std::size_t>(i)].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::chdir(abs.c_str()) != 0) ::_exit(127);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(TARVEX_EXE, TARVEX_EXE, arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    runs[static_cast<std::size_t>(i)].pid = pid;
  }
  ::close(gate[0]);
  ::close(gate[1]);  // all go
  for (std::size_t i = 0; i < runs.size(); ++i) {
    int st = 0;
    ::waitpid(runs[i].pid, &st, 0);
    runs[i].status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    runs[i].console = slurp(consoles[i]);
    fs::remove(consoles[i]);
  }
  return runs;
}

// The bytes of the data file that hold the job's CPU totals (record 67): every run leaves its
// own there.
std::pair<std::size_t, std::size_t> cpu_totals(const std::string& dir) {
  recio::close_all();
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  datafile::restore_records();
  recio::close_all();
  fs::current_path(here);
  const auto& rows = datafile::fixed_rows();
  std::size_t at = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& p : datafile::expand(rows[r], r == 0)) {
      if (rows[r].id == "67") return {at + 4, p.bytes()};
      at += 8 + p.bytes();
    }
  }
  return {0, 0};
}
JobFiles masked(JobFiles f, std::pair<std::size_t, std::size_t> cpu) {
  if (f.s50.size() >= cpu.first + cpu.second) f.s50.replace(cpu.first, cpu.second, cpu.second, '\0');
  return f;
}

// Two and eight runs started at once on one job, many times: one holds the job, each other one
// is refused at once naming the holder, or runs after it on what it saved. The job is always
// the state of as many whole runs one after another as ended normally.
TEST(JobLock, RunsStartedAtOnceNeverTearTheJob) {
  ScratchDir scratch;
  ASSERT_TRUE(dulmtest::make_job("pristine")) << slurp("mkjob.log");
  const auto cpu = cpu_totals("pristine");
  ASSERT_GT(cpu.second, 0u);
  // The states after k whole runs one after another, made as the trials need them.
  std::vector<JobFiles> after{job_files("pristine")};
  fs::copy("pristine", "serial", fs::copy_options::recursive);
  auto state_after = [&](int k) {
    while (static_cast<int>(after.size()) <= k) {
      EXPECT_EQ(dulmtest::run_tarvex("serial"), 0) << slurp("serial/out");
      after.push_back(masked(job_files("serial"), cpu));
    }
    return after[static_cast<std::size_t>(k)];
  };
  state_after(1);
  const std::set<std::string> names = listing("serial");
  int refused = 0;
  for (const int n : {2, 8}) {
    for (int t = 0; t < (n == 2 ? 16 : 6); ++t) {
      SCOPED_TRACE(std::to_string(n) + " runs, trial " + std::to_string(t));
      fs::remove_all("at-once");
      fs::copy("pristine", "at-once", fs::copy_options::recursive);
      const std::vector<Started> runs = run_at_once("at-once", n);
      ASSERT_EQ(runs.size(), static_cast<std::size_t>(n));
      std::set<std::string> holders;
      for (const Started& r : runs) holders.insert("(process " + std::to_string(r.pid) + "), which holds ");
      int ok = 0;
      for (const Started& r : runs) {
        if (r.status == 0) {
          ++ok;
          continue;
        }
        ++refused;
        EXPECT_EQ(r.status, 1) << r.console;
        EXPECT_TRUE(contains(r.console, " the job is in use by another run (process ")) << r.console;
        EXPECT_TRUE(contains(r.console, fs::absolute("at-once/fort.50.lock").lexically_normal().string())) << r.console;
        bool named = false;
        for (const std::string& h : holders) named = named || contains(r.console, h);
        EXPECT_TRUE(named) << r.console;
      }
      ASSERT_GE(ok, 1);
      EXPECT_TRUE(same_files(masked(job_files("at-once"), cpu), state_after(ok)));
      // Nothing left behind: no journal, no half-saved data file, no lock file.
      EXPECT_EQ(listing("at-once"), names);
    }
  }
  std::printf("runs refused while another held the job: %d\n", refused);
  EXPECT_GT(refused, 0);
}

// A run killed while it holds the job leaves at most the lock file, which holds nothing: the next
// run goes ahead and removes it.
TEST(JobLock, KilledHolderNeverBlocksTheNextRun) {
  ScratchDir scratch;
  ASSERT_TRUE(dulmtest::make_job("job")) << slurp("mkjob.log");
  const pid_t pid = start_tarvex("job");
  for (int i = 0; i < 20000 && !fs::exists("job/fort.50.lock"); ++i) ::usleep(50);
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st)) << "the run ended before the kill";
  EXPECT_TRUE(fs::exists("job/fort.50.lock"));
  EXPECT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/console.txt") << slurp("job/out");
  EXPECT_FALSE(contains(slurp("job/console.txt"), "in use")) << slurp("job/console.txt");
  EXPECT_FALSE(fs::exists("job/fort.50.lock"));
  EXPECT_FALSE(fs::exists("job/fort.81.journal"));
}

// &orbman runs on the orbitals dulm has just written; a bad index stops the run there, after
// its writes, so that the run's rollback shows the store as the start left it.
constexpr const char* kBadRotation = "&orbman\n  dulmlcmo  1 99 45.0 end\n&end\n";
constexpr const char* kPutBack = " strip store put back as an interrupted run found it";

// A run killed in the middle of its writes: a child restores the job, overwrites the first strip
// of labels the job holds, writes a new label and a packed record, and is killed.
void killed_run(const std::string& dir) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    dulmtest::load_job(dir);
    const std::int32_t n = JOBDIMS.nfb, m = STRIPGEOM.ncol(1);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = 0.25 + 1e-3 * static_cast<double>(k);
    for (const std::int32_t label : {1, 2, 3, 6, 17, 24}) WRSTRIP(n, m, label, 1, a.data());
    WRSTRIP(n, n, 4000, 0, a.data());
    WRNXNL(1, a.data(), 1);
    recio::close_all();
    ::raise(SIGKILL);
    std::_Exit(3);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st)) << st;
}

// A guessed job whose next run fails on its input, killed in the middle of its writes; returns
// its files before the kill.
JobFiles killed_job(const std::string& dir) {
  std::string why;
  EXPECT_TRUE(dulmtest::make_guessed_job(dir, &why)) << why;
  spit(dir + "/fort.12", kBadRotation);
  const JobFiles before = job_files(dir);
  killed_run(dir);
  EXPECT_TRUE(has_journal(dir));
  return before;
}

// Writes bytes over a part of a file in place (its identity kept).
void overwrite(const std::string& path, std::int64_t at, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The table of journals on one killed job: each is either replayed exactly (the run then fails
// on its input, and its own rollback leaves the job as the replay made it: as before the killed
// run) or refused with the job, and the journal, as they were. No run ends with status 0. A
// journal cut below what its run had made durable is refused; the journal of a run killed while
// it wrote an entry, with the store as that run left it, is replayed; a store that another
// program wrote after the kill is refused, naming what differs.
TEST(JournalReplay, ForeignDamagedAndTornJournals) {
  ScratchDir scratch;
  std::string why;
  const JobFiles before = killed_job("job");
  const std::string jpath = fs::absolute("job/fort.81.journal").lexically_normal().string();
  ASSERT_TRUE(fs::exists(jpath));
  const JobFiles killed = job_files("job");
  ASSERT_FALSE(same_files(killed, before));
  const std::string j0 = slurp(jpath);
  journal::layout::Journal J;
  ASSERT_EQ(journal::layout::read(jpath, J), "");
  ASSERT_GE(J.entries.size(), 5u);
  ASSERT_EQ(J.files.size(), 2u);
  const std::int64_t rec81 = static_cast<std::int64_t>(J.entries[0].length);

  // Another job of the same molecule in a smaller basis, killed the same way.
  ASSERT_TRUE(dulmtest::make_guessed_job("other", &why, dulmtest::kWater, "6-31G")) << why;
  killed_run("other");
  const std::string other = slurp("other/fort.81.journal");

  auto forged = [&](const std::function<void(journal::layout::Journal&)>& change) {
    journal::layout::Journal f = J;
    f.acked = -1;  // durable as a whole, unless the change says otherwise
    change(f);
    EXPECT_TRUE(journal::layout::write("forged.journal", f));
    return slurp("forged.journal");
  };
  auto flip = [&](std::int64_t at, int bit) {
    std::string s = j0;
    s[static_cast<std::size_t>(at)] = static_cast<char>(s[static_cast<std::size_t>(at)] ^ (1 << bit));
    return s;
  };
  auto without_file = [](journal::layout::Journal& f, std::uint32_t file) {
    f.files[file].existed = false;
    f.files[file].size = 0;
    std::vector<journal::layout::Entry> keep;
    for (auto& e : f.entries)
      if (e.type != journal::layout::kSaved || e.file != file) keep.push_back(e);
    f.entries = keep;
  };
  const std::string store[2] = {"job/fort.81", "job/fort.82"};
  const std::string start[2] = {before.s81 == "<none>" ? "" : before.s81, before.s82 == "<none>" ? "" : before.s82};
  // The store of a run killed while it wrote entry k: the records noted from entry k on (each is
  // written once) hold what they held before the run, and the files end after the last record
  // noted before entry k.
  auto killed_at = [&](std::size_t k) {
    return [&, k] {
      for (std::uint32_t f = 0; f < 2; ++f) {
        std::string bytes = slurp(store[f]);
        auto size = static_cast<std::int64_t>(start[f].size());
        for (std::size_t e = 0; e < J.entries.size(); ++e) {
          const journal::layout::Entry& en = J.entries[e];
          if (en.type != journal::layout::kWrote || en.file != f) continue;
          const std::int64_t end = en.offset + J.files[f].rec_bytes;
          if (e < k) size = std::max(size, end);
          if (e >= k && en.offset < static_cast<std::int64_t>(start[f].size()))
            bytes.replace(static_cast<std::size_t>(en.offset), static_cast<std::size_t>(J.files[f].rec_bytes),
                          start[f], static_cast<std::size_t>(en.offset), static_cast<std::size_t>(J.files[f].rec_bytes));
        }
        bytes.resize(static_cast<std::size_t>(size));
        spit(store[f], bytes);
      }
    };
  };
  // The store of a replay killed after it had put back the last n records saved (newest first, as
  // it does); with all of them, it has also cut the files back.
  std::vector<std::size_t> saves;
  for (std::size_t e = J.entries.size(); e-- > 0;)
    if (J.entries[e].type == journal::layout::kSaved) saves.push_back(e);
  auto replayed_in_part = [&](std::size_t n) {
    return [&, n] {
      for (std::size_t i = 0; i < n; ++i)
        overwrite(store[J.entries[saves[i]].file], J.entries[saves[i]].offset, J.entries[saves[i]].bytes);
      if (n == saves.size())
        for (std::uint32_t f = 0; f < 2; ++f) fs::resize_file(store[f], start[f].size());
    };
  };
  // A record of a store file written over, or one appended to it.
  auto written_over = [&](std::uint32_t f, std::int64_t offset) {
    return [&, f, offset] { overwrite(store[f], offset, std::string(static_cast<std::size_t>(J.files[f].rec_bytes), '\x3c')); };
  };
  auto appended = [&](std::uint32_t f) {
    return [&, f] {
      spit(store[f], slurp(store[f]) + std::string(static_cast<std::size_t>(J.files[f].rec_bytes), '\x3c'));
    };
  };
  // The first record the run saved, and the first one it appended to fort.81 (both noted before
  // the journal's last entry).
  std::int64_t saved_at = -1, appended_at = -1;
  for (std::size_t e = 0; e + 1 < J.entries.size(); ++e) {
    const journal::layout::Entry& en = J.entries[e];
    if (en.type == journal::layout::kSaved && en.file == 0 && saved_at < 0) saved_at = en.offset;
    if (en.type == journal::layout::kWrote && en.file == 0 && appended_at < 0 &&
        en.offset >= static_cast<std::int64_t>(start[0].size()))
      appended_at = en.offset;
  }
  ASSERT_GE(saved_at, 0);
  ASSERT_GE(appended_at, 0);
  auto record_of = [&](std::int64_t offset) { return "record " + std::to_string(offset / rec81 + 1) + " of fort.81"; };
  std::mt19937 rng(35);
  std::string junk(300, '\0');
  for (char& c : junk) c = static_cast<char>(rng());

  struct Case {
    std::string name;
    std::string journal;
    std::function<void()> store;  // what the killed run had written, when not all of it
    std::string refusal;          // empty: replayed
  };
  const std::string damaged = "strip-store journal " + jpath + " is damaged: ";
  const std::string foreign = "strip-store journal " + jpath + " does not belong to this job: ";
  const std::string changed = "strip-store journal " + jpath + " does not match the store: ";
  const std::string cut = damaged + "it is cut short: it holds ";
  const std::string header = j0.substr(0, static_cast<std::size_t>(J.header_bytes));
  std::vector<Case> cases = {
      {"whole", j0, nullptr, ""},
      {"torn tail shorter than an entry head", j0 + std::string(30, '\x01'), nullptr, ""},
      {"cut inside the header at 0 bytes", "", nullptr, damaged + "it is cut inside its header"},
      {"cut inside the header at 20 bytes", j0.substr(0, 20), nullptr, damaged + "it is cut inside its header"},
      {"cut before the header's checksum", j0.substr(0, static_cast<std::size_t>(J.header_bytes - 1)), nullptr,
       damaged + "it is cut inside its header"},
      {"bit flip in the file count", flip(8, 0), nullptr, damaged},
      {"bit flip in the data file's size", flip(17, 2), nullptr, damaged},
      {"bit flip in the first file's unit", flip(32, 1), nullptr, damaged},
      {"bit flip in the header's checksum", flip(J.header_bytes - 16 - 3, 5), nullptr,
       damaged + "the checksum of its header does not match"},
      {"bit flip in the durable length", flip(J.header_bytes - 16 + 1, 0), nullptr,
       damaged + "its durable length does not match its checksum"},
      {"the header and one byte of junk", header + junk.substr(0, 1), nullptr, cut + std::to_string(J.header_bytes + 1)},
      {"the header and 47 bytes of junk", header + junk.substr(0, 47), nullptr, cut + std::to_string(J.header_bytes + 47)},
      {"the header alone", header, nullptr, cut + std::to_string(J.header_bytes) + " bytes, but its run had made " +
                                                std::to_string(J.acked) + " durable"},
      {"junk", junk, nullptr, damaged + "it does not start with a journal header"},
      {"junk after the last entry", j0 + std::string(100, '\x5a'), nullptr, damaged},
      {"another job's journal", other, nullptr, foreign + "the data file is not the one its run started from"},
      {"a replay killed after it put back one record", j0, replayed_in_part(1), ""},
      {"a replay killed after it put back all but one record", j0, replayed_in_part(saves.size() - 1), ""},
      {"a replay killed before it removed the journal", j0, replayed_in_part(saves.size()), ""},
      {"a record the run saved, written over after the kill", j0, written_over(0, saved_at),
       changed + record_of(saved_at) + " is not as its run left it"},
      {"a record the run appended, written over after the kill", j0, written_over(0, appended_at),
       changed + record_of(appended_at) + " is not as its run left it"},
      {"a record appended to fort.81 after the kill", j0, appended(0),
       changed + "fort.81 holds " + std::to_string(killed.s81.size() + static_cast<std::size_t>(rec81)) + " bytes"},
      {"a record appended to fort.82 after the kill", j0, appended(1), changed + "fort.82 holds "},
      {"fort.81 said to have held 1 TiB", forged([](auto& f) { f.files[0].size = std::int64_t{1} << 40; }), nullptr,
       damaged + "fort.81 is shorter than its run found it"},
      {"fort.81 said to have held one record more than it holds",
       forged([&](auto& f) { f.files[0].size = static_cast<std::int64_t>(killed.s81.size()) + rec81; }), nullptr,
       damaged + "fort.81 is shorter than its run found it"},
      {"fort.81 said to have held fewer records than the data file uses",
       forged([&](auto& f) {
         f.files[0].size = static_cast<std::int64_t>(before.s81.size()) - rec81;
         std::vector<journal::layout::Entry> keep;
         for (auto& e : f.entries)
           if (e.type != journal::layout::kSaved || e.file != 0 || e.offset + e.length <= f.files[0].size) keep.push_back(e);
         f.entries = keep;
       }),
       nullptr, foreign + "it says fort.81 held "},
      {"fort.81 said not to have existed", forged([&](auto& f) { without_file(f, 0); }), nullptr,
       foreign + "it says fort.81 held 0 bytes, but the data file uses "},
      {"unit 50 named as a store file", forged([](auto& f) { f.files[1].unit = 50; }), nullptr,
       foreign + "it names unit 50, which is no store unit of this run"},
      {"another data file", forged([](auto& f) { f.data_sum ^= 1; }), nullptr,
       foreign + "the data file is not the one its run started from"},
      {"an entry past the size its run found", forged([](auto& f) { f.entries[0].offset = f.files[0].size; }), nullptr,
       damaged + "its entry at byte "},
  };
  // fort.82 said not to have existed: the data file uses none of it, so emptying it is what the
  // real journal does too (the killed run only appended to it).
  cases.push_back({"fort.82 said not to have existed", forged([&](auto& f) { without_file(f, 1); }), nullptr,
                   before.s82.empty() ? "" : foreign + "it says fort.82 held 0 bytes"});
  for (std::size_t k = 0; k < J.entries.size(); ++k) {
    const journal::layout::Entry& e = J.entries[k];
    const std::string at = " of entry " + std::to_string(k);
    // Cut below the durable length: refused.
    std::vector<std::int64_t> cuts = {e.at, e.at + 20};
    if (e.length > 0) cuts.push_back(e.at + 48 + e.length / 2);
    for (const std::int64_t c : cuts)
      if (c < J.acked)
        cases.push_back({"cut at byte " + std::to_string(c) + at, j0.substr(0, static_cast<std::size_t>(c)), nullptr,
                         cut + std::to_string(c) + " bytes"});
    // Killed while it wrote entry k, durable up to it: a prefix of the entry, down to one byte
    // short of it, is a torn tail.
    const std::string killed_journal = forged([&](auto& f) { f.acked = std::min(e.at, J.acked); });
    if (e.length > 0) {
      cuts.push_back(e.at + 48 + e.length - 47);
      cuts.push_back(e.at + 48 + e.length - 1);
    }
    for (const std::int64_t c : cuts)
      cases.push_back({"killed at byte " + std::to_string(c) + at, killed_journal.substr(0, static_cast<std::size_t>(c)),
                       killed_at(k), ""});
    cases.push_back({"bit flip in the head" + at, flip(e.at + 8, 3), nullptr,
                     damaged + "its entry at byte " + std::to_string(e.at) + " does not match its checksum"});
    if (e.length > 0)
      cases.push_back({"bit flip in the payload" + at, flip(e.at + 48 + e.length / 3, 0), nullptr,
                       damaged + "its entry at byte " + std::to_string(e.at) + " does not match its checksum"});
  }

  int replayed = 0;
  for (const Case& c : cases) replayed += c.refusal.empty() ? 1 : 0;
  std::printf("journals: %zu, replayed %d, refused %zu\n", cases.size(), replayed, cases.size() - static_cast<std::size_t>(replayed));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The killed job, its files written in place (a journal is tied to their identity).
    spit("job/fort.81", killed.s81);
    spit("job/fort.82", killed.s82);
    spit("job/fort.50", killed.s50);
    if (c.store) c.store();
    spit(jpath, c.journal);
    spit("job/out", "");
    const JobFiles given = job_files("job");
    ASSERT_EQ(dulmtest::run_tarvex("job"), 1) << slurp("job/out");
    const std::string out = slurp("job/out");
    EXPECT_FALSE(fs::exists("job/fort.50.lock"));
    if (c.refusal.empty()) {
      EXPECT_TRUE(contains(out, kPutBack)) << out;
      EXPECT_TRUE(contains(out, "illegal orbital index")) << out;
      EXPECT_TRUE(same_files(job_files("job"), before));
      EXPECT_FALSE(fs::exists(jpath));
    } else {
      EXPECT_TRUE(contains(out, "\n " + c.refusal)) << out;
      EXPECT_FALSE(contains(out, kPutBack)) << out;
      EXPECT_TRUE(same_files(job_files("job"), given));
      EXPECT_EQ(slurp(jpath), c.journal);
    }
  }
}

// Runs the program in the job directory dir with the environment settings env ("NAME=V ...");
// returns its exit status.
int run_tarvex_with(const std::string& dir, const std::string& env) {
  return tarvex::testing::run_command("cd " + dir + " && " + env + " " TARVEX_EXE " '*PATH*" +
                                      fs::absolute(dir).string() + "/job' >console.txt 2>&1");
}

// A killed job copied whole (new files, so new inodes) is put back as the original is.
TEST(JournalReplay, CopiedKilledJobIsPutBack) {
  ScratchDir scratch;
  const JobFiles before = killed_job("job");
  ASSERT_EQ(tarvex::testing::run_command("cp -r job copy && mkdir untarred && tar -cf - -C job . | tar -xf - -C untarred"), 0);
  for (const std::string dir : {"copy", "untarred"}) {
    SCOPED_TRACE(dir);
    ASSERT_EQ(dulmtest::run_tarvex(dir), 1);
    const std::string out = slurp(dir + "/out");
    EXPECT_TRUE(contains(out, kPutBack)) << out;
    EXPECT_TRUE(contains(out, "illegal orbital index")) << out;
    EXPECT_TRUE(same_files(job_files(dir), before));
    EXPECT_FALSE(has_journal(dir));
  }
}

// A killed job whose store unit is pointed at the data file: the journal would write store
// records into it. Refused, the data file and the journal as they were.
TEST(JournalReplay, StoreUnitOnTheDataFileIsRefused) {
  ScratchDir scratch;
  killed_job("job");
  const std::string data = fs::absolute("job/fort.50").string();
  fs::copy_file("job/fort.81.journal", "job/fort.50.journal");
  const std::string journal = slurp("job/fort.50.journal");
  const JobFiles given = job_files("job");
  spit("job/out", "");
  EXPECT_EQ(run_tarvex_with("job", "FORT81=" + data), 1);
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "\n strip-store journal " + data + ".journal does not belong to this job: its unit 81 is the data file\n"))
      << out;
  EXPECT_TRUE(same_files(job_files("job"), given));
  EXPECT_EQ(slurp("job/fort.50.journal"), journal);
}

// Two jobs on one store (FORT81 and FORT82 of the second name the first's files): while a run of
// the first holds its journal, a run of the second is refused and writes nothing.
TEST(JournalReplay, StoreHeldByAnotherJobsRunIsRefused) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(dulmtest::make_guessed_job("first", &why)) << why;
  fs::copy("first", "second", fs::copy_options::recursive);
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A run of the first job that has written a strip and waits.
    ::close(ready[0]);
    ::close(go[1]);
    dulmtest::load_job("first");
    const std::int32_t n = JOBDIMS.nfb;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.5);
    WRSTRIP(n, STRIPGEOM.ncol(1), 6, 1, a.data());
    recio::close_all();
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(3);
    while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::raise(SIGKILL);
    ::_exit(3);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string jpath = fs::absolute("first/fort.81.journal").string();
  const std::string journal = slurp(jpath);
  const JobFiles first = job_files("first"), second = job_files("second");
  const int st = run_tarvex_with("second", "FORT81=" + fs::absolute("first/fort.81").string() +
                                               " FORT82=" + fs::absolute("first/fort.82").string());
  ::close(go[1]);
  int cst = 0;
  ::waitpid(pid, &cst, 0);
  EXPECT_EQ(st, 1);
  const std::string out = slurp("second/out");
  EXPECT_TRUE(contains(out, "\n strip-store journal " + jpath + " is held by another run: it is locked\n")) << out;
  EXPECT_EQ(slurp(jpath), journal);
  EXPECT_TRUE(same_files(job_files("first"), first));
  EXPECT_TRUE(same_bytes(job_files("second").s50, second.s50));
}

// The labels and strips of the store's records, from the job's directory.
struct Owner {
  std::int32_t label = 0;
  long strip = 0;
};
std::string strip_of(const Owner& o) { return "label " + std::to_string(o.label) + " strip " + std::to_string(o.strip); }

// A table of damaged strip directories and store files: each run ends at its start with status
// 1 and a message that names the label, the job's files unchanged and no new file left.
TEST(StoreDirectory, DamagedDirectoriesAndStoresNameTheLabel) {
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(dulmtest::make_guessed_job("job", &why)) << why;
  // Two packed records too.
  dulmtest::load_job("job");
  const std::int32_t n = JOBDIMS.nfb;
  std::vector<double> t(static_cast<std::size_t>(n) * n, 0.5);
  WRNXNL(1, t.data(), 1);
  WRNXNL(2, t.data(), 1);
  dulmtest::save_job();
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");  // a sound job runs
  dulmtest::load_job("job");
  const StripdirBlock dir = STRIPDIR;
  const NxnldirBlock tri = NXNLDIR;
  const long nstrip = STRIPGEOM.nstrip;
  const std::int64_t rec81 = std::int64_t{8} * RUNCTL.mtrip * n;
  dulmtest::leave_job();
  std::map<std::int32_t, Owner> owner;  // record -> first label and strip naming it
  std::vector<std::int32_t> labels;
  std::int32_t last_base = -1, last_label = 0;
  for (std::int32_t label = 1; label <= 5000; ++label) {
    const std::int32_t base = dir.indnxn(label);
    if (base < 0) continue;
    labels.push_back(label);
    if (base > last_base) last_base = base, last_label = label;
    for (long k = 1; k <= nstrip; ++k)
      if (dir.inxn(base + k) > 0 && !owner.count(dir.inxn(base + k))) owner[dir.inxn(base + k)] = {label, k};
  }
  const std::int32_t numnxn = dir.numnxn;
  ASSERT_GE(labels.size(), 2u);
  ASSERT_EQ(static_cast<std::int64_t>(slurp("job/fort.81").size()), numnxn * rec81);
  auto first_owner_of = [&](std::int32_t lo) {  // first label (in label order) naming a record >= lo
    Owner best{5001, 0};
    std::int32_t rec = 0;
    for (const auto& [r, o] : owner)
      if (r >= lo && o.label < best.label) best = o, rec = r;
    return std::make_pair(best, rec);
  };
  auto with_directory = [](const std::function<void()>& change) {
    return [change](const std::string& d) {
      dulmtest::load_job(d);
      change();
      dulmtest::save_job();
    };
  };
  const std::string r104 = " Data file record 104: ", r105 = " Data file record 105: ";
  const auto [cut_owner, cut_rec] = first_owner_of(numnxn);
  const auto [low_owner, low_rec] = first_owner_of(numnxn - 1);
  const auto [any_owner, any_rec] = first_owner_of(1);
  const std::int32_t a = labels[0], b = labels[1];
  const std::int32_t ra = dir.inxn(dir.indnxn(a) + 1);
  struct Case {
    std::string name;
    std::function<void(const std::string&)> damage;
    std::string message;
  } cases[] = {
      {"numnxn lowered by 2", with_directory([] { STRIPDIR.numnxn -= 2; }),
       r104 + strip_of(low_owner) + " names record " + std::to_string(low_rec) + " of unit 81, beyond numnxn = " +
           std::to_string(numnxn - 2)},
      {"nxnlook lowered by 1", with_directory([] { STRIPDIR.nxnlook -= 1; }),
       r104 + "label " + std::to_string(last_label) + " has slots up to " + std::to_string(last_base + nstrip) +
           ", beyond nxnlook = " + std::to_string(dir.nxnlook - 1)},
      {"numnxn raised by 1", with_directory([] { STRIPDIR.numnxn += 1; }),
       r104 + "numnxn = " + std::to_string(numnxn + 1) + " records of unit 81, but fort.81 holds " +
           std::to_string(numnxn)},
      {"two labels on one record",
       with_directory([&] { STRIPDIR.inxn(STRIPDIR.indnxn(b) + 1) = ra; }),
       r104 + "label " + std::to_string(a) + " strip 1 and label " + std::to_string(b) + " strip 1 both name record " +
           std::to_string(ra) + " of unit 81"},
      {"fort.81 cut by its last record",
       [&](const std::string& d) { fs::resize_file(d + "/fort.81", static_cast<std::uintmax_t>((numnxn - 1) * rec81)); },
       r104 + strip_of(cut_owner) + " names record " + std::to_string(cut_rec) + " of unit 81, beyond the end of fort.81 (" +
           std::to_string(numnxn - 1) + " records)"},
      {"fort.81 cut inside its last record",
       [&](const std::string& d) { fs::resize_file(d + "/fort.81", static_cast<std::uintmax_t>(numnxn * rec81 - 8)); },
       r104 + strip_of(cut_owner) + " names record " + std::to_string(cut_rec) + " of unit 81, beyond the end of fort.81 (" +
           std::to_string(numnxn - 1) + " records)"},
      {"fort.81 missing", [](const std::string& d) { fs::remove(d + "/fort.81"); },
       r104 + strip_of(any_owner) + " names record " + std::to_string(any_rec) +
           " of unit 81, beyond the end of fort.81 (0 records)"},
      {"two labels on one packed record", with_directory([] { NXNLDIR.indtri(2) = NXNLDIR.indtri(1); }),
       r105 + "labels 1 and 2 both name record " + std::to_string(tri.indtri(1)) + " of unit 82"},
  };
  ASSERT_EQ(tri.indtri(2), tri.ntrirec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("case");
    fs::copy("job", "case", fs::copy_options::recursive);
    c.damage("case");
    spit("case/out", "");
    const JobFiles given = job_files("case");
    const std::set<std::string> names = listing("case");
    EXPECT_EQ(dulmtest::run_tarvex("case"), 1);
    const std::string out = slurp("case/out");
    EXPECT_TRUE(contains(out, c.message + "\n")) << c.message << "\n" << out;
    EXPECT_TRUE(same_files(job_files("case"), given));
    EXPECT_EQ(listing("case"), names);
  }
}

// A run that fails after its writes keeps the scratch files that were there before it.
TEST(JournalReplay, FailedRunKeepsTheScratchFilesItFound) {
  ScratchDir scratch;
  ASSERT_TRUE(dulmtest::make_job("job")) << slurp("mkjob.log");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 0) << slurp("job/out");
  for (const char* f : {"fort.61", "fort.69", "fort.71", "fort.72"}) ASSERT_TRUE(fs::exists("job/" + std::string(f))) << f;
  spit("job/fort.12", kBadRotation);
  const std::set<std::string> names = listing("job");
  const JobFiles before = job_files("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 1);
  EXPECT_TRUE(contains(slurp("job/out"), "illegal orbital index")) << slurp("job/out");
  EXPECT_TRUE(same_files(job_files("job"), before));
  EXPECT_EQ(listing("job"), names);
}

// A run that fails after its writes on a job that has no packed store and no scratch files yet
// leaves none of them.
TEST(JournalReplay, FailedRunLeavesNoNewFile) {
  ScratchDir scratch;
  spit("bad.inp", kBadRotation);
  ASSERT_TRUE(dulmtest::make_job("job", "--input bad.inp")) << slurp("mkjob.log");
  const std::set<std::string> names = listing("job");
  ASSERT_FALSE(names.count("fort.82"));
  const JobFiles before = job_files("job");
  ASSERT_EQ(dulmtest::run_tarvex("job"), 1);
  EXPECT_TRUE(contains(slurp("job/out"), "illegal orbital index")) << slurp("job/out");
  EXPECT_TRUE(same_files(job_files("job"), before));
  EXPECT_EQ(listing("job"), names);
}

// A write that fails on a full disk (here a file-size limit, under which the store's next record
// does not fit) is reported as that write, and the run leaves the job as it found it.
TEST(JournalReplay, FullDiskIsReportedAsTheWriteThatFailed) {
  ScratchDir scratch;
  ASSERT_TRUE(dulmtest::make_job("job")) << slurp("mkjob.log");
  const JobFiles before = job_files("job");
  const std::set<std::string> names = listing("job");
  // Room for the store and one more record, in blocks of 1024 bytes.
  recio::close_all();
  fs::current_path("job");
  datafile::restore_records();
  recio::close_all();
  fs::current_path("..");
  const long rec = 8L * RUNCTL.mtrip * JOBDIMS.nfb;
  const long blocks = (static_cast<long>(before.s81.size()) + rec + 1023) / 1024;
  const std::string abs = fs::absolute("job").string();
  const int st = tarvex::testing::run_command("cd job && ulimit -f " + std::to_string(blocks) + " && " TARVEX_EXE
                                              " '*PATH*" + abs + "/job' >console.txt 2>&1");
  EXPECT_EQ(st, 1);
  const auto lines = tarvex::testing::file_lines("job/out");
  std::string first;
  for (const auto& l : lines)
    if (first.empty() && (contains(l, "Error ") || contains(l, "journal"))) first = l;
  EXPECT_EQ(first, " Error writing to unit 81 in subr wrvecd") << slurp("job/out");
  EXPECT_TRUE(same_files(job_files("job"), before));
  EXPECT_EQ(listing("job"), names);
}

// The order of the system calls of a run on a guessed job, under strace: no write to a store
// file while the journal holds an entry that is not yet on disk; at the commit mark every store
// file written is on disk; the mark is on disk before the new data file is put in place. A note
// of the contents a record is about to get (a bare entry head, written with pwrite64) only tells
// what the store should hold after a kill; it need not be on disk first.
TEST(JournalReplay, JournalReachesTheDiskBeforeTheStore) {
  if (!tarvex::testing::have_program("strace")) GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
  ScratchDir scratch;
  std::string why;
  ASSERT_TRUE(dulmtest::make_guessed_job("job", &why)) << why;
  const std::string abs = fs::canonical("job").string();
  // The leak checker of a sanitizer build does not run under a tracer.
  const std::string cmd = "cd job && ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -o ../trace.txt -e trace=write,pwrite64,pwritev,fsync,fdatasync,"
                          "rename,renameat2 " TARVEX_EXE " '*PATH*" + abs + "/job' >console.txt 2>&1";
  const int st = tarvex::testing::run_command(cmd);
  if (st != 0 && contains(slurp("job/console.txt"), "ptrace")) GTEST_SKIP() << slurp("job/console.txt");
  ASSERT_EQ(st, 0) << slurp("job/console.txt") << slurp("job/out");
  std::istringstream trace(slurp("trace.txt"));
  const std::string journal = abs + "/fort.81.journal>", s81 = abs + "/fort.81>", s82 = abs + "/fort.82>";
  bool journal_dirty = false, committed = false;
  std::set<std::string> store_dirty;
  int entries = 0, notes = 0, store_writes = 0, last_journal_write = -1, commit_sync = -1;
  bool store_dirty_at_last_journal_write = false;
  std::string line;
  for (int no = 1; std::getline(trace, line); ++no) {
    const auto call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos) continue;
    const std::string rest = line.substr(call);
    auto on = [&](const std::string& name, const std::string& file) { return rest.rfind(name + "(", 0) == 0 && contains(rest, file); };
    const bool writes = rest.rfind("write(", 0) == 0 || rest.rfind("pwrite64(", 0) == 0 || rest.rfind("pwritev(", 0) == 0;
    const bool syncs = rest.rfind("fsync(", 0) == 0 || rest.rfind("fdatasync(", 0) == 0;
    const bool note = rest.rfind("pwrite64(", 0) == 0 && contains(rest, "..., 48, ");
    if (writes && contains(rest, journal) && note) {
      ++notes;
    } else if (writes && contains(rest, journal)) {
      journal_dirty = true;
      ++entries;
      last_journal_write = no;
      store_dirty_at_last_journal_write = !store_dirty.empty();
    } else if (syncs && contains(rest, journal)) {
      journal_dirty = false;
      if (last_journal_write > 0) commit_sync = no;
    } else if (writes && (contains(rest, s81) || contains(rest, s82))) {
      ++store_writes;
      EXPECT_FALSE(journal_dirty) << "line " << no << ": " << line;
      store_dirty.insert(contains(rest, s81) ? s81 : s82);
    } else if (syncs && (contains(rest, s81) || contains(rest, s82))) {
      store_dirty.erase(contains(rest, s81) ? s81 : s82);
    } else if ((on("rename", "fort.50.saving") || on("renameat2", "fort.50.saving")) && !committed) {
      committed = true;
      EXPECT_GT(last_journal_write, 0) << "no commit mark before line " << no;
      EXPECT_FALSE(store_dirty_at_last_journal_write) << "the commit mark went out before the store was on disk";
      EXPECT_GT(commit_sync, last_journal_write) << "the commit mark is not on disk before line " << no;
    }
  }
  EXPECT_TRUE(committed);
  EXPECT_GE(entries, 2);
  EXPECT_GT(notes, 0);
  EXPECT_GT(store_writes, 0);
}

}  // namespace
