// The folder scans of the DICOM imports: one level, never the parent folder,
// prefixes anchored and case-sensitive, blanks in names, a FIFO listed (for
// the reader to leave out) without losing the files beside it.
#include "vornDicomFolderScan.h"
#include "vornTestFifoFeeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
  namespace fs = std::filesystem;
  namespace scan = vorn::DicomFolderScan;

  class DicomFolderScanTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      root = fs::temp_directory_path() / ("vorn-folder-scan-" + std::to_string(::getpid()));
      fs::remove_all(root);
      for (const char *file : {"parent_series.dcm", "chosen/own.dcm", "chosen/dwi_b1000/a.dcm", "chosen/DWI_b1000/b.dcm",
                               "chosen/b1000_dwi/c.dcm", "chosen/a b/d.dcm", "chosen/dwi_deep/deeper/e.dcm"})
      {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "x";
      }
      chosen = (root / "chosen").string();
    }
    void TearDown() override { fs::remove_all(root); }

    static std::set<std::string> Names(const std::vector<std::string> &files)
    {
      std::set<std::string> names;
      for (const std::string &file : files)
        names.insert(fs::path(file).filename().string());
      return names;
    }

    fs::path root;
    std::string chosen;
  };
} // namespace

TEST_F(DicomFolderScanTest, OneLevelNeverTheParent)
{
  EXPECT_EQ((std::set<std::string>{"own.dcm"}), Names(scan::Gather(chosen, false, "")));
  // Without a prefix: the folder's own files and every immediate sub-folder
  // (a blank in the name included), nothing deeper, nothing of the parent.
  EXPECT_EQ((std::set<std::string>{"own.dcm", "a.dcm", "b.dcm", "c.dcm", "d.dcm"}), Names(scan::Gather(chosen, true, "")));
}

TEST_F(DicomFolderScanTest, PrefixIsAnchoredAndCaseSensitive)
{
  std::vector<scan::Probe> probes;
  EXPECT_EQ((std::set<std::string>{"a.dcm"}), Names(scan::Gather(chosen, true, "dwi", &probes)));
  ASSERT_EQ(6u, probes.size()); // own.dcm and five folders; no "." or ".."
  for (const auto &probe : probes)
  {
    EXPECT_NE(".", probe.name);
    EXPECT_NE("..", probe.name);
    EXPECT_EQ(chosen + "/" + probe.name, probe.path);
    EXPECT_EQ(probe.name == "dwi_b1000" || probe.name == "dwi_deep", probe.scanned) << probe.name;
    EXPECT_EQ(probe.name != "own.dcm", probe.isDirectory) << probe.name;
  }
}

TEST_F(DicomFolderScanTest, UnreadableFolderGivesNothing)
{
  EXPECT_TRUE(scan::FilesIn(chosen + "/missing").empty());
  EXPECT_TRUE(scan::ProbeSubfolders(chosen + "/missing", "").empty());
  EXPECT_TRUE(scan::Gather(chosen + "/missing", true, "").empty());
}

TEST_F(DicomFolderScanTest, AFifoIsListedUnopenedAndNoFileBesideItIsLost)
{
  // Enough files that some follow the FIFO in the folder's listing order.
  std::set<std::string> expected{"own.dcm", "pipe.dcm"};
  for (int k = 0; k < 40; ++k)
  {
    const std::string name = "slice_" + std::to_string(k) + ".dcm";
    std::ofstream(chosen + "/" + name) << "x";
    expected.insert(name);
  }
  std::ofstream(chosen + "/.hidden.dcm") << "x";
  const std::string fifo = chosen + "/pipe.dcm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  vorn::testing::FifoFeeder feeder(fifo, "");
  const std::vector<std::string> files = scan::FilesIn(chosen);
  EXPECT_EQ(expected, Names(files));
  EXPECT_EQ(files.size(), expected.size());
  EXPECT_NE(std::find(files.begin(), files.end(), fifo), files.end());
  EXPECT_EQ(feeder.Fed(), 0) << "the FIFO was opened";
}
