/*
 * Runs the Philips header reader on generated files that hold the vendor's private b-value, the
 * standard b-value and the standard orientation in varying combinations. Every case compares the
 * single record appended and the messages logged on the way, which show which of the two b-values
 * was used. A second test feeds one reader good and bad files in turn to show that a file without
 * a b-value adds no record.
 */
#include "vornDiffusionDicomFixtureWriter.h"
#include "vornDiffusionHeaderPhilipsDICOMFileReader.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

namespace
{
  using vorn::testing::DicomFileBuilder;
  using vorn::testing::Logged;

  // Null or an empty vector leaves the element out, so a b-value of 0 stays distinct from a
  // missing one. The private b-value is stored as a 32-bit float and the standard one as a 64-bit
  // double.
  DicomFileBuilder PhilipsFile(const float *privateB, const double *standardB, const std::vector<double> &orientation)
  {
    DicomFileBuilder file;
    file.Text(0x0008, 0x0070, gdcm::VR::LO, "Philips Medical Systems")
        .Text(0x2001, 0x0010, gdcm::VR::LO, "Philips Imaging DD 001");
    if (privateB)
      file.Numbers<float>(0x2001, 0x1003, {*privateB});
    if (standardB)
      file.Numbers<double>(0x0018, 0x9087, {*standardB});
    if (!orientation.empty())
      file.Numbers<double>(0x0018, 0x9089, orientation);
    return file;
  }
} // namespace

TEST(DiffusionHeaderPhilipsDICOMFileReader, ReadsTheVendorBValueAndTheStandardOrientation)
{
  // Fractions are rounded up, not to the nearest: 999.2 gives 1000 and 0.25 gives 1, which keeps a
  // barely weighted volume from passing as a baseline.
  const float b0 = 0, b9992 = 999.2f, b1000 = 1000, bQuarter = 0.25f, b1500 = 1500;
  const double standard1000 = 1000;
  struct Case
  {
    const char *what;
    DicomFileBuilder file;
    // A weighted volume with no direction to fit carries (1, 1, 1), not scaled to unit length, and
    // the isotropic flag; a baseline carries zeros even if the file has an orientation.
    vorn::testing::ExpectedRecord expected;
    // Texts that must each appear as a complete message at Info level.
    std::vector<std::string> infos;
  };
  const Case cases[] = {
      {"baseline", PhilipsFile(&b0, nullptr, {0.6, 0, 0.8}), {0, {0, 0, 0}, true, false}, {}},
      {"rounded up",
       PhilipsFile(&b9992, nullptr, {0.6, 0, 0.8}),
       {1000, {0.6, 0, 0.8}, false, false},
       {"Parsing gradient direction.", "(0.6,0,0.8)"}},
      {"whole", PhilipsFile(&b1000, nullptr, {0.6, 0, 0.8}), {1000, {0.6, 0, 0.8}, false, false}, {}},
      {"a quarter is no baseline", PhilipsFile(&bQuarter, nullptr, {0, 1, 0}), {1, {0, 1, 0}, false, false}, {}},
      {"zero orientation", PhilipsFile(&b1000, nullptr, {0, 0, 0}), {1000, {1, 1, 1}, false, true}, {}},
      // Without an orientation, or marked isotropic, a weighted volume has no
      // direction to fit.
      {"no orientation", PhilipsFile(&b1000, nullptr, {}), {1000, {1, 1, 1}, false, true}, {}},
      {"direction code I",
       PhilipsFile(&b1000, nullptr, {0.6, 0, 0.8}).Text(0x2001, 0x1004, gdcm::VR::CS, "I"),
       {1000, {1, 1, 1}, false, true},
       {}},
      {"standard elements only", PhilipsFile(nullptr, &standard1000, {0, 0.6, 0.8}), {1000, {0, 0.6, 0.8}, false, false}, {}},
      {"standard b-value only logged",
       PhilipsFile(&b1500, &standard1000, {0, 0, 1}),
       {1500, {0, 0, 1}, false, false},
       {"1000"}},
  };
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = folder.File("philips.dcm");
    c.file.Write(path);
    vorn::testing::CapturingLogBackend log;
    auto reader = vorn::DiffusionHeaderPhilipsDICOMFileReader::New();
    EXPECT_TRUE(reader->ReadDiffusionHeader(path));
    const auto records = reader->GetHeaderInformation();
    ASSERT_EQ(records.size(), 1u);
    vorn::testing::ExpectRecord(records[0], c.expected);
    for (const std::string &info : c.infos)
    {
      // The whole message has to match, since a text as short as "1000" could also turn up inside
      // a longer one.
      bool exact = false;
      for (const vorn::LogMessage &record : log.Records())
        exact = exact || (record.level == vorn::Info && record.message == info);
      EXPECT_TRUE(exact) << info;
    }
    // The parsing message belongs to weighted volumes with a vendor b-value, even those without an
    // orientation; baselines and files with standard elements alone must not log it.
    const bool privateB = std::string(c.what) != "standard elements only";
    EXPECT_EQ(Logged(log, vorn::Info, "Parsing gradient direction."), privateB && !c.expected.isBaseline);
    EXPECT_TRUE(records[0].diffusionInformationFound);
  }
}

TEST(DiffusionHeaderPhilipsDICOMFileReader, WithoutBValueAppendsNothing)
{
  vorn::testing::TemporaryDirectory folder;
  const float b = 1000;
  const std::string good = folder.File("good.dcm");
  const std::string noB = folder.File("nob.dcm");
  PhilipsFile(&b, nullptr, {1, 0, 0}).Write(good);
  PhilipsFile(nullptr, nullptr, {1, 0, 0}).Write(noB);

  vorn::testing::CapturingLogBackend log;
  auto reader = vorn::DiffusionHeaderPhilipsDICOMFileReader::New();
  // The same file read three times gives three records: the reader appends per call and does not
  // look for duplicates.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(reader->ReadDiffusionHeader(good));
  // This file has a valid orientation, so the missing b-value alone is the reason for the refusal.
  EXPECT_FALSE(reader->ReadDiffusionHeader(noB));
  EXPECT_FALSE(reader->ReadDiffusionHeader(folder.File("missing.dcm")));
  EXPECT_EQ(reader->GetHeaderInformation().size(), 3u);
  EXPECT_TRUE(Logged(log, vorn::Warn, "No b-value found. Most probably no diffusion-weighted image."));
  EXPECT_STREQ(reader->GetNameOfClass(), "DiffusionHeaderPhilipsDICOMFileReader");
}
