/*
 * Checks that the file stream and the memory stream behave as std::ifstream does, first step by
 * step and then under GDCM's reader. The first test runs one list of reads and seeks on three
 * streams over the same bytes and compares the answers as text. The second reads one DICOM file by
 * name, through the file stream and from memory, and compares the data sets. The bytes for the
 * memory stream come from ReadDICOMFileBytes in one test and from DICOMFileStructure::IsSound in
 * the other.
 */
#include "vornDICOMFileBytes.h"
#include "vornDICOMFileStructure.h"
#include "vornDICOMTestFiles.h"
#include "vornTestTemporaryDirectory.h"

#include <gdcmReader.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace
{
  /** What a stream answers to one step of a parser's reading. */
  std::string Step(std::istream &stream, const std::function<void(std::istream &, std::ostream &)> &step)
  {
    std::ostringstream answer;
    step(stream, answer);
    // The flags are recorded before clear() below resets them, so a failed step shows in its own
    // answer and the next step still starts on a usable stream.
    answer << " good " << stream.good() << " eof " << stream.eof() << " fail " << stream.fail();
    stream.clear();
    return answer.str();
  }

  std::function<void(std::istream &, std::ostream &)> Read(std::streamsize count)
  {
    return [count](std::istream &stream, std::ostream &answer) {
      // The buffer is cut down to gcount() before hashing, so a short read is compared by the
      // bytes delivered and not by the zeros after them. The hash keeps a failure message short
      // even for a read of 300000 bytes.
      std::string bytes(static_cast<std::size_t>(count), '\0');
      stream.read(&bytes[0], count);
      bytes.resize(static_cast<std::size_t>(stream.gcount()));
      answer << "read " << stream.gcount() << " hash " << std::hash<std::string>()(bytes);
    };
  }

  std::function<void(std::istream &, std::ostream &)> Seek(std::streamoff offset, std::ios_base::seekdir from)
  {
    return [offset, from](std::istream &stream, std::ostream &answer) {
      stream.seekg(offset, from);
      // After a failed seek tellg() gives -1, so the answer shows the failure as well as the
      // position of a seek that worked.
      answer << "seek to " << stream.tellg();
    };
  }
} // namespace

// The parser looks ahead and steps back, jumps over values and reads large
// ones whole: each stream answers every step as std::ifstream does.
TEST(DICOMFileStream, AnswersEveryReadAndSeekAsTheStandardFileStream)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("bytes");
  std::string content(300000, '\0');
  // The fixed seed gives the same bytes on every run, so a failing step can be repeated.
  std::mt19937 random(7);
  for (char &c : content)
    c = static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << content;

  using Steps = std::vector<std::function<void(std::istream &, std::ostream &)>>;
  // Traced from the start: 8191 bytes read, back to 132, on to 8323, then to 108323. The seek by
  // -150000 would land before the first byte and must fail, and the read of 10 after it shows
  // where that failure left the stream. Near the end, reading all 300000 bytes does not yet set
  // end of file; the last read of one byte does.
  const Steps steps{Read(8191),
                    Seek(-8059, std::ios::cur),
                    Read(8191),
                    Seek(0, std::ios::cur),
                    Read(100000), // beyond the buffer: straight into its place
                    Seek(-150000, std::ios::cur),
                    Read(10),
                    Seek(70000, std::ios::beg), // outside what was read
                    Read(1),
                    [](std::istream &s, std::ostream &a) { a << "peek " << s.peek() << " get " << s.get(); },
                    Seek(-5, std::ios::end),
                    Read(100), // past the end: five bytes, then end of file
                    Seek(0, std::ios::beg),
                    Read(300000),
                    Read(1)};
  std::ifstream reference(path, std::ios::binary);
  vorn::DICOMFileStream file(path);
  vorn::DICOMFileBytes bytes;
  std::string reason;
  ASSERT_TRUE(vorn::ReadDICOMFileBytes(path, bytes, reason)) << reason;
  vorn::DICOMMemoryStream memory(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsOpen());
  for (std::size_t k = 0; k < steps.size(); ++k)
  {
    // All three streams take the same step before the next one begins, so they stay comparable,
    // and a wrong position shows up in later steps too.
    const std::string expected = Step(reference, steps[k]);
    EXPECT_EQ(Step(file, steps[k]), expected) << "step " << k;
    EXPECT_EQ(Step(memory, steps[k]), expected) << "step " << k << " (memory)";
  }

  vorn::DICOMFileStream missing(folder.File("none"));
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.fail());
  // The byte buffer is used again only now, after the last step on the memory stream built over
  // it.
  EXPECT_FALSE(vorn::ReadDICOMFileBytes(folder.File("none"), bytes, reason));
  EXPECT_EQ(reason, "it cannot be opened");
}

// The library's reading of a file through either stream is its reading of
// the file by name, element for element, with pixel data past the buffer.
TEST(DICOMFileStream, TheLibraryReadsTheSameDataSetAsFromTheFileName)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("slice.dcm");
  // 180000 bytes of pixel data. The pattern repeats after 251 bytes, which is no power of two, so
  // data shifted by a block of such a size would not compare equal.
  std::string pixels(2 * 300 * 300, '\0');
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<char>(i * 7 % 251);
  vorn::testing::WriteDicomHeader(path,
                                  {{0x0028, 0x0010, gdcm::VR::US, "300"},
                                   {0x0028, 0x0011, gdcm::VR::US, "300"},
                                   {0x0028, 0x0100, gdcm::VR::US, "16"}},
                                  gdcm::TransferSyntax::ExplicitVRLittleEndian,
                                  [&pixels](gdcm::DataSet &dataset) {
                                    gdcm::DataElement element(gdcm::Tag(0x7FE0, 0x0010));
                                    element.SetVR(gdcm::VR::OW);
                                    element.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
                                    dataset.Insert(element);
                                  });

  gdcm::Reader byName;
  byName.SetFileName(path.c_str());
  ASSERT_TRUE(byName.Read());

  gdcm::Reader fromFile;
  vorn::DICOMFileStream file(path);
  fromFile.SetStream(file);
  ASSERT_TRUE(fromFile.Read());

  vorn::DICOMFileBytes bytes;
  std::string reason;
  // The check also fills bytes with the file's content, which the memory stream below reads.
  ASSERT_TRUE(vorn::DICOMFileStructure::IsSound(path, bytes, reason)) << reason;
  gdcm::Reader fromMemory;
  vorn::DICOMMemoryStream memory(bytes.data(), bytes.size());
  fromMemory.SetStream(memory);
  ASSERT_TRUE(fromMemory.Read());

  const gdcm::DataSet &expected = byName.GetFile().GetDataSet();
  for (const gdcm::Reader *reader : {&fromFile, &fromMemory})
  {
    const gdcm::DataSet &dataset = reader->GetFile().GetDataSet();
    EXPECT_EQ(dataset.Size(), expected.Size());
    auto theirs = expected.GetDES().begin();
    for (const gdcm::DataElement &element : dataset.GetDES())
    {
      // The size check above does not stop the test, so this one must: it keeps the iterator from
      // being read past the end when a stream yields more elements than the file name did.
      ASSERT_NE(theirs, expected.GetDES().end());
      EXPECT_TRUE(element == *theirs++) << element.GetTag();
    }
    const gdcm::ByteValue *value = dataset.GetDataElement(gdcm::Tag(0x7FE0, 0x0010)).GetByteValue();
    ASSERT_NE(value, nullptr);
    // Compared with the pixels as generated, not only with the reading by name, so an error shared
    // by all three readings would still show.
    EXPECT_EQ(std::string(value->GetPointer(), value->GetLength()), pixels);
  }
}
