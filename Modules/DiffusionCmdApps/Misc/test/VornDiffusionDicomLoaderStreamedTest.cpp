// The DICOM loader writes a mosaic series to NIfTI as it cuts the mosaics:
// the file holds the series as nibabel reads it, is the file of the DWI
// loaded whole (prefix mode, which merges in memory) on 1 and 8 threads, and
// a device too small for it keeps the old files.

#include "vornDicomAppsTestSupport.h"
#include "vornTestRunProgram.h"
#include "vornTestSmallDevice.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  ProgramResult Loader(const std::vector<std::string> &arguments, const char *threads = "1")
  {
    setenv("ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS", threads, 1);
    ProgramResult result = RunProgram(BuiltProgram("VornDiffusionDicomLoader"), arguments);
    unsetenv("ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS");
    return result;
  }

  DicomSeries MosaicSeries()
  {
    DicomSeries series;
    series.vendor = DicomVendor::SiemensMosaic;
    series.size = 5;
    series.slices = 7;
    series.mosaic = 15;
    // Volume 2 has b > 0 and no direction: it is left out.
    series.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {}}, {2000, {0, 0, 1}}};
    return series;
  }
} // namespace

TEST(VornDiffusionDicomLoader, AStreamedMosaicSeriesIsTheInMemoryDwisFileAsNibabelReadsIt)
{
  TemporaryDirectory root;
  WriteSeries(root.Path() / "run1", MosaicSeries());
  const std::string series = (root.Path() / "run1").string();
  for (const std::string extension : {".nii", ".nii.gz"})
  {
    SCOPED_TRACE(extension);
    const ProgramResult whole = Loader({"-i", root.Path().string(), "-p", "run", "-o", root.File("whole" + extension)});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    for (const char *threads : {"1", "8"})
    {
      const std::string name = std::string("streamed") + threads;
      const ProgramResult run = Loader({"-i", series, "-o", root.File(name + extension)}, threads);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const std::map<std::string, std::string> content = FolderContent(root.Path());
      for (const std::string &suffix : {extension, std::string(".bvals"), std::string(".bvecs")})
        EXPECT_TRUE(content.at("whole" + suffix) == content.at(name + suffix)) << threads << " threads: " << suffix;
    }
  }

  // Voxel (x, y) of slice z in kept volume v as the fixture wrote it; the
  // b-values of the kept volumes.
  static const char *const check = R"(
import sys
import numpy as np, nibabel as nib
data = np.asarray(nib.load(sys.argv[1]).dataobj)
x, y, z = np.meshgrid(*[np.arange(n) for n in data.shape[:3]], indexing='ij')
for i, v in enumerate([0, 1, 3]):
    assert np.array_equal(data[..., i], 1000 * v + 100 * z + 10 * y + x), v
print(data.shape, data.dtype, open(sys.argv[2]).read().split())
)";
  for (const std::string extension : {".nii", ".nii.gz"})
  {
    const ProgramResult peer =
      RunProgram("/usr/bin/python3", {"-c", check, root.File("streamed1" + extension), root.File("streamed1.bvals")});
    EXPECT_EQ(peer.exitCode, 0) << peer.out << peer.err;
    EXPECT_EQ(peer.out, "(5, 5, 7, 3) int16 ['0', '1000', '2000']\n") << peer.err;
  }
}

TEST(VornDiffusionDicomLoader, AFullDeviceKeepsTheOldFilesOfAStreamedMosaicSeries)
{
  TemporaryDirectory folder;
  // Four volumes of 32 x 32 x 4 voxels: 32 KiB of pixels on a 16 KiB device.
  DicomSeries series;
  series.vendor = DicomVendor::SiemensMosaic;
  series.size = 32;
  series.slices = 4;
  series.mosaic = 64;
  series.volumes = {{0, {}}, {1000, {1, 0, 0}}, {1000, {0, 1, 0}}, {1000, {0, 0, 1}}};
  WriteSeries(folder.Path() / "series", series);

  const SmallDevice device(folder.Path() / "device", 16 << 10);
  for (const std::string name : {"d.nii", "d.nii.gz"})
  {
    SCOPED_TRACE(name + " " + device.What());
    device.Clear();
    const std::string output = (device.Path() / name).string();
    std::ofstream(output) << "the result of an earlier run";
    std::ofstream(device.Path() / "d.bvals") << "0 1000";
    std::ofstream(device.Path() / "d.bvecs") << "0 1\n0 0\n0 0\n";
    const std::map<std::string, std::string> before = FolderContent(device.Path());
    ExpectFullDeviceRefusal(
      device.Run(BuiltProgram("VornDiffusionDicomLoader"), {"-i", (folder.Path() / "series").string(), "-o", output}),
      output);
    EXPECT_TRUE(FolderContent(device.Path()) == before) << "the folder changed";
  }
}
