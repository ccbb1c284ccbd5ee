// Tract density of a tck file streamed block by block against the density
// filter on the same file loaded whole: the same bits in every mode; both
// against the lengths worked out by hand on a small case.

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
  std::vector<typename TImage::PixelType>
  Loaded(const std::string &path, int mode, bool keepAbsolute, float factor, typename TImage::Pointer reference = nullptr)
  {
    vorn::FiberBundleTckReader reader;
    reader.SetInput(path);
    const auto data = reader.Read();
    auto filter = itk::TractDensityImageFilter<TImage>::New();
    filter->SetFiberBundle(dynamic_cast<vorn::FiberBundle *>(data.at(0).GetPointer()));
    filter->SetOutputMode(static_cast<typename itk::TractDensityImageFilter<TImage>::OutputMode>(mode));
    filter->SetKeepAbsoluteValues(keepAbsolute);
    filter->SetUpsamplingFactor(factor);
    filter->SetReferenceImage(reference ? reference : Reference<TImage>());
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
           std::size_t piecesPerWalk = 0,
           typename TImage::Pointer reference = nullptr)
  {
    vorn::TckStreamReader stream(path);
    auto image = TImage::New();
    vorn::InitializeTractogramImage(image.GetPointer(),
                                    static_cast<const vorn::FiberBundle *>(nullptr),
                                    (reference ? reference : Reference<TImage>()).GetPointer(),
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
      if (!complete)
      {
        // Refused on both roads, the streamed one from its reading thread.
        EXPECT_THROW(Loaded<FloatImage>(path, 2, true, 1.0f), vorn::Exception) << what;
        EXPECT_THROW(Streamed<FloatImage>(path, 2, true, 1.0f), vorn::Exception) << what;
        EXPECT_THROW(Streamed<FloatImage>(path, 2, true, 1.0f, 7), vorn::Exception) << what;
        continue;
      }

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

TEST(TractDensityAccumulator, LengthsInEachVoxelAsWorkedOutByHand)
{
  // A grid of 5 x 3 x 3 voxels of 1 mm, index 0 at the origin: voxel i spans
  // i - 0.5 to i + 0.5. Fiber A runs along x from x = 0.2 to 3.2 at y = z = 1
  // (0.3 mm in voxel 0, 1 in voxels 1 and 2, 0.7 in voxel 3); fiber B along y
  // from y = -0.3 to 2 at x = 2, z = 1 (0.8, 1 and 0.5 mm in y = 0, 1, 2) in
  // two segments, so that one of its points lies inside a voxel. A visit is a
  // piece of a segment in a voxel: fiber B visits voxel (2, 1, 1) twice. In
  // the tck file x and y are negated.
  TemporaryDirectory folder;
  TckFile tck;
  const double nan = TckFile::NaN;
  tck.triples = {{-0.2, -1, 1}, {-3.2, -1, 1}, {nan, nan, nan}, {-2, 0.3, 1}, {-2, -1.2, 1}, {-2, -2, 1},
                 {nan, nan, nan}, {TckFile::Inf, TckFile::Inf, TckFile::Inf}};
  const std::string path = folder.File("two.tck");
  tck.Write(path);

  auto at = [](unsigned int x, unsigned int y, unsigned int z) { return x + 5 * (y + 3 * z); };
  std::vector<float> lengths(45, 0.0f), counts(45, 0.0f);
  const float alongX[] = {0.3f, 1.0f, 1.0f, 0.7f};
  for (unsigned int x = 0; x < 4; ++x)
  {
    lengths[at(x, 1, 1)] += alongX[x];
    counts[at(x, 1, 1)] += 1.0f;
  }
  const float alongY[] = {0.8f, 1.0f, 0.5f};
  for (unsigned int y = 0; y < 3; ++y)
  {
    lengths[at(2, y, 1)] += alongY[y];
    counts[at(2, y, 1)] += y == 1 ? 2.0f : 1.0f;
  }
  std::vector<unsigned char> envelope(45, 0);
  for (std::size_t v = 0; v < 45; ++v)
    envelope[v] = counts[v] > 0 ? 1 : 0;
  std::vector<float> normalised = lengths;
  for (float &value : normalised)
    value /= 2.0f; // the largest: 1 + 1 mm in voxel (2, 1, 1)

  auto near = [](const std::vector<float> &actual, const std::vector<float> &expected, const char *what)
  {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t v = 0; v < expected.size(); ++v)
      EXPECT_NEAR(actual[v], expected[v], 1e-5) << what << ", voxel " << v;
  };
  const auto grid = [] { return MakeGrid<FloatImage>(5, 3, 3); };
  near(Loaded<FloatImage>(path, 2, true, 1.0f, grid()), lengths, "filter, lengths");
  near(Streamed<FloatImage>(path, 2, true, 1.0f, 0, 0, grid()), lengths, "streamed, lengths");
  near(Loaded<FloatImage>(path, 2, false, 1.0f, grid()), normalised, "filter, normalised");
  near(Streamed<FloatImage>(path, 2, false, 1.0f, 0, 0, grid()), normalised, "streamed, normalised");
  near(Loaded<FloatImage>(path, 1, true, 1.0f, grid()), counts, "filter, visits");
  near(Streamed<FloatImage>(path, 1, true, 1.0f, 0, 0, grid()), counts, "streamed, visits");
  const auto byteGrid = [] { return MakeGrid<ByteImage>(5, 3, 3); };
  EXPECT_EQ(Loaded<ByteImage>(path, 0, false, 1.0f, byteGrid()), envelope);
  EXPECT_EQ(Streamed<ByteImage>(path, 0, false, 1.0f, 0, 0, byteGrid()), envelope);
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
  const std::string path = folder.File("broken.tck");
  // The file: a header of 512 bytes, then six triples of 4-byte floats.
  const std::vector<std::pair<const TckFile *, std::string>> cases = {
      {&badType, "unsupported datatype \"Int8\""},
      {&badOffset, "the data offset 100000 lies beyond the end of the file (584 bytes)"},
      {&noEnd, "the header has no END line"}};
  for (const auto &[tck, reason] : cases)
  {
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
    EXPECT_EQ(streamed, "Cannot read tck file " + path + ": " + reason);
    EXPECT_EQ(loaded, streamed);
  }
}
