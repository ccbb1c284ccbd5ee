/*
 * Pins down the exact voxel values and time bounds of the generated test images, which are 3
 * pixels wide along each axis. Two templates copy the pixels into vectors, so whole images can be
 * compared in raster order, with x running fastest.
 */
#include "vornArbitraryTimeGeometry.h"
#include "vornImageReadAccessor.h"
#include "vornTestDynamicImageGenerator.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
  // Copies the 27 voxels of one time step, so the result outlives a temporary image. The cast is
  // unchecked: T must be the image's real pixel type.
  template <typename T>
  std::vector<T> Voxels(const vorn::Image *image, int t = 0)
  {
    vorn::ImageReadAccessor access(image, image->GetVolumeData(t));
    const auto *data = static_cast<const T *>(access.GetData());
    return std::vector<T>(data, data + 27);
  }

  template <typename TImage>
  std::vector<typename TImage::PixelType> Pixels(const TImage *image)
  {
    const auto *data = image->GetBufferPointer();
    return std::vector<typename TImage::PixelType>(data, data + 9);
  }
} // namespace

TEST(TestImageGenerators, TwoDImagesHoldTheirRasterValues)
{
  struct Case
  {
    int factor;
    std::vector<int> expected;
  };
  // A pixel is the factor times its raster position counted from 1, so factor -2 ends at -2 * 9 =
  // -18.
  for (const Case &c : {Case{0, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, Case{1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        Case{-2, {-2, -4, -6, -8, -10, -12, -14, -16, -18}}})
  {
    auto image = vorn::GenerateTestImage(c.factor);
    EXPECT_EQ(Pixels(image.GetPointer()), c.expected) << "factor " << c.factor;
    EXPECT_EQ(image->GetSpacing()[0], 1.0);
  }
  auto mask = vorn::GenerateTestMask();
  EXPECT_EQ(Pixels(mask.GetPointer()), (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 0, 0, 0}));
  itk::Index<2> corner{{0, 0}};
  EXPECT_EQ(mask->GetPixel(corner), 0);
}

TEST(TestImageGenerators, ThreeDImagesAndTheDynamicImage)
{
  const std::vector<unsigned char> mask = Voxels<unsigned char>(vorn::GenerateTestMaskVorn());
  // Together the three checks place the ones: 14 in total, with index 13 the last, so they fill
  // indices 0 to 13.
  EXPECT_EQ(std::accumulate(mask.begin(), mask.end(), 0), 14);
  EXPECT_EQ(mask[13], 1);
  EXPECT_EQ(mask[14], 0) << "voxel (2, 1, 1) is the first 0";

  struct Case
  {
    double timePoint;
    std::size_t voxel;
    double expected;
  };
  // The values follow 10 * z + time point * index within the slice. Voxel 26 at time 2.5 has z = 2
  // and slice index 8, giving 20 + 20 = 40.
  for (const Case &c : {Case{0.0, 0, 0.0}, Case{0.0, 12, 10.0}, Case{0.0, 26, 20.0}, Case{1.0, 8, 8.0},
                        Case{1.0, 17, 18.0}, Case{2.5, 26, 40.0}})
    EXPECT_EQ(Voxels<double>(vorn::GenerateTestFrame(c.timePoint))[c.voxel], c.expected)
      << "time point " << c.timePoint << ", voxel " << c.voxel;

  auto dynamic = vorn::GenerateDynamicTestImageVorn();
  ASSERT_EQ(dynamic->GetTimeSteps(), 10u);
  EXPECT_EQ(Voxels<double>(dynamic, 0)[26], 28.0);
  // Step 9 begins at 5 * 9 + 1 = 46, so the last voxel is 20 + 46 * 8 = 388.
  EXPECT_EQ(Voxels<double>(dynamic, 9)[26], 388.0);
  auto *time = dynamic_cast<vorn::ArbitraryTimeGeometry *>(dynamic->GetTimeGeometry());
  ASSERT_NE(time, nullptr);
  for (unsigned int i = 0; i < 10; ++i)
  {
    EXPECT_EQ(time->GetMinimumTimePoint(i), 5.0 * i + 1.0);
    EXPECT_EQ(time->GetMaximumTimePoint(i), 5.0 * i + 6.0);
  }
}
