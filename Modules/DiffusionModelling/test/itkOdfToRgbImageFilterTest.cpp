/*
 * Runs the filter on one-voxel ODF images and compares the four output values with numbers worked
 * out from the direction table. Colour holds the whole pipeline, so the tests differ only in the
 * ODF they feed it. Red, green and blue are expected to follow the absolute components of the
 * direction with the largest value, scaled by the GFA, and alpha to follow the GFA itself.
 */
#include "itkOdfToRgbImageFilter.h"
#include "itkOrientationDistributionFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
  using Filter = itk::OdfToRgbImageFilter<>;
  using OdfImage = Filter::InputImageType;
  using RgbaImage = Filter::OutputImageType;
  using OdfPixel = OdfImage::PixelType;
  using Rgba = std::array<int, 4>;

  const auto &Dirs() { return *itk::OrientationDistributionFunction<float, 252>::m_Directions; }

  Rgba Colour(const OdfPixel &odf)
  {
    auto image = OdfImage::New();
    image->SetRegions(OdfImage::RegionType(OdfImage::SizeType{{1, 1, 1}}));
    image->Allocate();
    image->FillBuffer(odf);
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->Update();
    const auto p = filter->GetOutput()->GetPixel({{0, 0, 0}});
    return {p[0], p[1], p[2], p[3]};
  }

  OdfPixel Filled(float v)
  {
    OdfPixel p;
    p.Fill(v);
    return p;
  }

  // The sign is dropped, so opposite directions share a colour: components of 0.5 and -0.5 both
  // give floor(127.5) = 127.
  Rgba DirectionColour(unsigned int j, int alpha = 255)
  {
    return {static_cast<int>(std::floor(255 * std::fabs(Dirs()(0, j)))),
            static_cast<int>(std::floor(255 * std::fabs(Dirs()(1, j)))),
            static_cast<int>(std::floor(255 * std::fabs(Dirs()(2, j)))), alpha};
  }
} // namespace

TEST(OdfToRgbImageFilter, SinglePeakColoursByItsDirection)
{
  for (unsigned int j : {0u, 5u, 26u, 251u})
  {
    OdfPixel odf = Filled(0);
    // A single 1 among zeros has a GFA of 1: the squared deviations from the mean 1/252 sum to
    // 251/252, and the factor 252/251 cancels that. Hence the default alpha of 255.
    odf[j] = 1;
    EXPECT_EQ(Colour(odf), DirectionColour(j)) << "direction " << j;
  }
}

TEST(OdfToRgbImageFilter, FlatAndEmptyOdfsAreTransparent)
{
  EXPECT_EQ(Colour(Filled(0.5f)), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Colour(Filled(0.0f)), (Rgba{0, 0, 0, 0}));
}

TEST(OdfToRgbImageFilter, EqualMaximaGoToTheHigherIndexAndNanNeverWins)
{
  OdfPixel odf = Filled(0);
  odf[26] = odf[124] = 1;
  const Rgba got = Colour(odf);
  // Two equal peaks (directions far apart): GFA just below 1, colour of direction 124.
  ASSERT_EQ(got[3], 254);
  // The exact scale is 255 * sqrt(250 / 251) = 254.49 and the stored values are truncated, so a
  // factor of 254 can be off by up to one step.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], std::fabs(Dirs()(k, 124)) * 254, 1.01) << k;

  OdfPixel withNan = Filled(0);
  withNan[26] = 1;
  withNan[200] = std::numeric_limits<float>::quiet_NaN();
  // The GFA of an ODF holding NaN is NaN: transparent black, never garbage.
  EXPECT_EQ(Colour(withNan), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Colour(Filled(std::numeric_limits<float>::quiet_NaN())), (Rgba{0, 0, 0, 0}));
}

TEST(OdfToRgbImageFilter, NegativeValuesCanPushTheGfaAboveOne)
{
  // Zero mean: GFA = sqrt(252 / 251) > 1, clamped to 255.
  OdfPixel odf = Filled(0);
  odf[5] = 1;
  odf[90] = -1;
  const double gfa = std::sqrt(252.0 / 251.0);
  const Rgba got = Colour(odf);
  EXPECT_EQ(got[3], 255);
  // The product is rounded to float before the multiplication by 255, because the comparison is
  // exact and a last-digit difference could move the truncated value by one.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(got[k], static_cast<int>(255 * static_cast<float>(std::fabs(Dirs()(k, 5)) * gfa))) << k;
}
