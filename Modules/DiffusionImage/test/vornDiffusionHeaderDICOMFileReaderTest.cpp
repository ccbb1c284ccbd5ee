/*
 * Checks the vendor-neutral base reader, the record it collects, and the two helpers that copy a
 * raw element value out of a gdcm data set. A small subclass stands in for a vendor reader and
 * pushes records straight into the inherited list, so the getter can be tested without parsing a
 * header. The helper tests write a small DICOM file, read it back with gdcm and compare the bytes
 * handed out; padding, absent elements and buffer limits are the cases that matter.
 */
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornDiffusionHeaderDICOMFileReader.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <gdcmReader.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
  /** The base with a ReadDiffusionHeader that appends whatever it is told. */
  class AppendingReader : public vorn::DiffusionHeaderDICOMFileReader
  {
  public:
    using Pointer = itk::SmartPointer<AppendingReader>;
    static Pointer New()
    {
      Pointer reader = new AppendingReader;
      // An ITK object is born with a reference count of one and the smart pointer adds a second;
      // dropping the first leaves the returned pointer as sole owner, and without it the reader
      // would leak.
      reader->UnRegister();
      return reader;
    }

    void Append(unsigned int b)
    {
      vorn::DiffusionImageDICOMHeaderInformation record;
      record.bValue = b;
      m_HeaderInformationList.push_back(record);
    }

    bool BaseRead(const std::string &file) { return vorn::DiffusionHeaderDICOMFileReader::ReadDiffusionHeader(file); }
  };

  std::size_t CountMessages(const vorn::testing::CapturingLogBackend &log, const std::string &text)
  {
    std::size_t count = 0;
    // Compares whole messages, so a longer message that merely contains the text is not counted.
    for (const vorn::LogMessage &record : log.Records())
      count += record.message == text ? 1 : 0;
    return count;
  }

  /** The data set of a file holding the given elements. */
  class RevealBinaryTag : public ::testing::Test
  {
  protected:
    // The returned reference points into m_Reader: use it within the test and before another call
    // of Read.
    const gdcm::DataSet &Read(const vorn::testing::DicomFileBuilder &builder)
    {
      const std::string path = m_Folder.File("file.dcm");
      builder.Write(path);
      m_Reader.SetFileName(path.c_str());
      // ASSERT_TRUE would need a void function, so a failed read is recorded here and the test
      // still goes on.
      EXPECT_TRUE(m_Reader.Read());
      return m_Reader.GetFile().GetDataSet();
    }

    vorn::testing::TemporaryDirectory m_Folder;
    gdcm::Reader m_Reader;
  };
} // namespace

TEST(DiffusionHeaderDICOMFileReader, CollectsRecordsInCallOrderAndWarnsWhileEmpty)
{
  vorn::testing::CapturingLogBackend log;
  AppendingReader::Pointer reader = AppendingReader::New();
  EXPECT_FALSE(reader->BaseRead("/no/such/file.dcm"));
  EXPECT_TRUE(reader->GetHeaderInformation().empty());
  EXPECT_TRUE(reader->GetHeaderInformation().empty());
  // One warning per call on an empty list, not one per reader: the two calls above make two.
  EXPECT_EQ(CountMessages(log, "No information retrieved yet. Call AnalyzeInputFiles first!"), 2u);

  reader->Append(0);
  reader->Append(1000);
  // Fetching twice shows that the getter leaves the list and its order alone; the warning count
  // below must still be the 2 from before the records were added.
  for (int call = 0; call < 2; ++call)
  {
    const auto records = reader->GetHeaderInformation();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bValue, 0u);
    EXPECT_EQ(records[1].bValue, 1000u);
  }
  EXPECT_EQ(CountMessages(log, "No information retrieved yet. Call AnalyzeInputFiles first!"), 2u);

  const auto hierarchy = reader->GetClassHierarchy();
  ASSERT_EQ(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "DiffusionHeaderDICOMFileReader");
  // typeid names differ between compilers, so the expected text is taken from typeid as well
  // instead of being spelled out.
  EXPECT_EQ(hierarchy[1], typeid(itk::LightObject).name());
}

TEST(DiffusionImageDICOMHeaderInformation, PrintLogsTheRecord)
{
  vorn::DiffusionImageDICOMHeaderInformation record;
  EXPECT_EQ(record.bValue, 0u);
  EXPECT_EQ(record.gradientDirection.two_norm(), 0.0);
  EXPECT_FALSE(record.isBaseline);
  EXPECT_FALSE(record.isIsotropic);

  record.bValue = 1000;
  record.gradientDirection = vnl_vector_fixed<double, 3>(0, 0.5, 1);
  vorn::testing::CapturingLogBackend log;
  record.Print();
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, vorn::Info);
  // The log trims the trailing white space of a record.
  EXPECT_EQ(records[0].message,
            " DiffusionImageHeaderInformation : \n"
            "    : b value   : 1000\n"
            "    : gradient  : 0 0.5 1\n"
            "    : isotropic : 0\n ---");
}

TEST_F(RevealBinaryTag, ReturnsTheRawValueWithItsPadding)
{
  vorn::testing::DicomFileBuilder builder;
  // DICOM values have an even length, so the three characters of "odd" are stored with a trailing
  // space, and the helper hands that space out.
  builder.Text(0x0008, 0x103E, gdcm::VR::LO, "odd")
      .Bytes(0x0029, 0x1010, gdcm::VR::OB, std::string("a\0b\0", 4))
      .Bytes(0x0008, 0x1030, gdcm::VR::LO, "");
  const gdcm::DataSet &dataset = Read(builder);

  std::string text = "kept";
  EXPECT_TRUE(vorn::RevealBinaryTag(gdcm::Tag(0x0008, 0x103E), dataset, text));
  EXPECT_EQ(text, "odd ");
  EXPECT_TRUE(vorn::RevealBinaryTag(gdcm::Tag(0x0029, 0x1010), dataset, text));
  // The explicit length 4 matters: built from the bare literal, the string would end at the first
  // zero byte.
  EXPECT_EQ(text, std::string("a\0b\0", 4));
  // An element that is present but empty counts as found and clears the text left by the call
  // before; an absent one, below, returns false and leaves the text alone.
  EXPECT_TRUE(vorn::RevealBinaryTag(gdcm::Tag(0x0008, 0x1030), dataset, text));
  EXPECT_EQ(text, "");
  text = "kept";
  EXPECT_FALSE(vorn::RevealBinaryTag(gdcm::Tag(0x0010, 0x0010), dataset, text));
  EXPECT_EQ(text, "kept");
}

TEST_F(RevealBinaryTag, CopiesNoMoreThanTheBufferHolds)
{
  vorn::testing::DicomFileBuilder builder;
  builder.Numbers<double>(0x0018, 0x9087, {1000.5}).Numbers<double>(0x0018, 0x9089, {0.6, 0, 0.8});
  const gdcm::DataSet &dataset = Read(builder);

  // A shorter value leaves the rest of the buffer as the caller filled it.
  double three[3] = {1, 0, -1};
  // The value is one double, so 8 of the 24 bytes are overwritten and only three[0] changes.
  EXPECT_TRUE(
      vorn::RevealBinaryTagC(gdcm::Tag(0x0018, 0x9087), dataset, reinterpret_cast<char *>(three), sizeof(three)));
  EXPECT_EQ(three[0], 1000.5);
  EXPECT_EQ(three[1], 0);
  EXPECT_EQ(three[2], -1);

  // A longer value is cut at the buffer's end: the guard after it stays.
  struct
  {
    double value = 0;
    char guard[16];
  } one;
  // Three doubles take 24 bytes and the target holds 8, so an unchecked copy would spill 16 bytes,
  // just the size of the guard, and change its pattern.
  std::memset(one.guard, 0x5a, sizeof(one.guard));
  EXPECT_TRUE(vorn::RevealBinaryTagC(
      gdcm::Tag(0x0018, 0x9089), dataset, reinterpret_cast<char *>(&one.value), sizeof(one.value)));
  EXPECT_EQ(one.value, 0.6);
  for (char c : one.guard)
    EXPECT_EQ(c, 0x5a);

  double untouched = 7;
  EXPECT_FALSE(vorn::RevealBinaryTagC(
      gdcm::Tag(0x2001, 0x1003), dataset, reinterpret_cast<char *>(&untouched), sizeof(untouched)));
  EXPECT_EQ(untouched, 7);
}
