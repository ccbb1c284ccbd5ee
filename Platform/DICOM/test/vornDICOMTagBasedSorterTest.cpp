/*
 * Runs the tag-based sorter end to end on small files that hold tags but no pixels. Both tests
 * build their slices as tag sets, and a shared helper writes them to a temporary folder, scans the
 * tags the sorter asks for and returns the sorted blocks as file names. The sorter under test
 * splits by two tags and orders the frames inside a block by a chain of criteria.
 */
#include "vornDICOMDCMTKTagScanner.h"
#include "vornDICOMSortByTag.h"
#include "vornDICOMTagBasedSorter.h"
#include "vornDICOMTestFiles.h"
#include "vornSortByImagePositionPatient.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

namespace
{
  /** Scans the slices (written in the order given, named by their key) and
   *  sorts them; each block as the keys of its files. */
  std::vector<std::vector<std::string>> SortSlices(const std::vector<std::pair<std::string, vorn::testing::SliceTags>> &slices,
                                                   const vorn::DICOMTagBasedSorter *sorter)
  {
    vorn::testing::TemporaryDirectory folder;
    std::vector<std::string> files;
    for (const auto &slice : slices)
    {
      files.push_back(folder.File(slice.first));
      vorn::testing::WriteSlice(files.back(), slice.second);
    }
    vorn::DICOMDCMTKTagScanner::Pointer scanner = vorn::DICOMDCMTKTagScanner::New();
    // The scan caches just the tags it was given, and others read as empty, so the sorter's own
    // list has to be added before Scan().
    scanner->AddTags(sorter->GetTagsOfInterest());
    scanner->SetInputFiles(files);
    scanner->Scan();
    std::vector<std::vector<std::string>> keys;
    for (const vorn::DICOMDatasetAccessingImageFrameList &block : sorter->Sort(scanner->GetFrameInfoList()))
    {
      // The names are cut after the folder path; the + 1 skips the separator, leaving "b1".
      keys.emplace_back();
      for (const auto &frame : block)
        keys.back().push_back(frame->GetFilenameIfAvailable().substr(folder.Path().string().size() + 1));
    }
    return keys;
  }

  vorn::DICOMTagBasedSorter::Pointer PositionThenAcquisitionSorter()
  {
    vorn::DICOMTagBasedSorter::Pointer sorter = vorn::DICOMTagBasedSorter::New();
    // Blocks differ in Series Instance UID or in Rows.
    sorter->AddDistinguishingTag(vorn::DICOMTag(0x0020, 0x000E), nullptr);
    sorter->AddDistinguishingTag(vorn::DICOMTag(0x0028, 0x0010), nullptr);
    // Position decides first, then Acquisition Number, then SOP Instance UID.
    sorter->SetSortCriterion(vorn::SortByImagePositionPatient::New(vorn::DICOMSortByTag::New(
      vorn::DICOMTag(0x0020, 0x0012), vorn::DICOMSortByTag::New(vorn::DICOMTag(0x0008, 0x0018)))));
    return sorter;
  }
} // namespace

TEST(DICOMTagBasedSorter, DistinguishingTagsSplitInFirstMetOrder)
{
  vorn::testing::SliceTags seriesA;
  vorn::testing::SliceTags seriesB;
  seriesB.series = "1.2.3.2";
  vorn::testing::SliceTags seriesAOtherRows = seriesA;
  seriesAOtherRows.rows = "8";
  // Copied once the series is set, so b1 and b2 differ in nothing but their SOP Instance UID.
  vorn::testing::SliceTags seriesBLater = seriesB;
  seriesB.sopInstanceUid = "1.2.1";
  seriesBLater.sopInstanceUid = "1.2.2";
  const auto blocks = SortSlices({{"b1", seriesB}, {"a1", seriesA}, {"a8", seriesAOtherRows}, {"b2", seriesBLater}},
                                 PositionThenAcquisitionSorter());
  // b1 opens the first block and a1 the second; a8 has a1's series but 8 rows instead of 4, so it
  // opens a third; b2 rejoins b1.
  EXPECT_EQ(blocks, (std::vector<std::vector<std::string>>{{"b1", "b2"}, {"a1"}, {"a8"}}));
}

TEST(DICOMTagBasedSorter, CriterionChainOrdersAlongTheSliceNormalThenByTheNextTags)
{
  // Slice normal (0.6, 0.8, 0): a position with the larger x can lie nearer.
  const std::string oblique = "0\\0\\1\\0.8\\-0.6\\0";
  // An empty position is left out of the file, and an empty UID leaves the generated one in place.
  auto slice = [&](const std::string &position, const std::string &acquisition, const std::string &sop = "")
  {
    vorn::testing::SliceTags tags;
    tags.orientation = oblique;
    tags.position = position;
    tags.acquisitionNumber = acquisition;
    tags.sopInstanceUid = sop;
    return tags;
  };
  struct Case
  {
    const char *what;
    std::vector<std::pair<std::string, vorn::testing::SliceTags>> slices;
    std::vector<std::string> expected;
  };
  // The slices are listed against the expected order, so keeping the input order would fail.
  // Distances are dot products with the normal: 3 * 0.6 = 1.8 against 2.5 * 0.8 = 2.0, and (3, 4,
  // 7) gives 5 where (0, 0, -9) gives 0. As text, "10" would precede "9".
  const std::vector<Case> cases{
    {"distance 1.8 before 2.0 although its x is larger",
     {{"far", slice("0\\2.5\\0", "1")}, {"near", slice("3\\0\\0", "1")}},
     {"near", "far"}},
    {"in-plane offsets do not count",
     {{"z5", slice("3\\4\\7", "1")}, {"z0", slice("0\\0\\-9", "1")}},
     {"z0", "z5"}},
    {"ties go to the acquisition number, as numbers",
     {{"acq10", slice("0\\0\\0", "10")}, {"acq9", slice("0\\0\\0", "9")}},
     {"acq9", "acq10"}},
    {"full ties go to the SOP Instance UID",
     {{"sop2", slice("0\\0\\0", "1", "1.2.2")}, {"sop1", slice("0\\0\\0", "1", "1.2.1")}},
     {"sop1", "sop2"}},
    {"frames without a position come last",
     {{"none", slice("", "1")}, {"some", slice("0\\0\\5", "1")}},
     {"some", "none"}},
  };
  for (const Case &c : cases)
  {
    const auto blocks = SortSlices(c.slices, PositionThenAcquisitionSorter());
    // Stops the test on a wrong block count, because blocks[0] is read next.
    ASSERT_EQ(blocks.size(), 1u) << c.what;
    EXPECT_EQ(blocks[0], c.expected) << c.what;
  }
}
