/*
 * Checks how GibbsFilter reads its parameters from a .gtp XML file before tracking and writes them
 * back afterwards. The helpers build such files from attribute fragments, run the filter silently
 * and read saved files back as numbers. Most runs use zero iterations or stop early, since the
 * parameters matter here and not the fibers. A failed load ends the run as invalid, whereas a
 * failed save is only reported.
 */
#include "vornGibbsTestSupport.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

using namespace vorn::testing;

namespace
{
  // An empty path means that nothing is loaded or saved. No weight is set here, so it must come
  // from the file or from the test.
  GibbsFilter::Pointer FilterWithFile(const std::string &load, const std::string &save = std::string())
  {
    auto filter = GibbsFilter::New();
    filter->SetOdfImage(SmallOdf(4));
    filter->SetRandomSeed(0);
    filter->SetLoadParameterFile(load);
    filter->SetSaveParameterFile(save);
    return filter;
  }

  void RunQuietly(GibbsFilter *filter)
  {
    CaptureStdout quiet;
    filter->Update();
  }

  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // filter opens it.
  void Write(const std::string &file, const std::string &text) { std::ofstream(file) << text; }

  std::string ParameterSet(const std::string &attributes)
  {
    return "<global_tracking_parameter_file>\n  <parameter_set " + attributes + "/>\n</global_tracking_parameter_file>\n";
  }

  // Joined with Rest this is a full set except for temp_end, which each test adds, spoils or
  // leaves out. The trailing blanks keep the joined attributes apart.
  const std::string AllButEnd = R"(iterations="0" particle_length="2" particle_width="0.75" particle_weight="0.002" )"
                                R"(temp_start="0.2" )";
  const std::string Rest = R"(inexbalance="-1.5" fiber_length="19.9" curvature_threshold="45")";

  // Reads the file with tinyxml2 directly, so the check does not depend on the filter's own
  // loader.
  std::map<std::string, double> Attributes(const std::string &file)
  {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS) << file;
    std::map<std::string, double> values;
    const tinyxml2::XMLElement *set = document.RootElement()->FirstChildElement("parameter_set");
    for (const tinyxml2::XMLAttribute *a = set->FirstAttribute(); a; a = a->Next())
      values[a->Name()] = a->DoubleValue();
    return values;
  }
} // namespace

TEST(GibbsParameterFile, LoadsSavesAndLoadsBackTheSameParameters)
{
  TemporaryDirectory folder;
  const std::string first = folder.File("first.gtp");
  // A declaration and a comment before the root element.
  Write(first, "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n" +
                 ParameterSet(AllButEnd + R"(temp_end="0.003" )" + Rest + R"( file_version="0.1")"));
  CapturingLogBackend log;
  auto filter = FilterWithFile(first, folder.File("run1"));
  RunQuietly(filter);
  ASSERT_TRUE(filter->GetValidState());
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: loading parameter file " + first));
  const auto loaded = FindRecord(log, "GibbsTrackingFilter: parameter file loaded successfully");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->functionName, "LoadParameters");
  EXPECT_FLOAT_EQ(filter->GetParticleLength(), 2.0f);
  EXPECT_FLOAT_EQ(filter->GetParticleWidth(), 0.75f);
  EXPECT_FLOAT_EQ(filter->GetParticleWeight(), 0.002f);
  EXPECT_EQ(filter->GetIterations(), 0);
  // The fraction is cut off, not rounded: 19.9 becomes 19, and 19 is also what gets saved.
  EXPECT_TRUE(Logged(log, "Min. fiber length: 19"));
  // The file holds degrees while the filter works with the cosine: cos(45°) = 0.707107. Saving
  // converts back, hence the tolerance on the 45 below.
  EXPECT_TRUE(Logged(log, "Curvature threshold: 0.707107"));
  EXPECT_TRUE(Logged(log, "In/Ex balance: -1.5"));
  EXPECT_TRUE(Logged(log, "Start temperature: 0.2"));
  EXPECT_TRUE(Logged(log, "End temperature: 0.003"));

  // Saved under run1.gtp, the member keeps the extension.
  const std::string saved = folder.File("run1.gtp");
  ASSERT_TRUE(std::filesystem::exists(saved));
  // The message shows the name as the caller set it; ".gtp" is added only for the file on disk.
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: saving parameter file " + folder.File("run1")));
  const auto written = FindRecord(log, "GibbsTrackingFilter: parameter file saved successfully");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->functionName, "SaveParameters");
  auto values = Attributes(saved);
  // The nine parameters of the loaded set, without its file_version. The size is checked first
  // because operator[] adds a 0 for a name that is absent.
  EXPECT_EQ(values.size(), 9u);
  EXPECT_EQ(values["fiber_length"], 19);
  EXPECT_NEAR(values["curvature_threshold"], 45, 1e-3);
  EXPECT_NEAR(values["temp_end"], 0.003, 1e-9);

  // Loading the saved file and saving again gives the same values.
  auto again = FilterWithFile(saved, folder.File("run2.gtp"));
  RunQuietly(again);
  ASSERT_TRUE(again->GetValidState());
  auto second = Attributes(folder.File("run2.gtp"));
  // The tolerance has a relative and an absolute part, so that iterations, which is 0, can be
  // compared too. For -1.5 it comes to 2.5e-6.
  for (const auto &[name, value] : values)
    EXPECT_NEAR(second[name], value, std::abs(value) * 1e-6 + 1e-6) << name;

  // Only a lower-case ".gtp" counts as the extension.
  auto upper = FilterWithFile(saved, folder.File("run1.GTP"));
  RunQuietly(upper);
  EXPECT_TRUE(std::filesystem::exists(folder.File("run1.GTP.gtp")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("run1.GTP")));
}

TEST(GibbsParameterFile, ReadsExponentNumbers)
{
  TemporaryDirectory folder;
  const std::string file = folder.File("long.gtp");
  Write(file, ParameterSet(R"(iterations="1e9" particle_length="0" particle_width="0" particle_weight="1e-3" )"
                           R"(temp_start="0.1" temp_end="0.001" )" +
                           Rest));
  auto filter = FilterWithFile(file);
  // Stopped before the first step.
  ActOnRecord stop("Iterations: ", [&] { filter->SetAbortTracking(true); });
  CapturingLogBackend log;
  RunQuietly(filter);
  EXPECT_TRUE(filter->GetValidState());
  // An integer parser would stop at the "e" and return 1.
  EXPECT_EQ(filter->GetIterations(), 1e9);
  EXPECT_TRUE(Logged(log, "Iterations: 1e+09"));
  EXPECT_FLOAT_EQ(filter->GetParticleLength(), 1.5f); // 0 stays automatic
}

TEST(GibbsParameterFile, AFileThatDoesNotLoadFailsTheRun)
{
  TemporaryDirectory folder;
  // Attributes are stored one by one as they are read, so a failure at temp_end leaves the five
  // before it changed. In the last case the trailing "x" makes the number invalid; its flag is
  // false because its values 10, 1 and 1 are not those compared below.
  const struct
  {
    const char *name;
    std::string content; // empty: no file at all
    bool earlierStored;  // iterations, length, width, weight and start temperature read before the failure
  } cases[] = {{"missing.gtp", "", false},
               {"garbage.gtp", "<global_tracking_parameter_file><parameter_set", false},
               {"no_set.gtp", "<global_tracking_parameter_file/>", false},
               {"no_temp_end.gtp", ParameterSet(AllButEnd + Rest), true},
               {"negative_iterations.gtp", ParameterSet(R"(iterations="-10" )" + Rest), false},
               {"nan_temperature.gtp", ParameterSet(AllButEnd + R"(temp_end="nan" )" + Rest), true},
               {"zero_temperature.gtp", ParameterSet(AllButEnd + R"(temp_end="0" )" + Rest), true},
               {"text_weight.gtp", ParameterSet(R"(iterations="10" particle_length="1" particle_width="1" )"
                                                R"(particle_weight="0.1x")"),
                false}};
  for (const auto &c : cases)
  {
    const std::string file = folder.File(c.name);
    if (!c.content.empty())
      Write(file, c.content);
    CapturingLogBackend log;
    // The name already ends in ".gtp", so no second extension is added and the check for this
    // exact path is meaningful.
    auto filter = FilterWithFile(file, folder.File(std::string("saved_") + c.name));
    // Differs from the 0.002 in the files, so the check below can tell that the weight was really
    // overwritten.
    filter->SetParticleWeight(0.001f);
    // A failed load must also release a waiting request.
    filter->m_BuildFibers = true;
    RunQuietly(filter);
    EXPECT_FALSE(filter->GetValidState()) << c.name;
    EXPECT_TRUE(filter->m_AbortTracking) << c.name;
    EXPECT_FALSE(filter->m_BuildFibers) << c.name;
    EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: could not load parameter file")) << c.name;
    const auto error = FindRecord(log, "GibbsTrackingFilter: could not load parameter file " + file);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->level, vorn::Error);
    // No annealing, no fibers, no summary, nothing saved.
    EXPECT_FALSE(FindRecord(log, "GibbsTrackingFilter: finished gibbs tracking")) << c.name;
    // The run ended before any fibers were built, so there is not even an empty result.
    EXPECT_EQ(filter->GetFiberPolyData(), nullptr) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.File(std::string("saved_") + c.name))) << c.name;
    if (c.earlierStored)
    {
      EXPECT_EQ(filter->GetIterations(), 0) << c.name;
      EXPECT_FLOAT_EQ(filter->GetParticleLength(), 2.0f) << c.name;
      EXPECT_FLOAT_EQ(filter->GetParticleWidth(), 0.75f) << c.name;
      EXPECT_FLOAT_EQ(filter->GetParticleWeight(), 0.002f) << c.name;
    }
  }
}

TEST(GibbsParameterFile, ASaveThatCannotBeWrittenIsReported)
{
  TemporaryDirectory folder;
  CapturingLogBackend log;
  // The parent folders do not exist, so the file cannot be opened for writing.
  auto filter = FilterWithFile("", folder.File("no/such/folder/run"));
  filter->SetParticleWeight(0.001f);
  filter->SetIterations(0);
  RunQuietly(filter);
  // The tracking itself succeeded, and a failed save does not make its result invalid.
  EXPECT_TRUE(filter->GetValidState());
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: could not save parameter file"));
  EXPECT_FALSE(Logged(log, "GibbsTrackingFilter: parameter file saved successfully"));
}
