/*
 * Checks that an ODF image reports its names and marker property, and that its colour image is
 * cached, rebuilt on request and refused for empty data. ODFs with a single peak make the expected
 * colour of a voxel computable from ITK's direction table.
 */
#include "itkOrientationDistributionFunction.h"
#include "vornBoolProperty.h"
#include "vornModelImageTestFixtures.h"
#include "vornOdfImage.h"

#include <cmath>

namespace
{
  using namespace vorn::testing::models;
  using ItkOdfImage = itk::Image<itk::Vector<float, 252>, 3>;

  /** 1 on direction j, 0 elsewhere. */
  ItkOdfImage::PixelType Peak(unsigned int j)
  {
    ItkOdfImage::PixelType odf;
    odf.Fill(0);
    odf[j] = 1;
    return odf;
  }

  // Scales the absolute x, y and z parts to red, green and blue and truncates, so 0.5 gives 127
  // and opposite directions share a colour.
  Rgba DirectionColour(unsigned int j)
  {
    const auto &dirs = *itk::OrientationDistributionFunction<float, 252>::m_Directions;
    Rgba colour{0, 0, 0, 255};
    for (unsigned int c = 0; c < 3; ++c)
      colour[c] = static_cast<int>(static_cast<float>(std::abs(dirs(c, j))) * 255.0f);
    return colour;
  }
} // namespace

TEST(OdfImage, NamesAndTypeMarkProperty)
{
  ExpectNames<vorn::OdfImage>("OdfImage");
  auto image = vorn::OdfImage::New();
  auto mark = dynamic_cast<vorn::BoolProperty *>(image->GetProperty("IsOdfImage").GetPointer());
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetValue());
}

TEST(OdfImage, ColourImageIsBuiltOnceAndKeptUntilRebuilt)
{
  auto image = ModelFrom<vorn::OdfImage>(ItkLine<ItkOdfImage>({Peak(17), Peak(200)}).GetPointer());
  ExpectCachedColourImage(
    image.GetPointer(), 252, DirectionColour(17),
    [&] { SetVoxels(image, ItkLine<ItkOdfImage>({Peak(90), Peak(3)}).GetPointer()); }, DirectionColour(90));
  // Voxel 1 held Peak(200) before the rebuild, so a stale colour image fails here.
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0), 1), DirectionColour(3));
}

TEST(OdfImage, ColourBuildRefusesAnEmptyImage)
{
  ExpectColourBuildRefusesAnEmptyImage<vorn::OdfImage>(ItkLine<ItkOdfImage>({Peak(5)}).GetPointer());
}
