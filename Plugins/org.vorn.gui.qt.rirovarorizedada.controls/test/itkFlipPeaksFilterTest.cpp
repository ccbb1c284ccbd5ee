/*
 * Runs small 4-D float images through the filter and checks that each flip flag negates the
 * components whose index along the fourth axis, modulo 3, is 0 for x, 1 for y or 2 for z. One
 * helper builds the image, another sets the flags, updates and reads the values back. The last
 * test covers modification times and the missing-input error.
 */
#include "itkFlipPeaksFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
  using PeakImage = itk::Image<float, 4>;

  /** A 2 x 1 x 1 image with the values along the fourth axis in both voxels. */
  PeakImage::Pointer Peaks(const std::vector<float> &values)
  {
    auto image = PeakImage::New();
    PeakImage::SizeType size = {{2, 1, 1, values.size()}};
    image->SetRegions(size);
    // Allocate leaves the pixels uninitialised, so the loops below must write both voxels for
    // every t.
    image->Allocate();
    for (std::size_t t = 0; t < values.size(); ++t)
      for (itk::IndexValueType x = 0; x < 2; ++x)
        image->SetPixel({{x, 0, 0, static_cast<itk::IndexValueType>(t)}}, values[t]);
    return image;
  }

  std::vector<float> Flip(const std::vector<float> &values, bool x, bool y, bool z)
  {
    auto filter = itk::FlipPeaksFilter<float>::New();
    filter->SetInput(Peaks(values));
    filter->SetFlipX(x);
    filter->SetFlipY(y);
    filter->SetFlipZ(z);
    filter->Update();
    std::vector<float> result;
    for (std::size_t t = 0; t < values.size(); ++t)
    {
      const float first = filter->GetOutput()->GetPixel({{0, 0, 0, static_cast<itk::IndexValueType>(t)}});
      // The second voxel is compared by sign only, which also tells -0 from 0.
      EXPECT_EQ(std::signbit(first), std::signbit(filter->GetOutput()->GetPixel({{1, 0, 0, static_cast<itk::IndexValueType>(t)}})));
      result.push_back(first);
    }
    return result;
  }
} // namespace

TEST(FlipPeaksFilter, FlipsTheChosenComponents)
{
  struct Case
  {
    std::vector<float> input;
    bool x, y, z;
    std::vector<float> expected;
  };
  // With only y set, t = 1 and t = 4 change sign, so 2 and 5 become -2 and -5.
  const std::vector<Case> cases{
    {{1, 2, 3, 4, 5, 6}, false, true, false, {1, -2, 3, 4, -5, 6}},
    {{1, 2, 3, 4, 5, 6}, false, false, false, {1, 2, 3, 4, 5, 6}},
    {{1, -2, 3}, true, true, true, {-1, 2, -3}},
    {{1, 2, 3, 4, 5, 6, 7}, true, false, false, {-1, 2, 3, -4, 5, 6, -7}}, // t = 6 counts as x
    {{1, 2, 3, 4, 5, 6, 7}, false, false, true, {1, 2, -3, 4, 5, -6, 7}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, Flip(c.input, c.x, c.y, c.z));

  // Zero becomes negative zero.
  const std::vector<float> zeros = Flip({0, 0, 0}, true, true, true);
  // 0.0f == -0.0f holds, so only signbit shows that the zero was negated.
  for (float value : zeros)
  {
    EXPECT_EQ(0.0f, value);
    EXPECT_TRUE(std::signbit(value));
  }
}

TEST(FlipPeaksFilter, SettersModifyOnlyOnChangeAndNeedAnInput)
{
  auto filter = itk::FlipPeaksFilter<float>::New();
  EXPECT_STREQ("FlipPeaksFilter", filter->GetNameOfClass());
  const auto time = filter->GetMTime();
  // False is already the value, so the modification time must stay.
  filter->SetFlipX(false);
  EXPECT_EQ(time, filter->GetMTime());
  filter->SetFlipX(true);
  EXPECT_LT(time, filter->GetMTime());
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);

  filter->SetInput(Peaks({1, 2, 3}));
  filter->Update();
  const auto generated = filter->GetOutput()->GetMTime();
  // Repeating the current value must not mark the filter modified, or Update would run it again.
  filter->SetFlipX(true);
  filter->Update(); // nothing changed: nothing recomputed
  EXPECT_EQ(generated, filter->GetOutput()->GetMTime());
  auto another = filter->CreateAnother();
  EXPECT_NE(nullptr, dynamic_cast<itk::FlipPeaksFilter<float> *>(another.GetPointer()));
}
