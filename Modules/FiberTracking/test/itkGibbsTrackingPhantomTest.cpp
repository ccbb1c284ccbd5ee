/*
 * Runs the global tracking filter on synthetic tube phantoms and checks its fibers against the
 * tubes the data came from. A test completes an oriented phantom first, because MakeGibbsFilter
 * computes the ODFs and a mask from it at once and would miss later changes. It then updates the
 * filter with stdout captured and reads the fibers back as polydata. The parameterized suite and
 * the turned grid are scored by Measure, the seed test compares two runs point by point, and the
 * mirrored grid is judged by the mean fiber orientation.
 */
#include "vornGibbsPhantoms.h"
#include "vornTestCaptureStdout.h"
#include "vornTestObliqueGeometry.h"

#include <gtest/gtest.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>

#include <chrono>

using namespace vorn::testing;

namespace
{
  // The name ends up in the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  struct Case
  {
    const char *name;
    Phantom (*make)();
  };

  class GibbsPhantom : public ::testing::TestWithParam<Case>
  {
  };

  TEST_P(GibbsPhantom, FibersFollowTheBundles)
  {
    const OrientedPhantom o(GetParam().make());
    auto filter = MakeGibbsFilter(o, 1.5e6);
    // Built again although the filter already has one: Measure looks up voxels in this image, so
    // filter and measure share it.
    auto mask = MakeGibbsMask(o);
    filter->SetMaskImage(mask);
    const auto started = std::chrono::steady_clock::now();
    {
      CaptureStdout quiet;
      filter->Update();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(filter->GetValidState());
    const GibbsQuality q = Measure(o, mask, filter->GetFiberPolyData());
    std::cout << GetParam().name << ": " << q.fibers << " fibers, " << q.segments << " segments, aligned " << q.aligned
              << ", particles " << filter->GetNumParticles() << ", connections " << filter->GetNumConnections()
              << ", weight " << filter->GetParticleWeight() << ", acceptance " << filter->GetProposalAcceptance()
              << ", " << seconds << " s; coverage";
    for (double c : q.coverage)
      std::cout << " " << c;
    std::cout << std::endl;
    // Zero-length segments count in q.segments but never as aligned, so they lower the share.
    EXPECT_GT(q.fibers, 5u);
    EXPECT_GE(q.aligned, 0.9);
    EXPECT_TRUE(q.allInside);
    // Checked per tube: a crossing that loses one bundle can still have well aligned fibers.
    for (double c : q.coverage)
      EXPECT_GE(c, 0.7);
  }

  INSTANTIATE_TEST_SUITE_P(Phantoms,
                           GibbsPhantom,
                           ::testing::Values(Case{"straight", &StraightPhantom},
                                             Case{"curved", &CurvedPhantom},
                                             Case{"crossing", &CrossingPhantom}),
                           [](const auto &info) { return std::string(info.param.name); });
} // namespace

TEST(GibbsPhantom, SeedZeroRepeatsTheRunExactly)
{
  const OrientedPhantom o(CurvedPhantom());
  vtkSmartPointer<vtkPolyData> runs[2];
  for (auto &fibers : runs)
  {
    // A new filter for each run, so that only the seed and the inputs can make the results equal.
    auto filter = MakeGibbsFilter(o, 500000);
    filter->SetMinFiberLength(3);
    CaptureStdout quiet;
    filter->Update();
    fibers = filter->GetFiberPolyData();
  }
  // Two empty results would pass the comparisons below.
  ASSERT_GT(runs[0]->GetNumberOfLines(), 0);
  ASSERT_EQ(runs[0]->GetNumberOfPoints(), runs[1]->GetNumberOfPoints());
  ASSERT_EQ(runs[0]->GetNumberOfLines(), runs[1]->GetNumberOfLines());
  for (vtkIdType k = 0; k < runs[0]->GetNumberOfPoints(); ++k)
    for (int d = 0; d < 3; ++d)
      ASSERT_EQ(runs[0]->GetPoint(k)[d], runs[1]->GetPoint(k)[d]);
}

TEST(GibbsPhantom, TurnedAndMovedGridsGiveFibersInWorldMillimetres)
{
  OrientedPhantom o(StraightPhantom());
  o.phantom.origin[0] = 12;
  o.phantom.origin[1] = -30;
  o.phantom.origin[2] = 7.5;
  const double a = 30 * M_PI / 180, b = 20 * M_PI / 180;
  vnl_matrix_fixed<double, 3, 3> z, x;
  z.set_identity();
  x.set_identity();
  z(0, 0) = z(1, 1) = std::cos(a);
  z(0, 1) = -std::sin(a);
  z(1, 0) = std::sin(a);
  x(1, 1) = x(2, 2) = std::cos(b);
  x(1, 2) = -std::sin(b);
  x(2, 1) = std::sin(b);
  // Tilts about x first, then turns about z: the grid's x axis becomes (0.866, 0.5, 0) in the
  // world. The product must stay orthonormal, since TubePoint inverts it by transposing.
  o.rotation = z * x;
  auto filter = MakeGibbsFilter(o, 1.5e6);
  auto mask = MakeGibbsMask(o);
  filter->SetMaskImage(mask);
  {
    CaptureStdout quiet;
    filter->Update();
  }
  ASSERT_TRUE(filter->GetValidState());
  const GibbsQuality q = Measure(o, mask, filter->GetFiberPolyData());
  EXPECT_GT(q.fibers, 5u);
  EXPECT_TRUE(q.allInside);
  EXPECT_GE(q.aligned, 0.9);
  EXPECT_GE(q.coverage.at(0), 0.7);
}

TEST(GibbsPhantom, FibersRunAlongTheWorldDirectionOfTheOdfsOnObliqueMirroredGrids)
{
  // One straight bundle along a world direction; the grid oblique, permuted
  // and mirrored. The ODFs hold world directions, the particles move in world
  // space: the fibers' mean orientation is the bundle's.
  const GridDirection layout = ObliquePermutedDirection();
  OrientedPhantom o(Phantom(24, 24, 24));
  o.phantom.origin[0] = -20, o.phantom.origin[1] = 35, o.phantom.origin[2] = 5;
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      o.rotation(r, c) = layout.m[r][c];
  const Vec3 d = ObliqueFibreDirection();
  // The tube in the grid's own frame (where the phantom defines it), along R^T d.
  const Vec3 axis = o.rotation.transpose() * d;
  // Starting 9 before the grid's middle with length 18 centres the tube; indices 0 to 23 have
  // their middle at 11.5.
  o.phantom.tubes.push_back(StraightTube(Vec3(11.5, 11.5, 11.5) - 9.0 * axis, axis, 18, 3.5));
  auto filter = MakeGibbsFilter(o, 1.5e6);
  {
    CaptureStdout quiet;
    filter->Update();
  }
  ASSERT_TRUE(filter->GetValidState());
  vtkPolyData *fibers = filter->GetFiberPolyData();
  ASSERT_GT(fibers->GetNumberOfLines(), 5);
  // The principal axis of the length-weighted orientation tensor of all segments.
  vnl_matrix_fixed<double, 3, 3> tensor(0.0);
  vtkCellArray *lines = fibers->GetLines();
  lines->InitTraversal();
  vtkIdType count = 0;
  const vtkIdType *ids = nullptr;
  while (lines->GetNextCell(count, ids))
    for (vtkIdType k = 1; k < count; ++k)
    {
      const Vec3 a(fibers->GetPoint(ids[k - 1])), b(fibers->GetPoint(ids[k]));
      const Vec3 s = b - a;
      const double length = s.magnitude();
      // s and -s add the same tensor, so a fiber's running direction does not matter. Dividing by
      // the length leaves a weight of one length: s = (2, 0, 0) adds 4 / 2 = 2.
      if (length > 0)
        tensor += outer_product(s, s) / length;
    }
  vnl_symmetric_eigensystem<double> eigen(tensor.as_matrix());
  // Eigenvalues come in ascending order, so column 2 belongs to the largest.
  const Vec3 principal(eigen.get_eigenvector(2).data_block());
  EXPECT_LT(AxisAngleDeg(principal.data_block(), d.data_block()), 1.0);
}
