// The orbital matrix file "inptrn" (iguess 3): a file written here record by record from the
// orbitals of a finished run, read back by dulm runs; the GVB reordering, the GVB2P5 rows, the
// checks against the job, and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "numlib/basorder.h"
#include "oracles/dulm_job.h"
#include "recio/recio.h"
#include "state/blocks.h"
#include "support/scratch.h"

namespace {

using namespace tarvex;
using namespace tarvex::dulmtest;
using tarvex::testing::ScratchDir;
using tarvex::testing::slurp;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The defaults describe a file that the job accepts; a bad case departs from them in one field.
struct FileSpec {
  double enuc_shift = 0.0;
  int tnbf_less = 0;   // TNBF written smaller than nfb
  // The writer tests this at 3, 4 and 6: a value of 2 ends the file before the energy and
  // dimensions, 3 ends it before the orbital data.
  int last_record = 7; // records after this one are left out
};

// Coefficients are stored as integers in units of this, so 0.123456789 becomes 12345679 and reads
// back with an error of at most 5e-9. They must stay below about 21.47 in size to fit 32 bits.
constexpr double kScale = 1.0e-8;

// Writes dir/inptrn from the orbitals c (internal order), rows in the GVB2P5 order, with one
// GVB pair made of file orbitals 2 and 4, flags records 2a-2c and one Hamiltonian.
void write_inptrn(const std::string& dir, const Mat& c, const FileSpec& f) {
  load_job(dir);
  // The contracted shells of every atom, as the suite's earlier programs record them (the job
  // maker leaves them out): one shell per shell item.
  for (int a = 1; a <= MOLDIMS.natom; ++a) {
    CSHELLS.nsha(a) = ATSHELLS.nshat(a);
    for (int k = 1; k <= ATSHELLS.nshat(a); ++k) CSHELLS.nbfcsh(a, k) = ANGTAB.NCARTL(ATSHELLS.lshat(a, k));
  }
  const int n = JOBDIMS.nfb, tnbf = n - f.tnbf_less, tnorb = n, tnocc = 5;
  std::vector<std::int32_t> p(n);
  // p[g - 1] is the internal number, counted from 1, of the function in row g of the file. The
  // reader has to undo this permutation, which the comparison of orbitals then checks.
  PSBFSRT(p.data());
  const double enuc = ENERGIES(2) + f.enuc_shift;
  // Stores the contracted shells filled in above, which the run needs. The dimensions, the row
  // order and the energy have been copied to locals by now.
  save_job();
  const int u = 77;
  recio::OpenSpec conn;
  conn.file = dir + "/inptrn";
  conn.form = "unformatted";
  conn.status = "replace";
  ASSERT_EQ(recio::open(u, conn), 0);
  std::vector<double> blk(10, 0.5);
  // Integers go out as std::int32_t throughout, because an unformatted record holds plain bytes
  // and the reader depends on their widths and order.
  recio::write_unformatted(u, std::int32_t{1}, recio::arr(blk.data(), 10));
  std::vector<std::int32_t> flags(10, 0);
  flags[0] = 1;
  recio::write_unformatted(u, recio::arr(flags.data(), 10));
  recio::write_unformatted(u, std::int32_t{3});
  recio::write_unformatted(u, 1.0, 2.0, std::int32_t{0}, std::int32_t{0}, std::int32_t{0}, std::int32_t{0},
                           std::int32_t{1});
  for (int k = 0; k < 4; ++k) recio::write_unformatted(u, std::int32_t{k}, 9.0);
  if (f.last_record >= 3) {
    FText<8> spin("singlet");
    recio::write_unformatted(u, enuc, spin, std::int32_t{tnbf}, std::int32_t{tnorb}, std::int32_t{1},
                             std::int32_t{tnocc}, std::int32_t{1}, std::int32_t{1}, std::int32_t{2},
                             std::int32_t{1}, std::int32_t{0}, std::int32_t{1});
  }
  if (f.last_record >= 4) {
    FText<8> name("a       ");
    std::vector<std::int32_t> occ(tnocc, 2);
    std::vector<double> e(tnorb, -1.0);
    recio::write_unformatted(u, name, std::int32_t{1}, std::int32_t{n}, recio::arr(occ.data(), tnocc), 1.0,
                             recio::arr(e.data(), tnorb), 0.0, 0.0);
    // These are orbital numbers in the file's own order; being apart, they force the reader to
    // move columns.
    std::vector<std::int32_t> gvb = {2, 4};
    recio::write_unformatted(u, 0.9, -0.4, 0.8, -0.5, recio::arr(gvb.data(), 2), 0.7, std::int32_t{1});
  }
  if (f.last_record >= 6) {
    std::vector<std::int32_t> ic(static_cast<std::size_t>(tnbf) * tnorb);
    // Orbital by orbital, with the rows permuted. When tnbf is reduced the last file rows are
    // dropped and the matrix shrinks with them, so the record still agrees with the dimensions
    // written earlier.
    for (int k = 1; k <= tnorb; ++k)
      for (int g = 1; g <= tnbf; ++g)
        ic[(g - 1) + static_cast<std::size_t>(tnbf) * (k - 1)] =
            static_cast<std::int32_t>(std::lround(el(c, n, p[g - 1], k) / kScale));
    recio::write_unformatted(u, kScale, recio::arr(ic.data(), ic.size()));
    recio::write_unformatted(u, 1.0, 0.0);
  }
  recio::close(u);
}

// The checks are EXPECT and not ASSERT because a fatal assertion can be used only in a function
// returning void. The orbitals are read while the job is loaded, since nfb comes from its state.
Mat core_orbitals(const std::string& dir) {
  EXPECT_TRUE(make_job(dir, "--set iguess=0")) << slurp("mkjob.log");
  EXPECT_EQ(run_tarvex(dir), 0) << slurp(dir + "/out");
  load_job(dir);
  Mat c = read_strip(6, JOBDIMS.nfb);
  leave_job();
  return c;
}

// Largest difference between two columns after matching their signs on the first row, because an
// orbital is defined only up to its sign. A zero product there counts as equal signs.
double column_gap(const Mat& a, int ja, const Mat& b, int jb, int n) {
  const double s = el(a, n, 1, ja) * el(b, n, 1, jb) < 0 ? -1.0 : 1.0;
  double d = 0.0;
  for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(el(a, n, i, ja) - s * el(b, n, i, jb)));
  return d;
}

// The file has one GVB pair and the job none. That difference is listed in the comparison table
// but does not stop the run, unlike a different number of basis functions.
TEST(Inptrn, DulmRunReadsTheTransMatrix) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  ASSERT_TRUE(make_job("job", "--set iguess=3 --set igsssym=2")) << slurp("mkjob.log");
  write_inptrn("job", c0, {});
  ASSERT_EQ(run_tarvex("job"), 0) << slurp("job/out");
  const std::string out = slurp("job/out");
  EXPECT_TRUE(contains(out, "\n  SCF iterations begin from input trans matrix\n")) << out;
  EXPECT_TRUE(contains(out, "\n  reading trans matrix file inptrn\n"));
  EXPECT_TRUE(contains(out, "\n                             trans matrix      current run\n"));
  EXPECT_TRUE(contains(out, "\n  basis functions......           25                25\n")) << out;
  EXPECT_TRUE(contains(out, "\n  gvb pairs............            1                 0\n"));
  EXPECT_TRUE(contains(out, "\n  spin state...........     singlet \n"));
  EXPECT_TRUE(contains(out, "           1  <- orbital   number\n"));
  EXPECT_FALSE(contains(out, "warning:"));
  load_job("job");
  const int n = JOBDIMS.nfb;
  const Mat c = read_strip(6, n), S = read_strip(2, n);
  // The pair's natural orbitals (file orbitals 2 and 4) move behind the other occupied ones.
  const int order[] = {1, 3, 5, 2, 4};
  // Column 4 of the result, for example, must be file orbital 2. The tolerance leaves room for the
  // rounding to units of 1e-8.
  for (int j = 1; j <= 5; ++j) EXPECT_LT(column_gap(c, j, c0, order[j - 1], n), 1e-7) << "orbital " << j;
  for (int j = 6; j <= n; ++j) EXPECT_LT(column_gap(c, j, c0, j, n), 1e-7) << "orbital " << j;
  // Looser than the column check, because the rounding errors of all coefficients add up in the
  // overlap products.
  EXPECT_LT(orthonormality_error(c, S, n, n), 1e-6);
  leave_job();
}

TEST(Inptrn, BadFilesAreRefused) {
  ScratchDir scratch;
  const Mat c0 = core_orbitals("core");
  struct Case {
    FileSpec f;
    bool write;
    std::string message;
  } cases[] = {
      {{2.0e-4, 0, 7}, true, "  nuclear repulsion energy does not match input\n  geometry used to build trans matrix is probably\n"},
      {{0.0, 1, 7}, true, " wrong number of basis functions in trans matrix"},
      {{0.0, 0, 2}, true, " error reading input trans matrix: unexpected EOF"},
      {{0.0, 0, 3}, true, " Error reading from unit 70 in subr rdtran1"},
      {{}, false, " Error opening file inptrn in subr readtr"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(make_job("job", "--set iguess=3")) << slurp("mkjob.log");
    if (c.write) write_inptrn("job", c0, c.f);
    // Taken after write_inptrn, which saves the job itself. The comparison below then shows that a
    // refused run leaves the data file byte for byte as it was.
    const std::string before = slurp("job/fort.50");
    EXPECT_EQ(run_tarvex("job"), 1) << c.message;
    EXPECT_TRUE(contains(slurp("job/out"), c.message)) << c.message << "\n" << slurp("job/out");
    EXPECT_EQ(slurp("job/fort.50"), before);
    // Also removes the inptrn of this case; the last case depends on finding no such file.
    std::filesystem::remove_all("job");
  }
}

}  // namespace
