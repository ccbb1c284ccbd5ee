/*
 * Writes small diffusion series in the styles of several vendors, loads them and checks voxels,
 * gradient table, names, identifiers and refusals. A DicomSeries describes a series and
 * WriteSeries turns it into files, passing each through the series' tweak function when one is
 * set. LoadDwis takes the whole way through IOUtil::Load, with DicomReaderOptions choosing the
 * reader, while AnalyzedSeriesReader stops after the analysis of the headers so that outputs and
 * problems can be inspected. Other tests only ask the mime type whether it accepts a file. Where
 * the log is checked, the capturing backend has to be created before the read.
 */
#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionImageDicomReader.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornStringProperty.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornTestFifoFeeder.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include <sys/stat.h>

namespace
{
  using namespace vorn::testing;
  namespace fs = std::filesystem;
  using Direction = vnl_vector_fixed<double, 3>;

  /** Picks the DWI DICOM reader and sets its options. */
  class DicomReaderOptions : public vorn::IOUtil::ReaderOptionsFunctorBase
  {
  public:
    explicit DicomReaderOptions(vorn::AbstractFileIO::Options options) : m_Options(std::move(options)) {}

    // Selects the candidate by its mime type name and writes the given options over that
    // candidate's own, so options not given keep their values. Returns false, with nothing
    // selected, when the file is not offered as DWI_DICOM.
    bool operator()(vorn::IOUtil::LoadInfo &info) const override
    {
      for (std::size_t c = 0; c < info.candidates.size(); ++c)
        if (info.candidates[c].mimeTypeName == "DWI_DICOM")
        {
          info.selected = c;
          for (const auto &option : m_Options)
            info.candidates[c].options[option.first] = option.second;
          return true;
        }
      return false;
    }

  private:
    vorn::AbstractFileIO::Options m_Options;
  };

  // Loads from one file and returns every image the load gives. Data that is no image becomes a
  // null entry instead of being dropped, so the count still shows it.
  std::vector<vorn::Image::Pointer> LoadDwis(const std::string &file, vorn::AbstractFileIO::Options options = {})
  {
    DicomReaderOptions functor(std::move(options));
    std::vector<vorn::Image::Pointer> images;
    for (const vorn::BaseData::Pointer &data : vorn::IOUtil::Load(file, &functor))
      images.push_back(dynamic_cast<vorn::Image *>(data.GetPointer()));
    return images;
  }

  std::string Text(const vorn::Image *image, const std::string &key)
  {
    auto property = dynamic_cast<vorn::StringProperty *>(image->GetProperty(key).GetPointer());
    return property ? property->GetValue() : std::string("<none>");
  }

  /** The DWI by its series description. */
  vorn::Image::Pointer Named(const std::vector<vorn::Image::Pointer> &images, const std::string &name)
  {
    // Returns the first image of that name, or null if there is none, so callers check the result
    // before they use it.
    for (const vorn::Image::Pointer &image : images)
      if (Text(image, "name") == name)
        return image;
    return nullptr;
  }

  std::vector<std::string> Names(const std::vector<vorn::Image::Pointer> &images)
  {
    std::vector<std::string> names;
    for (const vorn::Image::Pointer &image : images)
      names.push_back(Text(image, "name"));
    // Sorted, because the order in which the series come out is not what the tests compare.
    std::sort(names.begin(), names.end());
    return names;
  }

  /** The DWI holds the series' voxels, volume v in component v. */
  void ExpectSeriesVoxels(vorn::Image *image, const DicomSeries &series)
  {
    // A failing ASSERT here ends only this helper. The test that called it goes on.
    auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
    const auto size = pixels->GetLargestPossibleRegion().GetSize();
    // The outer parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    ASSERT_EQ(size, (itk::Size<3>{{series.size, series.size, series.slices}}));
    ASSERT_EQ(pixels->GetNumberOfComponentsPerPixel(), series.volumes.size());
    for (unsigned int s = 0; s < series.slices; ++s)
      for (unsigned int y = 0; y < series.size; ++y)
        for (unsigned int x = 0; x < series.size; ++x)
        {
          const auto pixel = pixels->GetPixel({{x, y, s}});
          for (unsigned int v = 0; v < series.volumes.size(); ++v)
            ASSERT_EQ(pixel[v], SeriesVoxel(v, s, x, y)) << "volume " << v << " slice " << s << " at " << x << "," << y;
        }
  }

  // Compares the original gradients, that is, those before the image axes turn them into world
  // directions. Expected directions carry their b-value weighting in their length.
  void ExpectDirections(vorn::Image *image, const std::vector<Direction> &expected, float referenceBValue)
  {
    EXPECT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image));
    EXPECT_FLOAT_EQ(vorn::DiffusionPropertyHelper::GetReferenceBValue(image), referenceBValue);
    auto directions = vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(image);
    ASSERT_EQ(directions->Size(), expected.size());
    for (unsigned int v = 0; v < expected.size(); ++v)
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(directions->ElementAt(v)[k], expected[v][k], 1e-5) << "volume " << v << " component " << k;
  }
} // namespace

TEST(DiffusionImageDicomReader, EveryVendorRouteGivesOneDwiWithVoxelsTableAndIdentifiers)
{
  struct Case
  {
    const char *what;
    DicomSeries series;
    std::vector<Direction> directions;
  };
  // Sets what differs between the rows and leaves the rest at the defaults of DicomSeries. The
  // last argument is the edge of the mosaic frame in pixels, 0 for a series with a file per slice.
  auto make = [](DicomVendor vendor, std::vector<DicomVolume> volumes, unsigned int slices, unsigned int mosaic) {
    DicomSeries series;
    series.vendor = vendor;
    series.volumes = std::move(volumes);
    series.slices = slices;
    series.mosaic = mosaic;
    return series;
  };
  // The mosaic frames hold tiles of 4 x 4 pixels: an edge of 8 gives 2 x 2 tiles, and ten slices
  // need 4 x 4 tiles and an edge of 16, since 3 x 3 has only nine. The b-value of 999.2 has to
  // count as 1000 before the weighting, because sqrt(0.9992) would shift 0.6 by about 0.0002, more
  // than the tolerance.
  const std::vector<Case> cases{
    {"Siemens", make(DicomVendor::Siemens, {{0, {}}, {1000, {0.6, 0.8, 0}}}, 3, 0), {{0, 0, 0}, {0.6, 0.8, 0}}},
    {"Siemens mosaic, 3 slices in 2 x 2 tiles",
     make(DicomVendor::SiemensMosaic, {{0, {}}, {1000, {0.6, 0.8, 0}}}, 3, 8),
     {{0, 0, 0}, {0.6, 0.8, 0}}},
    {"Siemens mosaic, 10 slices in 4 x 4 tiles",
     make(DicomVendor::SiemensMosaic, {{0, {}}, {1000, {0, 0, 1}}}, 10, 16),
     {{0, 0, 0}, {0, 0, 1}}},
    // GE's values with COL phase encoding run along (-row, -column, normal).
    {"GE", make(DicomVendor::GE, {{0, {0, 0, 0}}, {1000, {0.6, 0.8, 0}}}, 3, 0), {{0, 0, 0}, {-0.6, -0.8, 0}}},
    {"Philips", make(DicomVendor::Philips, {{0, {}}, {999.2, {0.6, 0, 0.8}}}, 3, 0), {{0, 0, 0}, {0.6, 0, 0.8}}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory folder;
    const std::vector<std::string> files = WriteSeries(folder.Path() / "series", c.series);
    ASSERT_TRUE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(files.back()));

    // Loading starts from the last file, so the reader has to find the rest of the series in the
    // folder by itself.
    const std::vector<vorn::Image::Pointer> images = LoadDwis(files.back());
    ASSERT_EQ(images.size(), 1u);
    vorn::Image *dwi = images[0];
    ASSERT_NE(dwi, nullptr);
    ExpectSeriesVoxels(dwi, c.series);
    ExpectDirections(dwi, c.directions, 1000);
    EXPECT_EQ(Text(dwi, "name"), "dwi_ep2d");
    // The import name joins series description, series number and patient name with underscores.
    EXPECT_EQ(Text(dwi, "diffusion.dicom.importname"), "dwi_ep2d_7_Doe^Jane");
    EXPECT_EQ(Text(dwi, "DICOM.patient_id"), "P0042");
    EXPECT_EQ(Text(dwi, "DICOM.patient_name"), "Doe^Jane");
    EXPECT_EQ(Text(dwi, "DICOM.study_instance_uid"), c.series.studyUid);
    EXPECT_EQ(Text(dwi, "DICOM.series_instance_uid"), c.series.seriesUid);
    EXPECT_EQ(Text(dwi, "DICOM.frame_of_reference_uid"), c.series.frameOfReferenceUid);
    // This identifier belongs to a single file, so the test only requires that one is there and
    // that it is not the series' own.
    const std::string sop = Text(dwi, "DICOM.sop_instance_uid");
    EXPECT_TRUE(sop != "-" && sop != "<none>" && sop != c.series.seriesUid) << sop;
    // Geometry of the slices as written.
    const auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(dwi);
    EXPECT_NEAR(pixels->GetSpacing()[0], 1.5, 1e-9);
    EXPECT_NEAR(pixels->GetSpacing()[1], 2, 1e-9);
    EXPECT_NEAR(pixels->GetSpacing()[2], 2.5, 1e-9);
    // A mosaic file's position is the whole frame's; its slices sit centred in it.
    const double unused = c.series.vendor == DicomVendor::SiemensMosaic ? (c.series.mosaic - c.series.size) / 2.0 : 0;
    // With a frame of 8 and slices of 4 pixels, (8 - 4) / 2 = 2 pixels lie before the slice: x =
    // -3 + 2 * 1.5 = 0 and y = 7 + 2 * 2 = 11. With a frame of 16 it is 6 pixels, giving 6 and 19.
    EXPECT_NEAR(pixels->GetOrigin()[0], -3 + unused * 1.5, 1e-9);
    EXPECT_NEAR(pixels->GetOrigin()[1], 7 + unused * 2, 1e-9);
  }
}

TEST(DiffusionImageDicomReader, PatientFrameGradientsAreWorldDirectionsAndGeOnesRunAlongTheImageAxes)
{
  // Slices rotated 90 degrees about the patient's z: rows run posterior
  // (0,1,0), columns right (-1,0,0).
  const double rotated[6] = {0, 1, 0, -1, 0, 0};
  struct Case
  {
    const char *what;
    DicomVendor vendor;
    Direction world;
  } const cases[] = {
    // Diffusion Gradient Orientation and the CSA direction are patient directions.
    {"Siemens", DicomVendor::Siemens, {0.6, 0.8, 0}},
    {"Philips", DicomVendor::Philips, {0.6, 0.8, 0}},
    // GE's (COL phase encoding) along -row, -column and the slice normal:
    // -0.6 (0,1,0) - 0.8 (-1,0,0).
    {"GE", DicomVendor::GE, {0.8, -0.6, 0}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    DicomSeries series;
    series.vendor = c.vendor;
    series.volumes = {{0, {0, 0, 0}}, {1000, {0.6, 0.8, 0}}};
    // Writes the pixels anew with the same values but the rotated orientation. The function refers
    // to the series that stores it, which works because the series outlives the call to
    // WriteSeries.
    series.tweak = [&](DicomFileBuilder &file, unsigned int v, int s) {
      std::vector<short> pixels;
      for (unsigned int y = 0; y < series.size; ++y)
        for (unsigned int x = 0; x < series.size; ++x)
          pixels.push_back(SeriesVoxel(v, static_cast<unsigned int>(s), x, y));
      // Row cross column is (0,1,0) x (-1,0,0) = (0,0,1), so the slices still stack along +z and
      // their positions only step in z.
      const double position[3] = {-3, 7, 2.5 * s};
      const double spacing[3] = {1.5, 2, 2.5};
      file.Pixels(series.size, series.size, pixels, position, rotated, spacing);
    };
    TemporaryDirectory folder;
    const std::vector<std::string> files = WriteSeries(folder.Path() / "series", series);
    const std::vector<vorn::Image::Pointer> images = LoadDwis(files.back());
    ASSERT_EQ(images.size(), 1u);
    const auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(images[0]);
    // Row 1, column 0 of the direction matrix is the y component of the first image axis. Without
    // this check, an orientation that was ignored could let the patient-frame rows pass.
    ASSERT_NEAR(pixels->GetDirection()[1][0], 1, 1e-9) << "the slices are read rotated";
    // Element 1 is the weighted volume, here from the container of world directions and not from
    // the original one.
    const auto world = vorn::DiffusionPropertyHelper::GetGradientContainer(images[0])->ElementAt(1);
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(world[k], c.world[k], 1e-6) << k;
  }
}

TEST(DiffusionImageDicomReader, DirectionsCarryTheirBValueRelativeToTheLargest)
{
  struct Case
  {
    const char *what;
    std::vector<DicomVolume> volumes;
    std::vector<Direction> directions;
    float reference;
  };
  // The middle shell's length is sqrt(1000 / 3000), about 0.577.
  const double third = std::sqrt(1.0 / 3.0);
  // The direction (2, 0, 0) is first brought to unit length and then weighted, so its written
  // length of 2 must not show in the result. Its sign turns because this vendor's x value runs
  // against the rows.
  const Case cases[] = {
    {"three shells",
     {{0, {0, 0, 0}}, {1000, {2, 0, 0}}, {3000, {0, 0, 1}}},
     {{0, 0, 0}, {-third, 0, 0}, {0, 0, 1}},
     3000},
    // Nothing to weigh by: zero directions and reference 0, no division by 0.
    {"only b = 0", {{0, {0, 0, 0}}, {0, {1, 0, 0}}}, {{0, 0, 0}, {0, 0, 0}}, 0},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory folder;
    DicomSeries series;
    series.vendor = DicomVendor::GE;
    series.volumes = c.volumes;
    series.slices = 2;
    const std::vector<std::string> files = WriteSeries(folder.Path(), series);
    const auto images = LoadDwis(files[0]);
    ASSERT_EQ(images.size(), 1u);
    ExpectDirections(images[0], c.directions, c.reference);
  }
}

TEST(DiffusionImageDicomReader, ReadsTheFolderAndOnlyWithLoadRecursiveItsSubfoldersNeverTheParent)
{
  TemporaryDirectory root;
  DicomSeries series;
  series.slices = 2;
  // Copies the base series and changes description, identifier and file prefix. The identifier
  // keeps two series in one folder apart, and the prefix keeps their files from overwriting each
  // other.
  auto write = [&](const fs::path &folder, const std::string &description, const std::string &uid) {
    DicomSeries s = series;
    s.seriesDescription = description;
    s.seriesUid = uid;
    s.prefix = description;
    return WriteSeries(folder, s);
  };
  write(root.Path(), "parent", "1.2.3.1");
  const std::string input = write(root.Path() / "case", "first", "1.2.3.2").front();
  write(root.Path() / "case", "second", "1.2.3.3");
  write(root.Path() / "case" / "sub", "sub", "1.2.3.4");
  write(root.Path() / "case" / "sub" / "deeper", "deeper", "1.2.3.5");
  std::ofstream((root.Path() / "case" / "notes.txt").string()) << "not DICOM\n";

  // The default is to read the folder of the input file alone: both series in it are found, and
  // the text file among them does no harm.
  EXPECT_EQ(Names(LoadDwis(input)), (std::vector<std::string>{"first", "second"}));

  // Created after the first load, so the log lines checked below come from the recursive load.
  CapturingLogBackend log;
  // "sub" is read but "deeper" is not: the recursion goes down one level.
  EXPECT_EQ(Names(LoadDwis(input, {{"Load recursive", us::Any(true)}})),
            (std::vector<std::string>{"first", "second", "sub"}));
  EXPECT_TRUE(Logged(log, vorn::Info, "In directory " + (root.Path() / "case" / "sub").string()));
  // The parent folder must not be probed. The series "parent" lies there and would turn up among
  // the names.
  EXPECT_FALSE(Logged(log, vorn::Info, "ProbePath:   .."));
}

TEST(DiffusionImageDicomReader, NamesFallBackToStudyThenFolderAndIdentifiersKeepTheDash)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  // Without a series description the image is expected under the study description, "Brain".
  series.seriesDescription = "";
  series.seriesUid = "1.2.3.10";
  series.prefix = "a";
  WriteSeries(folder.Path(), series);
  // The same object is used again, so the second series has no series description either. With the
  // study description gone too, the folder's path is the only name left.
  series.studyDescription = "";
  series.seriesNumber = "";
  series.patientName = "";
  series.patientId = "";
  series.seriesUid = "1.2.3.11";
  series.prefix = "b";
  WriteSeries(folder.Path(), series);
  // Without a series description the mime type does not offer a file, so the
  // read starts from a third, complete series.
  DicomSeries complete;
  complete.slices = 2;
  complete.seriesUid = "1.2.3.12";
  complete.prefix = "c";
  const auto images = LoadDwis(WriteSeries(folder.Path(), complete).front());
  ASSERT_EQ(images.size(), 3u);
  vorn::Image::Pointer brain = Named(images, "Brain");
  vorn::Image::Pointer bare = Named(images, folder.Path().string());
  // Both are dereferenced below, so the test stops here if either name was not found and prints
  // the names that were.
  ASSERT_TRUE(brain && bare) << ::testing::PrintToString(Names(images));
  EXPECT_EQ(Text(bare, "DICOM.patient_id"), "-");
  EXPECT_EQ(Text(bare, "DICOM.patient_name"), "-");
  EXPECT_EQ(Text(bare, "diffusion.dicom.importname"), "UNSeries_00000_UnknownName");
  // The import name does not fall back to the study description: this image is shown as "Brain"
  // but still gets UNSeries here.
  EXPECT_EQ(Text(brain, "diffusion.dicom.importname"), "UNSeries_7_Doe^Jane");
}

// Damaged or odd series never crash the read, are refused with a line naming
// a file, and leave the good series of the folder loaded.
TEST(DiffusionImageDicomReader, MalformedSeriesAreRefusedAndTheOthersStillLoad)
{
  // Makes a tweak that puts the given block in place of the one WriteSeries stored. DICOM values
  // have even length, so an odd block gets one zero byte at its end.
  auto csaFile = [](const std::string &block) {
    return [block](DicomFileBuilder &file, unsigned int, int) {
      file.Bytes(0x0029, 0x1010, gdcm::VR::OB, block.size() % 2 == 0 ? block : block + '\0');
    };
  };
  CsaEncoder valid(true);
  valid.Add("B_value", {"1000"}).Add("DiffusionGradientDirection", {"0", "0", "1"});
  const std::string whole = valid.Encode();
  // An empty list leaves the element out of the block, which is a different case from a count of
  // "0".
  auto mosaicCount = [](const std::vector<std::string> &count) {
    return [count](DicomFileBuilder &file, unsigned int, int) {
      CsaEncoder csa(true);
      csa.Add("B_value", {"1000"}).Add("DiffusionGradientDirection", {"0", "0", "1"});
      if (!count.empty())
        csa.Add("NumberOfImagesInMosaic", count);
      const std::string block = csa.Encode();
      file.Bytes(0x0029, 0x1010, gdcm::VR::OB, block.size() % 2 == 0 ? block : block + '\0');
    };
  };
  CsaEncoder notFinite(true);
  notFinite.Add("B_value", {"1000"}).Add("DiffusionGradientDirection", {"nan", "0", "1"});
  // The third member sets the element's count byte and, in the next encoder, the fourth sets the
  // length byte. Both then announce more than is there: 200 items for one value, and 130 for the
  // four characters of "1000".
  CsaEncoder countByte(true);
  countByte.Add({"B_value", {"1000"}, 200});
  CsaEncoder lengthByte(true);
  lengthByte.Add({"B_value", {"1000"}, -1, 130});

  struct Case
  {
    const char *what;
    DicomVendor vendor;
    std::function<void(DicomFileBuilder &, unsigned int, int)> tweak;
    std::size_t badSeriesImages; // DWIs the damaged series still gives
  };
  // 16 + 64 bytes keep the head of the block and the name field of its first element, so the data
  // ends where the rest of that element should start. Taking 9 bytes off the end instead cuts into
  // the last element, after B_value has been read whole.
  const std::vector<Case> cases{
    {"CSA block cut in the middle of an element", DicomVendor::Siemens, csaFile(whole.substr(0, whole.size() - 9)), 0},
    {"CSA block cut after the name", DicomVendor::Siemens, csaFile(whole.substr(0, 16 + 64)), 0},
    {"count byte of 200", DicomVendor::Siemens, csaFile(countByte.Encode()), 0},
    {"a gradient direction that is not finite", DicomVendor::Siemens, csaFile(notFinite.Encode()), 0},
    {"a pixel spacing that is not finite",
     DicomVendor::Siemens,
     [](DicomFileBuilder &file, unsigned int, int s) {
       // The position is an ordinary one, so the infinite spacing is the only thing wrong with the
       // file.
       const double position[3] = {-3, 7, 2.5 * s};
       const double spacing[3] = {std::numeric_limits<double>::infinity(), 2, 2.5};
       file.Pixels(4, 4, std::vector<short>(16, 1), position, SeriesOrientation(), spacing);
     },
     0},
    {"a mosaic position that is not finite",
     DicomVendor::SiemensMosaic,
     [](DicomFileBuilder &file, unsigned int, int) {
       const double position[3] = {-3, std::nan(""), 0};
       const double orientation[6] = {1, 0, 0, 0, 1, 0};
       const double spacing[3] = {1.5, 2, 2.5};
       // The frame is 8 x 8 with 64 pixels, as for an intact mosaic, which leaves the position's y
       // as the only damage.
       file.Pixels(8, 8, std::vector<short>(64, 1), position, orientation, spacing);
     },
     0},
    {"length byte of 130", DicomVendor::Siemens, csaFile(lengthByte.Encode()), 0},
    {"mosaic without NumberOfImagesInMosaic", DicomVendor::SiemensMosaic, mosaicCount({}), 0},
    {"mosaic with 0 images", DicomVendor::SiemensMosaic, mosaicCount({"0"}), 0},
    {"mosaic with 1000000 images", DicomVendor::SiemensMosaic, mosaicCount({"1000000"}), 0},
    {"GE without the z direction in the middle volume",
     DicomVendor::GE,
     [](DicomFileBuilder &file, unsigned int v, int) {
       // Only the second of the three volumes loses the element, so looking at the first file of
       // the series is not enough to notice.
       if (v == 1)
         file.Remove(0x0019, 0x10BD);
     },
     0},
    {"a later volume of another size",
     DicomVendor::GE,
     [](DicomFileBuilder &file, unsigned int v, int s) {
       if (v == 2)
       {
         // The last volume is 2 x 2 pixels while the others have the series' normal size. Position
         // and spacing stay the same.
         const double position[3] = {-3, 7, 2.5 * s};
         const double spacing[3] = {1.5, 2, 2.5};
         file.Pixels(2, 2, std::vector<short>(4, 1), position, SeriesOrientation(), spacing);
       }
     },
     // a series split by the size of its files is refused whole, no part of it loaded
     0},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory folder;
    DicomSeries good;
    good.vendor = DicomVendor::GE;
    good.volumes = {{0, {0, 0, 0}}, {1000, {1, 0, 0}}};
    good.slices = 2;
    good.seriesDescription = "good";
    good.prefix = "good";
    // The load starts from the intact series, so its first file is one the mime type accepts
    // whatever the damage to the other.
    const std::string input = WriteSeries(folder.Path(), good).front();

    DicomSeries bad;
    bad.vendor = c.vendor;
    bad.volumes = {{0, {0, 0, 0}}, {1000, {0, 1, 0}}, {1000, {0, 0, 1}}};
    bad.slices = 2;
    bad.seriesDescription = "bad";
    // An identifier of its own makes the damaged files a second series instead of more files of
    // the good one.
    bad.seriesUid = "1.2.3.99";
    bad.prefix = "bad";
    bad.tweak = c.tweak;
    WriteSeries(folder.Path(), bad);
    // The suffix promises DICOM but the content is text, so the file has to be passed over by its
    // content.
    std::ofstream((folder.Path() / "readme.dcm").string()) << "not DICOM\n";

    CapturingLogBackend log;
    const auto images = LoadDwis(input);
    ASSERT_NE(Named(images, "good"), nullptr);
    ExpectSeriesVoxels(Named(images, "good"), good);
    // The good series gives one image, and the damaged one adds as many as its row says.
    EXPECT_EQ(images.size(), 1 + c.badSeriesImages);
    if (c.badSeriesImages == 0)
    {
      // The files of the damaged series start with its prefix, so this path is the beginning of
      // each of their names. Either level will do, as long as a file is named.
      EXPECT_TRUE(Logged(log, vorn::Error, folder.File("bad_")) || Logged(log, vorn::Warn, folder.File("bad_")));
    }
  }
}

TEST(DiffusionImageDicomReader, RefusesAnEmptyLocationAndAFolderWithoutSeries)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 1;
  // Without the Manufacturer no header reader can be chosen, so the only series of the folder
  // gives no output and the load has nothing to return.
  series.tweak = [](DicomFileBuilder &file, unsigned int, int) { file.Remove(0x0008, 0x0070); };
  const std::string input = WriteSeries(folder.Path(), series).front();
  try
  {
    LoadDwis(input);
    ADD_FAILURE() << "no exception";
  }
  catch (const std::exception &e)
  {
    EXPECT_NE(std::string(e.what()).find(folder.Path().string()), std::string::npos) << e.what();
  }

  // No input was set on this clone, which is the empty location. Clone hands over ownership, and
  // since EXPECT_THROW does not end the test when it fails, the delete is reached either way.
  vorn::DiffusionImageDicomReader *reader = vorn::DiffusionImageDicomReader().Clone();
  EXPECT_THROW(reader->Read(), itk::ImageFileReaderException);
  delete reader;
}

TEST(DiffusionImageMimeTypes, DicomAppliesToDiffusionFilesOfAnyName)
{
  struct Case
  {
    const char *imageType;
    const char *seriesDescription;
    bool expected;
  };
  // Both elements must be there. A DIFFUSION image type is enough once there is a description, and
  // otherwise the description has to hint at diffusion: "ep2d_diff" and "DWI 64 dirs" do, "DTI"
  // does not.
  const Case cases[] = {
    {"ORIGINAL\\PRIMARY\\DIFFUSION", "ep2d", true},
    {"ORIGINAL\\PRIMARY\\DIFFUSION", "", false},
    {"ORIGINAL\\PRIMARY", "ep2d_diff", true},
    {"ORIGINAL\\PRIMARY", "DWI 64 dirs", true},
    {"ORIGINAL\\PRIMARY", "DTI", false},
    {"", "ep2d_diff", false},
  };
  TemporaryDirectory folder;
  int n = 0;
  for (const Case &c : cases)
  {
    DicomFileBuilder file;
    // The test is on the first character, so an empty string leaves the element out of the file
    // instead of writing it without a value.
    if (*c.imageType)
      file.Text(0x0008, 0x0008, gdcm::VR::CS, c.imageType);
    if (*c.seriesDescription)
      file.Text(0x0008, 0x103E, gdcm::VR::LO, c.seriesDescription);
    const double origin[3] = {0, 0, 0};
    const double spacing[3] = {1, 1, 1};
    file.Pixels(2, 2, {1, 2, 3, 4}, origin, SeriesOrientation(), spacing);
    const std::string path = folder.File("file" + std::to_string(n++)); // no extension
    file.Write(path);
    EXPECT_EQ(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(path), c.expected)
      << c.imageType << " / " << c.seriesDescription;
  }
  std::ofstream(folder.File("text.dcm")) << "not DICOM\n";
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(folder.File("text.dcm")));
  // A path that does not exist has to give false and not an exception.
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(folder.File("missing.dcm")));
}

TEST(DiffusionImageMimeTypes, DicomAppliesToDiffusionDataSetsWithoutPreamble)
{
  // Only files that start like DICOM reach the DICOM toolkits: a bare data
  // set, without preamble and file meta information, still does.
  DicomFileBuilder file;
  file.Text(0x0008, 0x0008, gdcm::VR::CS, "ORIGINAL\\PRIMARY\\DIFFUSION");
  file.Text(0x0008, 0x103E, gdcm::VR::LO, "ep2d_diff");
  const double origin[3] = {0, 0, 0};
  const double spacing[3] = {1, 1, 1};
  file.Pixels(2, 2, {1, 2, 3, 4}, origin, SeriesOrientation(), spacing);
  TemporaryDirectory folder;
  const std::string full = folder.File("full");
  file.Write(full);
  std::ifstream in(full, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A DICOM file starts with 128 bytes of preamble followed by the four letters DICM, so its first
  // element begins at 132.
  ASSERT_EQ(bytes.compare(128, 4, "DICM"), 0);
  // (0002,0000) holds the length of the rest of the file meta information.
  const auto *u = reinterpret_cast<const unsigned char *>(bytes.data());
  // The first element takes 12 bytes from 132 on: tag 4, value representation 2, length 2 and
  // value 4. Its value is at 140, low byte first, and counts the bytes after 144. A value of 200
  // would put the data set at 344.
  const std::size_t dataSet = 144 + (u[140] | u[141] << 8 | u[142] << 16 | u[143] << 24);
  // The tag (0008,0008) is stored low byte first. The length of 4 has to be given because the
  // literal contains zero bytes, at which the string would otherwise end.
  ASSERT_EQ(bytes.compare(dataSet, 4, std::string("\x08\x00\x08\x00", 4)), 0) << "starts with the Image Type";
  std::ofstream(folder.File("bare"), std::ios::binary) << bytes.substr(dataSet);
  // The words the mime type looks for are in this file, but not as DICOM elements.
  std::ofstream(folder.File("notes"), std::ios::binary) << "DIFFUSION ep2d_diff\n";

  EXPECT_TRUE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(full));
  EXPECT_TRUE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(folder.File("bare")));
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(folder.File("notes")));
}

#include "vornDiffusionDICOMFileReader.h"

namespace
{
  // Runs the analysis only. The input files have to be set before it, and a test that needs pixels
  // calls LoadImages on the result itself.
  vorn::DiffusionDICOMFileReader::Pointer AnalyzedSeriesReader(const std::vector<std::string> &files)
  {
    auto reader = vorn::DiffusionDICOMFileReader::New();
    reader->SetInputFiles(files);
    reader->AnalyzeInputFiles();
    return reader;
  }

  // Keeps the order of the lists, so the files of an earlier series come first in the reader's
  // input.
  std::vector<std::string> Concatenated(const std::vector<std::vector<std::string>> &lists)
  {
    std::vector<std::string> all;
    for (const auto &list : lists)
      all.insert(all.end(), list.begin(), list.end());
    return all;
  }
} // namespace

TEST(DiffusionDICOMFileReader, DroppedOutputsLeaveTheListsInStepWithTheOutputs)
{
  TemporaryDirectory folder;
  std::vector<std::vector<std::string>> files;
  for (int k = 0; k < 3; ++k)
  {
    DicomSeries series;
    series.slices = 1;
    series.seriesUid = "1.2.3." + std::to_string(k + 1);
    series.prefix = "s" + std::to_string(k);
    // The middle series loses its Manufacturer and is dropped. Dropping the last one would not
    // show whether later entries move up with their output.
    if (k == 1)
      series.tweak = [](DicomFileBuilder &file, unsigned int, int) { file.Remove(0x0008, 0x0070); };
    files.push_back(WriteSeries(folder.Path(), series));
  }
  CapturingLogBackend log;
  auto reader = AnalyzedSeriesReader(Concatenated(files));
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  // Outputs are counted from 1 in the log. This line still uses the number from before the drop,
  // while the report below already says 2 of 2.
  EXPECT_TRUE(Logged(log, vorn::Warn, "\nOutput 2 is not valid, skipping analysis."));
  EXPECT_TRUE(Logged(log, vorn::Info, "---- DICOM Analysis Report ----  :: Output 2 of 2"));
  EXPECT_TRUE(Logged(log, vorn::Info, "  :: Analyzed volumes 2\n  :: \t1 b = 0\n  :: \t1 b > 0"));
  EXPECT_EQ(reader->series_instance_uids(), (std::vector<std::string>{"1.2.3.1", "1.2.3.3"}));
  EXPECT_EQ(reader->m_SeriesDescriptions.size(), 2u);
  // Output 1 must now be the third series. If only the outputs had been shortened and not the
  // lists, its identifier would be the dropped series' 1.2.3.2.
  EXPECT_EQ(reader->GetOutput(1).GetImageFrameList().front()->Filename, files[2][0]);
  EXPECT_TRUE(reader->CanHandleFile(""));
  EXPECT_EQ(reader->GetClassHierarchy().front(), "DiffusionDICOMFileReader");
}

TEST(DiffusionDICOMFileReader, VendorStringsPickTheHeaderReaderByWordWhateverTheCase)
{
  struct Case
  {
    const char *manufacturer;
    // Decides which vendor's elements are written. The manufacturer's text is set separately by
    // the tweak, so the two can disagree.
    DicomVendor elements;
    std::size_t outputs;
  };
  // A maker without a reader of its own is read through the standard
  // elements; the test series' GE files have none, its Philips files give
  // only the direction there.
  const Case cases[] = {
    {"Siemens Healthineers", DicomVendor::Siemens, 1},
    {"Siemens Healthineers", DicomVendor::SiemensMosaic, 1},
    {"siemens", DicomVendor::SiemensMosaic, 1},
    {"GE MEDICAL SYSTEMS", DicomVendor::GE, 1},
    {"ge medical systems", DicomVendor::GE, 1},
    {"GE HEALTHCARE", DicomVendor::GE, 1},
    {"Philips Healthcare", DicomVendor::Philips, 1},
    {"PHILIPS MEDICAL SYSTEMS", DicomVendor::Philips, 1},
    {"PHILIPS", DicomVendor::Philips, 1},
    {"GENERIC SCANNERS", DicomVendor::GE, 0},
    {"Acme", DicomVendor::GE, 0},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.manufacturer));
    TemporaryDirectory folder;
    DicomSeries series;
    series.vendor = c.elements;
    series.volumes = {{0, {0, 0, 0}}, {1000, {1, 0, 0}}};
    series.slices = 1;
    // Copied into a string so that the tweak owns its text.
    const std::string manufacturer = c.manufacturer;
    series.tweak = [manufacturer](DicomFileBuilder &file, unsigned int, int) {
      file.Text(0x0008, 0x0070, gdcm::VR::LO, manufacturer);
    };
    CapturingLogBackend log;
    auto reader = AnalyzedSeriesReader(WriteSeries(folder.Path(), series));
    // "GENERIC SCANNERS" begins with the letters GE but does not contain them as a word, so it
    // must not be read with that vendor's reader although the matching elements are in the files.
    EXPECT_EQ(reader->GetNumberOfOutputs(), c.outputs);
    // Compares two truth values: the error has to appear when there is no output and must not
    // appear when there is one.
    EXPECT_EQ(Logged(log, vorn::Error, "No header reader for given vendor."), c.outputs == 0);
    if (c.outputs == 0)
    {
      ASSERT_FALSE(reader->GetProblems().empty());
      EXPECT_NE(reader->GetProblems().back().find(manufacturer), std::string::npos) << reader->GetProblems().back();
    }
  }
}

TEST(DiffusionDICOMFileReader, MosaicsStayWholeWithoutSplitting)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.vendor = DicomVendor::SiemensMosaic;
  auto reader = AnalyzedSeriesReader(WriteSeries(folder.Path(), series));
  EXPECT_TRUE(reader->GetResolveMosaic()); // the reader's default
  // Set after the analysis and before LoadImages, so the setting has to take effect at the load.
  reader->SetResolveMosaic(false);
  EXPECT_FALSE(reader->m_SplitMosaic);
  ASSERT_TRUE(reader->LoadImages());
  auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(reader->GetOutput(0).GetVornImage());
  // The whole frame is one slice of 8 x 8 pixels. Its tiles are 4 x 4, two to a row, so slice 2 is
  // in tile row 2 / 2 = 1 and column 2 % 2 = 0 and begins at pixel (0, 4).
  EXPECT_EQ(pixels->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{8, 8, 1}}));
  EXPECT_EQ(pixels->GetPixel({{0, 4, 0}})[1], SeriesVoxel(1, 2, 0, 0)); // slice 2 in tile column 0, row 1
}

TEST(DiffusionImageDicomReader, ReadsPointNumbersUnderADecimalCommaLocaleAndLeavesItInPlace)
{
  const char *comma = DecimalCommaLocale();
  if (comma == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  // Both series are written before the locale changes, so a wrong number can only come from
  // reading.
  const std::string input = WriteSeries(folder.Path() / "series", series).front();
  DicomSeries broken = series;
  broken.tweak = [](DicomFileBuilder &file, unsigned int, int) { file.Remove(0x0008, 0x0070); };
  const std::string brokenInput = WriteSeries(folder.Path() / "broken", broken).front();

  // Copied into a string, because a later call to setlocale may overwrite the text its pointer
  // refers to.
  const std::string previous = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, comma), nullptr);
  // The name is asked for again after the switch, so that the later comparison is between two
  // answers of the same query.
  const std::string switched = setlocale(LC_ALL, nullptr);
  std::vector<vorn::Image::Pointer> images;
  bool failed = false;
  try
  {
    images = LoadDwis(input);
    // This load is meant to throw, so that the locale is also checked after an exit by exception.
    // If the first load threw instead, images would stay empty and the size check below would
    // fail.
    LoadDwis(brokenInput);
  }
  catch (const std::exception &)
  {
    failed = true;
  }
  // Read before the old locale is put back, as the name would otherwise say nothing about the
  // reader. The exception is caught above so that the restore is reached and later tests do not
  // run with a decimal comma.
  const std::string after = setlocale(LC_ALL, nullptr);
  setlocale(LC_ALL, previous.c_str());

  EXPECT_TRUE(failed);
  EXPECT_EQ(after, switched);
  ASSERT_EQ(images.size(), 1u);
  // Under a decimal-comma locale "0.6" can be read as 0, with parsing stopped at the point, so the
  // fractions are what this test depends on.
  ExpectDirections(images[0], {{0, 0, 0}, {0.6, 0.8, 0}}, 1000);
}


TEST(DiffusionImageDicomReader, EnhancedSiemensFilesOnePerVolume)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}};
  std::vector<std::string> files;
  for (unsigned int v = 0; v < series.volumes.size(); ++v)
  {
    files.push_back(folder.File("enhanced" + std::to_string(v) + ".dcm"));
    // Each file holds all slices of one volume, so the number of files equals the number of
    // volumes.
    WriteEnhancedVolume(files.back(), series, v);
  }
  const auto images = LoadDwis(files.back());
  ASSERT_EQ(images.size(), 1u);
  ExpectSeriesVoxels(images[0], series);
  ExpectDirections(images[0], {{0, 0, 0}, {0.6, 0.8, 0}}, 1000);
  EXPECT_EQ(Text(images[0], "diffusion.dicom.importname"), "dwi_ep2d_7_Doe^Jane");
}

TEST(DiffusionDICOMFileReader, NamesAndIdentityOfAnOutputBeyondItsListsCountAsAbsent)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  // An empty name has to come back as "-" in the identity below, in the same way as an entry that
  // is not there.
  series.patientName = "";
  auto reader = AnalyzedSeriesReader(WriteSeries(folder.Path(), series));
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(reader->GetOutputName(0, "fallback"), "dwi_ep2d");
  // Compared as a vector of pairs, so the order of the properties counts as well as their values.
  // The SOP instance identifier is taken from the reader's own list.
  const std::vector<std::pair<std::string, std::string>> identity{
    {"DICOM.patient_id", "P0042"},
    {"DICOM.patient_name", "-"},
    {"DICOM.study_instance_uid", series.studyUid},
    {"DICOM.series_instance_uid", series.seriesUid},
    {"DICOM.sop_instance_uid", reader->sop_instance_uids().at(0)},
    {"DICOM.frame_of_reference_uid", series.frameOfReferenceUid}};
  EXPECT_EQ(reader->GetIdentityProperties(0), identity);

  // Lists shorter than the outputs: the missing entries read as "-".
  reader->m_SeriesDescriptions = {"-"};
  // The dash counts as no description, so the name comes from the study description.
  EXPECT_EQ(reader->GetOutputName(0, "fallback"), "Brain");
  reader->m_StudyDescriptions.clear();
  EXPECT_EQ(reader->GetOutputName(0, "fallback"), "fallback");
  // There is one output, so index 3 is past the end of every list. Each property is expected with
  // a dash instead of an exception.
  for (const auto &[key, value] : reader->GetIdentityProperties(3))
    EXPECT_EQ(value, "-") << key;
}

// A damaged meta group leaves the DICOM library to guess the encoding: it then
// read a length from the bytes of a value representation and reserved
// gigabytes for it. Such a file is no DWI DICOM file.
TEST(DiffusionImageDicomReader, AFileWhoseMetaGroupLacksItsTransferSyntaxIsNoDicomDwi)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.vendor = DicomVendor::SiemensMosaic;
  const std::string file = WriteSeries(folder.Path(), series).front();
  // The intact file is accepted, so the refusal below can only come from the changed byte.
  ASSERT_TRUE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(file));

  // Opening for both reading and writing keeps the content. Opening for writing alone would empty
  // the file.
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  // The first element starts at 132, after the 128 bytes of preamble and DICM. Its group is stored
  // low byte first as 02 00, which makes 133 the high byte.
  bytes.seekp(133); // the group of the meta group's first element: 0002 becomes 0102
  bytes.put('\x01');
  // Closing writes the byte to disk before the mime type opens the file.
  bytes.close();
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(file));
}

TEST(DiffusionDICOMFileReader, VolumesWithoutDirectionAreLeftOutAndSeriesWithoutBValuesAreNoDwi)
{
  TemporaryDirectory folder;
  // A trace volume (b = 1000, no direction) appended to a DTI series; a
  // derived trace series beside it (series 8); and series 9 whose files give
  // no b-value at all (no CSA header, no standard elements).
  DicomSeries dti;
  dti.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0, 1}}, {1000, {}}};
  dti.slices = 2;
  DicomSeries trace;
  trace.volumes = {{0, {}}, {1000, {}}};
  trace.slices = 2;
  // The suffix makes the identifier differ from the default that the first series keeps. The same
  // is done with .9 for the third.
  trace.seriesUid += ".8";
  trace.seriesNumber = "8";
  trace.seriesDescription = "dwi_TRACEW";
  trace.imageType = "DERIVED\\PRIMARY\\DIFFUSION\\TRACEW";
  trace.prefix = "trace";
  DicomSeries plain;
  plain.slices = 2;
  plain.seriesUid += ".9";
  plain.seriesNumber = "9";
  plain.prefix = "plain";
  plain.tweak = [](DicomFileBuilder &file, unsigned int, int) { file.Remove(0x0029, 0x1010); };
  // The order of the lists fixes the output numbers used below: the DTI series is output 0 and the
  // trace series output 1.
  const auto files = Concatenated({WriteSeries(folder.Path(), dti), WriteSeries(folder.Path(), trace),
                                   WriteSeries(folder.Path(), plain)});

  vorn::testing::CapturingLogBackend log;
  auto reader = vorn::DiffusionDICOMFileReader::New();
  reader->SetInputFiles(files);
  ASSERT_TRUE(reader->AnalyzeAndLoadImages());
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  EXPECT_FALSE(reader->IsDerivedOutput(0));
  EXPECT_TRUE(reader->IsDerivedOutput(1));
  EXPECT_NE(reader->DescribeOutput(1).find("series 8 \"dwi_TRACEW\""), std::string::npos) << reader->DescribeOutput(1);

  vorn::Image *dwi = reader->GetOutput(0).GetVornImage();
  ASSERT_NE(dwi, nullptr);
  // Three directions are left of four volumes: the one without a direction is gone, and the
  // baseline stays although it has none either.
  ExpectDirections(dwi, {{0, 0, 0}, {0.6, 0.8, 0}, {0, 0, 1}}, 1000);
  EXPECT_TRUE(Logged(log, vorn::Warn, "Leaving 1 of 4 volumes out of the DWI of"));
  // The trace series keeps its baseline only.
  ASSERT_NE(reader->GetOutput(1).GetVornImage(), nullptr);
  EXPECT_EQ(reader->GetOutput(1).GetVornImage()->GetPixelType().GetNumberOfComponents(), 1u);

  // Leaving volumes out only gives a warning. The one problem recorded is the series without
  // b-values, and it is named by one of its files.
  ASSERT_EQ(reader->GetProblems().size(), 1u);
  EXPECT_NE(reader->GetProblems()[0].find("no diffusion b-value"), std::string::npos) << reader->GetProblems()[0];
  EXPECT_NE(reader->GetProblems()[0].find(folder.Path().string() + "/plain"), std::string::npos);
}

TEST(DiffusionDICOMFileReader, AFileThatStoresItsValuesUnlikeTheFirstRefusesItsSeries)
{
  // Makes an edit that replaces one element of group 0028 by a text value. The text has to be
  // given with even length, hence the space after the 11 letters of MONOCHROME1, which the
  // expected message does not show.
  auto text = [](std::uint16_t element, const std::string &value) {
    return [element, value](gdcm::DataSet &dataset) {
      gdcm::DataElement changed(gdcm::Tag(0x0028, element));
      changed.SetVR(gdcm::VR::CS);
      changed.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
      dataset.Replace(changed);
    };
  };
  // The same for an unsigned 16-bit number, written low byte first: 12 becomes the bytes 0C 00.
  auto number = [](std::uint16_t element, std::uint16_t value) {
    return [element, value](gdcm::DataSet &dataset) {
      const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
      gdcm::DataElement changed(gdcm::Tag(0x0028, element));
      changed.SetVR(gdcm::VR::US);
      changed.SetByteValue(bytes, 2);
      dataset.Replace(changed);
    };
  };
  struct Case
  {
    const char *what;
    std::function<void(gdcm::DataSet &)> edit;
    bool everyFile;     // the whole series edited alike: read
    std::string reason; // of the last file, against the first
  };
  // With 12 bits stored the High Bit is set to 11, one less, so the edited file is consistent in
  // itself and differs only from the others. The last row changes every file alike, and the series
  // is then read.
  const std::vector<Case> cases{
    {"MONOCHROME1 in one file", text(0x0004, "MONOCHROME1 "), false,
     "its Photometric Interpretation (0028,0004) is \"MONOCHROME1\" where "},
    {"12 bits stored in one file",
     [&number](gdcm::DataSet &dataset) {
       number(0x0101, 12)(dataset);
       number(0x0102, 11)(dataset);
     },
     false, "its Bits Stored (0028,0101) is 12 where "},
    {"unsigned values in one file", number(0x0103, 0), false, "its Pixel Representation (0028,0103) is 0 where "},
    {"MONOCHROME1 in every file", text(0x0004, "MONOCHROME1 "), true, ""},
  };
  // What the unedited files hold, by the element's name, as the message quotes it for the first
  // file.
  const std::map<std::string, std::string> firstValue{{"Photometric Interpretation", "\"MONOCHROME2\""},
                                                      {"Bits Stored", "16"},
                                                      {"Pixel Representation", "1"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    TemporaryDirectory folder;
    DicomSeries series;
    series.slices = 2;
    const std::vector<std::string> files = WriteSeries(folder.Path(), series);
    // Edits every file or only the last one. The first file is the one others are compared with,
    // so a single edited file must not be the first.
    for (std::size_t k = c.everyFile ? 0 : files.size() - 1; k < files.size(); ++k)
      EditDicom(files[k], c.edit);
    auto reader = AnalyzedSeriesReader(files);
    if (c.reason.empty())
    {
      EXPECT_EQ(reader->GetNumberOfOutputs(), 1u);
      continue;
    }
    EXPECT_EQ(reader->GetNumberOfOutputs(), 0u);
    ASSERT_EQ(reader->GetProblems().size(), 1u);
    const std::string &problem = reader->GetProblems().front();
    // The expected text names the differing file, the element with its value, and then the first
    // file it was compared with.
    EXPECT_NE(problem.find(files.back() + ": " + c.reason + files.front() + ", the first file of its series, gives "),
              std::string::npos)
      << problem;
    // Takes the element's name out of the reason by dropping "its " and stopping before the
    // bracket. In "its Bits Stored (0028,0101)" the bracket part is found at 15, and 15 - 4 = 11
    // characters give "Bits Stored".
    const std::string element = c.reason.substr(4, c.reason.find(" (") - 4);
    EXPECT_NE(problem.find("gives " + firstValue.at(element)), std::string::npos) << problem;
  }
}

TEST(DiffusionImageDicomReader, AFifoBesideTheSeriesIsLeftOutUnopened)
{
  TemporaryDirectory folder;
  DicomSeries series;
  series.slices = 2;
  const std::vector<std::string> files = WriteSeries(folder.Path(), series);
  // The FIFO has the suffix of a DICOM file, so its name is no reason to leave it out.
  const std::string fifo = folder.File("img_zz.dcm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until something opens it for writing. The feeder
  // takes that other end, so an unwanted open shows up in its count.
  vorn::testing::FifoFeeder feeder(fifo, "");
  CapturingLogBackend log;
  const auto images = LoadDwis(files.front());
  ASSERT_EQ(images.size(), 1u);
  ExpectSeriesVoxels(images.front(), series);
  EXPECT_TRUE(Logged(log, vorn::Warn, "Skipping " + fifo + ": it is not a regular file (a FIFO)"));
  // The right images alone would not prove this: the FIFO could have been opened, found empty and
  // dropped.
  EXPECT_EQ(feeder.Fed(), 0) << "the FIFO was opened";
}
