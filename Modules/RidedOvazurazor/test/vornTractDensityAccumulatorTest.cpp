// Tract density of a tck file streamed block by block against the density
// filter on the same file loaded whole: the same bits in every mode.

#include "../../FiberBundle/test/vornTckTestFile.h"
#include "itkTractDensityImageFilter.h"
#include "vornFiberBundleTckReader.h"
#include "vornFiberDerivedImagesTestHelpers.h"
#include "vornTckStreamReader.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractDensityAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ByteImage = itk::Image<unsigned char, 3>;

  /** A grid with uneven spacing, an origin off zero and a tilted direction. */
  template <typename TImage>
  typename TImage::Pointer Reference()
  {
    auto image = MakeGrid<TImage>(12, 10, 8);
    typename TImage::SpacingType spacing;
    spacing[0] = 1.5;
    spacing[1] = 2.0;
    spacing[2] = 2.5;
    image->SetSpacing(spacing);
    typename TImage::PointType origin;
    origin[0] = -9.0;
    origin[1] = -11.0;
    origin[2] = 1.0;
    image->SetOrigin(origin);
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    const double angle = 0.3;
    direction(0, 0) = std::cos(angle);
    direction(0, 1) = -std::sin(angle);
    direction(1, 0) = std::sin(angle);
    direction(1, 1) = std::cos(angle);
    image->SetDirection(direction);
    return image;
  }

  /** Densely sampled curves through and past the grid (file coordinates:
   *  x and y are negated on reading), an empty and a one-point track, and a
   *  track of more points than a block holds, so that tracks run across
   *  block ends. Without the end marker, with a last track left open. */
  TckFile Tracks(const std::string &dataType, bool complete)
  {
    TckFile tck;
    tck.dataType = dataType;
    const double nan = TckFile::NaN;
    auto curve = [&](int i, int points, double step)
    {
      for (int k = 0; k < points; ++k)
      {
        const double t = step * k, a = 0.37 * i;
        tck.triples.push_back({-(2 + 9 * std::cos(a + 0.05 * t)), -(1 + 10 * std::sin(a + 0.04 * t)),
                               10 + 9 * std::sin(0.11 * i + 0.03 * t)});
      }
      tck.triples.push_back({nan, nan, nan});
    };
    for (int i = 0; i < 150; ++i)
      curve(i, 200 + 7 * (i % 13), 0.1 + 0.02 * (i % 5));
    tck.triples.push_back({nan, nan, nan}); // an empty track
    tck.triples.push_back({1, 2, 3});
    tck.triples.push_back({nan, nan, nan}); // a one-point track
    curve(7, static_cast<int>(vorn::TckStreamReader::BlockTriples) + 5000, 0.003);
    for (int i = 150; i < 200; ++i)
      curve(i, 300, 0.15);
    if (complete)
      tck.triples.push_back({TckFile::Inf, TckFile::Inf, TckFile::Inf});
    else
      tck.triples.resize(tck.triples.size() - 40); // cut inside the last track
    return tck;
  }

  template <typename TImage>
  std::vector<typename TImage::PixelType> Pixels(const TImage *image)
  {
    return {image->GetBufferPointer(), image->GetBufferPointer() + image->GetPixelContainer()->Size()};
  }

  template <typename TImage>
  std::vector<typename TImage::PixelType> Loaded(const std::string &path, int mode, bool keepAbsolute, float factor)
  {
    vorn::FiberBundleTckReader reader;
    reader.SetInput(path);
    const auto data = reader.Read();
    auto filter = itk::TractDensityImageFilter<TImage>::New();
    filter->SetFiberBundle(dynamic_cast<vorn::FiberBundle *>(data.at(0).GetPointer()));
    filter->SetOutputMode(static_cast<typename itk::TractDensityImageFilter<TImage>::OutputMode>(mode));
    filter->SetKeepAbsoluteValues(keepAbsolute);
    filter->SetUpsamplingFactor(factor);
    filter->SetReferenceImage(Reference<TImage>());
    filter->SetUseImageGeometry(true);
    filter->Update();
    return Pixels(filter->GetOutput());
  }

  template <typename TImage>
  std::vector<typename TImage::PixelType>
  Streamed(const std::string &path,
           int mode,
           bool keepAbsolute,
           float factor,
           unsigned int workUnits = 0,
           std::size_t piecesPerWalk = 0)
  {
    vorn::TckStreamReader stream(path);
    auto image = TImage::New();
    vorn::InitializeTractogramImage(image.GetPointer(),
                                    static_cast<const vorn::FiberBundle *>(nullptr),
                                    Reference<TImage>().GetPointer(),
                                    factor,
                                    vorn::TractogramGridRule::CentredCeil,
                                    "test");
    auto threader = itk::MultiThreaderBase::New();
    if (workUnits > 0)
      threader->SetNumberOfWorkUnits(workUnits);
    {
      vorn::TractDensityAccumulator<TImage> accumulator(image, mode, threader);
      if (piecesPerWalk > 0)
        accumulator.SetPiecesPerWalk(piecesPerWalk);
      accumulator.AddTracks(stream);
      accumulator.Finish();
    }
    vorn::TractDensityAccumulator<TImage>::Normalize(image, mode, keepAbsolute, false);
    return Pixels(image.GetPointer());
  }
} // namespace

TEST(TractDensityAccumulator, StreamedTckFileGivesTheFiltersBitsInEveryMode)
{
  TemporaryDirectory folder;
  for (const char *type : {"Float32LE", "Float64BE"})
    for (const bool complete : {true, false})
    {
      const std::string path = folder.File(std::string(type) + (complete ? "" : "_cut") + ".tck");
      Tracks(type, complete).Write(path);
      const std::string what = std::string(type) + (complete ? " complete" : " cut short");

      const auto density = Loaded<FloatImage>(path, 2, true, 1.0f);
      EXPECT_GT(*std::max_element(density.begin(), density.end()), 1.0f) << what;
      EXPECT_EQ(Streamed<FloatImage>(path, 2, true, 1.0f), density) << what;
      // The fibers are walked in runs per work unit: one run or many, the same bits.
      EXPECT_EQ(Streamed<FloatImage>(path, 2, true, 1.0f, 1), density) << what;
      EXPECT_EQ(Streamed<FloatImage>(path, 2, true, 1.0f, 7), density) << what;
      // A block walked in parts of a fiber or a few: the same bits.
      EXPECT_EQ(Streamed<FloatImage>(path, 2, true, 1.0f, 0, 1), density) << what;
      EXPECT_EQ(Streamed<FloatImage>(path, 2, true, 1.0f, 3, 40), density) << what;
      EXPECT_EQ(Streamed<FloatImage>(path, 2, false, 1.5f), (Loaded<FloatImage>(path, 2, false, 1.5f))) << what;
      EXPECT_EQ(Streamed<FloatImage>(path, 1, true, 1.0f), (Loaded<FloatImage>(path, 1, true, 1.0f))) << what;
      EXPECT_EQ(Streamed<ByteImage>(path, 0, false, 2.0f), (Loaded<ByteImage>(path, 0, false, 2.0f))) << what;
    }
}

TEST(TractDensityAccumulator, StreamRefusesBrokenHeadersAsTheReaderDoes)
{
  TemporaryDirectory folder;
  TckFile badType = TckFile::TwoTracks();
  badType.dataType = "Int8";
  TckFile badOffset = TckFile::TwoTracks();
  badOffset.offsetText = "100000";
  TckFile noEnd = TckFile::TwoTracks();
  noEnd.endLine = false;
  for (const TckFile *tck : {&badType, &badOffset, &noEnd})
  {
    const std::string path = folder.File("broken.tck");
    tck->Write(path);
    std::string streamed, loaded;
    try
    {
      vorn::TckStreamReader stream(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      streamed = e.GetDescription();
    }
    try
    {
      vorn::FiberBundleTckReader reader;
      reader.SetInput(path);
      reader.Read();
    }
    catch (const itk::ExceptionObject &e)
    {
      loaded = e.GetDescription();
    }
    EXPECT_NE(streamed.find("Cannot read tck file " + path), std::string::npos) << streamed;
    EXPECT_EQ(streamed, loaded);
  }
}
