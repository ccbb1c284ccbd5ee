/*
 * Checks how b-value and b-vector text tables turn into gradient directions and back. A test
 * writes two small texts into a temporary folder, has ReadBvalsBvecs parse them and compares
 * directions and reference b-value, or the exception text, with a table of cases. The rule behind
 * the expected numbers is that a volume's b-value equals the reference times the squared length of
 * its direction. The write tests go the other way, from directions to the exact bytes on disk, and
 * one of them reads its own output back.
 */
#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

namespace
{
  using Directions = std::vector<vorn::GradientDirectionType>;

  // Googletest builds a new fixture object for each test, so m_Folder is constructed anew and file
  // names can repeat between tests.
  class FslGradientFiles : public ::testing::Test
  {
  protected:
    std::string Write(const std::string &name, const std::string &text)
    {
      // The path is built by the same File() call the tests use for expected messages, so the two
      // strings match.
      const std::string path = m_Folder.File(name);
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before a reader opens it. Binary mode keeps the \r\n and \n of the cases as they are
      // written.
      std::ofstream(path, std::ios::binary) << text;
      return path;
    }

    static std::string Contents(const std::string &path)
    {
      // Binary mode again, so that line ends reach the exact text comparisons untranslated.
      std::ifstream file(path, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      return text.str();
    }

    /** Reads the two texts as a b-values and a b-vectors file. */
    Directions Read(const std::string &bvals, const std::string &bvecs, double &reference)
    {
      // The names are fixed, so a second Read in one test overwrites the first pair, and a test
      // can name the file in a message as m_Folder.File("dwi.bvec").
      const auto container =
        vorn::gradients::ReadBvalsBvecs(Write("dwi.bval", bvals), Write("dwi.bvec", bvecs), reference);
      // Returning by value copies the directions, so the result stays valid after the container's
      // smart pointer is gone.
      return container->CastToSTLConstContainer();
    }

    /** The description of the vorn::Exception that reading the two texts throws. */
    std::string ReadError(const std::string &bvals, const std::string &bvecs)
    {
      // The reference is needed for the call but is not looked at when reading fails.
      double reference = 0;
      try
      {
        Read(bvals, bvecs, reference);
      }
      catch (const vorn::Exception &e)
      {
        return e.GetDescription();
      }
      // ADD_FAILURE records the failure without leaving the function; the empty string then lets
      // the caller's comparisons run on. An exception of another type is not caught here and
      // reaches googletest.
      ADD_FAILURE() << "no vorn::Exception";
      return "";
    }

    static void ExpectDirections(const Directions &actual, const Directions &expected, double tolerance)
    {
      // The size check guards the indexing below. ASSERT_EQ returns from this helper alone, so the
      // calling test carries on with its next case.
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i)
        for (unsigned int k = 0; k < 3; ++k)
          EXPECT_NEAR(actual[i][k], expected[i][k], tolerance) << "volume " << i << " component " << k;
    }

    vorn::testing::TemporaryDirectory m_Folder;
  };

  vorn::GradientDirectionType G(double x, double y, double z) { return vorn::GradientDirectionType(x, y, z); }
} // namespace

TEST_F(FslGradientFiles, ReadsEveryLayoutOfTheSameTable)
{
  // Five volumes: b = 0, three on the 1000 shell, one on the 2000 shell.
  const std::string bvals = "0 1000 1000 2000 1000\n";
  // A volume at half the reference has length sqrt(1/2): 2000 x 0.5 = 1000.
  const double h = std::sqrt(0.5);
  // The last volume is (0.6, 0.8, 0), a unit vector, shortened to h because its b-value is 1000
  // while the reference is 2000.
  const Directions fiveVolumes = {G(0, 0, 0), G(h, 0, 0), G(0, h, 0), G(0, 0, 1), G(0.6 * h, 0.8 * h, 0)};

  struct Case
  {
    const char *name;
    std::string bvals, bvecs;
    // The value the reader must store in its output argument; the two empty tables expect -1.
    double reference;
    Directions expected;
  };
  // The expected length is sqrt(b / reference). For the b = 5 baseline that is sqrt(5 / 1000) =
  // sqrt(0.005), put on the x axis because the file's vector is zero. In the three-decimal case 3
  // x 0.577^2 = 0.9988 is near enough to 1 for the vector to be normalized, with the reference
  // left at 1000. A volume with b = 0 gives the zero vector whether the file holds a unit vector
  // or nan.
  const Case cases[] = {
    {"three rows", bvals, "0 1 0 0 0.6\n0 0 1 0 0.8\n0 0 0 1 0\n", 2000, fiveVolumes},
    {"one line per volume", bvals, "0 0 0\n1 0 0\n0 1 0\n0 0 1\n0.6 0.8 0\n", 2000, fiveVolumes},
    {"one flat line", bvals, "0 1 0 0 0.6 0 0 1 0 0.8 0 0 0 1 0", 2000, fiveVolumes},
    {"tabs, CRLF and blank lines", "0\t1000 1000\r\n2000  1000\r\n",
     "0\t1\t0\t0\t0.6\r\n\r\n0 0 1 0 0.8\r\n0\t0\t0\t1\t0\r\n\r\n", 2000, fiveVolumes},
    // Three volumes fit both layouts: three rows win.
    {"3 x 3 as rows", "1000 1000 1000", "0.6 0 0\n0.8 0 1\n0 1 0\n", 1000, {G(0.6, 0.8, 0), G(0, 0, 1), G(0, 1, 0)}},
    {"b = 0 keeps the zero vector", "0 1000 1000", "0 1 0\n0 0 1\n0 0 0\n", 1000, {G(0, 0, 0), G(1, 0, 0), G(0, 1, 0)}},
    {"length comes from the b-value", "2000 1000", "1 0\n0 0\n0 1\n", 2000, {G(1, 0, 0), G(0, 0, h)}},
    // Unit vectors written with three decimals are unit: the b-values stand.
    {"unit within the writing precision", "1000 1000", "0.577 0.707\n0.577 0\n0.577 0.707\n", 1000,
     {G(1, 1, 1) / std::sqrt(3.0), G(h, 0, h)}},
    // A baseline stored at a small b-value with a zero vector stays a baseline.
    {"zero direction of a b = 5 baseline", "5 1000", "0 0\n0 1\n0 0\n", 1000, {G(std::sqrt(0.005), 0, 0), G(0, 1, 0)}},
    {"unit direction of a b = 0 volume", "0 1000", "0 1\n0 0\n1 0\n", 1000, {G(0, 0, 0), G(1, 0, 0)}},
    {"nan directions of b = 0 volumes", "0 1000 0 1000", "nan nan nan\n0 0.6 0.8\nNaN nan nan\n1 0 0\n", 1000,
     {G(0, 0, 0), G(0, 0.6, 0.8), G(0, 0, 0), G(1, 0, 0)}},
    {"nan directions of b = 0 volumes as rows", "0 1000 0 1000", "nan 1 nan 0\nnan 0 nan 1\nnan 0 nan 0\n", 1000,
     {G(0, 0, 0), G(1, 0, 0), G(0, 0, 0), G(0, 1, 0)}},
    {"all empty", "", "", -1, {}},
    {"empty lines only", "\n\r\n", "\n \n\t\n", -1, {}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Starts at 0, a value none of the cases expects, so a reader that leaves the reference alone
    // fails.
    double reference = 0;
    const Directions read = Read(c.bvals, c.bvecs, reference);
    EXPECT_EQ(reference, c.reference);
    ExpectDirections(read, c.expected, 1e-7);
  }
}

TEST_F(FslGradientFiles, VectorsScaledByTheBValueGiveEachVolumeItsOwnBValue)
{
  // Tables whose vector lengths carry the b-value (b x |g|^2): every weighted
  // volume at its own b-value, the largest the reference, a zero vector a
  // baseline; one warning naming the bvecs file and how many were scaled.
  const double h = std::sqrt(0.5);
  // Kept apart from the unit tables since here the vector lengths change the b-values and a
  // warning is due.
  struct Case
  {
    const char *name;
    std::string bvals, bvecs;
    double reference;
    Directions expected;
    const char *count; // "<scaled> of <weighted>"
  };
  // With b = 4000 and length 0.7071 the volume's own b-value is 4000 x 0.5 = 2000, so its
  // direction has length sqrt(2000 / 4000) = h. Length 2 at b = 1000 gives 1000 x 4 = 4000, which
  // becomes the reference and shortens the b = 2000 volume to h. Length 0.5 throughout gives 1000
  // x 0.25 = 250 as reference, and both directions become unit vectors. The count goes by the
  // b-values in the file: the zero vector stored at 4000 is one of the 3 weighted volumes and one
  // of the 2 scaled ones.
  const Case cases[] = {
    {"a DSI export: every weighted b-value bmax", "0 4000 4000 4000",
     "0 1 0 0\n0 0 0.70710678 0\n0 0 0 0.5\n", 4000, {G(0, 0, 0), G(1, 0, 0), G(0, h, 0), G(0, 0, 0.5)},
     "2 of 3"},
    {"its baseline written at bmax with a zero vector", "4000 4000 4000", "0 1 0\n0 0 0.5\n0 0 0\n", 4000,
     {G(0, 0, 0), G(1, 0, 0), G(0, 0.5, 0)}, "2 of 3"},
    {"a vector longer than 1 raises the reference", "0 2000 1000", "0 1 0\n0 0 0\n0 0 2\n", 4000,
     {G(0, 0, 0), G(h, 0, 0), G(0, 0, 1)}, "1 of 2"},
    {"no vector of length 1", "0 1000 1000", "0 0.5 0\n0 0 0.5\n0 0 0\n", 250,
     {G(0, 0, 0), G(1, 0, 0), G(0, 1, 0)}, "2 of 2"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so the count of one warning below applies to a single case.
    vorn::testing::CapturingLogBackend log;
    double reference = 0;
    const Directions read = Read(c.bvals, c.bvecs, reference);
    EXPECT_DOUBLE_EQ(reference, c.reference);
    ExpectDirections(read, c.expected, 1e-7);
    std::vector<std::string> warnings;
    for (const vorn::LogMessage &record : log.Records())
      if (record.level == vorn::Warn)
        warnings.push_back(record.message);
    // Must be an ASSERT, as the checks below index warnings[0].
    ASSERT_EQ(warnings.size(), 1u);
    // The warning has to stay on one line, even though it carries a path and counts.
    EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(m_Folder.File("dwi.bvec")), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(std::string(c.count) + " diffusion-weighted volumes"), std::string::npos)
      << warnings[0];
  }

  // Unit tables, nan baselines among them, read without a word.
  vorn::testing::CapturingLogBackend log;
  // The vector (0.577, 0.577, 0.577) is unit within three decimals, so it must not count as
  // scaled, and the nan column belongs to a b = 0 volume.
  double reference = 0;
  Read("0 1000 1000", "nan 0.577 1\nnan 0.577 0\nnan 0.577 0\n", reference);
  for (const vorn::LogMessage &record : log.Records())
    EXPECT_NE(record.level, vorn::Warn) << record.message;
}

TEST_F(FslGradientFiles, BadContentFailsWithAClearMessage)
{
  // In the case table below, bvecs means this path, not the field of the same name in Case. Read
  // writes its b-vectors to the same path, so messages can be searched for it.
  const std::string bvecs = m_Folder.File("dwi.bvec");
  struct Case
  {
    const char *name;
    std::string bvals, bvecs;
    std::vector<std::string> expected; // parts of the message
  };
  // The count cases expect both the numbers found and the numbers needed: 4 + 4 + 4 + 1 style gaps
  // do not matter, the total does, as in 14 against 3 x 5 = 15. The spaces in " 14 " keep it from
  // matching inside a longer number. A zero vector at b = 2000 is an error here, where the other
  // weighted vector has length 1, while in the scaled tables above, beside a vector of length 0.5,
  // it is a baseline.
  const Case cases[] = {
    {"token in the b-vectors", "0 1000", "0 abc\n0 0\n0 1\n", {"Encountered invalid bvecs file entry >abc<"}},
    {"token in the b-values", "0 1000x", "0 1\n0 0\n0 0\n", {"Encountered invalid bvals file entry >1000x<"}},
    {"negative b-value", "0 -5", "0 1\n0 0\n0 0\n", {"Encountered invalid bvals file entry >-5<"}},
    {"nan b-value", "nan 1000", "0 1\n0 0\n0 0\n", {"Encountered invalid bvals file entry >nan<"}},
    {"infinite b-value", "0 inf", "0 1\n0 0\n0 0\n", {"Encountered invalid bvals file entry >inf<"}},
    {"too few numbers", "0 1000 1000 1000 1000", "0 1 0 0 1\n0 0 1 0 0\n0 0 0 1\n", {bvecs, " 14 ", "3 x 5 = 15"}},
    {"too many numbers", "0 1000", "0 1 0\n0 0 0\n0 0 1\n", {bvecs, " 9 ", "3 x 2 = 6"}},
    {"directions without b-values", "", "0 1\n0 0\n0 0\n", {bvecs, " 6 ", "3 x 0 = 0"}},
    {"nan direction of a weighted volume", "0 1000", "0 nan\n0 0\n0 1\n", {bvecs, "volume 1", "b-value 1000"}},
    {"infinite direction of a weighted volume", "1000 0", "inf 0 0\n0 0 0\n", {bvecs, "volume 0", "b-value 1000"}},
    // A made-up direction would give wrong tensors without a word.
    {"zero direction of a weighted volume", "0 1000 2000", "0 1 0\n0 0 0\n0 0 0\n",
     {bvecs, "volume 2 (b-value 2000)", "(0 0 0)", "needs a gradient direction"}},
    {"tiny direction of a weighted volume", "1000", "0\n0\n0.0001\n", {bvecs, "volume 0 (b-value 1000)"}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string message = ReadError(c.bvals, c.bvecs);
    for (const std::string &part : c.expected)
      EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
  }
  // Compares the whole message, file path included. The text "abc" is also too short for one
  // volume, so the bad entry has to be reported ahead of the wrong count.
  EXPECT_EQ(ReadError("0", "abc"), "Encountered invalid bvecs file entry >abc< in " + bvecs);
  EXPECT_EQ(ReadError("nan", "0\n0\n0\n"), "Encountered invalid bvals file entry >nan< in " + m_Folder.File("dwi.bval"));
}

TEST_F(FslGradientFiles, MissingFilesAreNamedDirectionsFirst)
{
  const std::string bvals = Write("dwi.bval", "0 1000");
  const std::string bvecs = Write("dwi.bvec", "0 1\n0 0\n0 0\n");
  const std::string missing = m_Folder.File("missing.bvec");
  double reference = 0;
  // Turns each outcome into a string, so success and failure can be compared in the same way.
  auto message = [&](const std::string &vals, const std::string &vecs) {
    try
    {
      vorn::gradients::ReadBvalsBvecs(vals, vecs, reference);
    }
    catch (const vorn::Exception &e)
    {
      // Converted to std::string so that both return statements give the lambda one return type.
      return std::string(e.GetDescription());
    }
    return std::string("no exception");
  };
  // Both files are missing here, and the message must name the b-vectors file.
  EXPECT_EQ(message(m_Folder.File("missing.bval"), missing), "bvecs file not existing: " + missing);
  EXPECT_EQ(message(m_Folder.File("missing.bval"), bvecs), "bvals file not existing: " + m_Folder.File("missing.bval"));
  // A folder exists but cannot be read as a file, which has its own message, apart from the one
  // for a missing path.
  EXPECT_EQ(message(bvals, m_Folder.Path().string()), "bvecs file could not be opened: " + m_Folder.Path().string());
  EXPECT_EQ(message(bvals, bvecs), "no exception");
}

// The b-value is the reference times the squared length: (2, 0, 0) gives 1000 x 4 = 4000 and (1,
// 1, 0) gives 1000 x 2 = 2000. The vectors are written at unit length, so (1, 1, 0) becomes
// 0.707107 twice.
TEST_F(FslGradientFiles, WritesTheExactTextLayout)
{
  auto directions = vorn::GradientDirectionsContainerType::New();
  directions->push_back(G(0, 0, 0));
  directions->push_back(G(2, 0, 0));
  directions->push_back(G(1, 1, 0));
  const std::string bvals = m_Folder.File("out.bval"), bvecs = m_Folder.File("out.bvec");
  vorn::gradients::WriteBvalsBvecs(bvals, bvecs, directions, 1000);
  // A space follows every number, the last one too, and the b-values end without a line break.
  EXPECT_EQ(Contents(bvals), "0 4000 2000 ");
  EXPECT_EQ(Contents(bvecs), "0 1 0.707107 \n0 0 0.707107 \n0 0 0 \n");
}

TEST_F(FslGradientFiles, WrittenThreeShellTableReadsBack)
{
  // b = 0, 1000 and 2000 with reference 2000: lengths 0, sqrt(1/2) and 1.
  auto directions = vorn::GradientDirectionsContainerType::New();
  // Rounded to six decimals, hence the normalize() below before the shell length is applied.
  const double unit[][3] = {{0.267261, 0.534522, 0.801784}, {-0.9, 0.3, 0.316228}, {0, -0.6, 0.8}};
  directions->push_back(G(0, 0, 0));
  for (double length : {std::sqrt(0.5), 1.0})
    for (const auto &u : unit)
      directions->push_back(G(u[0], u[1], u[2]).normalize() * length);
  // A baseline at the end as well, so zero vectors are tested at both ends of the 8 volumes.
  directions->push_back(G(0, 0, 0));

  const std::string bvals = m_Folder.File("shells.bvals"), bvecs = m_Folder.File("shells.bvecs");
  vorn::gradients::WriteBvalsBvecs(bvals, bvecs, directions, 2000);
  double reference = 0;
  const auto read = vorn::gradients::ReadBvalsBvecs(bvals, bvecs, reference);
  EXPECT_EQ(reference, 2000);
  // The tolerance is looser than in the read tests because the text holds about six digits.
  ExpectDirections(read->CastToSTLConstContainer(), directions->CastToSTLConstContainer(), 1e-5);
  // Rounding to a whole b-value removes the loss from the text, so the shells can be compared
  // exactly.
  auto b = [](const vorn::GradientDirectionType &g) { return std::round(2000 * g.squared_magnitude()); };
  for (unsigned int i = 0; i < read->Size(); ++i)
    EXPECT_EQ(b(read->ElementAt(i)), b(directions->ElementAt(i))) << "volume " << i;
}

TEST_F(FslGradientFiles, UnwritableOutputThrowsAndLeavesNoHalfPair)
{
  auto directions = vorn::GradientDirectionsContainerType::New();
  directions->push_back(G(1, 0, 0));
  const std::string bvals = m_Folder.File("out.bval");
  // The subfolder "missing" is not created, so opening a file in it fails.
  const std::string missingFolder = m_Folder.File("missing/out.bvec");
  try
  {
    vorn::gradients::WriteBvalsBvecs(bvals, missingFolder, directions, 1000);
    ADD_FAILURE() << "no vorn::Exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "bvecs file could not be written: " + missingFolder);
  }
  // The b-values path itself was writable; no file may remain there once its partner has failed.
  EXPECT_FALSE(std::filesystem::exists(bvals));

  // The same with the roles swapped: now the b-values cannot be written and no b-vectors file may
  // remain.
  EXPECT_THROW(vorn::gradients::WriteBvalsBvecs(m_Folder.File("missing/out.bval"), m_Folder.File("out.bvec"),
                                               directions, 1000),
               vorn::Exception);
  EXPECT_FALSE(std::filesystem::exists(m_Folder.File("out.bvec")));
}

TEST_F(FslGradientFiles, ClassicNumbersAreReadUnderADecimalCommaLocale)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  if (commaLocale == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  // Streams created from here on take the comma locale by default, which is what the reader must
  // not depend on. The call returns the old locale for restoring.
  const std::locale previous = std::locale::global(std::locale(commaLocale));
  double reference = 0;
  Directions read;
  try
  {
    read = Read("0 500 1000", "nan 0.6 1\n0 0.8 0\n0 0 0\n", reference);
  }
  catch (...)
  {
    // Restored before rethrowing, or later tests in this process would run under the comma locale.
    std::locale::global(previous);
    throw;
  }
  std::locale::global(previous);
  // The ASSERT comes after the locale is restored, because a failing one leaves the test at once.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(reference, 1000);
  // b = 500 of 1000 gives length sqrt(0.5), so x is 0.6 x 0.7071 = 0.4243. Parsing "0.6" with a
  // decimal comma would not give this.
  EXPECT_NEAR(read[1][0], 0.6 * std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(read[1][1], 0.8 * std::sqrt(0.5), 1e-6);
}
