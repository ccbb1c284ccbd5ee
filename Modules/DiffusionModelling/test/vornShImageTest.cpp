/*
 * Checks how an SH image derives its order and coefficient count from its pixel type, when it
 * remembers them, and how its colour image is built and kept. GetVtkImageData builds the colours
 * on first use, and later calls return the kept result until ConstructRgbImage runs again.
 * Expected colours come from running the SH colour filter directly on the same coefficients, so
 * the tests depend on agreement with the filter and not on fixed colour numbers.
 */
#include "itkShToRgbImageFilter.h"
#include "vornBoolProperty.h"
#include "vornModelImageTestFixtures.h"
#include "vornShImage.h"

#include <sstream>
#include <type_traits>

namespace
{
  using namespace vorn::testing::models;
  using ItkSh2Image = itk::Image<itk::Vector<float, 6>, 3>;

  // FilterColour passes the image's convention to the filter without a cast and relies on this.
  static_assert(std::is_same_v<vorn::ShImage::SH_CONVENTION, vorn::ShConvention::SH_CONVENTION>,
                "the image and the SH filters share one convention type");

  /** An SH image of two voxels with `count` coefficients each (any count),
   *  coefficient k of voxel v = values[k] + v. */
  vorn::ShImage::Pointer ShImageOf(unsigned int count, std::vector<float> values = {})
  {
    // Missing values become zero and surplus ones are cut off. With count 6 and {1}, voxel 0 holds
    // 1,0,0,0,0,0 and voxel 1 holds 2,1,1,1,1,1.
    values.resize(count, 0.0f);
    std::vector<float> voxels(values);
    for (float v : values)
      voxels.push_back(v + 1);
    auto image = vorn::ShImage::New();
    const unsigned int dims[3] = {2, 1, 1};
    // The number of components comes from the argument, not from the six of ItkSh2Image, so counts
    // such as 7 or 120 can be built too.
    image->Initialize(vorn::MakePixelType<ItkSh2Image>(count), 3, dims);
    image->SetVolume(voxels.data());
    return image;
  }

  // Takes at most six values, since the index is not checked; the ones not given stay zero.
  ItkSh2Image::PixelType Coefficients(std::initializer_list<float> values)
  {
    ItkSh2Image::PixelType c;
    c.Fill(0);
    unsigned int k = 0;
    for (float v : values)
      c[k++] = v;
    return c;
  }

  /** The SH colour filter's colour of one coefficient vector. */
  Rgba FilterColour(const ItkSh2Image::PixelType &c, vorn::ShImage::SH_CONVENTION convention)
  {
    // The order is fixed at 2 to match the six coefficients of ItkSh2Image, and the single voxel
    // makes index 0 the only result.
    auto filter = itk::ShToRgbImageFilter<ItkSh2Image, 2>::New();
    filter->SetInput(ItkLine<ItkSh2Image>({c}));
    filter->SetShConvention(convention);
    filter->Update();
    const auto p = filter->GetOutput()->GetPixel({{0, 0, 0}});
    return {p[0], p[1], p[2], p[3]};
  }

  // Splits the output of Print into lines, so a test can check a line by its position or search
  // for it.
  std::vector<std::string> PrintedLines(vorn::ShImage *image)
  {
    std::ostringstream text;
    image->Print(text);
    std::vector<std::string> lines;
    std::istringstream in(text.str());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
} // namespace

TEST(ShImage, NewImageNamesMarkAndConvention)
{
  ExpectNames<vorn::ShImage>("ShImage");
  auto image = vorn::ShImage::New();
  auto mark = dynamic_cast<vorn::BoolProperty *>(image->GetProperty("IsShImage").GetPointer());
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetValue());
  EXPECT_EQ(image->GetShConvention(), vorn::ShImage::MRTRIX);
  // The numbers are pinned as well as the names, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(vorn::ShImage::MRTRIX), 1);
  EXPECT_EQ(static_cast<int>(vorn::ShImage::FSL), 0);
  EXPECT_EQ(image->NumCoefficients(), 0);
  EXPECT_EQ(image->ShOrder(), 0);
}

TEST(ShImage, OrderAndCountFollowTheCoefficients)
{
  const std::pair<unsigned int, int> supported[] = {{6, 2}, {15, 4}, {28, 6}, {45, 8}, {66, 10}, {91, 12}};
  for (const auto &[count, order] : supported)
  {
    auto image = ShImageOf(count, {1.0f});
    EXPECT_EQ(image->ShOrder(), order) << count;
    EXPECT_EQ(image->NumCoefficients(), static_cast<int>(count));
    // Only the constant term: an isotropic ODF, transparent black.
    EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), (Rgba{0, 0, 0, 0})) << count;
  }

  // The order is reported even where no colours can be built. 10 = 4 * 5 / 2 gives the odd order
  // 3, 7 lies between 6 and 10 and is rounded down to 2, and 120 = 15 * 16 / 2 gives 14.
  const std::pair<unsigned int, int> unsupported[] = {{10, 3}, {7, 2}, {120, 14}};
  for (const auto &[count, order] : unsupported)
  {
    auto image = ShImageOf(count);
    EXPECT_EQ(image->ShOrder(), order) << count;
    EXPECT_EQ(image->NumCoefficients(), static_cast<int>(count));
    // The second attempt shows that a failed build leaves nothing behind that a later call would
    // return as a finished image.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
      try
      {
        image->GetVtkImageData(0, 0);
        ADD_FAILURE() << count << ": no exception";
      }
      catch (const vorn::Exception &e)
      {
        EXPECT_STREQ(e.GetDescription(), "SH order larger 12 not supported");
      }
    }
  }
}

TEST(ShImage, PrintsTheCachedOrderAndCountFirst)
{
  auto image = ShImageOf(28);
  auto lines = PrintedLines(image);
  ASSERT_GE(lines.size(), 4u);
  // Print does not compute anything itself: it shows zeros although the image already has 28
  // coefficients.
  EXPECT_EQ(lines[1], "  Spherical harmonics order: 0");
  EXPECT_EQ(lines[2], "  Number of coefficients: 0");

  // One call to ShOrder fills both caches, the count included, as the next print shows.
  image->ShOrder();
  lines = PrintedLines(image);
  EXPECT_EQ(lines[1], "  Spherical harmonics order: 6");
  EXPECT_EQ(lines[2], "  Number of coefficients: 28");
  // The remaining lines are searched, because their position is not part of what is tested.
  EXPECT_NE(std::find(lines.begin() + 3, lines.end(), "  Dimensions: 2 1 1"), lines.end());
}

TEST(ShImage, CachesOutliveAReinitialisation)
{
  auto image = ShImageOf(28);
  EXPECT_EQ(image->ShOrder(), 6);
  const unsigned int dims[3] = {1, 1, 1};
  // The pixel type now has 15 coefficients, yet the values remembered from the first call stay at
  // 6 and 28. Code that reuses an SH image for another order cannot rely on these two getters.
  image->Initialize(vorn::MakePixelType<ItkSh2Image>(15), 3, dims);
  EXPECT_EQ(image->ShOrder(), 6);
  EXPECT_EQ(image->NumCoefficients(), 28);
  // The colour build reads the count afresh.
  EXPECT_EQ(image->GetVtkImageData(0, 0)->GetNumberOfScalarComponents(), 4);
}

TEST(ShImage, ColourImageIsBuiltOnceAndKeptUntilRebuilt)
{
  const auto lobe = Coefficients({1.0f, 0.0f, 0.0f, -0.6f, 0.0f, 0.3f});
  auto image = ModelFrom<vorn::ShImage>(ItkLine<ItkSh2Image>({Coefficients({1.0f}), lobe}).GetPointer());
  // The first voxel has only the constant term and so starts as transparent black. The lambda then
  // puts a lobe there, and its colour may appear only after a rebuild, in the default MRTRIX
  // convention.
  ExpectCachedColourImage(
    image.GetPointer(), 6, {0, 0, 0, 0},
    [&] { SetVoxels(image, ItkLine<ItkSh2Image>({lobe, lobe}).GetPointer()); },
    FilterColour(lobe, vorn::ShImage::MRTRIX));
}

TEST(ShImage, ColoursUseTheConventionOfTheFirstDisplay)
{
  const auto lobe = Coefficients({1.0f, 0.5f, 0.0f, -0.2f, 0.4f, 0.0f});
  const Rgba fsl = FilterColour(lobe, vorn::ShImage::FSL);
  const Rgba mrtrix = FilterColour(lobe, vorn::ShImage::MRTRIX);
  // If both conventions gave one colour for these coefficients, the comparisons below would prove
  // nothing.
  ASSERT_NE(fsl, mrtrix);

  auto image = ModelFrom<vorn::ShImage>(ItkLine<ItkSh2Image>({lobe}).GetPointer());
  image->SetShConvention(vorn::ShImage::FSL);
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), fsl);
  // Changing the convention does not discard the kept colours; it takes effect at the explicit
  // rebuild.
  image->SetShConvention(vorn::ShImage::MRTRIX);
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), fsl);
  image->ConstructRgbImage();
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), mrtrix);
}

TEST(ShImage, EmptyImageCountsNothingAndRefusesTheColourBuild)
{
  ExpectColourBuildRefusesAnEmptyImage<vorn::ShImage>(ItkLine<ItkSh2Image>({Coefficients({1.0f})}).GetPointer());
  auto image = vorn::ShImage::New();
  EXPECT_EQ(image->NumCoefficients(), 0);
  EXPECT_THROW(image->ConstructRgbImage(), vorn::Exception);
  // The zero count read above is not remembered: once the cast has filled this same image, the
  // getters give 6 and 2. A count taken from real voxels would have stuck.
  itk::SmartPointer<vorn::Image> target = image.GetPointer();
  vorn::CastToVornImage(ItkLine<ItkSh2Image>({Coefficients({1.0f})}).GetPointer(), target);
  EXPECT_EQ(image->NumCoefficients(), 6);
  EXPECT_EQ(image->ShOrder(), 2);
}
