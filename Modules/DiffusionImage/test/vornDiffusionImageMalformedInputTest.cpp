// Damaged DWI files that once crashed a program later in the chain: each must
// be refused by the reader, with the file and the reason in the message.

#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornIOUtil.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using vorn::testing::EditDicom;
using vorn::testing::EditItem;
using vorn::testing::EmptySequence;
using vorn::testing::ThrownText;
using vorn::testing::WriteText;

namespace
{
  std::string FileText(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  /** The first line of text that starts with key, replaced by replacement. */
  std::string ReplaceLine(std::string text, const std::string &key, const std::string &replacement)
  {
    const auto at = text.find("\n" + key);
    if (at == std::string::npos)
      throw std::runtime_error("no line " + key);
    const auto end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, replacement);
  }

  /** An uncompressed 2x2x1 NIfTI-1 DWI of 3 volumes with its side files. */
  void WriteNiftiDwi(const std::string &stem)
  {
    using ImageType = itk::Image<short, 4>;
    auto image = ImageType::New();
    ImageType::SizeType size = {{2, 2, 1, 3}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(100);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(stem + ".nii");
    writer->Update();
    WriteText(stem + ".bvals", "0 1000 1000\n");
    WriteText(stem + ".bvecs", "0 1 0\n0 0 1\n0 0 0\n");
  }

  /** Overwrites the float at byte offset of a file. */
  void PatchFloat(const std::string &path, std::size_t offset, float value)
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char *>(&value), sizeof(value));
  }

  // NIfTI-1 header offsets.
  constexpr std::size_t Pixdim1 = 80, QuaternB = 256, QoffsetX = 268, SrowX = 280, SrowY = 296;
} // namespace

TEST(DiffusionImageMalformedInput, HugeOrVanishingGradientsAndHugeBValuesAreRefused)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::IOUtil::Save(vorn::testing::ObliqueDwi(), dir.File("good.nrrd"));
  const std::string good = FileText(dir.File("good.nrrd"));

  struct Case
  {
    const char *name, *key, *line, *expected;
  };
  const Case cases[] = {
    {"huge.nrrd", "DWMRI_gradient_0003", "DWMRI_gradient_0003:=0.55 -0.08 1e308", "volume 3"},
    {"square.nrrd", "DWMRI_gradient_0002", "DWMRI_gradient_0002:=1e200 0 0", "volume 2"},
    {"bvalue.nrrd", "DWMRI_b-value", "DWMRI_b-value:=3e38", "b-value"},
    {"bvalue-1e30.nrrd", "DWMRI_b-value", "DWMRI_b-value:=1e30", "the largest a DWI holds"},
    {"tiny.nrrd", "DWMRI_gradient_0004", "DWMRI_gradient_0004:=1e-320 0 0", "too short"},
  };
  for (const Case &c : cases)
  {
    WriteText(dir.File(c.name), ReplaceLine(good, c.key, c.line));
    const std::string text = ThrownText([&] { vorn::IOUtil::Load(dir.File(c.name)); });
    EXPECT_NE(text.find(dir.File(c.name)), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
  }
}

TEST(DiffusionImageMalformedInput, NonFiniteOrDegenerateNiftiGeometryIsRefused)
{
  struct Case
  {
    const char *name;
    std::size_t offset;
    float value;
    const char *expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
    {"srow-nan", SrowY + 4, nan, "srow_y[1]"},
    {"srow-inf", SrowX, inf, "srow_x[0]"},
    {"srow-degenerate", SrowY + 4, 0, "s-form"},
    {"srow-zero-axis", SrowX, 0, "s-form"},
    {"quatern-nan", QuaternB, nan, "quatern_b"},
    {"qoffset-inf", QoffsetX, inf, "qoffset_x"},
    {"pixdim-huge", Pixdim1, 3e38f, "pixdim[1]"},
  };
  vorn::testing::TemporaryDirectory dir;
  for (const Case &c : cases)
  {
    const std::string stem = dir.File(c.name);
    WriteNiftiDwi(stem);
    PatchFloat(stem + ".nii", c.offset, c.value);
    const std::string text = ThrownText([&] { vorn::IOUtil::Load(stem + ".nii"); });
    EXPECT_NE(text.find(stem + ".nii"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
  }
}

TEST(DiffusionImageMalformedInput, DamagedDicomFilesAreRefusedOrSkippedBeforeGdcmAssertsOnThem)
{
  // GDCM (as built for the system) checks its stream with assertions: a file
  // cut short in its meta group, an unknown value representation, a standard
  // element of another value representation than its dictionary's, more than
  // four samples per pixel or 24 bits allocated ended the process.
  namespace fs = std::filesystem;
  vorn::testing::TemporaryDirectory dir;
  vorn::testing::DicomSeries series;
  series.slices = 2;
  const std::vector<std::string> files = vorn::testing::WriteSeries(dir.Path() / "series", series);
  const std::string good = FileText(files[0]);

  auto patched = [&good](const std::string &find, const std::string &replacement) {
    std::string text = good;
    const auto at = text.find(find);
    if (at == std::string::npos)
      throw std::runtime_error("no " + find);
    return text.replace(at, find.size(), replacement);
  };
  const std::string samples("\x28\x00\x02\x00US\x02\x00", 8);
  struct Case
  {
    const char *name;
    std::string bytes;
  };
  const Case cases[] = {
    {"cut in the meta group", good.substr(0, 158)},
    {"cut in the data set", good.substr(0, good.size() - 37)},
    {"unknown value representation", patched(std::string("\x02\x00\x02\x00UI", 6), std::string("\x02\x00\x02\x00UA", 6))},
    {"five samples per pixel", patched(samples + std::string("\x01\x00", 2), samples + std::string("\x05\x00", 2))},
    {"24 bits allocated", patched(std::string("\x28\x00\x00\x01US\x02\x00\x10", 9),
                                  std::string("\x28\x00\x00\x01US\x02\x00\x18", 9))},
    {"pixel spacing not DS", patched(std::string("\x28\x00\x30\x00" "DS", 6), std::string("\x28\x00\x30\x00" "IS", 6))},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.Path() / "damaged";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string &file : files)
      fs::copy_file(file, folder / fs::path(file).filename());
    const std::string damaged = (folder / fs::path(files[0]).filename()).string();
    WriteText(damaged, c.bytes);

    // The damaged file named: refused, naming it.
    const std::string text = ThrownText([&] { vorn::IOUtil::Load(damaged); });
    EXPECT_NE(text.find(damaged), std::string::npos) << text;

    // A sound file of the folder named: the damaged one is skipped with a warning.
    vorn::testing::CapturingLogBackend log;
    ThrownText([&] { vorn::IOUtil::Load((folder / fs::path(files[1]).filename()).string()); });
    bool warned = false;
    for (const auto &record : log.Records())
      warned |= record.level == vorn::Warn && record.message.find(damaged) != std::string::npos;
    EXPECT_TRUE(warned);
  }
}

TEST(DiffusionImageMalformedInput, DicomDataSetsTheLibraryAssertsOnAreRefusedNamingTheFileAndTheElement)
{
  // The file asked for is first looked at by the DWI DICOM type's probe (as
  // a program's load does), then the folder's series read: both once ended
  // the process inside GDCM on these data sets (enhanced files whose frames
  // lack orientation or position, an MR intercept without its slope).
  namespace fs = std::filesystem;
  const gdcm::Tag shared(0x5200, 0x9229), perFrame(0x5200, 0x9230);
  const gdcm::Tag orientation(0x0020, 0x9116), position(0x0020, 0x9113);
  struct Case
  {
    const char *name;
    bool enhanced;
    std::function<void(gdcm::DataSet &)> edit; // of the first file
    std::vector<std::string> words;
  };
  const Case cases[] = {
    {"frames without orientation", true,
     [&](gdcm::DataSet &ds) { EditItem(ds, shared, 1, [&](gdcm::DataSet &g) { g.Remove(orientation); }); },
     {"Image Orientation (Patient) (0020,0037)"}},
    {"an orientation sequence without item", true,
     [&](gdcm::DataSet &ds) { EditItem(ds, shared, 1, [&](gdcm::DataSet &g) { EmptySequence(g, orientation); }); },
     {"Image Orientation (Patient) (0020,0037)"}},
    {"frame 2's position sequence without item", true,
     [&](gdcm::DataSet &ds) { EditItem(ds, perFrame, 2, [&](gdcm::DataSet &g) { EmptySequence(g, position); }); },
     {"Plane Position Sequence (0020,9113)", "item 2"}},
    {"frames without position", true,
     [&](gdcm::DataSet &ds) {
       for (std::size_t f = 1; f <= 2; ++f)
         EditItem(ds, perFrame, f, [&](gdcm::DataSet &g) { g.Remove(position); });
     },
     {"Image Position (Patient) (0020,0032)"}},
    {"an MR intercept without its slope", false,
     [](gdcm::DataSet &ds) { vorn::testing::PutInterceptWithoutSlope(ds); },
     {"Rescale Slope (0028,1053)"}},
  };
  vorn::testing::TemporaryDirectory dir;
  int n = 0;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.Path() / ("case" + std::to_string(++n));
    vorn::testing::DicomSeries series;
    series.slices = 2;
    std::vector<std::string> files;
    if (c.enhanced)
      for (unsigned int v = 0; v < series.volumes.size(); ++v)
      {
        fs::create_directories(folder);
        files.push_back((folder / ("enhanced" + std::to_string(v) + ".dcm")).string());
        vorn::testing::WriteEnhancedVolume(files.back(), series, v);
      }
    else
      files = vorn::testing::WriteSeries(folder, series);
    EditDicom(files[0], c.edit);
    const std::string text = ThrownText([&] { vorn::IOUtil::Load(files[0]); });
    EXPECT_NE(text.find(files[0]), std::string::npos) << text;
    for (const std::string &word : c.words)
      EXPECT_NE(text.find(word), std::string::npos) << "no \"" << word << "\" in: " << text;
  }
}
