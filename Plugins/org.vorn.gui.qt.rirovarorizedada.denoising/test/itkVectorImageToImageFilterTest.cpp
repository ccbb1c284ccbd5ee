// The channel filter against ITK's component selection.
#include "itkVectorImageToImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

#include <gtest/gtest.h>

namespace
{
  using VectorType = itk::VectorImage<short, 3>;
  using ScalarType = itk::Image<short, 3>;
  using ChannelFilter = itk::VectorImageToImageFilter<short>;

  // Builds a 60-voxel image whose value identifies both voxel and channel: voxel n, channel k
  // holds n * 131 + k * 977 - 30000. With length 7 the largest sum is 59 * 131 + 6 * 977 = 13591,
  // so the modulo never wraps and a neighbouring channel always differs by 977.
  VectorType::Pointer MakeVectorImage(unsigned int length)
  {
    auto image = VectorType::New();
    image->SetRegions(VectorType::SizeType{{5, 4, 3}});
    image->SetNumberOfComponentsPerPixel(length);
    const double spacing[3] = {0.5, 1.25, 3};
    const double origin[3] = {1, -2, 30};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    // A cyclic axis permutation with determinant 1. It is not symmetric, so a transposed or
    // defaulted direction would fail the geometry comparison.
    VectorType::DirectionType direction;
    direction.Fill(0);
    direction(0, 2) = 1;
    direction(1, 0) = 1;
    direction(2, 1) = 1;
    image->SetDirection(direction);
    image->Allocate();
    int n = 0;
    for (itk::ImageRegionIterator<VectorType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++n)
    {
      itk::VariableLengthVector<short> value(length);
      for (unsigned int k = 0; k < length; ++k)
        value[k] = static_cast<short>((n * 131 + int(k) * 977) % 60000 - 30000);
      it.Set(value);
    }
    return image;
  }
} // namespace

TEST(VectorImageToImageFilter, EqualsComponentSelectionForEveryIndex)
{
  // Length 1 is the edge case where the single channel is the whole image.
  for (unsigned int length : {1u, 7u})
  {
    auto input = MakeVectorImage(length);
    auto filter = ChannelFilter::New();
    filter->SetInput(input);
    for (unsigned int index = 0; index < length; ++index)
    {
      // The filter is reused for each index, so from the second pass on a correct result depends
      // on SetIndex making Update run again.
      filter->SetIndex(index);
      filter->Update();
      auto reference = itk::VectorIndexSelectionCastImageFilter<VectorType, ScalarType>::New();
      reference->SetInput(input);
      reference->SetIndex(index);
      reference->Update();
      const ScalarType *out = filter->GetOutput();
      EXPECT_EQ(input->GetLargestPossibleRegion(), out->GetLargestPossibleRegion());
      EXPECT_EQ(input->GetLargestPossibleRegion(), out->GetBufferedRegion());
      EXPECT_EQ(input->GetSpacing(), out->GetSpacing());
      EXPECT_EQ(input->GetOrigin(), out->GetOrigin());
      EXPECT_EQ(input->GetDirection(), out->GetDirection());
      itk::ImageRegionConstIterator<ScalarType> a(out, out->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<ScalarType> b(reference->GetOutput(), out->GetLargestPossibleRegion());
      for (; !a.IsAtEnd(); ++a, ++b)
        ASSERT_EQ(b.Get(), a.Get()) << "length " << length << " index " << index << " at " << a.GetIndex();
    }
  }
}

TEST(VectorImageToImageFilter, SameIndexLeavesTheFilterUnmodified)
{
  auto filter = ChannelFilter::New();
  EXPECT_STREQ("VectorImageToImageFilter", filter->GetNameOfClass());
  filter->SetInput(MakeVectorImage(3));
  filter->SetIndex(2);
  filter->Update();
  // Both times are taken after the first Update, so a later difference can only come from the
  // calls below.
  const auto time = filter->GetMTime();
  const auto updated = filter->GetOutput()->GetMTime();
  filter->SetIndex(2);
  EXPECT_EQ(time, filter->GetMTime());
  filter->Update();
  EXPECT_EQ(updated, filter->GetOutput()->GetMTime()); // not recomputed
  filter->SetIndex(1);
  // ITK modification times only grow, so a larger value proves that a changed index marks the
  // filter as modified.
  EXPECT_LT(time, filter->GetMTime());
}

TEST(VectorImageToImageFilter, IndexAtOrAboveTheLengthIsRefused)
{
  // Valid indices for length 3 are 0 to 2, so 3 is the first one refused.
  for (unsigned int index : {3u, 4u, 1000u})
  {
    // A new filter for each index: no earlier successful run can have left a buffer, which the
    // null check at the end relies on.
    auto filter = ChannelFilter::New();
    filter->SetInput(MakeVectorImage(3));
    filter->SetIndex(index);
    try
    {
      filter->Update();
      FAIL() << "no exception for index " << index;
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string text = e.GetDescription();
      EXPECT_NE(std::string::npos, text.find("Channel index " + std::to_string(index))) << text;
      EXPECT_NE(std::string::npos, text.find("vector length 3")) << text;
    }
    EXPECT_EQ(nullptr, filter->GetOutput()->GetBufferPointer());
  }
}
