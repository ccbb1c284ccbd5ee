/*
 * Checks how the classic DICOM series reader groups, orders and rejects files, by writing small
 * slices into a temporary folder and comparing the file names, time steps and problems it reports.
 * The fixture collects each written path in one list, and its analysis step hands the whole list
 * to a new reader, so a test can add files and analyse again. Expected orders are given as file
 * names, which encode volume and slice. One test needs no files and checks the block descriptor's
 * copy semantics.
 */
#include "vornClassicDICOMSeriesReader.h"
#include "vornDICOMTestFiles.h"
#include "vornException.h"
#include "vornSortByImagePositionPatient.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestFifoFeeder.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <map>

#include <sys/stat.h>

namespace
{
  using vorn::testing::SliceTags;

  /** Writes slices into a temporary folder and analyses them. */
  class ClassicReader : public ::testing::Test
  {
  protected:
    // Adds the path to the list as well as writing the file, so the order of calls is the input
    // order that the reader gets.
    void Slice(const std::string &name, const SliceTags &tags)
    {
      m_Files.push_back(m_Folder.File(name));
      vorn::testing::WriteSlice(m_Files.back(), tags);
    }

    /** Volumes x slices of one series at z = 0, 2.5, 5 ..., written in
     *  scrambled order; file "<prefix>v<volume>s<slice>". */
    void Series(const std::string &prefix, const std::string &uid, int volumes, int slices)
    {
      // Both loops run downwards: 2 volumes of 3 slices are written as v1s2, v0s2, v1s1, v0s1,
      // v1s0, v0s0. A test that removes the last file relies on v0s0 being written last.
      for (int s = slices - 1; s >= 0; --s)
        for (int v = volumes - 1; v >= 0; --v)
        {
          SliceTags tags;
          tags.series = uid;
          // std::to_string takes its decimal separator from the C locale, so slices must be
          // written before a test switches to a decimal comma.
          tags.position = "0\\0\\" + std::to_string(2.5 * s);
          // The slices of one volume share an acquisition number, so volumes at equal positions
          // can be told apart: v0 has 1, v1 has 2.
          tags.acquisitionNumber = std::to_string(v + 1);
          Slice(prefix + "v" + std::to_string(v) + "s" + std::to_string(s), tags);
        }
    }

    // Makes a new reader for each call, so that no result of an earlier analysis carries over to
    // the next.
    vorn::ClassicDICOMSeriesReader::Pointer Analyze(bool group3DandT = true)
    {
      vorn::ClassicDICOMSeriesReader::Pointer reader = vorn::ClassicDICOMSeriesReader::New();
      reader->SetGroup3DandT(group3DandT);
      reader->SetInputFiles(m_Files);
      reader->AnalyzeInputFiles();
      return reader;
    }

    std::vector<std::string> Names(const vorn::DICOMImageBlockDescriptor &block) const
    {
      std::vector<std::string> names;
      // Cuts off the folder and the slash after it, as the temporary path differs from run to run.
      for (const auto &frame : block.GetImageFrameList())
        names.push_back(frame->Filename.substr(m_Folder.Path().string().size() + 1));
      return names;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    std::vector<std::string> m_Files;
  };
} // namespace

TEST_F(ClassicReader, ClassHierarchy)
{
  EXPECT_EQ(vorn::ClassicDICOMSeriesReader::New()->GetClassHierarchy(),
            (std::vector<std::string>{"ClassicDICOMSeriesReader", "DICOMITKSeriesGDCMReader", "DICOMFileReader"}));
}

// Two volumes of three slices repeat each position twice. Grouped, they make one output of 2 time
// steps with the slices of v0 before those of v1.
TEST_F(ClassicReader, GroupsRepeatedPositionsIntoOneOutputVolumeAfterVolume)
{
  Series("", "1.2.3.1", 2, 3);
  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(reader->GetOutput(0).GetIntProperty("timesteps", 0), 2);
  EXPECT_EQ(Names(reader->GetOutput(0)), (std::vector<std::string>{"v0s0", "v0s1", "v0s2", "v1s0", "v1s1", "v1s2"}));

  // Without the grouping: one output per volume.
  reader = Analyze(false);
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  EXPECT_EQ(Names(reader->GetOutput(0)), (std::vector<std::string>{"v0s0", "v0s1", "v0s2"}));
  EXPECT_EQ(Names(reader->GetOutput(1)), (std::vector<std::string>{"v1s0", "v1s1", "v1s2"}));
  EXPECT_EQ(reader->GetOutput(1).GetIntProperty("timesteps", 0), 1);
  // With two outputs the valid indices are 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(reader->GetOutput(2), vorn::Exception);
}

TEST_F(ClassicReader, PositionsAreReadInTheClassicLocale)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  // The test proves something where such a locale exists; elsewhere it is skipped rather than
  // passed.
  if (commaLocale == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  Series("", "1.2.3.1", 1, 3); // z = 0, 2.5, 5: read as 0, 2, 5 under a comma locale would still sort, so
  SliceTags tags;              // add 2.25, which would tie with 2.5 there
  tags.position = "0\\0\\2.25";
  Slice("v0s1x", tags);
  // Copied into a string, because the pointer that setlocale returns may be overwritten by the
  // next call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, commaLocale);
  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  // Restored before the assertions: a failing ASSERT leaves the test at once and would pass the
  // comma locale on to later tests.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  // The positions in order are 0, 2.25, 2.5 and 5 mm, so the added slice must come second.
  EXPECT_EQ(Names(reader->GetOutput(0)), (std::vector<std::string>{"v0s0", "v0s1x", "v0s1", "v0s2"}));
}

TEST_F(ClassicReader, DropsUnevenRepeatsAndSkipsUnreadableFilesButKeepsTheOtherSeries)
{
  // Set up before the analysis, so that the messages logged while the files are read are captured.
  vorn::testing::CapturingLogBackend log;
  Series("good", "1.2.3.1", 2, 3);
  Series("bad", "1.2.3.2", 2, 3);
  // After this, slice 0 of the bad series has one file and slices 1 and 2 have two each, so its
  // files cannot be shared out into whole volumes.
  std::remove(m_Files.back().c_str()); // badv0s0: slice 0 of the bad series appears once only
  m_Files.pop_back();
  Slice("other", [] { SliceTags t; t.series = "1.2.3.3"; t.rows = "8"; return t; }());
  const std::string text = m_Folder.File("readme.txt");
  std::ofstream(text) << "not DICOM";
  m_Files.push_back(text);

  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  // Of the three series, the uneven one gives no output; the good one and the single slice remain.
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  EXPECT_EQ(Names(reader->GetOutput(0)).front(), "goodv0s0");
  EXPECT_EQ(reader->GetOutput(0).GetIntProperty("timesteps", 0), 2);
  EXPECT_EQ(Names(reader->GetOutput(1)), std::vector<std::string>{"other"});

  // The checks inside the loop would pass unseen if no record matched; these flags prove that both
  // messages were logged.
  bool unevenLogged = false;
  bool skippedLogged = false;
  for (const vorn::LogMessage &record : log.Records())
  {
    // The text file is said to be no DICOM file, not a damaged one, and is no warning.
    if (record.message.find(text) != std::string::npos)
    {
      EXPECT_EQ(record.message, "Skipping " + text + ": it is no DICOM file (neither \"DICM\" at byte 128 nor a data "
                                "set at its start)");
      EXPECT_NE(record.level, vorn::Warn);
      skippedLogged = true;
    }
    if (record.level != vorn::Warn)
      continue;
    // Positions are counted from 1 in the message: position 1 of 3 is slice 0 at 0 mm, where
    // badv1s0 is the file left.
    unevenLogged |= record.message.find(m_Folder.File("badv1s0")) != std::string::npos &&
                    record.message.find("slice position 1 of 3 (0 mm along the slice normal) holds 1 file (") !=
                      std::string::npos &&
                    record.message.find("the fullest positions 2") != std::string::npos;
  }
  EXPECT_TRUE(unevenLogged);
  EXPECT_TRUE(skippedLogged);
}

TEST_F(ClassicReader, VolumesFollowTheAcquisitionWhateverNamesJitterAndCopies)
{
  // Series 7, written first under late names: 3 volumes x 2 slices, each
  // volume's positions off by up to 0.02 mm (slices 2.5 mm thick), in name
  // order against the acquisition; one file copied under another name.
  for (int v = 0; v < 3; ++v)
    for (int s = 0; s < 2; ++s)
    {
      SliceTags tags;
      tags.series = "1.2.3.7";
      tags.seriesNumber = "7";
      // Slice 0 lies at -0.01, 0 and 0.01 mm in the three volumes, slice 1 at 2.50, 2.51 and 2.52
      // mm. Sorting by exact position would not see these as repeats.
      tags.position = "0\\0\\" + std::to_string(2.5 * s + 0.01 * (v - 1) + (s == 1 ? 0.01 : 0));
      // Runs against the names: the files z0* get acquisition 3 and z2* get 1, so z2* must come
      // out first.
      tags.acquisitionNumber = std::to_string(3 - v);
      tags.sopInstanceUid = "1.2.3.7." + std::to_string(v) + "." + std::to_string(s);
      Slice("z" + std::to_string(v) + std::to_string(s), tags);
    }
  std::ifstream original(m_Files.front(), std::ios::binary);
  // The unnamed stream is closed at the end of the statement, so the copy is complete before the
  // reader opens it.
  std::ofstream(m_Folder.File("zz_copy"), std::ios::binary) << original.rdbuf();
  m_Files.push_back(m_Folder.File("zz_copy"));
  // Series 2: three mosaic files, each a volume, at different positions.
  for (int v = 0; v < 3; ++v)
  {
    SliceTags tags;
    tags.series = "1.2.3.2";
    tags.seriesNumber = "2";
    tags.imageType = "ORIGINAL\\PRIMARY\\MOSAIC";
    // The files lie at 0, 0.5 and 1 mm, yet must become three time steps, not three slices of one
    // volume.
    tags.position = "0\\0\\" + std::to_string(0.5 * v);
    tags.acquisitionNumber = std::to_string(3 - v);
    Slice("a" + std::to_string(v), tags);
  }

  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  // Neither the jitter nor the copied file counts as a problem, and the copy is missing from the
  // names expected below.
  EXPECT_TRUE(reader->GetProblems().empty());
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  // Series number order, not name order.
  EXPECT_EQ(Names(reader->GetOutput(0)), (std::vector<std::string>{"a2", "a1", "a0"}));
  EXPECT_EQ(reader->GetOutput(0).GetIntProperty("timesteps", 0), 3);
  EXPECT_EQ(Names(reader->GetOutput(1)), (std::vector<std::string>{"z20", "z21", "z10", "z11", "z00", "z01"}));
  EXPECT_EQ(reader->GetOutput(1).GetIntProperty("timesteps", 0), 3);

  // A slice position that differs by a third of the slice: a file missing,
  // named in the problem.
  SliceTags stray;
  stray.series = "1.2.3.7";
  stray.seriesNumber = "7";
  // 0.8 mm is far beyond the 0.02 mm jitter accepted above, so it cannot pass for slice 0 or for
  // slice 1 at 2.5 mm.
  stray.position = "0\\0\\0.8";
  Slice("stray", stray);
  reader = Analyze();
  ASSERT_EQ(reader->GetProblems().size(), 1u);
  EXPECT_NE(reader->GetProblems()[0].find(m_Folder.File("stray")), std::string::npos) << reader->GetProblems()[0];
  // One output fewer than before: the stray file costs its series the output, while the other
  // series stays.
  EXPECT_EQ(reader->GetNumberOfOutputs(), 1u);
}

TEST_F(ClassicReader, AnAddedSortingElementReplacesTheDefault)
{
  // Two series at the same positions, the added sorter not splitting by series.
  Series("a", "1.2.3.1", 1, 2);
  Series("b", "1.2.3.2", 1, 2);
  auto sorter = vorn::DICOMTagBasedSorter::New();
  // Tag (0028,0010) is Rows, which is the same in both series, so this sorter leaves their four
  // files together.
  sorter->AddDistinguishingTag(vorn::DICOMTag(0x0028, 0x0010), nullptr);
  sorter->SetSortCriterion(vorn::SortByImagePositionPatient::New(nullptr));

  // Each case pairs the setting with the time steps expected of each output: {1, 1} means two
  // outputs of one volume, {2} one output holding both series as two time steps.
  struct Case
  {
    bool onlySameSeries;
    std::vector<int> timesteps;
  };
  for (const Case &c : {Case{true, {1, 1}}, Case{false, {2}}})
  {
    vorn::ClassicDICOMSeriesReader::Pointer reader = vorn::ClassicDICOMSeriesReader::New();
    reader->AddSortingElement(sorter, false);
    reader->SetOnlyCondenseSameSeries(c.onlySameSeries);
    reader->SetGroup3DandT(true);
    reader->SetInputFiles(m_Files);
    reader->AnalyzeInputFiles();
    std::vector<int> timesteps;
    for (std::size_t i = 0; i < reader->GetNumberOfOutputs(); ++i)
      timesteps.push_back(reader->GetOutput(i).GetIntProperty("timesteps", 0));
    EXPECT_EQ(timesteps, c.timesteps) << "only same series " << c.onlySameSeries;
  }
}

TEST(DICOMImageBlockDescriptor, CopiesAreIndependentValues)
{
  vorn::DICOMImageBlockDescriptor block;
  // A property that was never set gives back the caller's default, here 7.
  EXPECT_EQ(block.GetIntProperty("timesteps", 7), 7);
  EXPECT_TRUE(block.GetVornImage().IsNull());
  block.SetImageFrameList({vorn::DICOMImageFrameInfo::New("a.dcm")});
  block.SetIntProperty("timesteps", 3);

  // Each change made to the copy below must leave the original as it was: 3 time steps, one frame
  // and no image.
  vorn::DICOMImageBlockDescriptor copy = block;
  copy.SetIntProperty("timesteps", 5);
  copy.SetImageFrameList({});
  copy.SetVornImage(vorn::Image::New());
  EXPECT_EQ(block.GetIntProperty("timesteps", 0), 3);
  EXPECT_EQ(block.GetImageFrameList().size(), 1u);
  EXPECT_TRUE(block.GetVornImage().IsNull());
  EXPECT_FALSE(copy.GetVornImage().IsNull());
}

TEST_F(ClassicReader, NamesTheUnreadableFilesAndTwoDifferentFilesOfOneInstance)
{
  SliceTags tags;
  tags.sopInstanceUid = "1.2.3.9.1";
  Slice("a", tags);
  Slice("b", tags); // the same bytes: a copy, read once
  // Changes the contents but keeps the instance UID, which turns the next file from a copy into a
  // conflict.
  tags.acquisitionNumber = "2";
  Slice("c", tags); // the same instance, other contents
  // A copy of a cut short: a damaged file (a text file beside them is none).
  const std::string cut = m_Folder.File("cut");
  {
    std::ifstream in(m_Folder.File("a"), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  m_Files.push_back(cut);
  const std::string text = m_Folder.File("readme.txt");
  std::ofstream(text) << "not DICOM";
  m_Files.push_back(text);

  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(Names(reader->GetOutput(0)), std::vector<std::string>{"a"});
  // The key is the file that was read, the value the one that contradicts it; the identical file b
  // does not appear.
  EXPECT_EQ(reader->GetConflictingInstances(),
            (std::map<std::string, std::string>{{m_Folder.File("a"), m_Folder.File("c")}}));
  // Both are searched for a series' UID; only the cut one is called damaged.
  ASSERT_EQ(reader->GetUnreadableFiles().size(), 2u);
  EXPECT_EQ(reader->GetUnreadableFiles()[0].first, cut);
  EXPECT_NE(reader->GetUnreadableFiles()[0].second.find("damaged or cut short"), std::string::npos);
  EXPECT_EQ(reader->GetUnreadableFiles()[1].first, text);
  EXPECT_NE(reader->GetUnreadableFiles()[1].second.find("it is no DICOM file"), std::string::npos);
}

TEST_F(ClassicReader, LeavesAFifoAmongTheFilesOutUnopenedAndNamesIt)
{
  Series("", "1.2.3.1", 2, 2);
  const std::string fifo = m_Folder.File("pipe.dcm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Stands at the other end of the pipe, to notice if the reader opens it. Opening a FIFO to read
  // normally blocks until a writer comes.
  vorn::testing::FifoFeeder feeder(fifo, "");
  // Put second, between real slices, so the reader has to go on past it to complete both volumes.
  m_Files.insert(m_Files.begin() + 1, fifo);

  vorn::ClassicDICOMSeriesReader::Pointer reader = Analyze();
  ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(Names(reader->GetOutput(0)), (std::vector<std::string>{"v0s0", "v0s1", "v1s0", "v1s1"}));
  EXPECT_EQ(reader->GetProblems(), std::vector<std::string>{"Skipping " + fifo + ": it is not a regular file (a FIFO)"});
  // Not among the damaged files, whose bytes are searched for a series' UID.
  EXPECT_TRUE(reader->GetUnreadableFiles().empty());
  EXPECT_EQ(feeder.Fed(), 0) << "the FIFO was opened";
}
