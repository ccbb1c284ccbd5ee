// The structure walk every DICOM file passes before the DICOM library reads
// it: UID values as the standard writes them (digits and dots, padded at the
// end), in the meta group, the data set and its sequences, explicit and
// implicit; the data set's elements in tag order; a path that is no regular
// file refused before it is opened.
#include "vornDICOMFileStructure.h"
#include "vornDICOMTestFiles.h"
#include "vornTestFifoFeeder.h"
#include "vornTestTemporaryDirectory.h"

#include <gdcmItem.h>
#include <gdcmSequenceOfItems.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
  using vorn::testing::DicomElement;

  /** A Referenced Image Sequence (0008,1140) of one item holding the UID. */
  std::function<void(gdcm::DataSet &)> ReferencedInstance(const std::string &uid)
  {
    return [uid](gdcm::DataSet &dataset) {
      gdcm::DataSet nested;
      gdcm::DataElement reference(gdcm::Tag(0x0008, 0x1155));
      reference.SetVR(gdcm::VR::UI);
      const std::string padded = uid.size() % 2 == 0 ? uid : uid + '\0';
      reference.SetByteValue(padded.data(), static_cast<std::uint32_t>(padded.size()));
      nested.Insert(reference);
      gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
      sequence->SetLengthToUndefined();
      gdcm::Item item;
      item.SetVLToUndefined();
      item.SetNestedDataSet(nested);
      sequence->AddItem(item);
      gdcm::DataElement element(gdcm::Tag(0x0008, 0x1140));
      element.SetVR(gdcm::VR::SQ);
      element.SetValue(*sequence);
      element.SetVLToUndefined();
      dataset.Replace(element);
    };
  }

  /** Replaces the first run of `from` in the file by `to` (of the same length). */
  void Patch(const std::string &path, const std::string &from, const std::string &to)
  {
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(from.size(), to.size());
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
} // namespace

TEST(DICOMFileStructure, UidValuesHoldDigitsAndDotsPaddedAtTheirEnd)
{
  struct Case
  {
    const char *what;
    std::string series;    // the Series Instance UID written
    std::string reference; // a UID in a sequence item; empty: no sequence
    std::string from, to;  // bytes replaced after writing (the meta group comes first)
    std::string words;     // of the reason; empty: sound
  };
  const std::string storage = "1.2.840.10008.5.1.4.1.1.4";
  const std::vector<Case> cases{
    {"sound UIDs", "1.2.3.4444", "1.2.3.5", "", "", ""},
    {"a UID padded with a space", "1.2.3.4 ", "", "", "", ""},
    {"two UIDs of one element apart by a backslash", "1.2.3.4\\1.2.3.5", "", "", "", ""},
    {"a letter in the Series Instance UID", "1.2.3.4A44", "", "", "",
     "the Series Instance UID (0020,000E) \"1.2.3.4A44\", whose character 8 is neither a digit nor a dot"},
    {"a byte of no text in it", "1.2.3.4\xD9" "44", "", "", "", "\"1.2.3.4\\xD944\", whose character 8"},
    {"a zero byte inside it", std::string("1.2.3\0.44", 9), "", "", "", "\"1.2.3\\x00.44\", whose character 6"},
    {"a space inside it", "1.2 .3.4", "", "", "", "whose character 4"},
    {"a damaged UID in a sequence item", "1.2.3.4", "1.2.3.7&", "", "", "Referenced SOP Instance UID (0008,1155)"},
    {"a damaged Media Storage SOP Class UID in the meta group", "1.2.3.4", "", storage,
     "1.2.840.10008.5.1.4.1.\x0C.4", "Media Storage SOP Class UID (0002,0002) \"1.2.840.10008.5.1.4.1.\\x0C.4\""},
    // A flipped group byte: (0020,000D) becomes (0021,000D), which the
    // elements after it no longer follow in tag order.
    {"an element out of tag order", "1.2.3.4", "", std::string("\x20\x00\x0D\x00", 4), std::string("\x21\x00\x0D\x00", 4),
     "the element (0020,000E) after (0021,000D), out of the ascending tag order"},
  };
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
    for (const auto syntax : {gdcm::TransferSyntax::ExplicitVRLittleEndian, gdcm::TransferSyntax::ImplicitVRLittleEndian})
    {
      SCOPED_TRACE(std::string(c.what) + (syntax == gdcm::TransferSyntax::ExplicitVRLittleEndian ? ", explicit" : ", implicit"));
      const std::string path = folder.File("slice.dcm");
      vorn::testing::WriteDicomHeader(path,
                                      {{0x0020, 0x000E, gdcm::VR::UI, c.series},
                                       {0x0020, 0x000D, gdcm::VR::UI, "1.2.3.100"},
                                       {0x0028, 0x0010, gdcm::VR::US, "4"}},
                                      syntax,
                                      c.reference.empty() ? nullptr : ReferencedInstance(c.reference));
      if (!c.from.empty())
        Patch(path, c.from, c.to);
      std::string reason;
      const bool sound = vorn::DICOMFileStructure::IsSound(path, reason);
      EXPECT_EQ(sound, c.words.empty()) << reason;
      if (!c.words.empty())
      {
        EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
      }
    }
}

TEST(DICOMFileStructure, APathThatIsNoRegularFileIsRefusedWithoutBeingOpened)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string fifo = folder.File("slice.dcm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  vorn::testing::FifoFeeder feeder(fifo, "");
  for (const auto &[path, kind] : {std::pair<std::string, std::string>{fifo, "a FIFO"}, {"/dev/null", "a character device"}})
  {
    std::string reason;
    EXPECT_FALSE(vorn::DICOMFileStructure::IsSound(path, reason)) << path;
    EXPECT_EQ(reason, "it is not a regular file (" + kind + ")");
  }
  EXPECT_EQ(feeder.Fed(), 0) << "the FIFO was opened";
}
