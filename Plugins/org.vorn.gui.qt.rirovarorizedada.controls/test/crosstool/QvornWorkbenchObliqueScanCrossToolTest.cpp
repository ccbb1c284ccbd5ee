// DIPY's small_64D, a scan stored oblique with permuted axes, opened in the
// workbench: the windows frame the world box that nibabel computes from the
// file's affine, the crosshair sits on its centre and every 2-D window slices
// through its middle. Needs python3-dipy (its sample data) and python3-nibabel.
#include "QvornRenderWindowPart.h"
#include "QvornWorkbenchWindow.h"
#include "vornViewTestHarness.h"

#include "vornFramingExpectations.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  // The file and its world box (LPS, out to the voxels' outer faces) as nibabel reads it.
  const char *const Peer = R"(
import itertools, numpy as np, nibabel as nib
from dipy.data import get_fnames
path = get_fnames('small_64D')[0]
image = nib.load(path)
shape = image.shape[:3]
corners = np.array([[i - 0.5 if not c else s - 0.5 for c, s, i in zip(corner, shape, (0, 0, 0))]
                    for corner in itertools.product((0, 1), repeat=3)])
world = nib.affines.apply_affine(image.affine, corners) * [-1, -1, 1]
print(path)
print(*world.min(axis=0), *world.max(axis=0), min(image.header.get_zooms()[:3]))
)";
} // namespace

TEST(WorkbenchObliqueScan, ReinitFramesTheWorldBoxNibabelComputes)
{
  const vorn::testing::ProgramResult peer = vorn::testing::RunProgram("/usr/bin/python3", {"-c", Peer});
  ASSERT_EQ(0, peer.exitCode) << peer.err;
  std::istringstream lines(peer.out);
  std::string path;
  std::getline(lines, path);
  vorn::Point3D low, high;
  double voxel = 0;
  lines >> low[0] >> low[1] >> low[2] >> high[0] >> high[1] >> high[2] >> voxel;
  ASSERT_TRUE(lines) << peer.out;

  vorn::ViewTestHarness::EnsureApplication();
  QvornWorkbenchWindow window;
  ASSERT_TRUE(window.OpenFile(QString::fromStdString(path)));
  QvornRenderWindowPart *part = window.GetRenderWindowPart();
  part->SetSelectedPosition(low); // elsewhere, then Reinit
  part->Fit();

  vorn::testing::ExpectFramed(*part, low, high, voxel);
}
