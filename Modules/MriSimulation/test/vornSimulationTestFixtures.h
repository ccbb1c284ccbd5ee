/*
 * Builds small synthetic inputs for the simulation tests and compares vector lists. A test takes
 * gradients from HemisphereDirections or its own list, and MakeDwi evaluates a signal callback at
 * each voxel and gradient to fill an image that carries those gradients. TensorSignal is a closed
 * form that such a callback can return. It and MakeDwi both use a b-value of 1000, so the two must
 * change together.
 */
#ifndef vornSimulationTestFixtures_h
#define vornSimulationTestFixtures_h

#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"

#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <cmath>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using Vec3 = itk::Vector<double, 3>;

    inline Vec3 V3(double x, double y, double z)
    {
      Vec3 v;
      v[0] = x;
      v[1] = y;
      v[2] = z;
      return v;
    }

    // At least one component must be non-zero, since the vector is divided by its own length.
    inline Vec3 Unit3(double x, double y, double z)
    {
      const Vec3 v = V3(x, y, z);
      return v / v.GetNorm();
    }

    // On a size mismatch ASSERT_EQ leaves this function only, before the loop can index past the
    // shorter list; the calling test goes on. The default tolerance of 0 asks for equal values.
    inline void ExpectVectors(const std::vector<Vec3> &actual, const std::vector<Vec3> &expected, double tolerance = 0)
    {
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t i = 0; i < actual.size(); ++i)
        for (unsigned int k = 0; k < 3; ++k)
          EXPECT_NEAR(actual[i][k], expected[i][k], tolerance) << "entry " << i << " component " << k;
    }

    /** n unit directions over the upper hemisphere (Fibonacci lattice). */
    inline std::vector<Vec3> HemisphereDirections(unsigned int n)
    {
      std::vector<Vec3> list;
      const double golden = M_PI * (3 - std::sqrt(5.0));
      for (unsigned int i = 0; i < n; ++i)
      {
        // Heights are the midpoints of n equal slabs, so pole and equator are not hit: n = 4 gives
        // 0.875, 0.625, 0.375 and 0.125.
        const double z = 1 - (i + 0.5) / n;
        const double r = std::sqrt(1 - z * z);
        list.push_back(V3(r * std::cos(golden * i), r * std::sin(golden * i), z));
      }
      return list;
    }

    /** A DWI of `size` voxels per axis (b = 1000) whose value in volume k of
     *  a voxel is signal(index, gradient k) rounded to short. */
    inline Image::Pointer MakeDwi(const std::vector<Vec3> &gradients,
                                  unsigned int size,
                                  const std::function<double(const itk::Index<3> &, const Vec3 &)> &signal)
    {
      using Dwi = itk::VectorImage<short, 3>;
      Dwi::Pointer itkDwi = Dwi::New();
      Dwi::SizeType extent;
      extent.Fill(size);
      itkDwi->SetRegions(Dwi::RegionType(extent));
      itkDwi->SetVectorLength(static_cast<unsigned int>(gradients.size()));
      itkDwi->Allocate();
      for (itk::ImageRegionIteratorWithIndex<Dwi> it(itkDwi, itkDwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        Dwi::PixelType pixel(static_cast<unsigned int>(gradients.size()));
        for (unsigned int k = 0; k < gradients.size(); ++k)
          pixel[k] = static_cast<short>(std::lround(signal(it.GetIndex(), gradients[k])));
        it.Set(pixel);
      }
      Image::Pointer dwi = GrabItkImageMemory(itkDwi.GetPointer());
      auto container = DiffusionPropertyHelper::GradientDirectionsContainerType::New();
      for (unsigned int k = 0; k < gradients.size(); ++k)
      {
        DiffusionPropertyHelper::GradientDirectionType g;
        for (unsigned int i = 0; i < 3; ++i)
          g[i] = gradients[k][i];
        container->InsertElement(k, g);
      }
      DiffusionPropertyHelper::SetReferenceBValue(dwi, 1000);
      DiffusionPropertyHelper::SetOriginalGradientContainer(dwi, container.GetPointer());
      DiffusionPropertyHelper::SetGradientContainer(dwi, container.GetPointer());
      return dwi;
    }

    /** exp(-b g^T D g) of a cylindrically symmetric tensor along e1. */
    inline double TensorSignal(const Vec3 &e1, double l1, double l2, const Vec3 &g)
    {
      // e1 must have unit length. With l1 = 0.0017 and l2 = 0.0002, a unit g along e1 gives
      // exp(-1.7), about 0.18, and one across it exp(-0.2), about 0.82. A zero g gives 1.
      const double along = g * e1;
      const double squared = g.GetSquaredNorm();
      return std::exp(-1000 * (l2 * squared + (l1 - l2) * along * along));
    }
  } // namespace testing
} // namespace vorn

#endif
