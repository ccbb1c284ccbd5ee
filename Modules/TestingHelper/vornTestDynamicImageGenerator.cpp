/*
 * Generates tiny images whose voxel values follow from the raster index alone. MakeRaster fills an
 * ITK image by calling a function with each index, ToVorn turns the 3-D ones into toolkit images,
 * and the dynamic image joins ten such frames in time.
 */
#include "vornTestDynamicImageGenerator.h"

#include "vornImageInitializeByItk.h"
#include "vornTemporalJoinImagesFilter.h"

#include <itkImageRegionIterator.h>

namespace
{
  /** An ITK image of size 3 along each axis, filled in raster order by value(k). */
  template <typename TImage, typename TValue>
  typename TImage::Pointer MakeRaster(TValue value)
  {
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(3);
    typename TImage::IndexType start;
    start.Fill(0);
    image->SetRegions(typename TImage::RegionType(start, size));
    image->Allocate();
    unsigned int k = 0;
    // The region iterator moves fastest along x, so k runs in step with the raster index: 0 to 8
    // in 2-D, 0 to 26 in 3-D.
    for (itk::ImageRegionIterator<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++k)
      it.Set(value(k));
    return image;
  }

  template <typename TImage>
  vorn::Image::Pointer ToVorn(const TImage *itkImage)
  {
    auto image = vorn::Image::New();
    // Type and dimensions have to be set up before SetVolume can hand over the voxels.
    image->InitializeByItk(itkImage);
    image->SetVolume(itkImage->GetBufferPointer());
    return image;
  }
} // namespace

itk::Image<int, 2>::Pointer vorn::GenerateTestImage(int factor)
{
  return MakeRaster<itk::Image<int, 2>>([factor](unsigned int k) { return static_cast<int>(k + 1) * factor; });
}

itk::Image<unsigned char, 2>::Pointer vorn::GenerateTestMask()
{
  return MakeRaster<itk::Image<unsigned char, 2>>(
    [](unsigned int k) { return static_cast<unsigned char>(k >= 1 && k <= 3 ? 1 : 0); });
}

vorn::Image::Pointer vorn::GenerateTestMaskVorn()
{
  // Covers the whole slice z = 0 (k 0 to 8) and the first five voxels of z = 1 (k 9 to 13).
  const auto mask =
    MakeRaster<itk::Image<unsigned char, 3>>([](unsigned int k) { return static_cast<unsigned char>(k <= 13 ? 1 : 0); });
  return ToVorn(mask.GetPointer());
}

vorn::Image::Pointer vorn::GenerateTestFrame(double timePoint)
{
  // The integer division k / 9 gives z, and the remainder is the index within the slice. For k =
  // 14 and timePoint 6, z is 1 and the remainder 5, so the voxel holds 10 + 30 = 40.
  const auto frame = MakeRaster<itk::Image<double, 3>>(
    [timePoint](unsigned int k) { return 10.0 * (k / 9) + (k - 9 * (k / 9)) * timePoint; });
  return ToVorn(frame.GetPointer());
}

vorn::Image::Pointer vorn::GenerateDynamicTestImageVorn()
{
  auto join = TemporalJoinImagesFilter::New();
  TemporalJoinImagesFilter::TimeBoundsVectorType maxBounds;
  for (unsigned int i = 0; i < 10; ++i)
  {
    join->SetInput(i, GenerateTestFrame(5.0 * i + 1.0));
    // Each upper bound is the next step's start, so the steps join without gaps: step 0 ends at 6,
    // step 9 runs from 46 to 51.
    maxBounds.push_back(5.0 * (i + 1) + 1.0);
  }
  join->SetFirstMinTimeBound(1.0);
  join->SetMaxTimeBounds(maxBounds);
  join->Update();
  return join->GetOutput();
}
