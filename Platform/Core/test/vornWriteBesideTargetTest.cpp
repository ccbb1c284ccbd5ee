#include "vornException.h"
#include "vornWriteBesideTarget.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::size_t EntriesIn(const fs::path &folder)
  {
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
      ++count;
    return count;
  }
} // namespace

TEST(WriteBesideTarget, MovesEveryWrittenFileIntoPlaceOnlyWhenTheWriteCompletes)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string target = folder.File("image.nhdr");
  std::ofstream(target) << "older header";

  // A write that stops half way leaves the older file and no staging folder.
  EXPECT_THROW(vorn::WriteBesideTarget(target,
                                       [](const std::string &staged) {
                                         std::ofstream(staged) << "half";
                                         throw std::runtime_error("disk full");
                                       }),
               std::runtime_error);
  EXPECT_EQ(ReadText(target), "older header");
  EXPECT_EQ(EntriesIn(folder.Path()), 1u);

  // A writer that makes another name of the target (as ITK's NIfTI IO does of
  // a.nii.gz.nii) puts nothing in place, least of all over that other name.
  std::ofstream(folder.File("image.nii")) << "older image";
  try
  {
    vorn::WriteBesideTarget(folder.File("image.nii.nhdr"), [](const std::string &staged) {
      std::ofstream((fs::path(staged).parent_path() / "image.nii").string()) << "renamed";
    });
    ADD_FAILURE() << "must be refused";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("the writer wrote image.nii in its place"), std::string::npos)
      << e.GetDescription();
  }
  EXPECT_EQ(ReadText(folder.File("image.nii")), "older image");
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
  fs::remove(folder.File("image.nii"));

  // A complete write replaces it, together with the data file written beside the staged name.
  vorn::WriteBesideTarget(target, [&](const std::string &staged) {
    EXPECT_EQ(fs::path(staged).filename(), "image.nhdr");
    EXPECT_NE(fs::path(staged).parent_path(), folder.Path());
    EXPECT_EQ(fs::path(staged).parent_path().parent_path(), folder.Path()) << "staged beside the target";
    std::ofstream(staged) << "new header";
    std::ofstream((fs::path(staged).parent_path() / "image.raw.gz").string()) << "data";
  });
  EXPECT_EQ(ReadText(target), "new header");
  EXPECT_EQ(ReadText(folder.File("image.raw.gz")), "data");
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
}

TEST(WriteBesideTarget, RefusesTargetsThatNameNoWritableFileAndWritesDevicesDirectly)
{
  vorn::testing::TemporaryDirectory folder;
  bool called = false;
  const auto write = [&](const std::string &) { called = true; };
  for (const std::string &bad : {folder.File("missing/a.nrrd"), folder.Path().string(), folder.File("")})
  {
    SCOPED_TRACE(bad);
    try
    {
      vorn::WriteBesideTarget(bad, write);
      ADD_FAILURE() << "must be refused";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("Cannot write \"" + bad + "\""), std::string::npos);
    }
    EXPECT_FALSE(called);
  }

  // Never staged: renaming a file over a device would replace the device.
  std::string seen;
  vorn::WriteBesideTarget("/dev/null", [&](const std::string &path) { seen = path; });
  EXPECT_EQ(seen, "/dev/null");
}
