/*
 * Writes DICOM slices and mosaics whose voxel values encode their volume and position, loads them
 * with LoadToVector or LoadMosaicToVector, and checks that each value arrives at the right voxel
 * and component. Each volume of a series becomes one component of the image's pixel vector. The
 * fixture's builders write a file and return its path, while Descriptor() supplies the slice count
 * and spacing of a mosaic. Tests that check messages set up the log capture before they load, and
 * Refusal() turns an expected exception into its text.
 */
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionDICOMFileReaderHelper.h"
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornException.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace
{
  using vorn::DiffusionDICOMFileReaderHelper;
  using vorn::testing::DicomFileBuilder;
  using Volumes = DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer;

  // Rows run along x and columns along y, so row x column is +z and slices at rising z follow the
  // normal.
  const double Identity[6] = {1, 0, 0, 0, 1, 0};

  class VolumeLoading : public ::testing::Test
  {
  protected:
    /** One slice file whose voxel (x, y) holds value(x, y). */
    std::string Slice(const std::string &name,
                      unsigned int columns,
                      unsigned int rows,
                      double z,
                      const std::function<short(unsigned int, unsigned int)> &value)
    {
      // Filled row by row with x fastest, the order of DICOM pixel data.
      std::vector<short> pixels;
      for (unsigned int y = 0; y < rows; ++y)
        for (unsigned int x = 0; x < columns; ++x)
          pixels.push_back(value(x, y));
      // The origin and the spacing differ from axis to axis, so swapped axes would show in the
      // geometry checks.
      const double position[3] = {-3, 7, z};
      const double spacing[3] = {1.5, 2, 2.5};
      DicomFileBuilder file;
      file.Text(0x0020, 0x000E, gdcm::VR::UI, "1.2.3.4").Pixels(columns, rows, pixels, position, Identity, spacing);
      const std::string path = m_Folder.File(name);
      file.Write(path);
      return path;
    }

    /** Volume v of the series: slices s = 0 .. count-1 at z = 2.5 s, voxel
     *  1000 v + 100 s + 10 y + x. */
    std::vector<std::string> Volume(int v, int count, unsigned int size = 4)
    {
      std::vector<std::string> files;
      // The size is part of the name, so Volume(1, 3) and Volume(1, 3, 8) can live in one test:
      // their first slices are v1s0_4 and v1s0_8. The sizes used stay below 10, which gives x and
      // y a decimal digit each.
      for (int s = 0; s < count; ++s)
        files.push_back(Slice("v" + std::to_string(v) + "s" + std::to_string(s) + "_" + std::to_string(size),
                              size,
                              size,
                              2.5 * s,
                              [=](unsigned int x, unsigned int y) { return short(1000 * v + 100 * s + 10 * y + x); }));
      return files;
    }

    /** A mosaic file of volume v: pixel (X, Y) holds 1000 v + 100 Y + X. */
    std::string Mosaic(int v, unsigned int size)
    {
      // X and Y stay below 100 for the sizes used, so within one mosaic no two pixels hold the
      // same value.
      return Slice("mosaic" + std::to_string(v) + "_" + std::to_string(size),
                   size,
                   size,
                   0,
                   [=](unsigned int x, unsigned int y) { return short(1000 * v + 100 * y + x); });
    }

    static vorn::MosaicDescriptor Descriptor(std::uint32_t slices)
    {
      // The spacing 2, 2, 3 differs from the 1.5, 2, 2.5 written into the mosaic files, so a
      // loaded slice spacing of 3 can only come from the descriptor.
      vorn::MosaicDescriptor mosaic;
      mosaic.imagesInMosaic = slices;
      mosaic.spacing[0] = 2;
      mosaic.spacing[1] = 2;
      mosaic.spacing[2] = 3;
      return mosaic;
    }

    vorn::testing::TemporaryDirectory m_Folder;
  };

  /** The text of the vorn::Exception the call throws, or a failure. */
  std::string Refusal(const std::function<void()> &call)
  {
    // Only vorn::Exception is turned into text; another type leaves this function and fails the
    // test. ADD_FAILURE does not stop the run, so the cases after a missing refusal are still
    // tried.
    try
    {
      call();
    }
    catch (const vorn::Exception &e)
    {
      return e.GetDescription();
    }
    ADD_FAILURE() << "no vorn::Exception";
    return "";
  }
} // namespace

TEST_F(VolumeLoading, UnsignedAndRescaledVoxelsAreScaledIntoShortsForTheWholeSeries)
{
  // Two volumes of one 2 x 1 slice each, stored as `stored`, read as `read`.
  struct Case
  {
    const char *name;
    bool isUnsigned;
    double slope;
    // Two voxels of volume 0, then two of volume 1; `read` has the volumes interleaved instead, as
    // the components of each voxel.
    std::vector<unsigned short> stored;
    std::vector<short> read; // voxel 0 (volumes 0, 1), voxel 1 (volumes 0, 1)
    const char *warning;
  };
  // One factor serves both volumes: 32767 over the largest value of the series. For u16 that is
  // 32767 / 65535 = 0.499992, so 40000 becomes 20000 and 30 becomes 15 after rounding. In u16fits
  // the largest value, 4095, fits a short and nothing changes. The slope 0.001 makes 1000 into
  // 1.0, so the factor is 32767 and 500 becomes 16383.5, rounded to 16384.
  const Case cases[] = {
      // Saturating would make 40000 and 65535 one value; casting would wrap them.
      {"u16", true, 1, {40000, 65535, 1200, 30}, {20000, 600, 32767, 15}, "multiplied by 0.499992 "},
      {"u16fits", true, 1, {4000, 4095, 1200, 30}, {4000, 1200, 4095, 30}, ""},
      {"slope", false, 0.001, {1000, 500, 250, 125}, {32767, 8192, 16384, 4096}, "multiplied by 32767 "},
  };
  for (const Case &c : cases)
  {
    vorn::testing::CapturingLogBackend log;
    std::vector<std::vector<std::string>> volumes;
    for (int v = 0; v < 2; ++v)
    {
      const double position[3] = {0, 0, 0};
      const double spacing[3] = {1, 1, 1};
      DicomFileBuilder file;
      file.Text(0x0020, 0x000E, gdcm::VR::UI, "1.2.3.5")
          .Pixels(2,
                  1,
                  {static_cast<short>(c.stored[2 * v]), static_cast<short>(c.stored[2 * v + 1])},
                  position,
                  Identity,
                  spacing);
      // Pixels() takes shorts, so 40000 is passed as the bit pattern of -25536; marking the file
      // unsigned makes it 40000 again.
      if (c.isUnsigned)
        file.Unsigned();
      if (c.slope != 1)
        file.Rescale(c.slope, 0);
      const std::string path = m_Folder.File(std::string(c.name) + std::to_string(v));
      file.Write(path);
      volumes.push_back({path});
    }
    const auto image = DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(volumes);
    ASSERT_EQ(image->GetNumberOfComponentsPerPixel(), 2u);
    const short *voxels = image->GetBufferPointer();
    // The buffer keeps the components of a voxel side by side: 2 voxels of 2 components are 4
    // shorts.
    EXPECT_EQ(std::vector<short>(voxels, voxels + 4), c.read) << c.name;
    // The warning names the first file of the first volume, although the factor holds for the
    // whole series.
    vorn::testing::ExpectWarning(
        log, *c.warning ? "the DICOM series of " + volumes[0][0] + ": voxel values " + c.warning : "", c.name);
  }
}

TEST_F(VolumeLoading, SeriesVolumesBecomeComponentsOnTheFirstVolumesGrid)
{
  vorn::testing::CapturingLogBackend log;
  const auto image = DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>({Volume(0, 3), Volume(1, 3)});

  const auto region = image->GetLargestPossibleRegion();
  EXPECT_EQ(region.GetSize(), (itk::Size<3>{{4, 4, 3}}));
  ASSERT_EQ(image->GetNumberOfComponentsPerPixel(), 2u);
  EXPECT_DOUBLE_EQ(image->GetSpacing()[0], 1.5);
  EXPECT_DOUBLE_EQ(image->GetSpacing()[1], 2);
  EXPECT_DOUBLE_EQ(image->GetSpacing()[2], 2.5);
  EXPECT_DOUBLE_EQ(image->GetOrigin()[0], -3);
  EXPECT_DOUBLE_EQ(image->GetOrigin()[1], 7);
  for (itk::IndexValueType s = 0; s < 3; ++s)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        const auto pixel = image->GetPixel({{x, y, s}});
        EXPECT_EQ(pixel[0], 100 * s + 10 * y + x);
        EXPECT_EQ(pixel[1], 1000 + 100 * s + 10 * y + x);
      }
  ASSERT_FALSE(log.Records().empty());
  // Volumes are counted from 1 in the message, and nothing may be logged after the last one's
  // progress line.
  EXPECT_EQ(log.Records().back().message, " ======== Loading volume 2 of 2");
}

TEST_F(VolumeLoading, MosaicTilesAreCutRowByRowFromTheTopLeft)
{
  struct Case
  {
    std::uint32_t slices;
    unsigned int mosaicSize;
    unsigned int tiles;
  };
  // The tiles form the smallest square grid that holds the slices: 3 need 2 x 2 with one tile left
  // over, 10 need 4 x 4 with six left over, and 9 fill 3 x 3 exactly, which catches a root rounded
  // up once too often.
  for (const Case &c : {Case{3, 8, 2}, Case{10, 16, 4}, Case{9, 12, 3}})
  {
    const auto image = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(
        {{Mosaic(0, c.mosaicSize)}, {Mosaic(1, c.mosaicSize)}}, Descriptor(c.slices));
    const unsigned int tile = c.mosaicSize / c.tiles;
    EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{tile, tile, c.slices}})) << c.slices;
    ASSERT_EQ(image->GetNumberOfComponentsPerPixel(), 2u);
    EXPECT_DOUBLE_EQ(image->GetSpacing()[2], 3);
    // The first voxel is the first tile's, centred in the frame at (-3, 7):
    // half the unused columns and rows (at the descriptor's spacing 2) further on.
    EXPECT_DOUBLE_EQ(image->GetOrigin()[0], -3 + (c.mosaicSize - tile) / 2.0 * 2) << c.slices;
    // For 3 slices in 8 x 8 the tile is 4 wide, so the origin is (-3 + 4, 7 + 4) = (1, 11); for 10
    // slices in 16 x 16 it is (9, 19).
    EXPECT_DOUBLE_EQ(image->GetOrigin()[1], 7 + (c.mosaicSize - tile) / 2.0 * 2) << c.slices;
    EXPECT_DOUBLE_EQ(image->GetOrigin()[2], 0);
    for (itk::IndexValueType z = 0; z < c.slices; ++z)
      for (itk::IndexValueType y = 0; y < tile; ++y)
        for (itk::IndexValueType x = 0; x < tile; ++x)
        {
          const int mosaicX = (z % c.tiles) * tile + x;
          const int mosaicY = (z / c.tiles) * tile + y;
          const auto pixel = image->GetPixel({{x, y, z}});
          // ASSERT ends the test at the first wrong voxel; a shifted tile would otherwise report a
          // failure for each voxel in it.
          ASSERT_EQ(pixel[0], 100 * mosaicY + mosaicX) << c.slices << " slices, z " << z;
          ASSERT_EQ(pixel[1], 1000 + 100 * mosaicY + mosaicX);
        }
  }
  // n = 10 in 16 x 16: slice 5 is the tile in column 1 of row 1.
  const auto image = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{Mosaic(0, 16)}}, Descriptor(10));
  EXPECT_EQ(image->GetPixel({{0, 0, 5}})[0], 100 * 4 + 4);
}

TEST_F(VolumeLoading, AVolumeLeftToItksIoKeepsItsComponentBetweenTheDirectlyDecodedOnes)
{
  // Series: slice 1 of volume 1 is rescaled (slope 2), so GDCM's direct
  // decode leaves the whole volume to ITK's IO, which applies the slope;
  // volumes 0, 2 and 3 are decoded directly, slice by slice side by side.
  std::vector<std::vector<std::string>> volumes{Volume(0, 3), Volume(1, 3), Volume(2, 3), Volume(3, 3)};
  {
    std::vector<short> stored;
    // The same values as slice 1 of Volume(1, 3), so after loading the slope is the only
    // difference.
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 4; ++x)
        stored.push_back(static_cast<short>(1000 + 100 + 10 * y + x));
    // z = 2.5 is the place of the slice this file stands in for, which keeps the volume evenly
    // spaced.
    const double position[3] = {-3, 7, 2.5};
    const double spacing[3] = {1.5, 2, 2.5};
    DicomFileBuilder file;
    file.Text(0x0020, 0x000E, gdcm::VR::UI, "1.2.3.4").Pixels(4, 4, stored, position, Identity, spacing).Rescale(2, 0);
    // Only the path is exchanged; the plain slice stays in the folder but is no longer part of the
    // series.
    volumes[1][1] = m_Folder.File("rescaled_slice");
    file.Write(volumes[1][1]);
  }
  const auto series = DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(volumes);
  ASSERT_EQ(series->GetNumberOfComponentsPerPixel(), 4u);
  for (itk::IndexValueType s = 0; s < 3; ++s)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        const auto pixel = series->GetPixel({{x, y, s}});
        const int at = 100 * s + 10 * y + x;
        ASSERT_EQ(pixel[0], at) << s << " " << y << " " << x;
        // Only slice 1 is doubled: its first voxel reads 2 * 1100 = 2200, while slices 0 and 2
        // keep 1000 and 1200. Slope handling must therefore go file by file within the volume.
        ASSERT_EQ(pixel[1], (s == 1 ? 2 : 1) * (1000 + at));
        ASSERT_EQ(pixel[2], 2000 + at);
        ASSERT_EQ(pixel[3], 3000 + at);
      }

  // Mosaics: volume 1 is rescaled; volumes 0, 2 and 3 are cut together
  // around it.

  std::vector<short> stored;
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 8; ++x)
      stored.push_back(static_cast<short>(1000 + 100 * y + x));
  const double position[3] = {-3, 7, 0};
  const double spacing[3] = {1.5, 2, 2.5};
  DicomFileBuilder file;
  file.Text(0x0020, 0x000E, gdcm::VR::UI, "1.2.3.4").Pixels(8, 8, stored, position, Identity, spacing).Rescale(2, 0);
  const std::string rescaled = m_Folder.File("rescaled_mosaic");
  file.Write(rescaled);
  const auto image = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(
      {{Mosaic(0, 8)}, {rescaled}, {Mosaic(2, 8)}, {Mosaic(3, 8)}}, Descriptor(4));
  ASSERT_EQ(image->GetNumberOfComponentsPerPixel(), 4u);
  for (itk::IndexValueType z = 0; z < 4; ++z)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        // Four slices in 8 x 8 make 2 x 2 tiles of 4 x 4. Slice 3 starts at pixel (4, 4), so `at`
        // is 404 there and the rescaled component 2 * 1404 = 2808.
        const int at = 100 * ((z / 2) * 4 + y) + (z % 2) * 4 + x;
        const auto pixel = image->GetPixel({{x, y, z}});
        ASSERT_EQ(pixel[0], at) << z << " " << y << " " << x;
        ASSERT_EQ(pixel[1], 2 * (1000 + at));
        ASSERT_EQ(pixel[2], 2000 + at);
        ASSERT_EQ(pixel[3], 3000 + at);
      }
}

TEST_F(VolumeLoading, MosaicsStackedAgainstRowTimesColumnRunInReverseAndUnsignedVoxelsAreConverted)
{
  // The CSA slice normal against row x column (+z here): tile k lies k
  // slices below tile 0, so the volume's first slice is the last tile.
  vorn::MosaicDescriptor descending = Descriptor(3);
  descending.sliceNormal[2] = -1;
  const auto image = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{Mosaic(0, 8)}}, descending);
  // Tile 2 lies two slices of 3 mm below tile 0 and becomes the first slice, so the origin moves
  // to z = -6. The direction stays +1: the order of the slices is reversed, not the axis.
  EXPECT_DOUBLE_EQ(image->GetOrigin()[2], -2 * 3.0);
  EXPECT_DOUBLE_EQ(image->GetDirection()[2][2], 1);
  for (itk::IndexValueType z = 0; z < 3; ++z)
  {
    // z = 0 reads tile 2, in column 0 of row 1, where voxel (1, 2) is pixel (1, 6) and holds 601;
    // z = 2 reads tile 0 and gives 201.
    const int tile = 2 - static_cast<int>(z);
    EXPECT_EQ(image->GetPixel({{1, 2, z}})[0], 100 * ((tile / 2) * 4 + 2) + (tile % 2) * 4 + 1) << z;
  }

  // Unsigned 16-bit mosaics beyond 32767 are converted for the whole series,
  // not wrapped into negative shorts.
  vorn::testing::CapturingLogBackend log;
  std::vector<short> stored;
  // The values run from 0 to 600 * 63 = 37800 and pass 32767 from i = 55 on, so the last ones are
  // negative as shorts.
  for (unsigned int i = 0; i < 64; ++i)
    stored.push_back(static_cast<short>(static_cast<unsigned short>(600 * i)));
  const double position[3] = {0, 0, 0};
  const double spacing[3] = {2, 2, 3};
  DicomFileBuilder file;
  file.Text(0x0020, 0x000E, gdcm::VR::UI, "1.2.3.6").Pixels(8, 8, stored, position, Identity, spacing).Unsigned();
  const std::string path = m_Folder.File("unsigned_mosaic");
  file.Write(path);
  const auto wide = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{path}}, Descriptor(4));
  short previous = -1;
  for (itk::IndexValueType z = 0; z < 4; ++z)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        // Leaves two voxels, pixels (3, 3) and (3, 7), stored as 16200 and 35400. Wrapped into a
        // short, 35400 would be -30136 and break the rising order checked below.
        if (z % 2 != 0 || y != 3 || x != 3)
          continue;
        // The last voxel of tiles 0 and 2 (column 0): stored 600 (8 Y + X).
        const short value = wide->GetPixel({{x, y, z}})[0];
        EXPECT_GT(value, previous) << z;
        previous = value;
      }
  EXPECT_GT(wide->GetPixel({{3, 3, 3}})[0], 0) << "the largest stored value, 37800, stays the largest";
  EXPECT_TRUE(vorn::testing::Logged(log, vorn::Warn, "the DICOM series of " + path));
}

TEST_F(VolumeLoading, RefusesWhatItCannotReadOrCutWithinTheImages)
{
  const std::string text = m_Folder.File("notes.txt");
  std::ofstream(text) << "not DICOM";
  const std::string mosaic8 = Mosaic(0, 8);
  const std::string mosaic16 = Mosaic(1, 16);
  // The files are written here, before the cases run. The lambdas below capture these names by
  // reference, so the names must outlive the loop that calls them.
  const Volumes series{Volume(0, 3), Volume(1, 3)};
  const Volumes otherSize{Volume(0, 3), Volume(1, 3, 8)};
  const Volumes otherCount{Volume(0, 3), Volume(1, 2)};
  struct Case
  {
    const char *what;
    std::function<void()> call;
    // Each of these pieces must occur in the message, in whatever order; together they tie it to
    // the volume, the file or the sizes at fault.
    std::vector<std::string> parts;
  };
  // 1000000 slices need a grid of 1000 x 1000, more tiles along a side than the mosaic's 8 pixels,
  // so a tile would have no width. Sizes are reported in three dimensions, which makes a mosaic
  // one slice deep, as in [8, 8, 1].
  const std::vector<Case> cases{
      {"mosaic without a slice count",
       [&] { DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{mosaic8}}, Descriptor(0)); },
       {mosaic8, "no usable number of images"}},
      {"slice count beyond the tiles",
       [&] { DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{mosaic8}}, Descriptor(1000000)); },
       {mosaic8, "8 x 8 pixels into 1000 x 1000 tiles"}},
      {"later mosaic of another size",
       [&] {
         DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{mosaic8}, {mosaic16}}, Descriptor(4));
       },
       {"Mosaic volume 2 of 2", mosaic16, "[16, 16, 1]", "[8, 8, 1]"}},
      {"later volume of another size",
       [&] { DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(otherSize); },
       {"Volume 2 of 2", otherSize[1][0], "[8, 8, 3]", "[4, 4, 3]"}},
      {"later volume of fewer slices",
       [&] { DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(otherCount); },
       {"Volume 2 of 2", "[4, 4, 2]", "[4, 4, 3]"}},
      {"unreadable series volume",
       [&] {
         DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>({series[0], {text}});
       },
       {" ITK Series reader failed : "}},
      {"unreadable mosaic",
       [&] {
         DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>({{mosaic8}, {text}}, Descriptor(4));
       },
       {" ITK Image file reader failed : "}},
  };
  for (const Case &c : cases)
  {
    const std::string message = Refusal(c.call);
    for (const std::string &part : c.parts)
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
  }
  using Helper = DiffusionDICOMFileReaderHelper;
  // A list without volumes, or a first volume without files, gives std::out_of_range rather than
  // vorn::Exception, so Refusal() does not serve here. The inner parentheses keep the macro from
  // splitting its argument at the comma in <short, 3>.
  EXPECT_THROW((Helper::LoadToVector<short, 3>({})), std::out_of_range);
  EXPECT_THROW((Helper::LoadMosaicToVector<short, 3>({{}}, Descriptor(4))), std::out_of_range);
}
