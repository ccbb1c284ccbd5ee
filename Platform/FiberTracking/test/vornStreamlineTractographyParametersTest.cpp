/*
 * Checks the tracking parameter record: its defaults, the values derived from them, and its way to
 * a file and back. The file tests start from a record with unusual values, save or load it, and
 * compare field by field, so a lost key or a half-applied load shows up. Number formatting is
 * tested again under a locale with a decimal comma, which is global state and is put back when its
 * guard leaves scope. Failures must be exceptions that name the path.
 */
#include "vornStreamlineTractographyParameters.h"

#include "vornException.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

using vorn::StreamlineTractographyParameters;
using vorn::testing::TemporaryDirectory;

namespace
{
  /** A record in which every field and accessor differs from its default. */
  StreamlineTractographyParameters Unusual()
  {
    // A field left at its default here would hide a key that is never written or read, since the
    // loaded record would hold the same value anyway. A new parameter needs a line here and one in
    // ExpectEqualRecords.
    StreamlineTractographyParameters p;
    p.m_SeedsPerVoxel = 3;
    p.m_TrialsPerSeed = 7;
    p.m_MaxNumFibers = 1234;
    p.m_SeedRadius = 2.75f;
    p.m_NumSeeds = 17;
    p.m_Interactive = true;
    p.m_EpConstraints = StreamlineTractographyParameters::EPS_IN_TARGET_LABELDIFF;
    p.m_Mode = StreamlineTractographyParameters::PROBABILISTIC;
    p.m_SharpenOdfs = 5;
    // This value and the third below have no short decimal form. A float needs up to nine
    // significant digits to come back unchanged, so writing with the usual six would fail the
    // comparison.
    p.m_Cutoff = 0.123456789f;
    p.m_OdfCutoff = 1.0f / 3.0f;
    p.m_MinTractLength = 12.5f;
    p.m_MaxTractLength = 321.25f;
    p.m_f = 0.3f;
    p.m_g = 0.7f;
    p.m_FixSeed = true;
    p.SetStepSizeVox(0.1f);
    p.m_PeakJitter = 0.02f;
    p.m_SecondOrder = false;
    p.m_PriorWeight = 0.25f;
    p.m_PriorAsMask = false;
    p.m_NewDirectionsFromPrior = false;
    p.m_PriorFlipX = true;
    p.m_PriorFlipY = true;
    p.m_PriorFlipZ = true;
    p.m_NumSamples = 9;
    p.m_FrontalSamples = true;
    p.m_StopVotes = true;
    p.SetSamplingDistanceVox(0.7f);
    p.m_FlipX = true;
    p.m_FlipY = true;
    p.m_FlipZ = true;
    p.m_Interpolation = false;
    p.m_MaskInterpolation = false;
    p.m_CompressFibers = false;
    p.m_Compression = 0.05f;
    p.m_OutputProbMap = true;
    p.SetAngularThresholdDeg(45.7f);
    p.SetLoopCheckDeg(-1);
    return p;
  }

  void ExpectEqualRecords(const StreamlineTractographyParameters &a, const StreamlineTractographyParameters &b)
  {
    // Floats are compared exactly, not within a tolerance, because the file must preserve them to
    // the last bit. The checks are not fatal, so one run lists all the fields that differ.
    EXPECT_EQ(a.m_SeedsPerVoxel, b.m_SeedsPerVoxel);
    EXPECT_EQ(a.m_TrialsPerSeed, b.m_TrialsPerSeed);
    EXPECT_EQ(a.m_MaxNumFibers, b.m_MaxNumFibers);
    EXPECT_EQ(a.m_SeedRadius, b.m_SeedRadius);
    EXPECT_EQ(a.m_NumSeeds, b.m_NumSeeds);
    EXPECT_EQ(a.m_Interactive, b.m_Interactive);
    EXPECT_EQ(a.m_EpConstraints, b.m_EpConstraints);
    EXPECT_EQ(a.m_Mode, b.m_Mode);
    EXPECT_EQ(a.m_SharpenOdfs, b.m_SharpenOdfs);
    EXPECT_EQ(a.m_Cutoff, b.m_Cutoff);
    EXPECT_EQ(a.m_OdfCutoff, b.m_OdfCutoff);
    EXPECT_EQ(a.m_MinTractLength, b.m_MinTractLength);
    EXPECT_EQ(a.m_MaxTractLength, b.m_MaxTractLength);
    EXPECT_EQ(a.m_f, b.m_f);
    EXPECT_EQ(a.m_g, b.m_g);
    EXPECT_EQ(a.m_FixSeed, b.m_FixSeed);
    EXPECT_EQ(a.GetStepSizeVox(), b.GetStepSizeVox());
    EXPECT_EQ(a.m_PeakJitter, b.m_PeakJitter);
    EXPECT_EQ(a.m_SecondOrder, b.m_SecondOrder);
    EXPECT_EQ(a.m_PriorWeight, b.m_PriorWeight);
    EXPECT_EQ(a.m_PriorAsMask, b.m_PriorAsMask);
    EXPECT_EQ(a.m_NewDirectionsFromPrior, b.m_NewDirectionsFromPrior);
    EXPECT_EQ(a.m_PriorFlipX, b.m_PriorFlipX);
    EXPECT_EQ(a.m_PriorFlipY, b.m_PriorFlipY);
    EXPECT_EQ(a.m_PriorFlipZ, b.m_PriorFlipZ);
    EXPECT_EQ(a.m_NumSamples, b.m_NumSamples);
    EXPECT_EQ(a.m_FrontalSamples, b.m_FrontalSamples);
    EXPECT_EQ(a.m_StopVotes, b.m_StopVotes);
    EXPECT_EQ(a.GetSamplingDistanceVox(), b.GetSamplingDistanceVox());
    EXPECT_EQ(a.m_FlipX, b.m_FlipX);
    EXPECT_EQ(a.m_FlipY, b.m_FlipY);
    EXPECT_EQ(a.m_FlipZ, b.m_FlipZ);
    EXPECT_EQ(a.m_Interpolation, b.m_Interpolation);
    EXPECT_EQ(a.m_MaskInterpolation, b.m_MaskInterpolation);
    EXPECT_EQ(a.m_CompressFibers, b.m_CompressFibers);
    EXPECT_EQ(a.m_Compression, b.m_Compression);
    EXPECT_EQ(a.m_OutputProbMap, b.m_OutputProbMap);
    EXPECT_EQ(a.GetAngularThresholdDeg(), b.GetAngularThresholdDeg());
    EXPECT_EQ(a.GetLoopCheckDeg(), b.GetLoopCheckDeg());
  }

  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // caller loads the file.
  void WriteText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /** Global C and C++ locales with a decimal comma for the scope, when one is installed. */
  struct CommaLocale
  {
    std::locale previous;
    // Copied into a string because the buffer returned by setlocale may be overwritten by the next
    // call.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    bool active = false;
    CommaLocale()
    {
      // Without an installed locale the name is null, nothing is changed, and active stays false
      // so that the tests can skip and the destructor does nothing.
      if (const char *name = vorn::testing::DecimalCommaLocale())
      {
        previous = std::locale::global(std::locale(name));
        std::setlocale(LC_ALL, name);
        active = true;
      }
    }
    ~CommaLocale()
    {
      if (!active)
        return;
      // Setting the global C++ locale can change the C locale as well, so the C locale is restored
      // last and has the final word.
      std::locale::global(previous);
      std::setlocale(LC_ALL, previousC.c_str());
    }
  };
} // namespace

TEST(StreamlineTractographyParameters, DefaultsAndDerivedValues)
{
  StreamlineTractographyParameters p;
  EXPECT_EQ(p.m_SeedsPerVoxel, 1);
  EXPECT_EQ(p.m_MaxNumFibers, -1);
  EXPECT_EQ(p.m_EpConstraints, StreamlineTractographyParameters::NONE);
  EXPECT_EQ(p.m_Mode, StreamlineTractographyParameters::DETERMINISTIC);
  EXPECT_FLOAT_EQ(p.m_OdfCutoff, 0.00025f);
  EXPECT_TRUE(p.m_SecondOrder && p.m_Interpolation && p.m_MaskInterpolation && p.m_CompressFibers);
  EXPECT_FALSE(p.m_OutputProbMap || p.m_FixSeed);
  EXPECT_FLOAT_EQ(p.GetStepSizeVox(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetSamplingDistanceVox(), 0.25f);
  EXPECT_FLOAT_EQ(p.GetLoopCheckDeg(), 30);

  // -1 stays as set; in effect it is max(15, 90 x step) degrees.
  EXPECT_FLOAT_EQ(p.GetAngularThresholdDeg(), -1);
  // Step 0.5 gives 90 x 0.5 = 45. With step 0.1 the product is only 9, so the lower bound of 15
  // applies.
  EXPECT_FLOAT_EQ(p.GetEffectiveAngularThresholdDeg(), 45);
  p.SetStepSizeVox(0.1f);
  EXPECT_FLOAT_EQ(p.GetEffectiveAngularThresholdDeg(), 15);
  p.SetAngularThresholdDeg(60);
  // The threshold is also offered as a cosine: cos 60 degrees = 0.5.
  EXPECT_NEAR(p.GetAngularThresholdDot(), 0.5, 1e-6);

  // Lengths in voxels become millimetres through the smallest voxel size: 0.1 x 2 = 0.2 for the
  // step, 0.25 x 2 = 0.5 for the sampling distance.
  p.SetMinVoxelSizeMm(2);
  EXPECT_FLOAT_EQ(p.GetStepSizeMm(), 0.2f);
  EXPECT_FLOAT_EQ(p.GetSamplingDistanceMm(), 0.5f);
}

TEST(StreamlineTractographyParameters, FileRoundTripKeepsEveryFieldExactly)
{
  TemporaryDirectory folder;
  const std::string path = folder.File("param.stp");
  const StreamlineTractographyParameters written = Unusual();
  written.SaveParameters(path);

  StreamlineTractographyParameters read;
  read.LoadParameters(path);
  ExpectEqualRecords(written, read);
  EXPECT_NE(ReadText(path).find("\"version\""), std::string::npos);

  // The same under a decimal-comma locale: the file keeps "C" numbers.
  CommaLocale comma;
  // The skip ends the test here, after the part that needs no special locale has run.
  if (!comma.active)
    GTEST_SKIP() << "no decimal-comma locale installed";
  const std::string commaPath = folder.File("comma.stp");
  written.SaveParameters(commaPath);
  // Comparing the whole text catches a comma in any number, and digit grouping too, not only in
  // values that happen to be read back.
  EXPECT_EQ(ReadText(commaPath), ReadText(path));
  StreamlineTractographyParameters commaRead;
  commaRead.LoadParameters(path);
  ExpectEqualRecords(written, commaRead);
}

TEST(StreamlineTractographyParameters, AbsentKeysKeepTheirValuesAndRetiredKeysAreIgnored)
{
  TemporaryDirectory folder;
  const std::string path = folder.File("partial.stp");
  // Files of earlier versions may still name the retired image-rotation switch.
  WriteText(path, "{ \"Cutoff\": \"0.3\", \"Mode\": \"1\", \"StepSizeVox\": 0.25, \"ApplyDirectionMatrix\": \"true\" }");
  StreamlineTractographyParameters read;
  read.LoadParameters(path);
  EXPECT_FLOAT_EQ(read.m_Cutoff, 0.3f);
  EXPECT_EQ(read.m_Mode, StreamlineTractographyParameters::PROBABILISTIC);
  EXPECT_FLOAT_EQ(read.GetStepSizeVox(), 0.25f);
  // The expected record is a default one with just the three named keys taken over. Any other
  // field touched by the load, for instance through the unknown key, makes the comparison fail.
  // The file also mixes quoted and bare numbers, and both forms must be read.
  StreamlineTractographyParameters defaults;
  defaults.m_Cutoff = read.m_Cutoff;
  defaults.m_Mode = read.m_Mode;
  defaults.SetStepSizeVox(read.GetStepSizeVox());
  ExpectEqualRecords(defaults, read);
}

TEST(StreamlineTractographyParameters, BadFilesThrowNamingThePathAndChangeNothing)
{
  TemporaryDirectory folder;
  // Each text has a single defect. The malformed one breaks off after a valid Cutoff, so a loader
  // that assigns while it parses would already have changed the record.
  const struct
  {
    const char *name;
    const char *text; // null: no file
  } cases[] = {
    {"missing.stp", nullptr},
    {"malformed.stp", "{ \"Cutoff\": \"0.3\", "},
    {"notjson.stp", "<xml/>"},
    {"badfloat.stp", "{ \"Cutoff\": \"0,3\" }"},
    {"badint.stp", "{ \"SeedsPerVoxel\": \"two\" }"},
    {"badbool.stp", "{ \"FixSeed\": \"yes\" }"},
    {"badenum.stp", "{ \"EpConstraints\": \"7\" }"},
    {"badmode.stp", "{ \"Mode\": \"2\" }"},
    {"nan.stp", "{ \"MinTractLength\": \"nan\" }"},
    {"newer.stp", "{ \"version\": \"99\" }"},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    if (c.text)
      WriteText(path, std::string(c.text));
    // Starting from unusual values reveals both a partial load and a reset to defaults.
    StreamlineTractographyParameters p = Unusual();
    try
    {
      p.LoadParameters(path);
      // Reached only if the load did not throw; the comparison after the handler still runs.
      ADD_FAILURE() << "no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos) << e.GetDescription();
    }
    ExpectEqualRecords(Unusual(), p);
  }

  // Under a decimal-comma locale a "C" file still reads, and a comma is still refused.
  CommaLocale comma;
  if (!comma.active)
    GTEST_SKIP() << "no decimal-comma locale installed";
  const std::string good = folder.File("good.stp");
  WriteText(good, "{ \"Cutoff\": \"0.3\" }");
  StreamlineTractographyParameters p;
  p.LoadParameters(good);
  EXPECT_FLOAT_EQ(p.m_Cutoff, 0.3f);
  // The file written for this case in the loop above is still in the folder. Its "0,3" would be a
  // valid number in the active locale, so only parsing with \"C\" rules refuses it.
  EXPECT_THROW(p.LoadParameters(folder.File("badfloat.stp")), vorn::Exception);
}

TEST(StreamlineTractographyParameters, FailedWriteThrowsNamingThePathAndLeavesNothingBehind)
{
  TemporaryDirectory folder;
  const std::string missingFolder = folder.File("no/such/folder/param.stp");
  try
  {
    StreamlineTractographyParameters().SaveParameters(missingFolder);
    ADD_FAILURE() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(missingFolder), std::string::npos);
  }

  // A folder in the way of the target: the write fails, nothing is left beside it.
  const std::string blocked = folder.File("blocked.stp");
  // The folder gets content because an empty one could be removed or replaced on some platforms,
  // and the write might then succeed.
  std::filesystem::create_directories(std::filesystem::path(blocked) / "inside");
  EXPECT_THROW(StreamlineTractographyParameters().SaveParameters(blocked), vorn::Exception);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  std::size_t entries = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder.Path()))
  {
    (void)entry;
    ++entries;
  }
  // The iterator does not descend, so the blocking folder counts as one entry. A temporary file
  // left next to it would make two.
  EXPECT_EQ(entries, 1u);
}
