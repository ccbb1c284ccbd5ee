/*
 * Reads weights and colours out of a fiber bundle as plain vectors, builds straight and circular
 * fibers, and compares lists of fibers within a tolerance. The builders return bare point lists
 * that MakeBundle turns into bundles. The readers copy values out, so a snapshot taken before an
 * operation is not changed by it.
 */
#ifndef vornFiberBundleOperationsTestHelpers_h
#define vornFiberBundleOperationsTestHelpers_h

#include "vornFiberBundleTestHelpers.h"

#include <vtkFloatArray.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vorn
{
  namespace testing
  {
    inline std::vector<float> WeightsOf(const FiberBundle *bundle)
    {
      std::vector<float> weights;
      for (vtkIdType i = 0; i < bundle->GetFiberWeights()->GetNumberOfValues(); ++i)
        weights.push_back(bundle->GetFiberWeights()->GetValue(i));
      return weights;
    }

    // Sets weights by fiber index from 0. Fibers beyond the end of the list keep the weight they
    // had.
    inline void SetWeights(FiberBundle *bundle, const std::vector<float> &weights)
    {
      for (std::size_t i = 0; i < weights.size(); ++i)
        bundle->SetFiberWeight(static_cast<unsigned int>(i), weights[i]);
    }

    /** The colour of every point, in point order. */
    inline std::vector<std::array<int, 4>> ColorsOf(const FiberBundle *bundle)
    {
      std::vector<std::array<int, 4>> colors;
      vtkUnsignedCharArray *array = bundle->GetFiberColors();
      for (vtkIdType k = 0; k < array->GetNumberOfTuples(); ++k)
      {
        std::array<int, 4> rgba;
        for (int c = 0; c < 4; ++c)
          rgba[c] = array->GetTypedComponent(k, c);
        colors.push_back(rgba);
      }
      return colors;
    }

    /** The colours the bundle's fibers get by orientation. */
    inline std::vector<std::array<int, 4>> OrientationColorsOf(const FiberBundle *bundle)
    {
      // Only the points go into the new bundle, so colours set by hand are left behind and the
      // fresh ones remain for comparison.
      return ColorsOf(FiberBundle::New(MakePolyData(FibersOf(bundle))));
    }

    /** A straight fiber from a to b with `segments` equal segments. */
    inline Fiber Line(const Point &a, const Point &b, int segments = 1)
    {
      Fiber fiber;
      // Both ends are included, so 3 segments give 4 points. The count must be at least 1 because
      // t divides by it.
      for (int k = 0; k <= segments; ++k)
      {
        const double t = double(k) / segments;
        fiber.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
      }
      return fiber;
    }

    /** Points of a circle of the radius in the xy plane, from angle 0 in steps of `step` degrees. */
    inline Fiber Arc(double radius, double stepDegrees, int points, const Point &centre = {0, 0, 0})
    {
      Fiber fiber;
      // The arc spans one step less than its point count: 10 points in steps of 10 degrees end at
      // 90 degrees.
      for (int k = 0; k < points; ++k)
      {
        const double a = k * stepDegrees * 3.141592653589793 / 180;
        fiber.push_back({centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2]});
      }
      return fiber;
    }

    inline void ExpectFibersNear(const std::vector<Fiber> &actual, const std::vector<Fiber> &expected, double tolerance)
    {
      // The sizes must match before the loops run, since they index both lists by the size of the
      // first.
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t i = 0; i < actual.size(); ++i)
      {
        ASSERT_EQ(actual[i].size(), expected[i].size()) << "fiber " << i;
        for (std::size_t j = 0; j < actual[i].size(); ++j)
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[i][j][c], expected[i][j][c], tolerance) << "fiber " << i << " point " << j;
      }
    }
  } // namespace testing
} // namespace vorn

#endif
