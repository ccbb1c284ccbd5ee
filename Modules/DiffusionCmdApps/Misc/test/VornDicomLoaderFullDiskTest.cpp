// The DICOM loader on a device too small for its NIfTI output: one line, the
// old image and its gradient files byte for byte, nothing staged left.

#include "vornDicomAppsTestSupport.h"
#include "vornTestSmallDevice.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace vorn::testing;

TEST(VornDiffusionDicomLoader, AFullDeviceKeepsTheOldImageAndGradientFiles)
{
  TemporaryDirectory folder;
  // Four volumes of 32 x 32 x 4 voxels: 32 KiB of pixels on a 16 KiB device.
  DicomSeries series;
  series.size = 32;
  series.slices = 4;
  series.volumes = {{0, {}}, {1000, {1, 0, 0}}, {1000, {0, 1, 0}}, {1000, {0, 0, 1}}};
  WriteSeries(folder.Path() / "series", series);

  const SmallDevice device(folder.Path() / "device", 16 << 10);
  // With some room, and with none left (a tmpfs only).
  for (const bool full : {false, true})
    for (const std::string name : {"d.nii", "d.nii.gz"})
    {
      if (full && !device.IsMounted())
        continue;
      SCOPED_TRACE(name + " " + device.What() + (full ? " (full)" : ""));
      device.Clear();
      const std::string output = (device.Path() / name).string();
      std::ofstream(output) << "the result of an earlier run";
      std::ofstream(device.Path() / "d.bvals") << "0 1000";
      std::ofstream(device.Path() / "d.bvecs") << "0 1\n0 0\n0 0\n";
      if (full)
      {
        ASSERT_TRUE(device.Fill());
      }
      const std::map<std::string, std::string> before = FolderContent(device.Path());
      ExpectFullDeviceRefusal(
        device.Run(BuiltProgram("VornDiffusionDicomLoader"), {"-i", (folder.Path() / "series").string(), "-o", output}),
        output);
      EXPECT_TRUE(FolderContent(device.Path()) == before) << "the folder changed";
    }
}
