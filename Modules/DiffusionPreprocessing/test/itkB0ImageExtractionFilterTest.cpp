/*
 * Tests two b0 extraction filters, one that averages the b0 channels into a scalar image and one
 * that stacks them along a fourth axis, on a small synthetic DWI. The tests pair the four-channel
 * image with a direction list, which decides, alone or with a reference b-value, the channels to
 * expect in the result. Expected values come from the image's own formula or are read back from
 * its channels, so the pattern in FourChannelDwi and the formulas in the tests must change
 * together.
 */
#include "itkB0ImageExtractionImageFilter.h"
#include "itkB0ImageExtractionToSeparateImageFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"

#include <gtest/gtest.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <cmath>

using namespace vorn::testing;
using MeanFilterType = itk::B0ImageExtractionImageFilter<short, short>;
using StackFilterType = itk::B0ImageExtractionToSeparateImageFilter<short, short>;

namespace
{
  // Four channels; channels 0 and 2 hold 3 and 4 at x = 0 and -3 and -4 at x = 1,
  // so their mean shows the truncation toward zero.
  DwiType::Pointer FourChannelDwi()
  {
    // Spacing and origin differ from ITK's defaults, so a filter that fails to copy them is caught
    // by the geometry checks.
    itk::Vector<double, 3> spacing;
    spacing[0] = 2.0;
    spacing[1] = 1.0;
    spacing[2] = 0.5;
    itk::Point<double, 3> origin;
    origin[0] = 10;
    origin[1] = -20;
    origin[2] = 30;
    return MakeVectorImage<short>(
      {{ 3, 2, 2 }},
      4,
      [](const itk::Index<3> &i, unsigned int c) -> short {
        const short sign = i[0] == 1 ? -1 : 1;
        // At x = 2 both b0 channels hold 32767, the largest 16-bit short. Their sum, 65534, does
        // not fit that type, so the expected mean of 32767 comes out only if the sum is kept in a
        // wider one.
        if (c == 0)
          return sign * (i[0] == 2 ? 32767 : 3 + 10 * i[1] + 100 * i[2]);
        if (c == 2)
          return sign * (i[0] == 2 ? 32767 : 4 + 10 * i[1] + 100 * i[2]);
        // Channels 1 and 3 hold values from 1000 and 3000 upwards, far from the b0 values at x = 0
        // and x = 1, so a wrongly selected channel shows in the result.
        return static_cast<short>(1000 * c + i[0]);
      },
      spacing,
      origin,
      RotationZ(30));
  }

  // The zero directions belong to channels 0 and 2, which are not neighbours: taking simply the
  // first two channels would fail the tests.
  GradientContainerType::Pointer TwoB0Directions()
  {
    return MakeGradients({ Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 0, 0), Direction(0, 1, 0) });
  }

  // No reference b-value is set here, so only exact zero vectors select a channel. The returned
  // smart pointer keeps the image alive after the filter is gone.
  MeanFilterType::OutputImageType::Pointer Mean(DwiType *dwi, GradientContainerType::Pointer directions)
  {
    MeanFilterType::Pointer filter = MeanFilterType::New();
    filter->SetInput(dwi);
    filter->SetInputDirections(directions);
    filter->Update();
    return filter->GetOutput();
  }

  StackFilterType::OutputImageType::Pointer Stack(DwiType *dwi, GradientContainerType::Pointer directions)
  {
    StackFilterType::Pointer filter = StackFilterType::New();
    filter->SetInput(dwi);
    filter->SetInputDirections(directions);
    filter->Update();
    return filter->GetOutput();
  }

  void ExpectSameGeometry(const MeanFilterType::OutputImageType *out, const DwiType *dwi)
  {
    EXPECT_EQ(out->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
    EXPECT_EQ(out->GetSpacing(), dwi->GetSpacing());
    EXPECT_EQ(out->GetOrigin(), dwi->GetOrigin());
    EXPECT_EQ(out->GetDirection(), dwi->GetDirection());
  }
} // namespace

TEST(B0ImageExtractionImageFilter, AveragesTheZeroDirectionChannelsTruncatingTowardZero)
{
  DwiType::Pointer dwi = FourChannelDwi();
  MeanFilterType::OutputImageType::Pointer mean = Mean(dwi, TwoB0Directions());
  ExpectSameGeometry(mean, dwi);
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const itk::Index<3> i = it.GetIndex();
    // With a = 3 + 10y + 100z the two channels hold a and a + 1, so the mean is a + 0.5 and must
    // be cut to a. At y = z = 1 that is 113.5 and 113. At x = 1 the mean of -113.5 must give -113,
    // where rounding down would give -114.
    const short expected = i[0] == 2 ? 32767 : static_cast<short>((i[0] == 1 ? -1 : 1) * (3 + 10 * i[1] + 100 * i[2]));
    ASSERT_EQ(mean->GetPixel(i), expected) << i;
  }

  // A single b0 channel comes back unchanged; a tiny direction is not b0.
  mean = Mean(dwi, MakeGradients({ Direction(0, 0, 1e-9), Direction(1, 0, 0), Direction(0, 0, 0) }));
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(mean->GetPixel(it.GetIndex()), it.Get()[2]) << it.GetIndex();

  // No direction is zero here. The mean filter is expected to return an image of zeros with the
  // full geometry, not to throw.
  mean = Mean(dwi, MakeGradients({ Direction(1, 0, 0), Direction(0, 1, 0), Direction(0, 0, 1), Direction(0, 0, 2) }));
  ExpectSameGeometry(mean, dwi);
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(mean->GetPixel(it.GetIndex()), 0) << it.GetIndex();
}

TEST(B0ImageExtractionToSeparateImageFilter, StacksTheZeroDirectionChannelsAlongAFourthAxis)
{
  DwiType::Pointer dwi = FourChannelDwi();
  StackFilterType::OutputImageType::Pointer stack = Stack(dwi, TwoB0Directions());
  const itk::ImageRegion<4> region = stack->GetLargestPossibleRegion();
  // The whole stack has to be in memory, since the GetPixel calls below do no bounds check.
  EXPECT_EQ(stack->GetBufferedRegion(), region);
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_EQ(region.GetIndex(d), dwi->GetLargestPossibleRegion().GetIndex(d));
    EXPECT_EQ(region.GetSize(d), dwi->GetLargestPossibleRegion().GetSize(d));
    EXPECT_EQ(stack->GetSpacing()[d], dwi->GetSpacing()[d]);
    EXPECT_EQ(stack->GetOrigin()[d], dwi->GetOrigin()[d]);
    for (unsigned int e = 0; e < 3; ++e)
      EXPECT_EQ(stack->GetDirection()[d][e], dwi->GetDirection()[d][e]);
    // The fourth axis must stay independent of the spatial ones: zeros in its row and column and,
    // checked below, 1 on the diagonal, so the image's direction matrix does not mix into the
    // stack position.
    EXPECT_EQ(stack->GetDirection()[d][3], 0.0);
    EXPECT_EQ(stack->GetDirection()[3][d], 0.0);
  }
  EXPECT_EQ(region.GetIndex(3), 0);
  EXPECT_EQ(region.GetSize(3), 2u);
  EXPECT_EQ(stack->GetSpacing()[3], 1.0);
  EXPECT_EQ(stack->GetOrigin()[3], 0.0);
  EXPECT_EQ(stack->GetDirection()[3][3], 1.0);

  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const itk::Index<3> i = it.GetIndex();
    // Stack positions follow ascending channel order, without gaps: channel 0 goes to position 0
    // and channel 2 to position 1.
    ASSERT_EQ(stack->GetPixel({{ i[0], i[1], i[2], 0 }}), it.Get()[0]) << i;
    ASSERT_EQ(stack->GetPixel({{ i[0], i[1], i[2], 1 }}), it.Get()[2]) << i;
  }

  stack = Stack(dwi, MakeGradients({ Direction(1, 0, 0), Direction(0, 1, 0), Direction(0, 0, 1e-9) }));
  // With nothing selected the fourth axis has size 0 and the image has no pixels, in contrast to
  // the zero-filled volume of the mean filter.
  EXPECT_EQ(stack->GetLargestPossibleRegion().GetSize(3), 0u);
  EXPECT_EQ(stack->GetLargestPossibleRegion().GetNumberOfPixels(), 0u);
}

TEST(B0ImageExtractionFilters, BaselinesStoredAtASmallBValueWithTheReference)
{
  // Channel 0 is a baseline stored at b = 5, channel 2 one at b = 20 (the last b-value that counts as 0), channel 3
  // is weighted at b = 21: with the reference b-value 1000 the first two are the b0 channels; without it only
  // zero vectors are.
  DwiType::Pointer dwi = FourChannelDwi();
  // The b-value is the squared length times the reference: 0.005 * 1000 = 5, 0.02 * 1000 = 20 and
  // 0.021 * 1000 = 21, while the unit direction of channel 1 stands for 1000 itself.
  const auto directions = MakeGradients({Direction(std::sqrt(0.005), 0, 0), Direction(1, 0, 0),
                                         Direction(0, std::sqrt(0.02), 0), Direction(0, 0, std::sqrt(0.021))});
  // The filter is set up by hand because the Mean helper takes no reference b-value.
  MeanFilterType::Pointer mean = MeanFilterType::New();
  mean->SetInput(dwi);
  mean->SetInputDirections(directions);
  mean->SetReferenceBValue(1000);
  mean->Update();
  const MeanFilterType::OutputImageType::Pointer withReference = mean->GetOutput();
  // The same list without a reference selects nothing, as none of its vectors is exactly zero; the
  // loop therefore expects 0 at every voxel.
  const MeanFilterType::OutputImageType::Pointer without = Mean(dwi, directions);
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const itk::Index<3> i = it.GetIndex();
    const short expected = i[0] == 2 ? 32767 : static_cast<short>((i[0] == 1 ? -1 : 1) * (3 + 10 * i[1] + 100 * i[2]));
    ASSERT_EQ(withReference->GetPixel(i), expected) << i;
    ASSERT_EQ(without->GetPixel(i), 0) << i;
  }

  StackFilterType::Pointer stack = StackFilterType::New();
  stack->SetInput(dwi);
  stack->SetInputDirections(directions);
  stack->SetReferenceBValue(1000);
  stack->Update();
  // Only the count is checked for the stack: channels 0 and 2 are taken, channels 1 and 3 are
  // weighted.
  EXPECT_EQ(stack->GetOutput()->GetLargestPossibleRegion().GetSize(3), 2u);
}

TEST(B0ImageExtractionFilters, RefuseMissingOrSurplusDirections)
{
  DwiType::Pointer dwi = FourChannelDwi();
  const struct
  {
    GradientContainerType::Pointer directions;
    std::string message;
  } cases[] = {
    { nullptr, "Input directions not set!" },
    { MakeGradients({ Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 0, 0), Direction(0, 1, 0),
                      Direction(0, 0, 0) }),
      "5 input directions for 4 channels!" },
  };
  for (const auto &c : cases)
  {
    MeanFilterType::Pointer mean = MeanFilterType::New();
    mean->SetInput(dwi);
    mean->SetInputDirections(c.directions);
    StackFilterType::Pointer stack = StackFilterType::New();
    stack->SetInput(dwi);
    stack->SetInputDirections(c.directions);
    const std::pair<itk::ProcessObject *, itk::DataObject *> filters[] = { { mean, mean->GetOutput() },
                                                                           { stack, stack->GetOutput() } };
    for (const auto &filter : filters)
    {
      std::ostringstream expected;
      // The message holds the class name and the address of the filter that threw, so the expected
      // text is built for each filter. The cast makes the stream print the plain address.
      expected << "ITK ERROR: " << filter.first->GetNameOfClass() << "(" << static_cast<const void *>(filter.first)
               << "): " << c.message;
      try
      {
        filter.first->Update();
        // Reached only when Update did not throw. ADD_FAILURE records this without leaving the
        // test, so the other filter and the remaining case still run.
        ADD_FAILURE() << expected.str() << ": no exception";
      }
      catch (const itk::ExceptionObject &e)
      {
        EXPECT_EQ(std::string(e.GetDescription()), expected.str());
      }
    }
    // A null buffer shows that the refusal came before any output memory was allocated.
    EXPECT_EQ(mean->GetOutput()->GetBufferPointer(), nullptr);
    EXPECT_EQ(stack->GetOutput()->GetBufferPointer(), nullptr);
  }

  // Fewer directions than channels select among the channels that have one.
  MeanFilterType::OutputImageType::Pointer mean =
    Mean(dwi, MakeGradients({ Direction(1, 0, 0), Direction(0, 1, 0), Direction(0, 0, 0) }));
  // Channel 3 has no direction in this list and must not contribute. Channel 2 is the only b0
  // channel, so the mean has to equal it at every voxel.
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(mean->GetPixel(it.GetIndex()), it.Get()[2]) << it.GetIndex();
}
