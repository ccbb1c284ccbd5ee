#ifndef vornRegistrationTestPhantom_h
#define vornRegistrationTestPhantom_h

#include <array>
#include <cmath>
#include <functional>

#include "itkImage.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkTransform.h"

namespace vorn
{
  namespace testing
  {
    /** Where the phantom and the image grids are centred: well off the world
     *  origin, so that a transform's rotation centre matters. */
    constexpr double PhantomCentre[3] = { 30.0, -25.0, 20.0 };

    /** Anisotropic Gaussian blobs, given analytically in world coordinates
     *  (mm), so that an image under any map can be sampled without
     *  resampling blur. */
    inline double PhantomValue(const itk::Point<double, 3> &p)
    {
      struct Blob
      {
        std::array<double, 3> centre;
        std::array<double, 3> sigma;
        double amplitude;
      };
      static const Blob blobs[] = {
        { { -14.0, 8.0, 4.0 }, { 9.0, 5.0, 6.0 }, 1.0 },  { { 16.0, -6.0, -3.0 }, { 5.0, 10.0, 4.0 }, 0.8 },
        { { 3.0, 18.0, -8.0 }, { 6.0, 4.0, 8.0 }, 0.6 },  { { -6.0, -17.0, 9.0 }, { 7.0, 7.0, 3.5 }, 0.9 },
        { { 20.0, 15.0, 10.0 }, { 4.0, 6.0, 5.0 }, 0.5 }, { { 0.0, 0.0, -14.0 }, { 12.0, 8.0, 4.0 }, 0.4 },
      };
      double value = 0.0;
      for (const Blob &blob : blobs)
      {
        double exponent = 0.0;
        for (unsigned int d = 0; d < 3; ++d)
        {
          const double z = (p[d] - PhantomCentre[d] - blob.centre[d]) / blob.sigma[d];
          exponent += z * z;
        }
        value += blob.amplitude * std::exp(-0.5 * exponent);
      }
      return value;
    }

    /** A 3-D image of the given size at 2 mm spacing, centred on the
     *  phantom, each voxel = value(its world point). */
    template <class TImage>
    typename TImage::Pointer MakeImage(const std::array<unsigned int, 3> &size,
                                       const std::function<double(const itk::Point<double, 3> &)> &value)
    {
      typename TImage::Pointer image = TImage::New();
      typename TImage::RegionType region;
      typename TImage::SizeType itkSize;
      typename TImage::SpacingType spacing;
      typename TImage::PointType origin;
      for (unsigned int d = 0; d < 3; ++d)
      {
        itkSize[d] = size[d];
        spacing[d] = 2.0;
        origin[d] = PhantomCentre[d] - (static_cast<double>(size[d]) - 1.0);
      }
      region.SetSize(itkSize);
      image->SetRegions(region);
      image->SetSpacing(spacing);
      image->SetOrigin(origin);
      image->Allocate();
      itk::ImageRegionIteratorWithIndex<TImage> it(image, region);
      for (; !it.IsAtEnd(); ++it)
      {
        itk::Point<double, 3> p;
        image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        it.Set(static_cast<typename TImage::PixelType>(value(p)));
      }
      return image;
    }

    /** The grid of the phantom pair: every blob inside with room to move. */
    constexpr std::array<unsigned int, 3> PhantomGrid = { 48, 48, 32 };
    /** A third of its voxels, still every blob inside (the outermost reach
     *  22 mm from the centre along y and z): for the pyramid registrations,
     *  whose schedule (two levels) is the same for both grids. */
    constexpr std::array<unsigned int, 3> SmallPhantomGrid = { 32, 32, 24 };

    /** The phantom as target image on the grid, values scaled by the given
     *  factor. */
    template <class TImage>
    typename TImage::Pointer MakeTarget(double scale, const std::array<unsigned int, 3> &grid = PhantomGrid)
    {
      return MakeImage<TImage>(grid, [scale](const itk::Point<double, 3> &p) { return scale * PhantomValue(p); });
    }

    /** The moving image of the pair whose true map (target to moving point)
     *  is truth: moving(y) = remap(phantom(truth^-1(y))), with a monotone
     *  intensity remap, so that moving(truth(x)) corresponds to target(x). */
    template <class TImage>
    typename TImage::Pointer MakeMoving(const itk::Transform<double, 3, 3> &truth,
                                        double scale,
                                        const std::array<unsigned int, 3> &grid = PhantomGrid)
    {
      auto inverse = truth.GetInverseTransform();
      return MakeImage<TImage>(grid, [&inverse, scale](const itk::Point<double, 3> &p) {
        const double v = PhantomValue(inverse->TransformPoint(p));
        return scale * (0.1 + std::sqrt(v) + 0.3 * v * v);
      });
    }

    /** Mean distance between the two maps over every second voxel of the
     *  target grid. */
    template <class TImage, class TMap>
    double MeanDisplacementError(const TImage &target, const itk::Transform<double, 3, 3> &truth, const TMap &map)
    {
      double sum = 0.0;
      unsigned long count = 0;
      const auto size = target.GetLargestPossibleRegion().GetSize();
      typename TImage::IndexType index;
      for (index[2] = 0; index[2] < static_cast<long>(size[2]); index[2] += 2)
        for (index[1] = 0; index[1] < static_cast<long>(size[1]); index[1] += 2)
          for (index[0] = 0; index[0] < static_cast<long>(size[0]); index[0] += 2)
          {
            itk::Point<double, 3> x;
            target.TransformIndexToPhysicalPoint(index, x);
            sum += truth.TransformPoint(x).EuclideanDistanceTo(map(x));
            ++count;
          }
      return sum / static_cast<double>(count);
    }
  } // namespace testing
} // namespace vorn

#endif
