// The modelling apps load VTK only where they need it: the libraries a whole
// run loads (at start and later), chained as a user runs them.
#include "vornReconstructionAppTestFixtures.h"

#include "vornTestLoadedLibraries.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn::testing;

TEST(VornModellingApps, LoadVtkOnlyForTheSphereMesh)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("dwi.dwi"),
           {AxialTensor({1, 0, 0}, 1.7e-3, 0.3e-3), AxialTensor({0, 1, 0}, 1.7e-3, 0.3e-3)},
           Shells({1000}, FibonacciDirections(60)));

  struct Step
  {
    const char *program;
    std::vector<std::string> arguments;
    std::string written;
  };
  // Each step reads what the one before wrote.
  const std::vector<Step> fits{
    {"VornTensorReconstruction", {"-i", folder.File("dwi.dwi"), "-o", folder.File("t.dti")}, "t.dti"},
    {"VornDiffusionIndices", {"-i", folder.File("t.dti"), "-o", folder.File("fa"), "--index", "fa"}, "fa.nii.gz"},
    {"VornQballReconstruction", {"-i", folder.File("dwi.dwi"), "-o", folder.File("sh.nii.gz")}, "sh.nii.gz"},
    {"VornShToOdfImage", {"-i", folder.File("sh.nii.gz"), "-o", folder.File("odf.odf")}, "odf.odf"}};
  for (const Step &step : fits)
  {
    SCOPED_TRACE(step.program);
    const LoadedLibrariesRun run = RunListingLoadedLibraries(BuiltProgram(step.program), step.arguments);
    ASSERT_EQ(run.run.exitCode, 0) << run.run.out << run.run.err;
    ASSERT_TRUE(std::filesystem::exists(folder.File(step.written)));
    // What the run did load is listed, so the list is the run's.
    EXPECT_TRUE(run.Loaded("^libITKCommon")) << run.List();
    EXPECT_FALSE(run.Loaded("^libvtk|^libVornCoreVtk|^libVornDiffusionModellingVtk")) << run.List();
  }

  // The peak search walks the neighbours of the sphere's directions, which come
  // from VTK's triangulation: the app loads the modelling library's VTK
  // companion for it, and VTK's data and filter core with it, nothing that draws.
  const LoadedLibrariesRun peaks = RunListingLoadedLibraries(
    BuiltProgram("VornOdfPeakExtraction"), {"-i", folder.File("sh.nii.gz"), "-o", folder.File("p"), "--shOrder", "4"});
  ASSERT_EQ(peaks.run.exitCode, 0) << peaks.run.out << peaks.run.err;
  EXPECT_TRUE(peaks.Loaded("^libVornDiffusionModellingVtk\\.so$")) << peaks.List();
  EXPECT_TRUE(peaks.Loaded("^libvtkFiltersCore")) << peaks.List();
  EXPECT_FALSE(peaks.Loaded("^libvtkRendering|^libVornCoreVtk")) << peaks.List();
}
