/*
 * Writes small DICOM files for one vendor at a time, runs the header reader over them and compares
 * its record with numbers worked out from the elements written. Slice() builds what the vendors
 * share and each test adds the private elements or CSA block of its vendor. The fixture's Write()
 * turns these builders into paths, which go to SetFileNames() before Update() fills the record
 * that GetOutput() hands back.
 */
#include "vornDicomDiffusionImageHeaderReader.h"
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornException.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

namespace
{
  using vorn::testing::CsaEncoder;
  using vorn::testing::DicomFileBuilder;
  using Reader = vorn::DicomDiffusionImageHeaderReader;

  /** One 4x4 slice at z, with its slice location; the caller adds the
   *  vendor's elements. */
  DicomFileBuilder Slice(const std::string &manufacturer, const std::string &imageType, double z, double location)
  {
    static const double orientation[6] = {1, 0, 0, 0, 1, 0};
    static const double spacing[3] = {3, 2, 4}; // x, y: Pixel Spacing then reads 2\3
    const double position[3] = {0, 0, z};
    DicomFileBuilder file;
    // The thickness of 3.5 differs from the spacing of 4 in z, so a check can tell the Slice
    // Thickness element from a distance between slices.
    file.Text(0x0008, 0x0070, gdcm::VR::LO, manufacturer)
        .Text(0x0008, 0x0008, gdcm::VR::CS, imageType)
        .Text(0x0008, 0x103E, gdcm::VR::LO, "dwi6")
        .Text(0x0020, 0x0011, gdcm::VR::IS, "7")
        .Text(0x0010, 0x0010, gdcm::VR::PN, "Doe^Jane")
          .Text(0x0018, 0x0050, gdcm::VR::DS, "3.5")
        .Text(0x0020, 0x1041, gdcm::VR::DS, std::to_string(location))
        .Pixels(4, 4, std::vector<short>(16, 100), position, orientation, spacing);
    return file;
  }

  class LegacyReader : public ::testing::Test
  {
  protected:
    std::vector<std::string> Write(const std::vector<DicomFileBuilder> &files)
    {
      std::vector<std::string> paths;
      for (const DicomFileBuilder &file : files)
      {
        // The counter runs on through the whole test, so a second Write() does not overwrite the
        // files of the first. Paths keep the order of the builders.
        paths.push_back(m_Folder.File("slice" + std::to_string(m_Count++) + ".dcm"));
        file.Write(paths.back());
      }
      return paths;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    int m_Count = 0;
  };
} // namespace

TEST_F(LegacyReader, TellsTheVendorFromManufacturerAndImageType)
{
  struct Case
  {
    const char *manufacturer;
    const char *imageType;
    Reader::LegacyDicomVendor vendor;
  };
  // Siemens splits on MOSAIC in the image type. The name match for Philips is case-sensitive: only
  // the spelling in capitals is recognised.
  const Case cases[] = {
      {"GE MEDICAL SYSTEMS", "ORIGINAL\\PRIMARY", Reader::GE},
      {"SIEMENS", "ORIGINAL\\PRIMARY\\DIFFUSION\\NONE\\ND\\MOSAIC", Reader::SiemensMosaic},
      {"SIEMENS", "ORIGINAL\\PRIMARY\\M\\ND", Reader::Siemens},
      {"Philips Medical Systems", "ORIGINAL\\PRIMARY", Reader::Unknown},
      {"PHILIPS MEDICAL SYSTEMS", "ORIGINAL\\PRIMARY", Reader::Philips},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.manufacturer);
    auto reader = Reader::New();
    // No Update() follows here: the vendor has to be available from the file names alone.
    reader->SetFileNames(Write({Slice(c.manufacturer, c.imageType, 0, 0)}));
    EXPECT_EQ(reader->GetVendorID(), c.vendor);
  }

  // Without file names Update() must neither throw nor make a record.
  auto empty = Reader::New();
  empty->Update();
  EXPECT_TRUE(empty->GetOutput().IsNull());
}

TEST_F(LegacyReader, GESeriesGivesTheLastVolumeAndFlipsAgainstTheSliceOrder)
{
  // Two volumes of two slices, the second slice 4 mm against the normal.
  std::vector<DicomFileBuilder> files;
  // The first of the four values is the b-value, so the volumes have b = 0 and b = 1000.
  const char *b[] = {"0\\8\\0\\0", "1000\\8\\0\\0"};
  for (int volume = 0; volume < 2; ++volume)
    for (int slice = 0; slice < 2; ++slice)
    {
      // The slice location rises from 10 to 20 while z falls from 0 to -4, which sets the slice
      // order against the normal (0, 0, 1).
      DicomFileBuilder file = Slice("GE MEDICAL SYSTEMS", "ORIGINAL\\PRIMARY", -4.0 * slice, 10.0 + 10 * slice);
      file.Text(0x0043, 0x1039, gdcm::VR::IS, b[volume])
          .Text(0x0019, 0x10BB, gdcm::VR::DS, "0")
          .Text(0x0019, 0x10BC, gdcm::VR::DS, "0")
          .Text(0x0019, 0x10BD, gdcm::VR::DS, "2");
      files.push_back(file);
    }
  const std::vector<std::string> paths = Write(files);

  auto reader = Reader::New();
  reader->SetFileNames(paths);
  // Stop() comes before the first check, so the captured text is what Update() printed.
  vorn::testing::CaptureStdout out;
  reader->Update();
  const std::string printed = out.Stop();
  const auto record = reader->GetOutput();
  ASSERT_TRUE(record.IsNotNull());

  EXPECT_EQ(record->dicomFileNames, paths);
  EXPECT_EQ(record->seriesDescription, "dwi6");
  EXPECT_EQ(record->seriesNumber, 7);
  EXPECT_EQ(record->rowCount, 4);
  EXPECT_EQ(record->columnCount, 4);
  EXPECT_EQ(record->pixelSpacing[0], 2.f);
  EXPECT_EQ(record->pixelSpacing[1], 3.f);
  EXPECT_EQ(record->sliceThickness, 3.5f);
  // The slice axis has the length 4 found between the two positions, not the thickness 3.5, and
  // points to the second slice at z = -4.
  const float rowAxis[3] = {-2, 0, 0}, columnAxis[3] = {0, -3, 0}, sliceAxis[3] = {0, 0, -4};
  for (int k = 0; k < 3; ++k)
  {
    EXPECT_EQ(record->rowAxis[k], rowAxis[k]);
    EXPECT_EQ(record->columnAxis[k], columnAxis[k]);
    EXPECT_EQ(record->sliceAxis[k], sliceAxis[k]);
  }
  EXPECT_EQ(record->bValue, 1000.f);
  // The direction is stored as (0, 0, 2): it is brought to length 1 and its z turned, which gives
  // -1.
  EXPECT_DOUBLE_EQ(record->gradientDirection[2], -1.0);
  EXPECT_NE(printed.find("Number of Volume: 2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Number of Slices in each volume: 2"), std::string::npos);
}

TEST_F(LegacyReader, SiemensSeriesReadsCsaAndPrivateElements)
{
  const std::string manufacturer = "SIEMENS";
  const std::string imageType = "ORIGINAL\\PRIMARY\\M\\ND";
  CsaEncoder baseline;
  baseline.Add("B_value", {"0"});
  // The first direction element holds no values: the second one is used.
  CsaEncoder weighted;
  weighted.Add("B_value", {"1000"})
      .Add("DiffusionGradientDirection", {})
      .Add("DiffusionGradientDirection", {"0", "0", "2"});
  // Both files share one position and location, so they count as two volumes of one slice and not
  // as two slices.
  DicomFileBuilder first = Slice(manufacturer, imageType, 0, 5);
  DicomFileBuilder second = Slice(manufacturer, imageType, 0, 5);
  first.Bytes(0x0029, 0x1010, gdcm::VR::OB, baseline.Encode());
  second.Bytes(0x0029, 0x1010, gdcm::VR::OB, weighted.Encode());

  vorn::testing::CapturingLogBackend log;
  auto reader = Reader::New();
  reader->SetFileNames(Write({first, second}));
  reader->Update();
  auto record = reader->GetOutput();
  EXPECT_EQ(record->slicesPerVolume, 1);
  EXPECT_EQ(record->bValue, 1000.f);
  EXPECT_DOUBLE_EQ(record->gradientDirection[0], 0.0);
  // Stored as 0, 0, 2 and expected at length 1 with its sign kept, where the GE series above has
  // it turned.
  EXPECT_DOUBLE_EQ(record->gradientDirection[2], 1.0);
  EXPECT_TRUE(vorn::testing::Logged(log, vorn::Info, " GD: 0 0 1"));

  // Private elements with a direction shorter than three doubles: no direction.
  DicomFileBuilder privateOnly = Slice(manufacturer, imageType, 0, 5);
  // 16 bytes hold two doubles where three need 24. The b-value of 1000 is then given up as well,
  // and the record falls back to b = 0.
  privateOnly.Text(0x0019, 0x100C, gdcm::VR::IS, "1000").Bytes(0x0019, 0x100E, gdcm::VR::OB, std::string(16, '\1'));
  // The reader is used again, so the checks below also show that nothing of the last series' b =
  // 1000 remains.
  reader->SetFileNames(Write({privateOnly}));
  reader->Update();
  record = reader->GetOutput();
  EXPECT_EQ(record->bValue, 0.f);
  EXPECT_EQ(record->gradientDirection.two_norm(), 0.0);
  EXPECT_TRUE(vorn::testing::Logged(log, vorn::Error, "No diffusion info found, forcing to BASELINE image."));

  // A damaged CSA block stops the reader with a message naming the file.
  DicomFileBuilder damaged = Slice(manufacturer, imageType, 0, 5);
  damaged.Bytes(0x0029, 0x1010, gdcm::VR::OB, CsaEncoder().Add({"B_value", {"1000"}, 200}).Encode());
  // The counter picks the file name, so the path is kept here to look for it in the message.
  const std::vector<std::string> damagedPath = Write({damaged});
  reader->SetFileNames(damagedPath);
  try
  {
    reader->Update();
    // Reached only when Update() returns normally. An exception of another type is not caught
    // below and fails the test through gtest.
    ADD_FAILURE() << "no vorn::Exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(damagedPath[0]), std::string::npos) << e.GetDescription();
  }
}
