/*
 * Writes small DICOM files whose CSA block is encoded in memory and checks what the mosaic header
 * reader gets out of them. MosaicBlock encodes the block, the fixture's Mosaic wraps it in a file
 * with a mosaic image type, and Write stores that file and returns the path for the reader. Tests
 * go in through ReadDiffusionHeader or RetrieveMosaicInformation and then look at the mosaic
 * descriptor, the records and the log. A reader keeps its records and descriptor from one file to
 * the next, so the order of reads within a test is part of what it checks.
 */
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornDiffusionHeaderSiemensMosaicDICOMFileReader.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

namespace
{
  using vorn::testing::CsaEncoder;
  using vorn::testing::DicomFileBuilder;
  using vorn::testing::Logged;

  /** A mosaic CSA block: b-value and direction (when given), then the
   *  mosaic elements given. */
  std::string MosaicBlock(const std::string &b,
                          const std::vector<std::string> &direction,
                          const std::vector<CsaEncoder::Element> &mosaic)
  {
    CsaEncoder encoder(true);
    encoder.Add("B_value", {b});
    // An empty direction leaves the element out of the block altogether, which is how b = 0 and
    // trace volumes are written here.
    if (!direction.empty())
      encoder.Add("DiffusionGradientDirection", direction);
    for (const CsaEncoder::Element &element : mosaic)
      encoder.Add(element);
    return encoder.Encode();
  }

  class MosaicReader : public ::testing::Test
  {
  protected:
    std::string Write(const DicomFileBuilder &file)
    {
      // The counter gives each file its own name (mosaic0.dcm, mosaic1.dcm and so on), so the
      // files of one test lie side by side and none overwrites another.
      const std::string path = m_Folder.File("mosaic" + std::to_string(m_Count++) + ".dcm");
      file.Write(path);
      return path;
    }

    // Returns the builder unwritten, so that a test can still add elements such as the spacing
    // before it calls Write.
    static DicomFileBuilder Mosaic(const std::string &csa)
    {
      DicomFileBuilder file = vorn::testing::SiemensFile(csa);
      file.Text(0x0008, 0x0008, gdcm::VR::CS, "ORIGINAL\\PRIMARY\\DIFFUSION\\NONE\\ND\\MOSAIC");
      return file;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    int m_Count = 0;
  };
} // namespace

TEST_F(MosaicReader, RetrievesTheWholeDescriptor)
{
  // The normal is slightly tilted: only its z component, 0.99, decides the sign expected below.
  DicomFileBuilder file = Mosaic(MosaicBlock(
      "1000", {"0", "0", "1"}, {{"NumberOfImagesInMosaic", {"64"}}, {"SliceNormalVector", {"0", "0.1", "0.99"}}}));
  file.Text(0x0028, 0x0030, gdcm::VR::DS, "2\\2")
      .Text(0x0018, 0x0088, gdcm::VR::DS, "2.5")
      .Text(0x0028, 0x0032, gdcm::VR::DS, "1.5\\-2\\3");
  auto reader = vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New();
  reader->RetrieveMosaicInformation(Write(file));

  const vorn::MosaicDescriptor mosaic = reader->GetMosaicDescriptor();
  EXPECT_EQ(mosaic.imagesInMosaic, 64u);
  EXPECT_TRUE(mosaic.sliceNormalPositive);
  EXPECT_EQ(mosaic.spacing[0], 2);
  EXPECT_EQ(mosaic.spacing[1], 2);
  EXPECT_EQ(mosaic.spacing[2], 2.5);
  // 1.5, -2 and 3 have exact float representations, so comparing for equality is sound here.
  EXPECT_EQ(mosaic.zoomCenter[0], 1.5f);
  EXPECT_EQ(mosaic.zoomCenter[1], -2.f);
  EXPECT_EQ(mosaic.zoomCenter[2], 3.f);
  const auto records = reader->GetHeaderInformation();
  ASSERT_EQ(records.size(), 1u);
  vorn::testing::ExpectRecord(records[0], {1000, {0, 0, 1}, false, false});
}

TEST_F(MosaicReader, SliceCountAndNormalFromTheBlock)
{
  struct Case
  {
    const char *what;
    std::vector<CsaEncoder::Element> mosaic;
    unsigned int imagesInMosaic;
    bool sliceNormalPositive; // the reader starts with true from a first file
  };
  // A normal whose z is exactly 0 gives false, just as -1 does. With only two values there is no z
  // to judge by, and the flag stays as the first file left it.
  const Case cases[] = {
      {"count 10, z 0", {{"NumberOfImagesInMosaic", {"10"}}, {"SliceNormalVector", {"0", "1", "0"}}}, 10, false},
      {"count 1000000, z negative",
       {{"NumberOfImagesInMosaic", {"1000000"}}, {"SliceNormalVector", {"0", "0", "-1"}}},
       1000000,
       false},
      {"two normal values keep the sign",
       {{"NumberOfImagesInMosaic", {"3"}}, {"SliceNormalVector", {"0", "0"}}},
       3,
       true},
      // A count that is missing or no count at all reads 0, which loading refuses.
      {"count missing", {}, 0, true},
      {"count 0", {{"NumberOfImagesInMosaic", {"0"}}}, 0, true},
      {"count without a value", {{"NumberOfImagesInMosaic", {}}}, 0, true},
      {"count negative", {{"NumberOfImagesInMosaic", {"-3"}}}, 0, true},
      {"count not finite", {{"NumberOfImagesInMosaic", {"nan"}}}, 0, true},
      {"count too large", {{"NumberOfImagesInMosaic", {"1e12"}}}, 0, true},
  };
  // The first file sets the count to 64 and the flag to true. A row that expects 0 thereby shows
  // that the old count is replaced, and a row that expects true without a normal shows that the
  // flag is kept.
  const std::string first =
      Write(Mosaic(MosaicBlock("0", {}, {{"NumberOfImagesInMosaic", {"64"}}, {"SliceNormalVector", {"0", "0", "1"}}})));
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new reader for each row, since the descriptor and the records would otherwise carry over
    // from the row before.
    auto reader = vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New();
    ASSERT_TRUE(reader->ReadDiffusionHeader(first));
    // The header read succeeds even where the count is unusable, and its record is appended: one
    // from the first file and one from this make the two expected below.
    EXPECT_TRUE(reader->ReadDiffusionHeader(Write(Mosaic(MosaicBlock("1000", {"0.6", "0.8", "0"}, c.mosaic)))));
    EXPECT_EQ(reader->GetMosaicDescriptor().imagesInMosaic, c.imagesInMosaic);
    EXPECT_EQ(reader->GetMosaicDescriptor().sliceNormalPositive, c.sliceNormalPositive);
    EXPECT_EQ(reader->GetHeaderInformation().size(), 2u);
  }
}

TEST_F(MosaicReader, AppendsNoRecordWithoutUsableDiffusionInformation)
{
  vorn::testing::CapturingLogBackend log;
  auto reader = vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New();
  const std::string good = Write(Mosaic(MosaicBlock("0", {}, {{"NumberOfImagesInMosaic", {"4"}}})));

  // No CSA block at all: nothing appended; the result says whether earlier files gave records.
  DicomFileBuilder plain;
  plain.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS");
  const std::string withoutBlock = Write(plain);
  // False because this reader holds no record yet. The same file gives true further down, once a
  // good file has been read.
  EXPECT_FALSE(reader->ReadDiffusionHeader(withoutBlock));
  ASSERT_TRUE(reader->ReadDiffusionHeader(good));
  EXPECT_TRUE(reader->ReadDiffusionHeader(withoutBlock));
  EXPECT_EQ(reader->GetHeaderInformation().size(), 1u);

  // A weighted volume without direction (a trace volume): warned and kept,
  // marked isotropic, so that the series keeps one record per volume.
  EXPECT_TRUE(
      reader->ReadDiffusionHeader(Write(Mosaic(MosaicBlock("1000", {}, {{"NumberOfImagesInMosaic", {"9"}}})))));
  EXPECT_TRUE(Logged(log, vorn::Warn, "No gradient direction information, but non-zero b-value."));
  EXPECT_EQ(reader->GetMosaicDescriptor().imagesInMosaic, 9u);
  EXPECT_TRUE(reader->GetHeaderInformation().back().isIsotropic);

  // A damaged block: Error naming the file.
  CsaEncoder::Element damaged{"NumberOfImagesInMosaic", {"4"}, 250};
  const std::string damagedFile = Write(Mosaic(MosaicBlock("0", {}, {damaged})));
  // False this time although the reader already holds two records: a block that cannot be decoded
  // is a failure, unlike a file without a block. The record count below stays at 2.
  EXPECT_FALSE(reader->ReadDiffusionHeader(damagedFile));
  EXPECT_TRUE(Logged(log, vorn::Error, damagedFile));
  EXPECT_EQ(reader->GetHeaderInformation().size(), 2u);
}

TEST_F(MosaicReader, ReadsTheBlockFromItsSecondElementAndSpacingFromNonMosaicFiles)
{
  // Block in (0029,1110) only.
  DicomFileBuilder second;
  // No Image Type is written, so the block alone has to be enough for the reader to find the
  // count.
  second.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS")
      .Bytes(0x0029, 0x1110, gdcm::VR::OB, MosaicBlock("1000", {"1", "0", "0"}, {{"NumberOfImagesInMosaic", {"12"}}}));
  auto reader = vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New();
  EXPECT_TRUE(reader->ReadDiffusionHeader(Write(second)));
  EXPECT_EQ(reader->GetMosaicDescriptor().imagesInMosaic, 12u);

  // A Siemens file without b-value: an Error, no record, the spacing still read.
  vorn::testing::CapturingLogBackend log;
  CsaEncoder withoutB(true);
  // Any element but B_value will do: the block has to decode properly and merely lack the b-value.
  withoutB.Add("EchoLinePosition", {"64"});
  DicomFileBuilder nonMosaic = vorn::testing::SiemensFile(withoutB.Encode());
  // Pixel Spacing has two values by rule. With one, only spacing[0] is filled and spacing[1] stays
  // 0.
  nonMosaic.Text(0x0028, 0x0030, gdcm::VR::DS, "0.9");
  auto fresh = vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New();
  fresh->RetrieveMosaicInformation(Write(nonMosaic));
  EXPECT_TRUE(Logged(log, vorn::Error, "Using MOSAIC Reader for non-mosaic files"));
  // Exact equality requires the text to be parsed straight to double. By way of float, 0.9 would
  // become about 0.89999998 and fail.
  EXPECT_EQ(fresh->GetMosaicDescriptor().spacing[0], 0.9);
  EXPECT_EQ(fresh->GetMosaicDescriptor().spacing[1], 0);
  EXPECT_EQ(fresh->GetMosaicDescriptor().spacing[2], 0);
  EXPECT_TRUE(fresh->GetHeaderInformation().empty());

  // The hierarchy runs from the most derived class to its bases. Its size is asserted first
  // because the entries are then read by index.
  const auto hierarchy = fresh->GetClassHierarchy();
  ASSERT_EQ(hierarchy.size(), 4u);
  EXPECT_EQ(hierarchy[0], "DiffusionHeaderSiemensMosaicDICOMFileReader");
  EXPECT_EQ(hierarchy[1], "DiffusionHeaderSiemensDICOMFileReader");
}
