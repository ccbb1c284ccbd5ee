// A mosaic series written to NIfTI volume by volume as its mosaics are cut
// (DiffusionDICOMFileReader::LoadOutputInto) gives the bytes and the log of
// the DWI loaded whole and then written; a volume that fails while the file
// is written leaves nothing behind and is reported as a loading failure.

#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNiftiWriter.h"
#include "vornDwiVolumeSource.h"
#include "vornIOUtil.h"
#include "vornTestSmallDevice.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
  using namespace vorn::testing;
  namespace fs = std::filesystem;

  /** What the reader logs, without the addresses that ITK prints of regions. */
  std::vector<std::string> Messages(const CapturingLogBackend &log)
  {
    std::vector<std::string> messages;
    for (const vorn::LogMessage &record : log.Records())
      messages.push_back(std::regex_replace(record.message, std::regex("\\(0x[0-9a-f]+\\)"), "(address)"));
    return messages;
  }

  /** The series loaded whole (the reader's DWI, then IOUtil::Save). */
  void WriteLoaded(const std::vector<std::string> &files, const std::string &output)
  {
    auto reader = vorn::DiffusionDICOMFileReader::New();
    reader->SetInputFiles(files);
    ASSERT_TRUE(reader->AnalyzeAndLoadImages());
    vorn::IOUtil::Save(reader->GetOutput(0).GetVornImage(), output);
  }

  /** The series written as it is read; the reader is handed back for its problems. */
  bool WriteStreamed(const std::vector<std::string> &files,
                     const std::string &output,
                     vorn::DiffusionDICOMFileReader::Pointer &reader,
                     const std::function<void()> &betweenAnalysisAndLoading = nullptr)
  {
    reader = vorn::DiffusionDICOMFileReader::New();
    reader->SetInputFiles(files);
    reader->AnalyzeInputFilesLogged();
    if (reader->GetNumberOfOutputs() != 1)
      return false;
    if (betweenAnalysisAndLoading)
      betweenAnalysisAndLoading();
    bool streamed = false;
    const bool loaded = reader->LoadOutputInto(0, [&](const vorn::Image *dwi, vorn::DwiVolumeSource *volumes) {
      streamed = volumes != nullptr;
      vorn::IOUtil::Save(dwi, output, [volumes](vorn::AbstractFileWriter &writer) {
        dynamic_cast<vorn::DiffusionImageNiftiWriter &>(writer).SetVolumeSource(volumes);
      });
    });
    EXPECT_TRUE(streamed || !loaded) << "the mosaics were loaded whole";
    return loaded;
  }

  /** A series of mosaics of 3 slices of 4 x 4, volumes as given. */
  DicomSeries Mosaics(std::vector<DicomVolume> volumes)
  {
    DicomSeries series;
    series.vendor = DicomVendor::SiemensMosaic;
    series.volumes = std::move(volumes);
    return series;
  }

  /** Stores every mosaic as unsigned 16 bits of 40 times the fixture's
   *  values: above 32767 from volume 1 on, so that the whole series is scaled. */
  void WideUnsigned(DicomFileBuilder &file, unsigned int v, int)
  {
    std::vector<short> pixels(64, 0);
    for (unsigned int z = 0; z < 3; ++z)
      for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
          pixels[((z / 2) * 4 + y) * 8 + (z % 2) * 4 + x] =
            static_cast<short>(static_cast<unsigned short>(40 * SeriesVoxel(v, z, x, y)));
    const double position[3] = {-3, 7, 0};
    const double spacing[3] = {1.5, 2, 2.5};
    file.Pixels(8, 8, pixels, position, SeriesOrientation(), spacing).Unsigned();
  }
} // namespace

TEST(StreamedDicomLoad, WritesTheBytesAndTheLogOfTheDwiLoadedWhole)
{
  struct Case
  {
    const char *name;
    DicomSeries series;
  };
  DicomSeries wide = Mosaics({{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0, 1}}});
  wide.tweak = WideUnsigned;
  const Case cases[] = {
    {"signed", Mosaics({{0, {}}, {1000, {0.6, 0.8, 0}}, {2000, {0, 1, 0}}})},
    // Converted once all volumes are read: the written volumes are rewritten.
    {"unsigned beyond 32767", wide},
    // b > 0 without a direction: left out of both, with the same warning.
    {"isotropic volume left out", Mosaics({{0, {}}, {1000, {1, 0, 0}}, {1000, {}}, {1000, {0, 1, 0}}})},
  };
  for (const Case &c : cases)
    for (const std::string extension : {".nii", ".nii.gz"})
    {
      SCOPED_TRACE(c.name + extension);
      TemporaryDirectory folder;
      const std::vector<std::string> files = WriteSeries(folder.Path() / "series", c.series);
      std::vector<std::string> logs[2];
      {
        CapturingLogBackend log;
        WriteLoaded(files, folder.File("whole" + extension));
        logs[0] = Messages(log);
      }
      {
        CapturingLogBackend log;
        vorn::DiffusionDICOMFileReader::Pointer reader;
        ASSERT_TRUE(WriteStreamed(files, folder.File("streamed" + extension), reader));
        logs[1] = Messages(log);
      }
      for (const std::string &suffix : {extension, std::string(".bvals"), std::string(".bvecs")})
      {
        const std::map<std::string, std::string> content = FolderContent(folder.Path());
        ASSERT_TRUE(content.count("whole" + suffix) && content.count("streamed" + suffix)) << suffix;
        EXPECT_TRUE(content.at("whole" + suffix) == content.at("streamed" + suffix)) << suffix << " differs";
      }
      EXPECT_EQ(logs[0], logs[1]);
    }
}

TEST(StreamedDicomLoad, AVolumeThatFailsMidWriteLeavesTheOldFilesAndNamesItsFile)
{
  TemporaryDirectory folder;
  const std::vector<std::string> files =
    WriteSeries(folder.Path() / "series",
                Mosaics({{0, {}}, {1000, {1, 0, 0}}, {1000, {0, 1, 0}}, {1000, {0, 0, 1}}}));
  const fs::path out = folder.Path() / "out";
  fs::create_directories(out);
  std::ofstream(out / "d.nii") << "the result of an earlier run";
  std::ofstream(out / "d.bvals") << "0 1000";
  std::ofstream(out / "d.bvecs") << "0 1\n0 0\n0 0\n";
  const std::map<std::string, std::string> before = FolderContent(out);

  // The third mosaic is replaced after the analysis took it (a transfer
  // still writing the folder): volumes 1 and 2 are written by then.
  CapturingLogBackend log;
  vorn::DiffusionDICOMFileReader::Pointer reader;
  const bool loaded = WriteStreamed(files, (out / "d.nii").string(), reader, [&] {
    std::ofstream(files[2], std::ios::trunc) << "no longer a DICOM file";
  });
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(FolderContent(out) == before) << "the output folder changed";

  const std::vector<std::string> messages = Messages(log);
  EXPECT_NE(std::find(messages.begin(), messages.end(), " ======== Loading volume 3 of 4"), messages.end());
  EXPECT_EQ(std::find(messages.begin(), messages.end(), " ======== Loading volume 4 of 4"), messages.end());
  ASSERT_EQ(reader->GetProblems().size(), 1u);
  const std::string &problem = reader->GetProblems().front();
  EXPECT_EQ(problem.rfind("Cannot load series 7 \"dwi_ep2d\" (" + files[0] + "): ", 0), 0u) << problem;
  EXPECT_NE(problem.find(files[2]), std::string::npos) << problem;
}

TEST(StreamedDicomLoad, AWriterThatFailsRewritingTheScaledVolumesReportsItsOwnFailure)
{
  // The whole-series conversion of values above 32767 goes through the writer's
  // rewrite of what it wrote: a failure of that reading or writing is the
  // writer's, thrown on as it is, not a series that could not be loaded.
  TemporaryDirectory folder;
  DicomSeries wide = Mosaics({{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0, 1}}});
  wide.tweak = WideUnsigned;
  const std::vector<std::string> files = WriteSeries(folder.Path() / "series", wide);
  auto reader = vorn::DiffusionDICOMFileReader::New();
  reader->SetInputFiles(files);
  reader->AnalyzeInputFilesLogged();
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  bool rewritten = false;
  try
  {
    reader->LoadOutputInto(0, [&](const vorn::Image *, vorn::DwiVolumeSource *volumes) {
      ASSERT_NE(volumes, nullptr);
      const auto &grid = volumes->GetGrid();
      std::vector<short> volume(grid.GetLargestPossibleRegion().GetNumberOfPixels());
      for (std::size_t v = 0; v < grid.GetNumberOfComponentsPerPixel(); ++v)
        volumes->FillVolume(v, volume.data());
      volumes->Finish([&](const vorn::DwiVolumeSource::Conversion &) {
        rewritten = true;
        throw std::runtime_error("cannot write the staged file back");
      });
    });
    ADD_FAILURE() << "the writer's failure was not thrown on";
  }
  catch (const std::runtime_error &e)
  {
    EXPECT_STREQ(e.what(), "cannot write the staged file back");
  }
  EXPECT_TRUE(rewritten);
  EXPECT_TRUE(reader->GetProblems().empty()) << reader->GetProblems().front();
}
