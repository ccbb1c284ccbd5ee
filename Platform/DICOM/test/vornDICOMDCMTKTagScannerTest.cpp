/*
 * Writes two DICOM headers with a plain text file between them, scans all three and checks what
 * the scanner keeps. The order is fixed: tags and input files are set before Scan(), and frames,
 * skipped files and cached values are read after it. The frames are also the keys for looking
 * values up in the cache.
 */
#include "vornDICOMDCMTKTagScanner.h"
#include "vornDICOMTestFiles.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using vorn::DICOMTag;

TEST(DICOMDCMTKTagScanner, OneFramePerReadableFileWithUnpaddedValuesAndEmptyForAbsentTags)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string first = folder.File("a.dcm");
  const std::string text = folder.File("notes.txt");
  const std::string second = folder.File("b.dcm");
  // Odd-length values come first here: "dwi" has 3 characters and "1.2.3" has 5, so both need a
  // pad byte to reach the even length DICOM asks for.
  vorn::testing::WriteDicomHeader(first,
                                  {{0x0008, 0x0008, gdcm::VR::CS, "ORIGINAL\\PRIMARY\\DIFFUSION"},
                                   {0x0008, 0x103E, gdcm::VR::LO, "dwi"},
                                   {0x0020, 0x000E, gdcm::VR::UI, "1.2.3"},
                                   {0x0028, 0x0010, gdcm::VR::US, "64"}});
  std::ofstream(text) << "not a DICOM file\n";
  vorn::testing::WriteDicomHeader(second, {{0x0008, 0x0008, gdcm::VR::CS, "DERIVED"}});

  vorn::DICOMDCMTKTagScanner::Pointer scanner = vorn::DICOMDCMTKTagScanner::New();
  scanner->AddTag(DICOMTag(0x0008, 0x0008));
  scanner->AddTags({DICOMTag(0x0008, 0x103E), DICOMTag(0x0020, 0x000E), DICOMTag(0x0028, 0x0010)});
  scanner->SetInputFiles({first, text, second});
  scanner->Scan();

  const vorn::DICOMImageFrameList frames = vorn::ConvertToDICOMImageFrameList(scanner->GetFrameInfoList());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->Filename, first);
  // The skipped text file leaves no gap: the third input becomes frame 1.
  EXPECT_EQ(frames[1]->Filename, second);
  EXPECT_EQ(scanner->GetSkippedFiles(), std::vector<std::string>{text});

  const vorn::DICOMTagCache::Pointer cache = scanner->GetScanCache();
  EXPECT_EQ(cache->GetTagValue(frames[0], DICOMTag(0x0008, 0x0008)), "ORIGINAL\\PRIMARY\\DIFFUSION");
  EXPECT_EQ(cache->GetTagValue(frames[0], DICOMTag(0x0008, 0x103E)), "dwi"); // pad space dropped
  EXPECT_EQ(cache->GetTagValue(frames[0], DICOMTag(0x0020, 0x000E)), "1.2.3"); // pad zero dropped
  EXPECT_EQ(cache->GetTagValue(frames[0], DICOMTag(0x0028, 0x0010)), "64");    // binary US as text
  EXPECT_EQ(cache->GetTagValue(frames[1], DICOMTag(0x0008, 0x0008)), "DERIVED");
  // The second header holds no (0008,103E), so a tag that was asked for but is absent gives an
  // empty string.
  EXPECT_EQ(cache->GetTagValue(frames[1], DICOMTag(0x0008, 0x103E)), "");
  EXPECT_EQ(cache->GetTagValue(frames[0], DICOMTag(0x0010, 0x0010)), ""); // never scanned
}
