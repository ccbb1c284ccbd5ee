// The apps that load quietly keep the readers' chatter off standard output,
// but what a reader warns about or refuses reaches standard error: a .trk
// whose header announces more fibers than it holds (read whole, with a
// warning), a .trk whose voxel size is 0 (nibabel reads such a file as NaN
// points, so it is refused), and a NIfTI ROI whose sform holds a shear.
// Needs /usr/bin/python3 with python3-nibabel.
#include "../../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"

#include <cmath>
#include <filesystem>
#include <sstream>

using namespace vorn::testing;

namespace quiet_load_test
{
  // Writes v2.trk, v0.trk (voxel size 0), nc.trk (v2.trk announcing 3
  // fibers), lines.tck and sheared.nii.gz into the folder given, and prints:
  // the number of points nibabel reads from v0.trk that are not finite, then
  // the streamline count and mean length nibabel reads from v2.trk.
  const char *const WriteFiles = R"PY(
import struct, sys, warnings
import numpy as np
import nibabel as nib
from nibabel.streamlines import Tractogram, TrkFile

warnings.simplefilter("ignore")
folder = sys.argv[1]
lines = [np.array([[4, 4, 4], [14, 4, 4], [14, 16, 4]], np.float32),
         np.array([[2, 3, 2], [2, 3, 9], [5, 7, 9], [5, 7, 15]], np.float32)]
header = {"dimensions": (20, 20, 20), "voxel_sizes": (2, 2, 2), "voxel_order": "RAS",
          "voxel_to_rasmm": np.array([[2.0, 0, 0, -10], [0, 2.0, 0, -12], [0, 0, 2.0, 3], [0, 0, 0, 1]])}
TrkFile(Tractogram(lines, affine_to_rasmm=np.eye(4)), header=header).save(f"{folder}/v2.trk")
data = bytearray(open(f"{folder}/v2.trk", "rb").read())
announcing = bytearray(data)
announcing[988:992] = struct.pack("<i", 3)  # n_count
open(f"{folder}/nc.trk", "wb").write(announcing)
data[12:24] = struct.pack("<3f", 0.0, 0.0, 0.0)  # voxel_size
open(f"{folder}/v0.trk", "wb").write(data)
zero = np.concatenate(list(nib.streamlines.load(f"{folder}/v0.trk").streamlines))
two = nib.streamlines.load(f"{folder}/v2.trk").streamlines
lengths = [np.sum(np.linalg.norm(np.diff(s.astype(np.float64), axis=0), axis=1)) for s in two]
print(int(np.sum(~np.isfinite(zero))), len(two), np.mean(lengths))
nib.streamlines.save(Tractogram(lines, affine_to_rasmm=np.eye(4)), f"{folder}/lines.tck")
roi = nib.Nifti1Image(np.ones((20, 20, 20), np.uint8), np.eye(4))
roi.set_qform(np.eye(4), code=1)
roi.set_sform(np.array([[1.0, 0.02, 0, 0], [0, 1.0, 0, 0], [0, 0, 1.0, 0], [0, 0, 0, 1]]), code=1)
nib.save(roi, f"{folder}/sheared.nii.gz")
)PY";

  /** The lines of text that hold the needle. */
  std::size_t LinesWith(const std::string &text, const std::string &needle)
  {
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line.find(needle) != std::string::npos ? 1 : 0;
    return count;
  }
} // namespace quiet_load_test

TEST(VornQuietLoadWarningsCrossTool, ReadersWarningsReachStandardErrorFromEveryQuietLoad)
{
  using namespace quiet_load_test;
  TemporaryDirectory folder;
  const ProgramResult written = RunProgram("/usr/bin/python3", {"-c", WriteFiles, folder.Path().string()});
  ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
  std::istringstream numbers(written.out);
  long notFinite = 0, fibers = 0;
  double meanLength = 0;
  ASSERT_TRUE(numbers >> notFinite >> fibers >> meanLength) << written.out;
  // nibabel divides by the voxel size: a size of 0 leaves no point where it was.
  EXPECT_EQ(notFinite, 3 * 7);
  const std::string v0 = folder.File("v0.trk");
  const std::string nc = folder.File("nc.trk");

  // Read streamline by streamline: every fiber, with the reader's warning.
  const std::string stats = folder.File("stats.txt");
  const ProgramResult statistics = RunProgram(BuiltProgram("VornFiberStatistics"), {"-i", nc, "-o", stats});
  ASSERT_EQ(statistics.exitCode, 0) << statistics.out << statistics.err;
  // One warning naming the file (by its path or its name).
  EXPECT_EQ(LinesWith(statistics.err, "nc.trk"), 1u) << statistics.err;
  EXPECT_EQ(LinesWith(statistics.out, "nc.trk"), 1u) << "only the app's own record names it:\n" << statistics.out;
  const std::string text = ReadText(stats);
  EXPECT_NE(text.find("  Number of fibers: " + std::to_string(fibers) + "\n"), std::string::npos) << text;
  const std::size_t mean = text.find("  Mean fiber length: ");
  ASSERT_NE(mean, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(mean + 21)), meanLength, 1e-4 * meanLength) << text;

  // A voxel size of 0 leaves no usable point: one line on standard error
  // naming the file, exit 1, nothing written.
  const std::string refusedStats = folder.File("refused.txt");
  const ProgramResult refused = RunProgram(BuiltProgram("VornFiberStatistics"), {"-i", v0, "-o", refusedStats});
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_EQ(LinesWith(refused.err, "v0.trk"), 1u) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(refusedStats));

  // Read through the reader by a file list: the warning, and no header printout.
  const ProgramResult joined = RunProgram(BuiltProgram("VornFiberJoin"), {"-i", nc, "-o", folder.File("joined.fib")});
  ASSERT_EQ(joined.exitCode, 0) << joined.out << joined.err;
  EXPECT_EQ(LinesWith(joined.err, "nc.trk"), 1u) << joined.err;
  EXPECT_EQ(joined.out.find("voxel_size"), std::string::npos) << joined.out;

  // ROI images loaded quietly: the image reader's warning about the shear.
  const std::string roi = folder.File("sheared.nii.gz");
  const ProgramResult extracted = RunProgram(
      BuiltProgram("VornFiberExtractionRoi"), {"-i", folder.File("lines.tck"), "-o", folder.File("x_"), "--rois", roi});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.out << extracted.err;
  EXPECT_EQ(LinesWith(extracted.err, roi + ": its sform holds a shear"), 1u) << extracted.err;
  EXPECT_EQ(LinesWith(extracted.out, "sform"), 0u) << extracted.out;
}
