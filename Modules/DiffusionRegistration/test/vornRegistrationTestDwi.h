/*
 * Builds small diffusion-weighted images for tests, with known voxel values and gradients. MakeDwi
 * fills a vector image from a function of volume number and world point, wraps it, and attaches
 * the b-value and gradient directions. The other functions supply directions for it and read back
 * those an image currently holds, so a test can compare them before and after an operation.
 */
#ifndef vornRegistrationTestDwi_h
#define vornRegistrationTestDwi_h

#include <array>
#include <functional>
#include <vector>

#include "itkImageRegionIteratorWithIndex.h"
#include "itkVectorImage.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"

namespace vorn
{
  namespace testing
  {
    using Direction = vnl_vector_fixed<double, 3>;

    /** A DWI on the given ITK grid (size, 2 mm spacing, origin, direction
     *  matrix) whose volume k voxel is volume(k, world point); gradient k is
     *  the world direction directions[k] (its squared length scales the
     *  reference b-value 1000), the diffusion properties completed by
     *  InitializeImage. */
    inline Image::Pointer MakeDwi(const std::array<unsigned int, 3> &size,
                                  const itk::Point<double, 3> &origin,
                                  const std::vector<Direction> &directions,
                                  const std::function<double(unsigned int, const itk::Point<double, 3> &)> &volume,
                                  const itk::Matrix<double, 3, 3> &gridDirection = itk::Matrix<double, 3, 3>::GetIdentity())
    {
      using Dwi = itk::VectorImage<short, 3>;
      auto dwi = Dwi::New();
      Dwi::SizeType extent;
      for (unsigned int d = 0; d < 3; ++d)
        extent[d] = size[d];
      // Region, geometry and vector length all have to be set before the voxels are filled. ITK
      // refuses to allocate a vector image of length 0, so at least one direction is needed.
      dwi->SetRegions(Dwi::RegionType(extent));
      Dwi::SpacingType spacing;
      spacing.Fill(2.0);
      dwi->SetSpacing(spacing);
      dwi->SetOrigin(origin);
      dwi->SetDirection(gridDirection);
      dwi->SetVectorLength(static_cast<unsigned int>(directions.size()));
      dwi->Allocate();
      for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        itk::Point<double, 3> p;
        // Uses spacing, origin and direction matrix, so on a rotated grid the function still
        // receives true world points.
        dwi->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        Dwi::PixelType pixel(static_cast<unsigned int>(directions.size()));
        // Rounds to the nearest integer, halves away from zero: 99.5 becomes 100. The function's
        // values must fit into a short.
        for (unsigned int k = 0; k < directions.size(); ++k)
          pixel[k] = static_cast<short>(std::lround(volume(k, p)));
        it.Set(pixel);
      }
      Image::Pointer image = GrabItkImageMemory(dwi.GetPointer());
      auto container = GradientDirectionsContainerType::New();
      // Keys run from 0 without gaps and match the volume numbers, which the reader at the end
      // relies on.
      for (unsigned int k = 0; k < directions.size(); ++k)
        container->InsertElement(k, directions[k]);
      // Reference b-value and gradients come first, since InitializeImage completes the properties
      // from them.
      DiffusionPropertyHelper::SetReferenceBValue(image, 1000.0f);
      DiffusionPropertyHelper::SetGradientContainer(image, container.GetPointer());
      DiffusionPropertyHelper::InitializeImage(image);
      return image;
    }

    /** Unit direction from spherical angles (degrees). */
    inline Direction UnitDirection(double theta, double phi)
    {
      // Theta is measured from the z axis and phi from x within the xy plane, so (90, 0) gives the
      // x axis.
      const double t = theta * 3.14159265358979323846 / 180.0, p = phi * 3.14159265358979323846 / 180.0;
      Direction g;
      g[0] = std::sin(t) * std::cos(p);
      g[1] = std::sin(t) * std::sin(p);
      g[2] = std::cos(t);
      return g;
    }

    /** Directions for b-values 1000, 1000, 0, 0, 1000: the reference is volume 2. */
    inline std::vector<Direction> ReferenceAtTwoDirections()
    {
      // Length 0 gives a b-value of 1000 * 0 = 0, while the unit directions keep 1000.
      Direction zero(0.0);
      return {UnitDirection(30, 10), UnitDirection(70, 120), zero, zero, UnitDirection(110, 250)};
    }

    // Returns copies in volume order, so the list stays as it was when the image's container
    // changes later. The image must already have a gradient container.
    inline std::vector<Direction> CurrentDirections(const Image *image)
    {
      std::vector<Direction> result;
      const auto *container = DiffusionPropertyHelper::GetGradientContainer(image);
      for (unsigned int i = 0; i < container->Size(); ++i)
        result.push_back(container->ElementAt(i));
      return result;
    }
  } // namespace testing
} // namespace vorn

#endif
