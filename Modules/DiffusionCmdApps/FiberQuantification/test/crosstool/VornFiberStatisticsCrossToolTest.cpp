// Fibre statistics of .trk files that nibabel writes (oblique voxel-to-RAS
// matrices, voxel orders RAS, LPS and LAS, per-point scalars and per-fiber
// properties): the block read fiber by fiber is the loaded bundle's, and its
// counts, mean length and extents are what nibabel reads from the same file.
// Needs /usr/bin/python3 with python3-nibabel.
#include "../../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"

#include <cmath>
#include <map>

using namespace vorn::testing;

namespace
{
  // Writes the files into the folder given, and for each a line: name,
  // streamlines, points, mean length and the extents along x, y, z (mm).
  const char *const WriteTrkFiles = R"PY(
import sys
import numpy as np
import nibabel as nib
from nibabel.streamlines import Tractogram, TrkFile

folder = sys.argv[1]
rng = np.random.default_rng(7)
affine = np.array([[-1.5, 0.1, 0.0, 40.0], [0.05, 2.0, 0.0, -30.0], [0.0, 0.0, 2.5, -12.0], [0.0, 0.0, 0.0, 1.0]])

def streamlines(n):
    lines = []
    for _ in range(n):
        k = int(rng.integers(1, 40))
        lines.append((rng.normal(size=(k, 3)).cumsum(0) * 2 + [10, 20, 30]).astype(np.float32))
    return lines

def save(name, lines, order, scalars, properties):
    per_point = {f"s{j}": [rng.random((len(s), 1)).astype(np.float32) for s in lines] for j in range(scalars)}
    per_line = {f"p{j}": rng.random((len(lines), 1)).astype(np.float32) for j in range(properties)}
    header = {"dimensions": (30, 40, 20), "voxel_sizes": (1.5, 2.0, 2.5), "voxel_to_rasmm": affine,
              "voxel_order": order}
    TrkFile(Tractogram(lines, data_per_point=per_point, data_per_streamline=per_line, affine_to_rasmm=np.eye(4)),
            header=header).save(f"{folder}/{name}.trk")
    # The known answer: what nibabel reads back, in RAS millimetres.
    read = nib.streamlines.load(f"{folder}/{name}.trk").streamlines
    assert TrkFile.load(f"{folder}/{name}.trk").header["nb_scalars_per_point"] == scalars
    points = np.concatenate(list(read)) if len(read) else np.zeros((0, 3))
    lengths = [np.sum(np.linalg.norm(np.diff(s, axis=0), axis=1)) for s in read]
    extent = points.max(0) - points.min(0) if len(points) else np.ones(3)
    print(name, len(read), len(points), np.mean(lengths) if lengths else 0.0, *extent)

save("ras", streamlines(60), "RAS", 0, 0)
save("lps", streamlines(60), "LPS", 2, 3)
save("las", streamlines(60), "LAS", 1, 0)
save("empty", [], "RAS", 0, 0)
data = open(f"{folder}/ras.trk", "rb").read()
open(f"{folder}/cut.trk", "wb").write(data[:-7])
)PY";

  // One line of the script's output. The empty tractogram arrives as 0 fibers, 0 points, mean
  // length 0 and an extent of 1 along each axis, because the script substitutes ones when there
  // are no points.
  struct Expected
  {
    long fibers = 0, points = 0;
    double meanLength = 0, extent[3] = {};
  };

  // Returns the value behind the first match of the label. The two leading spaces match the
  // Indent(2) that LoadedBlock prints with. In "  Number of fibers: 60" the label has 18
  // characters, so parsing starts 20 characters after the match and stops at the line end.
  double Number(const std::string &text, const std::string &label)
  {
    const std::size_t at = text.find("  " + label);
    EXPECT_NE(at, std::string::npos) << label << " in\n" << text;
    // EXPECT_NE does not leave the function, so a missing label still gets here. NaN equals
    // nothing and is near nothing, so the caller's check fails too.
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + 2 + label.size()));
  }

  // Builds the whole text the app has to write, from a bundle loaded at once. The test compares it
  // character by character, so the path must be spelled as it is passed to -i, and the dashes and
  // blank lines count.
  std::string LoadedBlock(const std::string &path)
  {
    std::ostringstream text;
    text << "File: " << path << "\n";
    vorn::IOUtil::Load<vorn::FiberBundle>(path)->PrintSelf(text, itk::Indent(2));
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  }
} // namespace

TEST(VornFiberStatisticsCrossTool, TrkFilesOfNibabelGiveTheLoadedBlockAndNibabelsNumbers)
{
  TemporaryDirectory folder;
  const ProgramResult written = RunProgram("/usr/bin/python3", {"-c", WriteTrkFiles, folder.Path().string()});
  ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
  std::map<std::string, Expected> expected;
  std::istringstream lines(written.out);
  std::string name;
  Expected e;
  // Extraction follows the order of the script's print call. A field that does not parse ends the
  // loop early, which the count below then catches.
  while (lines >> name >> e.fibers >> e.points >> e.meanLength >> e.extent[0] >> e.extent[1] >> e.extent[2])
    expected[name] = e;
  // ras, lps, las and empty; cut.trk is written without a line of its own.
  ASSERT_EQ(expected.size(), 4u) << written.out;

  // Each pass writes to this same path, so text kept from an earlier file would break the exact
  // comparison.
  const std::string out = folder.File("stats.txt");
  for (const auto &[file, known] : expected)
  {
    SCOPED_TRACE(file);
    const std::string path = folder.File(file + ".trk");
    const ProgramResult run = RunProgram(BuiltProgram("VornFiberStatistics"), {"-i", path, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = ReadText(out);
    EXPECT_EQ(text, LoadedBlock(path));
    EXPECT_EQ(Number(text, "Number of fibers: "), known.fibers);
    EXPECT_EQ(Number(text, "Number of points: "), known.points);
    // The 1 keeps a tolerance of 1e-4 for the empty file, whose mean is 0; a mean of 100 mm allows
    // about 0.01 mm.
    EXPECT_NEAR(Number(text, "Mean fiber length: "), known.meanLength, 1e-4 * (1 + known.meanLength));
    const char *axes[3] = {"Extent x: ", "Extent y: ", "Extent z: "};
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(Number(text, axes[axis]), known.extent[axis], 1e-3) << axes[axis];
  }

  // A file cut short: refused, naming it, as the reader refuses it.
  const std::string cut = folder.File("cut.trk");
  // The output name differs from stats.txt, which already exists by now and would defeat the final
  // check.
  const ProgramResult refused = RunProgram(BuiltProgram("VornFiberStatistics"), {"-i", cut, "-o", folder.File("cut.txt")});
  EXPECT_EQ(refused.exitCode, 1);
  try
  {
    vorn::IOUtil::Load(cut);
    ADD_FAILURE() << "the reader read a cut file";
  }
  catch (const itk::ExceptionObject &failure)
  {
    // Equality also rules out any further output on standard error.
    EXPECT_EQ(refused.err, std::string(failure.GetDescription()) + "\n");
  }
  // The comparison above would also hold if both messages lacked these details, so they are
  // checked separately.
  EXPECT_NE(refused.err.find(cut), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("ends inside fiber"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("cut.txt")));
}
