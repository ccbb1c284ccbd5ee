/*
 * Builds zeroed three-dimensional grids and reduces an image to its sum, maximum or distinct
 * values. The reductions walk the largest possible region, so an image's whole extent must be in
 * memory first, as it is for a grid from MakeGrid.
 */
#ifndef vornFiberDerivedImagesTestHelpers_h
#define vornFiberDerivedImagesTestHelpers_h

#include "../../FiberBundle/test/vornFiberBundleTestHelpers.h"

#include <itkImage.h>
#include <itkImageRegionConstIterator.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** A zero-filled image of n0 x n1 x n2 voxels of 1 mm, index 0 at the origin. */
    template <typename TImage>
    typename TImage::Pointer MakeGrid(unsigned int n0, unsigned int n1, unsigned int n2, double spacing = 1.0)
    {
      auto image = TImage::New();
      typename TImage::RegionType region;
      region.SetSize(0, n0);
      region.SetSize(1, n1);
      region.SetSize(2, n2);
      image->SetRegions(region);
      // One value serves all three axes: with spacing 2, index 3 lies 6 mm from the origin.
      image->SetSpacing(spacing);
      // True zeroes the buffer; a plain Allocate may leave numeric pixels uninitialised.
      image->Allocate(true);
      return image;
    }

    /** Sum of all voxel values. */
    template <typename TImage>
    double Sum(const TImage *image)
    {
      // Adding in double keeps byte voxels from wrapping: 200 + 100 gives 300.
      double sum = 0;
      itk::ImageRegionConstIterator<TImage> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
        sum += it.Get();
      return sum;
    }

    /** Largest voxel value. */
    template <typename TImage>
    double Max(const TImage *image)
    {
      // Returned unchanged for an empty region; NaN voxels never replace it.
      double max = -1e300;
      itk::ImageRegionConstIterator<TImage> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
        max = std::max(max, static_cast<double>(it.Get()));
      return max;
    }

    /** The distinct voxel values, ascending. */
    template <typename TImage>
    std::vector<double> Values(const TImage *image)
    {
      std::vector<double> values;
      itk::ImageRegionConstIterator<TImage> it(image, image->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
        values.push_back(it.Get());
      std::sort(values.begin(), values.end());
      // Unique drops only adjacent repeats, hence the sort: 2, 0, 2 becomes 0, 2, 2, then 0, 2.
      values.erase(std::unique(values.begin(), values.end()), values.end());
      return values;
    }
  } // namespace testing
} // namespace vorn

#endif
