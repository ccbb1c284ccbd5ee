/*
 * Runs ITK's multi-resolution pyramid and a separable variant of it on the same synthetic image
 * and demands identical output. Both filters are set up through the common base class with the
 * same levels, schedule, error bound and work units. Each level is then compared first by region
 * and geometry and finally by raw voxel memory, so even a difference in the last bit of a float
 * fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "itkImage.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkMultiResolutionPyramidImageFilter.h"

#include "cvnSeparableMultiResolutionPyramidImageFilter.h"

namespace
{
  using Image = itk::Image<float, 3>;
  using Plain = itk::MultiResolutionPyramidImageFilter<Image, Image>;
  using Separable = cvn::algorithm::itk::SeparableMultiResolutionPyramidImageFilter<Image, Image>;

  /** Noise on a ramp, odd sizes, anisotropic voxels: the kernels reach past
   *  every border. */
  Image::Pointer MakeImage()
  {
    auto image = Image::New();
    Image::SizeType size = {{23u, 18u, 11u}};
    image->SetRegions(Image::RegionType(size));
    const double spacing[3] = {1.25, 2.0, 3.0};
    image->SetSpacing(spacing);
    const double origin[3] = {-12.5, 30.0, 4.25};
    image->SetOrigin(origin);
    Image::DirectionType direction; // oblique, axes permuted
    direction.Fill(0.0);
    // The columns stay orthonormal and the determinant is +1: the permuted upper block contributes
    // -1 and the flipped third axis another -1.
    direction(0, 1) = std::cos(0.3);
    direction(1, 1) = std::sin(0.3);
    direction(0, 0) = -std::sin(0.3);
    direction(1, 0) = std::cos(0.3);
    direction(2, 2) = -1.0;
    image->SetDirection(direction);
    image->Allocate();
    // The fixed seed makes runs repeatable with a given standard library.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-20.0f, 20.0f);
    itk::ImageRegionIteratorWithIndex<Image> it(image, image->GetLargestPossibleRegion());
    // The ramp rises by 3 per voxel along the first axis and falls by 2 along the third: index (2,
    // 0, 1) gets its noise plus 4.
    for (; !it.IsAtEnd(); ++it)
      it.Set(noise(random) + 3.0f * static_cast<float>(it.GetIndex()[0]) - 2.0f * static_cast<float>(it.GetIndex()[2]));
    return image;
  }
} // namespace

// Every level of the separable pyramid is the toolkit pyramid's, geometry and
// voxels bit for bit: three and five levels, a schedule of its own, another
// maximum error, one to three work units.
TEST(SeparableMultiResolutionPyramidImageFilter, LevelsAreTheToolkitPyramidsBitForBit)
{
  const Image::Pointer image = MakeImage();
  struct Case
  {
    unsigned int levels;
    bool ownSchedule;
    double maximumError;
    unsigned int workUnits;
  };
  // Without its own schedule a pyramid halves its factors from level to level. Five levels start
  // at 16, more than the 11 voxels of the third axis, so that axis shrinks to a single voxel.
  for (const Case &c : {Case{3, false, 0.1, 1}, Case{5, false, 0.1, 3}, Case{3, true, 0.01, 2}})
  {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, error " << c.maximumError);
    auto plain = Plain::New();
    auto separable = Separable::New();
    for (Plain *pyramid : {plain.GetPointer(), static_cast<Plain *>(separable.GetPointer())})
    {
      pyramid->SetInput(image);
      // Must precede SetSchedule: changing the number of levels resets the schedule, and one with
      // the wrong number of rows is not accepted.
      pyramid->SetNumberOfLevels(c.levels);
      if (c.ownSchedule)
      {
        Plain::ScheduleType schedule(c.levels, 3);
        // Rows run from coarse to fine, columns are the axes. No factor grows from one row to the
        // next, since ITK would otherwise reduce it to the previous level's. Three rows suffice
        // only for cases with three levels.
        const unsigned int factors[3][3] = {{6, 3, 1}, {3, 2, 1}, {1, 1, 1}};
        for (unsigned int l = 0; l < c.levels; ++l)
          for (unsigned int d = 0; d < 3; ++d)
            schedule[l][d] = factors[l][d];
        pyramid->SetSchedule(schedule);
      }
      pyramid->SetMaximumError(c.maximumError);
      pyramid->SetNumberOfWorkUnits(c.workUnits);
      pyramid->Update();
    }
    for (unsigned int l = 0; l < c.levels; ++l)
    {
      SCOPED_TRACE(l);
      const Image *a = plain->GetOutput(l);
      const Image *b = separable->GetOutput(l);
      // Ends the test on a mismatch, because the memory comparison below uses the first image's
      // voxel count for both buffers.
      ASSERT_EQ(a->GetBufferedRegion(), b->GetBufferedRegion());
      EXPECT_EQ(a->GetSpacing(), b->GetSpacing());
      EXPECT_EQ(a->GetOrigin(), b->GetOrigin());
      const std::size_t voxels = a->GetBufferedRegion().GetNumberOfPixels();
      // Compares bits, not values, so 0.0 and -0.0 would count as different.
      EXPECT_EQ(std::memcmp(a->GetBufferPointer(), b->GetBufferPointer(), voxels * sizeof(float)), 0);
    }
  }
}
