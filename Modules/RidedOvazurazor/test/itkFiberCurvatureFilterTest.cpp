/*
 * Checks the curvature filter on small fibers whose expected pieces can be counted by hand. The
 * helpers build a bundle from point lists, run the filter once with given settings and read the
 * result back as point lists, so whole tractograms are compared with ==. The coordinates are small
 * whole numbers, which floating point stores exactly, and this is what makes the exact comparison
 * possible.
 */
#include "itkFiberCurvatureFilter.h"

#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cstring>

namespace
{
  using Point = std::array<double, 3>;
  using Fiber = std::vector<Point>;

  vorn::FiberBundle::Pointer MakeBundle(const std::vector<Fiber> &fibers)
  {
    vorn::fibers::FiberBuilder builder;
    for (const Fiber &f : fibers)
      builder.Append(f);
    return vorn::FiberBundle::New(builder.PolyData());
  }

  std::vector<Fiber> FibersOf(vorn::FiberBundle *bundle)
  {
    std::vector<Fiber> fibers;
    for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
      fibers.push_back(vorn::fibers::ReadFiber(bundle->GetFiberPolyData(), i));
    return fibers;
  }

  /** Points 1 mm apart from `from`, `steps` along `direction`. */
  Fiber Walk(Point from, const Point &direction, int steps)
  {
    // The start point is included, so a walk of n steps has n + 1 points.
    Fiber fiber{from};
    for (int k = 0; k < steps; ++k)
    {
      for (int c = 0; c < 3; ++c)
        from[c] += direction[c];
      fiber.push_back(from);
    }
    return fiber;
  }

  /** 10 mm along x, then a right-angle turn and 10 mm along y: points 0 to 20. */
  Fiber Kinked()
  {
    Fiber fiber = Walk({0, 0, 0}, {1, 0, 0}, 10);
    const Fiber up = Walk({10, 0, 0}, {0, 1, 0}, 10);
    // The second leg begins on the corner (10, 0, 0) that already ends the first one. Skipping it
    // avoids a doubled point and gives 11 + 10 = 21 points, with the corner at index 10.
    fiber.insert(fiber.end(), up.begin() + 1, up.end());
    return fiber;
  }

  vorn::FiberBundle::Pointer Curvature(vorn::FiberBundle *input, double angle, double distance, bool remove)
  {
    auto filter = itk::FiberCurvatureFilter::New();
    filter->SetInputFiberBundle(input);
    filter->SetAngularDeviation(angle);
    filter->SetDistance(distance);
    filter->SetRemoveFibers(remove);
    filter->Update();
    return filter->GetOutputFiberBundle();
  }

  // Both bounds are inclusive, hence the + 1: Slice(f, 0, 8) has nine points.
  Fiber Slice(const Fiber &f, std::size_t from, std::size_t to) { return Fiber(f.begin() + from, f.begin() + to + 1); }
} // namespace

// A right-angle kink: within 2 mm of it the deviation reaches 30 degrees at
// points 9, 10 and 11, so the fiber is cut into points 0-8 and 12-20, or dropped.
TEST(FiberCurvatureFilter, CutsOrRemovesAtAKink)
{
  const Fiber straight = Walk({0, 5, 5}, {0, 0, 1}, 12);
  auto input = MakeBundle({straight, Kinked(), {{3, 3, 3}}});
  // A weight other than 1 on an untouched fiber shows that the output weights are reset to 1
  // rather than carried over.
  input->SetFiberWeight(0, 5);
  auto header = input->GetTrackVisHeader();
  header.dim[2] = 99;
  input->SetTrackVisHeader(header);

  auto cut = Curvature(input, 30, 4, false);
  // The two pieces take the place of the kinked fiber, so the order of the others is unchanged.
  // The one-point fiber passes through although it has no direction to measure.
  EXPECT_EQ(FibersOf(cut),
            (std::vector<Fiber>{straight, Slice(Kinked(), 0, 8), Slice(Kinked(), 12, 20), {{3, 3, 3}}}));
  for (unsigned int i = 0; i < cut->GetNumFibers(); ++i)
    EXPECT_EQ(cut->GetFiberWeight(i), 1.0f);
  EXPECT_EQ(cut->GetTrackVisHeader().dim[2], 99);

  auto removed = Curvature(input, 30, 4, true);
  EXPECT_EQ(FibersOf(removed), (std::vector<Fiber>{straight, {{3, 3, 3}}}));
  // 13 points of the straight fiber plus the single point make 14.
  EXPECT_EQ(removed->GetNumberOfPoints(), 14) << "no points of dropped fibers are left behind";
  EXPECT_EQ(removed->GetFiberPolyData()->GetNumberOfPoints(), 14);
}

TEST(FiberCurvatureFilter, ParameterLimits)
{
  auto input = MakeBundle({Kinked()});
  EXPECT_EQ(FibersOf(Curvature(input, 30, 0, false)), FibersOf(input)) << "no window: every point stays";
  EXPECT_EQ(FibersOf(Curvature(input, 30, -1, true)), FibersOf(input));
  // The threshold itself counts as too sharp: at 0 degrees even the straight stretches with no
  // deviation are cut away, so nothing remains in either mode.
  EXPECT_EQ(Curvature(input, 0, 4, false)->GetNumFibers(), 0u) << "every point at the threshold";
  EXPECT_EQ(Curvature(input, 0, 4, true)->GetNumFibers(), 0u);
  EXPECT_EQ(Curvature(vorn::FiberBundle::New(), 30, 4, false)->GetNumFibers(), 0u);
}

TEST(FiberCurvatureFilter, RefusesToRunWithoutInput)
{
  auto filter = itk::FiberCurvatureFilter::New();
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
  // The refused run must not leave an output behind that a caller could take for a result.
  EXPECT_TRUE(filter->GetOutputFiberBundle().IsNull());
}
