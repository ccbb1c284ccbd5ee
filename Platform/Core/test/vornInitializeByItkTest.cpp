/*
 * Checks how vorn::Image::InitializeByItk turns the grid of an ITK image into the toolkit's
 * dimensions, geometry and pixel type, and how MakePixelType describes ITK pixels. The tests build
 * ITK images, hand them over and compare spacing, matrix, slices and time steps with worked
 * values. Where logging matters, a CapturingLogBackend is created after the ITK image is built, so
 * its records tell which repairs were reported. Pixel buffers are not allocated here, so the tests
 * exercise the description of an image and not its voxels.
 */
#include "vornImageInitializeByItk.h"
#include "vornStringProperty.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkVectorImage.h>

#include <string>
#include <vector>

namespace
{
  using CapturingLogBackend = vorn::testing::CapturingLogBackend;

  // Both vectors need at least as many entries as the image has dimensions, because they are
  // indexed without a bounds check.
  template <typename TImage>
  typename TImage::Pointer Blank(const std::vector<unsigned int> &size, const std::vector<double> &spacing)
  {
    auto image = TImage::New();
    typename TImage::SizeType itkSize;
    typename TImage::SpacingType itkSpacing;
    for (unsigned int i = 0; i < TImage::ImageDimension; ++i)
    {
      itkSize[i] = size[i];
      itkSpacing[i] = spacing[i];
    }
    image->SetRegions(itkSize);
    // ITK refuses a zero spacing after storing it: such images reach the
    // toolkit from readers, so the tests make them the same way.
    try
    {
      image->SetSpacing(itkSpacing);
    }
    catch (const itk::ExceptionObject &)
    {
    }
    return image;
  }

  // SetDirection throws on a matrix with zero determinant after it has stored it, so swallowing
  // the exception leaves the singular matrix in the image for InitializeByItk to meet.
  template <typename TImage>
  void ForceDirection(TImage *image, const typename TImage::DirectionType &direction)
  {
    try
    {
      image->SetDirection(direction);
    }
    catch (const itk::ExceptionObject &)
    {
    }
  }

  using Image3 = itk::Image<short, 3>;

  struct SpacingCase
  {
    std::vector<unsigned int> size;
    std::vector<double> spacing;
    vorn::LogLevel level;
    std::string message;
    std::vector<double> result;
  };
} // namespace

TEST(InitializeByItk, RepairsIllegalSpacingsWithOneMessageEach)
{
  // Zero, tiny and negative values are replaced by 1.0 with an error, with one exception: a
  // negative third spacing of a single-slice image is inverted with a warning. So -2.5 becomes 2.5
  // for extents 4, 4, 1 but 1.0 for 4, 4, 60, and -0.5 on the first axis becomes 1.0 even with one
  // slice.
  const std::vector<SpacingCase> cases = {
      {{4, 4, 4},
       {1, 0, 2},
       vorn::Error,
       "Illegal value of itk::Image::GetSpacing()[1]=0. Using 1.0 instead.",
       {1, 1, 2}},
      {{4, 4, 1},
       {1, 1, -2.5},
       vorn::Warn,
       "Illegal value of itk::Image::GetSpacing()[2]=-2.5. Using inverted value 2.5",
       {1, 1, 2.5}},
      {{4, 4, 60},
       {1, 1, -2.5},
       vorn::Error,
       "Illegal value of itk::Image::GetSpacing()[2]=-2.5. Using 1.0 instead.",
       {1, 1, 1}},
      {{4, 4, 1},
       {-0.5, 1, 1},
       vorn::Error,
       "Illegal value of itk::Image::GetSpacing()[0]=-0.5. Using 1.0 instead.",
       {1, 1, 1}},
      {{4, 4, 4},
       {1e-9, 1, 1},
       vorn::Error,
       "Illegal value of itk::Image::GetSpacing()[0]=1e-09. Using 1.0 instead.",
       {1, 1, 1}},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.message);
    auto itkImage = Blank<Image3>(c.size, c.spacing);
    CapturingLogBackend sink;
    auto image = vorn::Image::New();
    image->InitializeByItk(itkImage.GetPointer());
    const auto records = sink.Records();
    // The first record is indexed right after, so a wrong count has to end the test here.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.level);
    EXPECT_EQ(records[0].message, c.message);
    EXPECT_EQ(records[0].functionName, "InitializeByItk");
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(image->GetGeometry()->GetSpacing()[i], c.result[i]);
  }
}

TEST(InitializeByItk, PlainImageLogsNothingAndKeepsItsGrid)
{
  {
    // The tolerance itself is a legal spacing.
    auto tiny = Blank<Image3>({2, 2, 2}, {vorn::eps, 1, 1});
    CapturingLogBackend sink;
    vorn::Image::New()->InitializeByItk(tiny.GetPointer());
    EXPECT_TRUE(sink.Records().empty());
  }

  auto itkImage = Blank<Image3>({128, 128, 60}, {2, 2, 2.5});
  Image3::PointType origin;
  origin[0] = -10;
  origin[1] = 20;
  origin[2] = 3;
  itkImage->SetOrigin(origin);
  Image3::DirectionType direction;
  direction.Fill(0);
  direction[0][1] = 1; // a permutation with scaled columns: kept as it is
  direction[1][0] = 2;
  direction[2][2] = -1;
  // The determinant of this matrix is 2, not zero, so ITK accepts it and ForceDirection is not
  // needed.
  itkImage->SetDirection(direction);

  auto image = vorn::Image::New();
  // Set before the initialisation, to show that a new grid leaves the properties in place.
  image->SetProperty("name", vorn::StringProperty::New("survives"));
  CapturingLogBackend sink;
  image->InitializeByItk(itkImage.GetPointer());
  EXPECT_TRUE(sink.Records().empty());
  EXPECT_NE(image->GetProperty("name"), nullptr);
  EXPECT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(2), 60u);
  EXPECT_EQ(image->GetTimeSteps(), 1u);
  EXPECT_EQ(image->GetSlicedGeometry()->GetSlices(), 60u);
  const auto &m = image->GetGeometry()->GetIndexToWorldTransform()->GetMatrix();
  const double spacing[3] = {2, 2, 2.5};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(image->GetGeometry()->GetOrigin()[i], origin[i]);
    // Column j is the ITK direction column times spacing j, without normalising it first: m[1][0]
    // is 2 * 2 = 4 and m[2][2] is -1 * 2.5 = -2.5.
    for (int j = 0; j < 3; ++j)
      EXPECT_DOUBLE_EQ(m[i][j], direction[i][j] * spacing[j]);
  }
}

TEST(InitializeByItk, ZeroDirectionColumnFallsBackToTheSpacingDiagonal)
{
  auto itkImage = Blank<Image3>({3, 3, 3}, {2, 3, 4});
  Image3::DirectionType direction;
  direction.SetIdentity();
  direction[1][1] = 0;
  ForceDirection(itkImage.GetPointer(), direction);
  CapturingLogBackend sink;
  auto image = vorn::Image::New();
  image->InitializeByItk(itkImage.GetPointer());
  const auto records = sink.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vorn::Error);
  EXPECT_EQ(records[0].message,
            "Illegal matrix returned by itk::Image::GetDirection():1 0 0\n0 0 0\n0 0 1\n Using identity instead.");
  const auto &m = image->GetGeometry()->GetIndexToWorldTransform()->GetMatrix();
  // Only the direction gives way to the identity; the spacings 2, 3 and 4 stay, which is what 2.0
  // + i yields on the diagonal.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_DOUBLE_EQ(m[i][j], i == j ? 2.0 + i : 0.0);
}

TEST(InitializeByItk, ExtentOverridesTimeStepsAndTwoDimensions)
{
  auto image = vorn::Image::New();
  auto three = Blank<Image3>({4, 5, 6}, {1, 1, 1});
  // The last two arguments ask for three time steps and five slices. Five overrides the six slices
  // of the image, while the three has no effect because the image has no fourth axis.
  image->InitializeByItk(three.GetPointer(), 1, 3, 5);
  EXPECT_EQ(image->GetDimension(2), 5u);
  EXPECT_EQ(image->GetTimeSteps(), 1u);
  EXPECT_EQ(image->GetSlicedGeometry()->GetSlices(), 5u);

  using Image4 = itk::Image<short, 4>;
  auto four = Blank<Image4>({4, 5, 6, 7}, {1, 1, 1, 9});
  image->InitializeByItk(four.GetPointer());
  EXPECT_EQ(image->GetDimension(), 4u);
  EXPECT_EQ(image->GetTimeSteps(), 7u);
  // Step 6 is the last of the seven. The spacing 9 of the time axis must not leak into the third
  // spatial spacing.
  EXPECT_DOUBLE_EQ(image->GetGeometry(6)->GetSpacing()[2], 1.0);
  // -1 leaves the slice count to the image, while 3 cuts the seven time steps. The same object is
  // initialised again, so the old extents must not linger.
  image->InitializeByItk(four.GetPointer(), 1, 3, -1);
  EXPECT_EQ(image->GetTimeSteps(), 3u);
  EXPECT_EQ(image->GetDimension(3), 3u);

  using Image2 = itk::Image<float, 2>;
  auto two = Blank<Image2>({8, 9}, {0.5, 0.25});
  // A two-dimensional image takes neither override: asking for four slices still gives one, with
  // spacing 1 and origin 0 on the absent axis.
  image->InitializeByItk(two.GetPointer(), 1, 4, 4);
  EXPECT_EQ(image->GetDimension(), 2u);
  EXPECT_EQ(image->GetDimension(2), 1u);
  EXPECT_EQ(image->GetSlicedGeometry()->GetSlices(), 1u);
  EXPECT_DOUBLE_EQ(image->GetGeometry()->GetSpacing()[2], 1.0);
  EXPECT_DOUBLE_EQ(image->GetGeometry()->GetOrigin()[2], 0.0);

  // A zero extent is refused before anything changes.
  EXPECT_THROW(image->InitializeByItk(three.GetPointer(), 1, -1, 0), vorn::Exception);
  EXPECT_EQ(image->GetDimension(), 2u);
}

TEST(InitializeByItk, NullImageChangesAndLogsNothing)
{
  auto image = vorn::Image::New();
  CapturingLogBackend sink;
  // The cast gives the null pointer an image type, which a bare nullptr would not carry.
  image->InitializeByItk(static_cast<const Image3 *>(nullptr));
  EXPECT_FALSE(image->IsInitialized());
  EXPECT_TRUE(sink.Records().empty());
}

TEST(MakePixelType, NamesAndCodesFromItk)
{
  const vorn::PixelType f = vorn::MakePixelType<itk::Image<float, 3>>(1);
  EXPECT_EQ(f.GetComponentTypeAsString(), "float");
  EXPECT_EQ(f.GetPixelTypeAsString(), "scalar (float)");
  // The numeric codes are pinned along with the names, so a renumbering of the enums fails here.
  EXPECT_EQ(static_cast<int>(f.GetComponentType()), 11);
  EXPECT_EQ(static_cast<int>(f.GetPixelType()), 1);

  using Dwi = itk::VectorImage<short, 3>;
  auto dwi = Dwi::New();
  Dwi::SizeType size = {{2, 2, 2}};
  dwi->SetRegions(size);
  // The component count of a VectorImage is set at run time and is no part of its type, so the 65
  // has to be read from the object. It must end up as components of one pixel, not as time steps.
  dwi->SetVectorLength(65);
  auto image = vorn::Image::New();
  image->InitializeByItk(dwi.GetPointer());
  const vorn::PixelType type = image->GetPixelType(0);
  EXPECT_EQ(type.GetComponentType(), itk::CommonEnums::IOComponent::SHORT);
  EXPECT_EQ(type.GetPixelType(), itk::CommonEnums::IOPixel::VECTOR);
  EXPECT_EQ(type.GetNumberOfComponents(), 65u);
  EXPECT_EQ(type.GetBytesPerComponent(), 2u);
  EXPECT_EQ(image->GetTimeSteps(), 1u);
  EXPECT_EQ(type.GetPixelTypeAsString(), "vector (short), 65 components");
  // Equality compares the component count too.
  EXPECT_NE(type, vorn::MakePixelType<Dwi>(64));
}
