/*
 * Runs the GE header reader on small generated files and compares the record it appends: the
 * b-value, the direction along the image axes, and the baseline and isotropic flags. The cases
 * cover both phase encodings, the fallback to the standard elements, refused files and a
 * decimal-comma locale. Each test writes its file to a temporary folder, reads it and then looks
 * at the reader's list, which a refused file must leave as it was.
 */
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornDiffusionHeaderGEDICOMFileReader.h"
#include "vornLocaleSwitch.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
  using vorn::testing::DicomFileBuilder;
  using vorn::testing::Logged;

  /** A GE file; an empty text leaves its element out. */
  DicomFileBuilder GEFile(const std::string &b,
                          const std::string &x,
                          const std::string &y,
                          const std::string &z,
                          const std::string &phase = "COL")
  {
    DicomFileBuilder file;
    if (!phase.empty())
      file.Text(0x0018, 0x1312, gdcm::VR::CS, phase);
    // The creator texts at element 0x0010 reserve the private blocks 0x10xx of their groups, in
    // which the b-value and the components are stored.
    file.Text(0x0008, 0x0070, gdcm::VR::LO, "GE MEDICAL SYSTEMS")
        .Text(0x0043, 0x0010, gdcm::VR::LO, "GEMS_PARM_01")
        .Text(0x0019, 0x0010, gdcm::VR::LO, "GEMS_ACQU_01");
    if (!b.empty())
      file.Text(0x0043, 0x1039, gdcm::VR::IS, b);
    const std::string components[3] = {x, y, z};
    // x, y and z go to 0x10BB, 0x10BC and 0x10BD; one left out leaves a gap and does not shift the
    // others.
    for (unsigned int k = 0; k < 3; ++k)
      if (!components[k].empty())
        file.Text(0x0019, static_cast<std::uint16_t>(0x10BB + k), gdcm::VR::DS, components[k]);
    return file;
  }
} // namespace

// With COL, (0.6, 0.8, 0) becomes (-0.6, -0.8, 0); with ROW, (0.6, 0.8, 0.5) becomes (-0.8, 0.6,
// 0.5), the row taking -y and the column x. The length is kept as stored: an x of 2 gives -2, not
// -1.
TEST(DiffusionHeaderGEDICOMFileReader, ReadsBValueAndDirectionTexts)
{
  // Component of the unit vector along (1, 1, 1), about 0.577: the direction expected when b is
  // above 0 but the stored one is zero.
  const double s = 1 / std::sqrt(3.0);
  struct Case
  {
    const char *b;
    const char *x, *y, *z;
    const char *phase;
    // In order: b-value, direction, baseline flag, isotropic flag.
    vorn::testing::ExpectedRecord expected;
  };
  // The record holds the direction along (row, column, slice normal): GE's
  // three values are along (-row, -column, normal) with COL phase encoding,
  // along (column, -row, normal) with ROW, as dcm2niix reads them.
  const Case cases[] = {
      {"1000\\8\\0\\0", "0.6", "0.8", "0", "COL", {1000, {-0.6, -0.8, 0}, false, false}},
      {"1000\\8\\0\\0", "0.6", "0.8", "0.5", "ROW", {1000, {-0.8, 0.6, 0.5}, false, false}},
      // Read as COL, with a warning.
      {"1000\\8\\0\\0", "0.6", "0.8", "0", "", {1000, {-0.6, -0.8, 0}, false, false}},
      // The 10^9 some sequences add is taken off.
      {"1000000700\\8\\0\\0", "0.6", "0.8", "0", "COL", {700, {-0.6, -0.8, 0}, false, false}},
      {"0\\8\\0\\0", "0", "0", "0", "COL", {0, {0, 0, 0}, true, false}},
      {"0\\8\\0\\0", "1", "0", "0", "COL", {0, {-1, 0, 0}, true, false}},
      {"1000\\8\\0\\0", "0", "0", "0", "COL", {1000, {s, s, s}, false, true}},
      // The first number is the b-value, however short the text.
      {"1000\\0", "0", "0", "1", "COL", {1000, {0, 0, 1}, false, false}},
      {"1000", "0", "0", "1", "COL", {1000, {0, 0, 1}, false, false}},
      {"1000", "2", "0", "0", "COL", {1000, {-2, 0, 0}, false, false}},
  };
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.b) + " " + c.x + " " + c.y + " " + c.z + " " + c.phase);
    const std::string path = folder.File("ge.dcm");
    GEFile(c.b, c.x, c.y, c.z, c.phase).Write(path);
    vorn::testing::CapturingLogBackend log;
    // A new reader per case, since records pile up in a reader's list and exactly one is expected
    // below.
    auto reader = vorn::DiffusionHeaderGEDICOMFileReader::New();
    EXPECT_TRUE(reader->ReadDiffusionHeader(path));
    const auto records = reader->GetHeaderInformation();
    ASSERT_EQ(records.size(), 1u);
    vorn::testing::ExpectRecord(records[0], c.expected);
    EXPECT_TRUE(records[0].diffusionInformationFound);
    EXPECT_TRUE(Logged(log, vorn::Info, " DiffusionImageHeaderInformation : "));
    // Comparing with a bool checks both ways: the warning must appear without a phase encoding and
    // must not appear with one.
    EXPECT_EQ(Logged(log, vorn::Warn, "Phase Encoding Direction"), std::string(c.phase).empty());
  }
}

TEST(DiffusionHeaderGEDICOMFileReader, WithoutPrivateElementsTakesTheStandardOnesAlongTheImageAxes)
{
  // Row (0, 1, 0), column (0, 0, -1), normal (-1, 0, 0): a sagittal image.
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("ge.dcm");
  DicomFileBuilder file;
  file.Text(0x0008, 0x0070, gdcm::VR::LO, "GE MEDICAL SYSTEMS")
      .Text(0x0020, 0x0037, gdcm::VR::DS, "0\\1\\0\\0\\0\\-1")
      .Numbers<double>(0x0018, 0x9087, {1000})
      .Numbers<double>(0x0018, 0x9089, {0.6, 0.8, 0});
  file.Write(path);
  auto reader = vorn::DiffusionHeaderGEDICOMFileReader::New();
  ASSERT_TRUE(reader->ReadDiffusionHeader(path));
  // The standard direction (0.6, 0.8, 0) is projected on the three image axes: on the row 0.8, on
  // the column 0, on the normal -0.6.
  vorn::testing::ExpectRecord(reader->GetHeaderInformation().at(0), {1000, {0.8, 0, -0.6}, false, false});
}

TEST(DiffusionHeaderGEDICOMFileReader, RefusesFilesWithoutAllFourElements)
{
  vorn::testing::TemporaryDirectory folder;
  // One reader takes the good file and all the bad ones, so the final count of 1 shows that no
  // refused file appended a record.
  auto reader = vorn::DiffusionHeaderGEDICOMFileReader::New();
  const std::string good = folder.File("good.dcm");
  GEFile("1000\\8\\0\\0", "0.6", "0.8", "0").Write(good);
  ASSERT_TRUE(reader->ReadDiffusionHeader(good));

  // Without z, without x, without the b-value, and with a negative b-value.
  const DicomFileBuilder files[] = {
      GEFile("1000\\8\\0\\0", "0.6", "0.8", ""),
      GEFile("1000\\8\\0\\0", "", "0.8", "0"),
      GEFile("", "0.6", "0.8", "0"),
      GEFile("-5\\8\\0\\0", "0.6", "0.8", "0"),
  };
  for (const DicomFileBuilder &file : files)
  {
    const std::string path = folder.File("bad.dcm");
    file.Write(path);
    EXPECT_FALSE(reader->ReadDiffusionHeader(path));
  }
  EXPECT_FALSE(reader->ReadDiffusionHeader(folder.File("missing.dcm")));
  EXPECT_EQ(reader->GetHeaderInformation().size(), 1u);
}

TEST(DiffusionHeaderGEDICOMFileReader, ParsesNumbersWithADecimalPointUnderAnyLocale)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  if (!commaLocale)
    GTEST_SKIP() << "no decimal-comma locale installed";
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("ge.dcm");
  // Written before the locale changes, so the comma locale can affect the reading alone.
  GEFile("1000\\8\\0\\0", "0.6", "0.8", "0").Write(path);

  vorn::LocaleSwitch comma(commaLocale);
  // Under a decimal comma strtod stops at the point and gives 0. A parser that followed the locale
  // would therefore read a zero direction here; this check makes sure that the test can tell the
  // difference.
  ASSERT_EQ(std::strtod("0.6", nullptr), 0.0) << "the locale does not use a decimal comma";
  auto reader = vorn::DiffusionHeaderGEDICOMFileReader::New();
  ASSERT_TRUE(reader->ReadDiffusionHeader(path));
  vorn::testing::ExpectRecord(reader->GetHeaderInformation().at(0), {1000, {-0.6, -0.8, 0}, false, false});
}
