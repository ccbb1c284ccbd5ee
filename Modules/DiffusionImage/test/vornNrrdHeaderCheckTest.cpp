// Damaged NRRD files, one of each kind, refused by the DWI reader and the
// generic image reader (masks, reference images) in one line naming the file
// and the reason; the NRRD layouts the format allows read alike.

#include "vornDamagedNrrdFiles.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using Helper = vorn::DiffusionPropertyHelper;
using vorn::testing::TextDwiNrrd;
using vorn::testing::ThrownText;

namespace
{
  // Gives the message of the exception that loading throws, or an empty string when the file
  // loads, which the valid mask below relies on.
  std::string LoadError(const std::string &path)
  {
    return ThrownText([&] { vorn::IOUtil::Load(path); });
  }

  void ExpectRefused(const std::string &path, const std::string &reason)
  {
    const std::string text = LoadError(path);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }

  // Data that is not an image gives an empty list, so a caller's comparison fails instead of a
  // null pointer being followed.
  std::vector<short> LoadedVoxels(const std::string &path)
  {
    auto image = vorn::IOUtil::Load<vorn::Image>(path);
    return image ? vorn::testing::Voxels(image) : std::vector<short>();
  }
} // namespace

TEST(NrrdHeaderCheck, EveryDamagedDwiIsRefusedInOneLine)
{
  vorn::testing::TemporaryDirectory dir;
  TextDwiNrrd().Write(dir.File("good.nrrd"));
  // 3 x 2 x 1 voxels times 7 volumes make 42 values. The undamaged file has to load first;
  // otherwise the refusals below could come from the template and not from the damage.
  ASSERT_EQ(LoadedVoxels(dir.File("good.nrrd")).size(), 42u);
  for (const auto &c : vorn::testing::DamagedNrrdFiles())
  {
    SCOPED_TRACE(c.name);
    c.file.Write(dir.File(c.name));
    ExpectRefused(dir.File(c.name), c.reason);
  }
}

TEST(NrrdHeaderCheck, TextMasksAndDataFilesAreCheckedOnTheGenericRoute)
{
  vorn::testing::TemporaryDirectory dir;
  // Four values are expected (2 x 2 x 1). An extra header line must bring its own line break,
  // because the one added after it forms the blank line that ends the header.
  auto mask = [](const std::string &data, const std::string &extra = "") {
    return "NRRD0004\ntype: unsigned char\ndimension: 3\nspace: left-posterior-superior\nsizes: 2 2 1\n"
           "space directions: (1,0,0) (0,1,0) (0,0,1)\nencoding: text\nspace origin: (0,0,0)\n" +
           extra + "\n" + data;
  };
  vorn::testing::WriteText(dir.File("mask.nrrd"), mask("1 0 0 1\n"));
  EXPECT_EQ(LoadError(dir.File("mask.nrrd")), "");
  vorn::testing::WriteText(dir.File("long.nrrd"), mask(std::string(100000, '1')));
  ExpectRefused(dir.File("long.nrrd"), "without a separator");
  vorn::testing::WriteText(dir.File("short.nrrd"), mask("1 0 0"));
  ExpectRefused(dir.File("short.nrrd"), "ends after 3 of the 4 values");
  // Detached: the data file holds the text, and must be a regular file.
  vorn::testing::WriteText(dir.File("values.txt"), std::string(5000, '1') + " 0 0 1");
  vorn::testing::WriteText(dir.File("detached.nhdr"), mask("", "data file: values.txt\n"));
  // The run of 5000 digits and the three values after it make four in all, so the count is right
  // and only the length of the run can be the reason. The message names the data file by its full
  // path, although the header gives it relative to its own folder.
  ExpectRefused(dir.File("detached.nhdr"), "data file \"" + dir.File("values.txt") + "\" holds a run");
  std::filesystem::create_directory(dir.File("folder"));
  vorn::testing::WriteText(dir.File("folder.nhdr"), mask("", "data file: folder\n"));
  ExpectRefused(dir.File("folder.nhdr"), "\"" + dir.File("folder") + "\" is not a regular file");
}

TEST(NrrdHeaderCheck, RotationsAsWrittenAndTheListAxisAnywhereRead)
{
  vorn::testing::TemporaryDirectory dir;
  TextDwiNrrd().Write(dir.File("good.nrrd"));
  // The reference for the second layout below, which must give the same voxels in the same order.
  const std::vector<short> voxels = LoadedVoxels(dir.File("good.nrrd"));

  // A frame rotated by 30 degrees as six decimals give it, in field and key.
  const std::string rotation = "(0.866025,0.500000,0.000000) (-0.500000,0.866025,0.000000) (0,0,1)";
  // Rounded to six decimals, the first vector has a squared length of 0.749999 + 0.25 = 0.999999,
  // so a reader that insisted on an exactly orthonormal frame would refuse this file.
  TextDwiNrrd()
    .Set("measurement frame:", "measurement frame: " + rotation)
    .Set("measurement frame:=", "measurement frame:= " + rotation)
    .Write(dir.File("rotated.nrrd"));
  auto rotated = vorn::IOUtil::Load<vorn::Image>(dir.File("rotated.nrrd"));
  ASSERT_TRUE(rotated);
  // Element (0, 1) is the second number of the first vector written; with rows and columns
  // exchanged it would be -0.5.
  EXPECT_NEAR(Helper::GetMeasurementFrame(rotated)(0, 1), 0.5, 1e-12);
  EXPECT_EQ(Helper::GetBValueVector(rotated), (std::vector<int>{0, 1000, 1000, 1000, 1000, 1000, 1000}));

  // The volumes on the last axis ("none" there): the same DWI.
  TextDwiNrrd last;
  last.Set("sizes:", "sizes: 3 2 1 7")
    .Set("space directions:", "space directions: (2,0,0) (0,3,0) (0,0,4) none")
    .Set("kinds:", "kinds: space space space list");
  // The first axis runs fastest in NRRD data, so with the volumes last, all six voxels of one
  // volume come before the next volume. Voxel 3 of volume 2, for example, is written as 500 + 20 +
  // 3 = 523.
  last.data.clear();
  for (int k = 0; k < 7; ++k)
    for (int v = 0; v < 6; ++v)
      last.data += std::to_string(k == 0 ? 1000 + v : 500 + 10 * k + v) + "\n";
  last.Write(dir.File("last.nrrd"));
  auto lastImage = vorn::IOUtil::Load<vorn::Image>(dir.File("last.nrrd"));
  ASSERT_TRUE(lastImage);
  EXPECT_EQ(vorn::testing::Voxels(lastImage), voxels);
  // The third spatial direction is (0,0,4); a reader that took the list axis for a spatial one
  // would not find 4 here.
  EXPECT_DOUBLE_EQ(lastImage->GetGeometry()->GetSpacing()[2], 4);
}

TEST(NrrdHeaderCheck, ACompressedDwiIsVerifiedWhole)
{
  vorn::testing::TemporaryDirectory dir;
  TextDwiNrrd().Write(dir.File("text.nrrd"));
  auto image = vorn::IOUtil::Load<vorn::Image>(dir.File("text.nrrd"));
  ASSERT_TRUE(image);
  vorn::IOUtil::Save(image, dir.File("gzip.nrrd"));
  std::ifstream in(dir.File("gzip.nrrd"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The damage below is aimed at a gzip trailer, so the test means nothing unless the file was
  // saved with that encoding.
  ASSERT_NE(bytes.find("encoding: gzip"), std::string::npos);
  // The gzip trailer: the CRC of the pixels, then their length.
  for (std::size_t back : {6u, 2u})
  {
    SCOPED_TRACE(back);
    std::string damaged = bytes;
    // The trailer is the last eight bytes: 6 from the end falls in the CRC, 2 from the end in the
    // length. One flipped bit there leaves the compressed pixels intact, so only a reader that
    // checks the trailer notices.
    damaged[damaged.size() - back] ^= 0x01;
    vorn::testing::WriteText(dir.File("damaged.nrrd"), damaged);
    ExpectRefused(dir.File("damaged.nrrd"), "is damaged");
  }
}
