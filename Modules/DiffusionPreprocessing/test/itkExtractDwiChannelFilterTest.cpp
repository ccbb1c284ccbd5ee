/*
 * Extracts single channels from a small vector image and compares voxels and geometry with the
 * input. PlacedDwi makes the image and ExpectChannel does the comparison; the other tests cover a
 * bad index, which is reported by Update and not by the setter, and the modification time.
 */
#include "itkExtractDwiChannelFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"

#include <gtest/gtest.h>

#include <itkImageRegionConstIteratorWithIndex.h>

using namespace vorn::testing;
using FilterType = itk::ExtractDwiChannelFilter<short>;

namespace
{
  // Unequal spacing, a shifted origin and a rotation make any geometry lost on the way visible.
  // Channels lie 1000 apart while voxels differ by at most 33, so a wrong channel cannot match:
  // voxel (3, 1, 1) of channel 2 holds -1970.
  DwiType::Pointer PlacedDwi(unsigned int channels)
  {
    itk::Vector<double, 3> spacing;
    spacing[0] = 1.5;
    spacing[1] = 2.0;
    spacing[2] = 3.0;
    itk::Point<double, 3> origin;
    origin[0] = -4.0;
    origin[1] = 5.0;
    origin[2] = 6.5;
    return MakeVectorImage<short>(
      {{ 4, 3, 2 }},
      channels,
      [](const itk::Index<3> &i, unsigned int c) { return static_cast<short>(-1000 * c + 10 * i[0] + i[1] - i[2]); },
      spacing,
      origin,
      RotationZ(30));
  }

  // The loop stops at the first wrong voxel, which avoids a flood of failures.
  void ExpectChannel(const DwiType *dwi, const FilterType::OutputImageType *out, unsigned int channel)
  {
    EXPECT_EQ(out->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
    EXPECT_EQ(out->GetSpacing(), dwi->GetSpacing());
    EXPECT_EQ(out->GetOrigin(), dwi->GetOrigin());
    EXPECT_EQ(out->GetDirection(), dwi->GetDirection());
    for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      ASSERT_EQ(out->GetPixel(it.GetIndex()), it.Get()[channel]) << it.GetIndex();
  }
} // namespace

TEST(ExtractDwiChannelFilter, CopiesTheChosenChannelWithTheInputsGeometry)
{
  for (const unsigned int channels : { 1u, 3u })
  {
    DwiType::Pointer dwi = PlacedDwi(channels);
    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(dwi);
    // The index starts at 0, so an unset index extracts the first channel.
    filter->Update();
    ExpectChannel(dwi, filter->GetOutput(), 0);

    // With one channel the index stays 0 and the result must still hold; with three it moves to 2
    // and the filter has to run again.
    filter->SetChannelIndex(channels - 1);
    filter->Update();
    ExpectChannel(dwi, filter->GetOutput(), channels - 1);
  }
}

TEST(ExtractDwiChannelFilter, IndexPastTheLastChannelIsOutOfBounds)
{
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(PlacedDwi(3));
  // For three channels the valid indices are 0 to 2, so 3 is the first bad one.
  filter->SetChannelIndex(3);
  try
  {
    filter->Update();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    // The description contains the address of this filter, so the expected text is built at run
    // time.
    std::ostringstream expected;
    expected << "ITK ERROR: ExtractDwiChannelFilter(" << static_cast<const void *>(filter.GetPointer())
             << "): Index out of bounds!";
    EXPECT_EQ(std::string(e.GetDescription()), expected.str());
  }
}

TEST(ExtractDwiChannelFilter, OnlyANewIndexMarksTheFilterModified)
{
  FilterType::Pointer filter = FilterType::New();
  filter->SetChannelIndex(1);
  // Taken after the index moved from 0 to 1. ITK raises its time stamp with each Modified() call,
  // so an equal time means there was none.
  const itk::ModifiedTimeType before = filter->GetMTime();
  filter->SetChannelIndex(1);
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetChannelIndex(2);
  EXPECT_GT(filter->GetMTime(), before);
}
