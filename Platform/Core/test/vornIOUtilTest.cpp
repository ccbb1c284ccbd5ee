/*
 * Checks where temporary directories are made, who may enter them and when they disappear. Each
 * test works inside its own folder, and some point TMPDIR there so that the default location can
 * be observed. Refused requests must leave nothing behind, and the scoped variant must remove its
 * whole tree when it is destroyed.
 */
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornScopedTemporaryDirectory.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace
{
  /** Sets TMPDIR for its lifetime. */
  class TmpDirOverride
  {
  public:
    explicit TmpDirOverride(const std::string &value)
    {
      // Copied into a string at once, because the setenv below may invalidate the pointer getenv
      // returned.
      if (const char *old = std::getenv("TMPDIR"))
        m_Old = old;
      setenv("TMPDIR", value.c_str(), 1);
    }
    // An unset variable is removed again and not set to empty, which is the difference the
    // optional member records.
    ~TmpDirOverride()
    {
      if (m_Old)
        setenv("TMPDIR", m_Old->c_str(), 1);
      else
        unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> m_Old;
  };
} // namespace

TEST(IOUtilTest, TempPathFollowsTmpDirWithoutTrailingSeparator)
{
  vorn::testing::TemporaryDirectory folder;
  TmpDirOverride tmpDir(folder.Path().string() + "/");
  EXPECT_EQ(vorn::IOUtil::GetTempPath(), folder.Path().string());
}

TEST(IOUtilTest, TemporaryDirectoriesArePrivateAndUnique)
{
  vorn::testing::TemporaryDirectory folder;
  TmpDirOverride tmpDir(folder.Path().string());

  const std::string a = vorn::IOUtil::CreateTemporaryDirectory();
  const std::string b = vorn::IOUtil::CreateTemporaryDirectory();
  EXPECT_NE(a, b);
  for (const std::string &created : {a, b})
  {
    EXPECT_EQ(fs::path(created).parent_path(), folder.Path());
    EXPECT_EQ(fs::path(created).filename().string().rfind("vorn-", 0), 0u) << created;
    // Owner-only access, mode 0700: group and others get no permission bits.
    EXPECT_EQ(fs::status(created).permissions() & fs::perms::all, fs::perms::owner_all) << created;
  }

  // The X's are replaced by a unique part, so only the "dti-" prefix can be predicted.
  const std::string named = vorn::IOUtil::CreateTemporaryDirectory("dti-XXXXXX", folder.File("."));
  EXPECT_TRUE(fs::is_directory(named));
  EXPECT_EQ(fs::path(named).filename().string().substr(0, 4), "dti-");
}

TEST(IOUtilTest, UnusableTemplatesAndFoldersAreRefused)
{
  vorn::testing::TemporaryDirectory folder;
  // Empty, without X's, with five X's where six are needed, and two with a separator that would
  // lead out of the given folder or into a subfolder.
  for (const char *bad : {"", "vorn", "vorn-XXXXX", "../XXXXXX", "a/b-XXXXXX"})
  {
    SCOPED_TRACE(bad);
    EXPECT_THROW(vorn::IOUtil::CreateTemporaryDirectory(bad, folder.Path().string()), vorn::Exception);
  }
  EXPECT_TRUE(fs::is_empty(folder.Path())) << "nothing was made";

  const std::string missing = folder.File("missing");
  try
  {
    vorn::IOUtil::CreateTemporaryDirectory("vorn-XXXXXX", missing);
    FAIL() << "a missing folder must throw";
  }
  catch (const vorn::Exception &e)
  {
    // The message has to name the missing folder, so that a user can tell which location failed.
    EXPECT_NE(std::string(e.GetDescription()).find(missing), std::string::npos) << e.GetDescription();
  }
}

TEST(IOUtilTest, AScopedTemporaryDirectoryIsRemovedWithItsContent)
{
  vorn::testing::TemporaryDirectory folder;
  // Declared outside the inner block, so the path can still be checked after the directory object
  // is destroyed.
  std::string path;
  {
    vorn::ScopedTemporaryDirectory scoped("copy-XXXXXX", folder.Path().string());
    path = scoped.GetPath();
    // A file in a subfolder means that removal has to be recursive; deleting an empty directory
    // would not be enough.
    fs::create_directory(path + "/sub");
    std::ofstream(path + "/sub/temp_dti.nii.gz") << "data";
    EXPECT_TRUE(fs::exists(path + "/sub/temp_dti.nii.gz"));
  }
  EXPECT_FALSE(fs::exists(path));
}
