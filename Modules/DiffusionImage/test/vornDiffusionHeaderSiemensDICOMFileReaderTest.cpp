/*
 * Runs the Siemens header reader over the places where a file can keep its diffusion values: the
 * CSA block of classic files, the per-frame sequences of enhanced files, and the standard elements
 * at top level or in the MR Diffusion Sequence. The fixture writes a file, reads it with a fresh
 * reader and compares the one record appended. Two tests feed damaged blocks: one hands prefixes
 * straight to the block parser, which throws when a header is cut, and the other goes through
 * ReadDiffusionHeader, which must return false, keep its list empty and log an error.
 */
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornDiffusionHeaderSiemensDICOMFileReader.h"
#include "vornException.h"
#include "vornLocaleSwitch.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace
{
  using vorn::testing::CsaEncoder;
  using vorn::testing::DicomFileBuilder;
  using Direction = vnl_vector_fixed<double, 3>;

  using Expected = vorn::testing::ExpectedRecord;
  using vorn::testing::ExpectRecord;
  using vorn::testing::Logged;

  // Keeps the path and the reader of the latest Read, so that a test can look at the records and
  // log messages afterwards. Each Read takes a new numbered file and a new reader, so no records
  // carry over from one case to the next.
  class SiemensReader : public ::testing::Test
  {
  protected:
    /** Writes the file, reads it with a fresh reader; the reader's result. */
    bool Read(const DicomFileBuilder &file)
    {
      m_Path = m_Folder.File("file" + std::to_string(m_Count++) + ".dcm");
      file.Write(m_Path);
      m_Reader = vorn::DiffusionHeaderSiemensDICOMFileReader::New();
      return m_Reader->ReadDiffusionHeader(m_Path);
    }

    // Needs a Read first: until then m_Reader is null.
    std::vector<vorn::DiffusionImageDICOMHeaderInformation> Records() { return m_Reader->GetHeaderInformation(); }

    /** Reads the file with a fresh reader: true, one record, the expected one. */
    void ExpectReadAs(const DicomFileBuilder &file, const vorn::testing::ExpectedRecord &expected)
    {
      EXPECT_TRUE(Read(file));
      const auto records = Records();
      // A failed ASSERT leaves this helper alone, not the calling test, so a loop over cases goes
      // on with the next one.
      ASSERT_EQ(records.size(), 1u);
      ExpectRecord(records[0], expected);
    }

    /** An enhanced file: one per-frame item per given frame, each with the
     *  b-value (when given) and the private direction (when given). */
    static DicomFileBuilder Enhanced(unsigned int frames, const double *b, const std::vector<double> *direction)
    {
      std::vector<DicomFileBuilder> items;
      for (unsigned int i = 0; i < frames; ++i)
      {
        // With neither value given the item stays empty but is still added, so the file keeps its
        // number of frames.
        DicomFileBuilder frame;
        if (b)
        {
          DicomFileBuilder diffusion;
          diffusion.Numbers<double>(0x0018, 0x9087, {*b});
          frame.Sequence(0x0018, 0x9117, {diffusion});
        }
        if (direction)
        {
          DicomFileBuilder vendor;
          // The direction sits in a private sequence of its own, beside the sequence that holds
          // the b-value and not inside it.
          vendor.Numbers<double>(0x0021, 0x1146, *direction);
          frame.Sequence(0x0021, 0x11FE, {vendor});
        }
        items.push_back(frame);
      }
      DicomFileBuilder file;
      file.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS").Sequence(0x5200, 0x9230, items);
      return file;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    std::string m_Path;
    int m_Count = 0;
    vorn::DiffusionHeaderSiemensDICOMFileReader::Pointer m_Reader;
  };

  /** The diffusion elements of a classic single-frame file. */
  std::string Block(bool sv10, const std::vector<CsaEncoder::Element> &elements)
  {
    CsaEncoder encoder(sv10);
    // An unrelated element comes first, so the reader has to find its elements by name and cannot
    // rely on their position.
    encoder.Add("EchoLinePosition", {"64"});
    for (const CsaEncoder::Element &element : elements)
      encoder.Add(element);
    return encoder.Encode();
  }
} // namespace

TEST_F(SiemensReader, ReadsTheCsaBlockAlikeWithAndWithoutSignature)
{
  struct Case
  {
    const char *what;
    std::vector<CsaEncoder::Element> elements;
    // The b-value is cut, not rounded: 999.9 gives 999. A direction that is missing or all zero
    // gives (1, 1, 1) and the isotropic flag, while one with no values or with two gives (0, 0, 0)
    // and no flag. Without a b-value element b is 0, yet the volume is not marked as a baseline.
    Expected expected;
  };
  const Case cases[] = {
      {"baseline",
       {{"B_value", {"0"}}, {"DiffusionGradientDirection", {"0.6", "0.8", "0"}}},
       {0, {0, 0, 0}, true, false}},
      {"weighted",
       {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"0.5", "0.5", "0.7071"}}},
       {1000, {0.5, 0.5, 0.7071}, false, false}},
      {"truncated b-value",
       {{"B_value", {"999.9"}}, {"DiffusionGradientDirection", {"0", "0", "1"}}},
       {999, {0, 0, 1}, false, false}},
      {"no direction element", {{"B_value", {"1000"}}}, {1000, {1, 1, 1}, false, true}},
      {"direction without values",
       {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {}}},
       {1000, {0, 0, 0}, false, false}},
      {"two direction values",
       {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"0.6", "0.8"}}},
       {1000, {0, 0, 0}, false, false}},
      {"zero direction",
       {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"0", "0", "0"}}},
       {1000, {1, 1, 1}, false, true}},
      {"no b-value element", {{"DiffusionGradientDirection", {"0", "0", "1"}}}, {0, {0, 0, 0}, false, false}},
  };
  // Both layouts, with and without the SV10 signature, must give the same record and a true
  // result.
  for (const Case &c : cases)
    for (bool sv10 : {true, false})
    {
      SCOPED_TRACE(std::string(c.what) + (sv10 ? " with SV10" : " without SV10"));
      ExpectReadAs(vorn::testing::SiemensFile(Block(sv10, c.elements)), c.expected);
    }
}

TEST_F(SiemensReader, LogsWhyAnElementIsNotUsed)
{
  // One log collects the messages of all three reads below, so the check that a message is absent
  // speaks for the first read alone.
  vorn::testing::CapturingLogBackend log;
  Read(vorn::testing::SiemensFile(Block(true, {{"B_value", {"1000"}}})));
  EXPECT_TRUE(Logged(log,
                     vorn::Warn,
                     "No gradient direction information, but non-zero b-value. Possibly an IVIM "
                     "dataset. \nThe volume has no direction to fit (isotropic or trace-weighted)."));
  EXPECT_FALSE(Logged(log, vorn::Warn, "Setting gradient to (1,1,1)."));
  Read(vorn::testing::SiemensFile(Block(true, {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"1", "0"}}})));
  EXPECT_TRUE(Logged(log, vorn::Error, " Retrieved gradient information of length 2"));
  // The block is still well formed and holds its one unrelated element: what is missing is the
  // b-value, not the header.
  Read(vorn::testing::SiemensFile(Block(true, {})));
  EXPECT_TRUE(Logged(log, vorn::Error, "No b value information found."));
  // m_Path is by now the file of the third read.
  EXPECT_TRUE(Logged(log, vorn::Info, " -- Analyzing: " + m_Path));
}

TEST_F(SiemensReader, ReadsEnhancedFilesFromTheFirstFrame)
{
  const std::vector<double> direction = {0.6, 0.8, 0};
  const std::vector<double> zero = {0, 0, 0};
  // 999.1 must come out as 1000, so enhanced files round up, where the CSA block's 999.9 is cut to
  // 999.
  const double b999 = 999.1, b0 = 0;
  struct Case
  {
    const char *what;
    DicomFileBuilder file;
    // An isotropic volume carries (0, 0, 0) here, not the (1, 1, 1) of the CSA block. A file
    // without diffusion elements is still read with a true result: b is 0, the direction (1, 0,
    // -1), and neither flag is set.
    Expected expected;
  };
  const Case cases[] = {
      {"two frames, b-value rounded up", Enhanced(2, &b999, &direction), {1000, {0.6, 0.8, 0}, false, false}},
      // A one-frame file holds its values in one-item sequences.
      {"one frame", Enhanced(1, &b999, &direction), {1000, {0.6, 0.8, 0}, false, false}},
      // Without a direction, or with a zero one, a weighted volume has none to
      // fit: marked isotropic.
      {"no direction element", Enhanced(2, &b999, nullptr), {1000, {0, 0, 0}, false, true}},
      {"zero direction", Enhanced(2, &b999, &zero), {1000, {0, 0, 0}, false, true}},
      {"baseline", Enhanced(2, &b0, &direction), {0, {0, 0, 0}, true, false}},
      {"no diffusion elements", Enhanced(2, nullptr, nullptr), {0, {1, 0, -1}, false, false}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectReadAs(c.file, c.expected);
  }
}

TEST_F(SiemensReader, WithoutCsaHeaderReadsTheStandardDiffusionElements)
{
  // As newer scanners write them: at top level, or in the MR Diffusion Sequence.
  auto standard = [](double b, const char *directionality, const std::vector<double> &orientation, bool nested) {
    DicomFileBuilder item;
    item.Numbers<double>(0x0018, 0x9087, {b});
    // An empty text leaves the directionality out, so the volume's kind has to follow from the
    // b-value and the orientation.
    if (*directionality)
      item.Text(0x0018, 0x9075, gdcm::VR::CS, directionality);
    if (!orientation.empty())
      item.Numbers<double>(0x0018, 0x9089, orientation);
    // At top level the item itself becomes the file and just needs the manufacturer; nested, it
    // becomes the single item of a sequence in a new file.
    if (!nested)
      return item.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS");
    DicomFileBuilder file;
    file.Text(0x0008, 0x0070, gdcm::VR::LO, "SIEMENS").Sequence(0x0018, 0x9117, {item});
    return file;
  };
  struct Case
  {
    const char *what;
    DicomFileBuilder file;
    // The directionality outranks the numbers: NONE turns a b-value of 5 into a baseline with b 0,
    // and ISOTROPIC drops the orientation (0.6, 0.8, 0). Without it, 999.6 with an orientation
    // reads as 1000 along that direction, and a weighted volume without an orientation is
    // isotropic.
    Expected expected;
  };
  const Case cases[] = {
      {"top level", standard(1000, "DIRECTIONAL", {0.6, 0.8, 0}, false), {1000, {0.6, 0.8, 0}, false, false}},
      {"in the sequence", standard(999.6, "", {0, 0.6, 0.8}, true), {1000, {0, 0.6, 0.8}, false, false}},
      {"baseline by directionality", standard(5, "NONE", {}, false), {0, {0, 0, 0}, true, false}},
      {"isotropic", standard(1000, "ISOTROPIC", {0.6, 0.8, 0}, true), {1000, {0, 0, 0}, false, true}},
      {"no orientation", standard(1000, "", {}, false), {1000, {0, 0, 0}, false, true}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectReadAs(c.file, c.expected);
    // Set for baseline and isotropic volumes too: it tells that diffusion elements were found, not
    // that there is a direction.
    EXPECT_TRUE(Records().at(0).diffusionInformationFound);
  }
}

TEST_F(SiemensReader, ParsesNumbersWithADecimalPointUnderAnyLocale)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  if (!commaLocale)
    GTEST_SKIP() << "no decimal-comma locale installed";

  // The file is written under this locale as well, but its numbers are already given as text, so
  // the decimal points reach the block unchanged.
  vorn::LocaleSwitch comma(commaLocale);
  ASSERT_EQ(std::strtod("0.6", nullptr), 0.0) << "the locale does not use a decimal comma";
  EXPECT_TRUE(Read(vorn::testing::SiemensFile(
      Block(true, {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"0.6", "0.8", "0"}}}))));
  ExpectRecord(Records().at(0), {1000, {0.6, 0.8, 0}, false, false});
}

// Every prefix of a valid block: the elements it still holds whole give their
// values, a value cut by the end reads as far as it goes, and a block cut before
// an element's count or inside an item header is refused, never read past.
TEST_F(SiemensReader, EveryPrefixOfABlockReadsWhatItHoldsOrIsRefused)
{
  CsaEncoder encoder(true);
  // Every value text takes 5 bytes with its terminator, so every item 16 + 8.
  encoder.Add("B_value", {"1000"}).Add("DiffusionGradientDirection", {"0.60", "0.80", "0.25"});
  const std::string block = encoder.Encode();
  // Offsets at which the two elements begin in the block; the expectations below are worked out
  // from them.
  const std::size_t b = encoder.ElementOffsets()[0];
  const std::size_t g = encoder.ElementOffsets()[1];
  // A 16-byte item header, then the five bytes of text filled up to 8.
  const std::size_t itemSize = 16 + 8;

  // The value text of an element's item i as far as the prefix holds it.
  auto clipped = [&](std::size_t length, std::size_t element, std::size_t item, const std::string &value)
  {
    // Items begin 84 bytes into an element and each text follows its item header. The b-value's
    // text thus starts at b + 100: a prefix of b + 102 bytes keeps "10", and the b-value expected
    // is 10.
    const std::size_t start = element + 84 + item * itemSize + 16;
    return length <= start ? std::string() : value.substr(0, std::min(value.size(), length - start));
  };
  // A text cut down to nothing counts as 0, as does "0." with its digits gone.
  auto number = [](const std::string &text) { return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr); };
  // Is the prefix refused: cut between an element name's end and its first
  // items' headers?
  auto cutInHeader = [&](std::size_t length, std::size_t element, std::size_t nameLength, std::size_t items)
  {
    if (length < element + nameLength) // the name itself is not whole: the element is not found
      return false;
    // The count is read from offset 64, right after the name field, so a prefix needs at least 65
    // bytes of the element to hold its first byte.
    if (length <= element + 64)
      return true;
    // Every item's header must be whole, though its text need not be. For the three items of the
    // direction the prefix has to reach g + 100, g + 124 and g + 148.
    for (std::size_t i = 0; i < items; ++i)
      if (length < element + 84 + i * itemSize + 16)
        return true;
    return false;
  };

  // Runs from the empty prefix to the whole block, both included.
  for (std::size_t length = 0; length <= block.size(); ++length)
  {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const std::string prefix = block.substr(0, length);
    auto reader = vorn::DiffusionHeaderSiemensDICOMFileReader::New();
    vorn::DiffusionImageDICOMHeaderInformation record;

    // 7 and 26 are the lengths of the two element names, 1 and 3 their numbers of items. One
    // element cut in its headers is enough for a refusal, even if the b-value before it is whole.
    const bool refused = cutInHeader(length, b, 7, 1) || (length >= g && cutInHeader(length, g, 26, 3));
    if (refused)
    {
      // The block parser throws on a cut header; ReadDiffusionHeader, tested further down, answers
      // such a block with false and a logged error.
      EXPECT_THROW(reader->ExtractSiemensDiffusionTagInformation(prefix, record), vorn::Exception);
      continue;
    }
    bool result = false;
    ASSERT_NO_THROW(result = reader->ExtractSiemensDiffusionTagInformation(prefix, record));
    // Without a whole "B_value" name the element counts as absent: the result is false and the
    // record stays as constructed.
    if (length < b + 7)
    {
      EXPECT_FALSE(result);
      ExpectRecord(record, {0, {0, 0, 0}, false, false});
      continue;
    }
    const unsigned int bValue = static_cast<unsigned int>(number(clipped(length, b, 0, "1000")));
    EXPECT_EQ(record.bValue, bValue);
    // Happens at b + 100 bytes, where the item header is whole but no digit of the value is left.
    // One byte more reads "1", and the volume counts as weighted.
    if (bValue == 0)
    {
      EXPECT_TRUE(result);
      EXPECT_TRUE(record.isBaseline);
    }
    else if (length < g + 26)
    {
      // False although the record is filled: the parser reports the missing direction, while
      // ReadDiffusionHeader returned true for the same situation in the case "no direction
      // element".
      EXPECT_FALSE(result);
      ExpectRecord(record, {bValue, {1, 1, 1}, false, true});
    }
    else
    {
      // A prefix that gets here reaches at least g + 148, so the first two texts are whole and
      // just the third can be cut: at g + 151 bytes it reads "0.2", and 0.2 is expected.
      const Direction direction(number(clipped(length, g, 0, "0.60")),
                                number(clipped(length, g, 1, "0.80")),
                                number(clipped(length, g, 2, "0.25")));
      EXPECT_TRUE(result);
      if (direction.two_norm() == 0)
        ExpectRecord(record, {bValue, {1, 1, 1}, false, true});
      else
        ExpectRecord(record, {bValue, direction, false, false});
    }
  }
}

TEST_F(SiemensReader, RefusesAFileWhoseHeaderCannotBeRead)
{
  // The name ends the block, so there is no count to read after it.
  std::string nameAtTheEnd = CsaEncoder(true).Encode() + "B_value";
  // The third field sets the count byte and the fourth the length byte, with -1 where the count is
  // left as it is. 200, 130 and 255 lie above 127, so a reader that took them as signed chars
  // would see negative numbers.
  CsaEncoder::Element bigCount{"B_value", {"1000"}, 200};
  CsaEncoder::Element bigLength{"B_value", {"1000"}, -1, 130};
  CsaEncoder::Element bigDirectionLength{"DiffusionGradientDirection", {"0", "0", "1"}, -1, 255};
  const std::string whole = Block(false, {{"B_value", {"1000"}}, {"DiffusionGradientDirection", {"0", "0", "1"}}});
  const std::string notDicom = m_Folder.File("notes.txt");
  std::ofstream(notDicom) << "not a DICOM file\n";

  struct Case
  {
    const char *what;
    std::string block; // empty: the text file
  };
  const Case cases[] = {
      {"count byte of 200", Block(true, {bigCount})},
      {"length byte of 130", Block(true, {bigLength})},
      {"direction length byte of 255", Block(true, {{"B_value", {"1000"}}, bigDirectionLength})},
      {"element name at the very end", nameAtTheEnd},
      {"block cut inside the direction's item headers", whole.substr(0, whole.size() - 30)},
      {"not a DICOM file", ""},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    vorn::testing::CapturingLogBackend log;
    auto reader = vorn::DiffusionHeaderSiemensDICOMFileReader::New();
    std::string path = notDicom;
    // An empty block stands for the text file, which is not DICOM at all; the other blocks are
    // wrapped in a valid DICOM file, so that only the block is damaged.
    if (!c.block.empty())
    {
      path = m_Folder.File("damaged.dcm");
      vorn::testing::SiemensFile(c.block).Write(path);
    }
    EXPECT_FALSE(reader->ReadDiffusionHeader(path));
    EXPECT_TRUE(reader->GetHeaderInformation().empty());
    // The error has to name the file, so that a user with a large series can find the damaged one.
    EXPECT_TRUE(Logged(log, vorn::Error, path));
  }
}

TEST(DiffusionHeaderSiemensDICOMFileReader, NamesItsVariantsAndItself)
{
  // The signature sits at offset 2 here, behind two other characters, and is still recognised; a
  // block without it gives 0.
  EXPECT_EQ(vorn::GetHeaderType(std::string("xxSV10\4\3\2\1", 10)), 1u);
  EXPECT_EQ(vorn::GetHeaderType("CSA1 block"), 0u);
  auto reader = vorn::DiffusionHeaderSiemensDICOMFileReader::New();
  EXPECT_STREQ(reader->GetNameOfClass(), "DiffusionHeaderSiemensDICOMFileReader");
  const auto hierarchy = reader->GetClassHierarchy();
  ASSERT_EQ(hierarchy.size(), 3u);
  EXPECT_EQ(hierarchy[0], "DiffusionHeaderSiemensDICOMFileReader");
  EXPECT_EQ(hierarchy[1], "DiffusionHeaderDICOMFileReader");
  // CreateAnother has to make the derived class: a reader that inherited the base's version would
  // fail this cast.
  EXPECT_TRUE(dynamic_cast<vorn::DiffusionHeaderSiemensDICOMFileReader *>(reader->CreateAnother().GetPointer()));
}
