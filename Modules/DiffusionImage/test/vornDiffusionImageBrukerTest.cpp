/*
 * Writes a small scan folder to disk and checks that it loads as a diffusion weighted image with
 * the right voxels, gradients and axes, or is refused with a message that names the file.
 * WriteScan lays out the folder and returns the path of its image file, whose neighbour visu_pars
 * describes the image, while the method file at the top of the scan holds the diffusion table. The
 * refusal tests change one of these two text files after WriteScan and before the read. Reading
 * goes through IOUtil::Load with a named reader, or straight through a cloned
 * DiffusionImageNiftiReader.
 */
#include "vornBrukerScanFixture.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornTestTemporaryDirectory.h"

#include <itkBruker2dseqImageIO.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using Helper = vorn::DiffusionPropertyHelper;

using namespace vorn::testing::bruker;

TEST(DiffusionImageBruker, ScanFolderIsADwiOnlyWithItsMethodFile)
{
  vorn::testing::TemporaryDirectory dir;
  const auto &nifti = vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE();
  EXPECT_TRUE(nifti.AppliesTo(WriteScan(dir.Path() / "with")));
  // The scanner's own reader would take it, but without the diffusion table it is no DWI.
  EXPECT_FALSE(nifti.AppliesTo(WriteScan(dir.Path() / "without", false)));
  // A file without an extension outside a scan folder is no DWI either.
  std::ofstream(dir.File("2dseq")) << "x";
  // The name is that of a scan's image file, so the name alone must not be enough to be accepted.
  EXPECT_FALSE(nifti.AppliesTo(dir.File("2dseq")));
}

TEST(DiffusionImageBruker, LoadReadsVoxelsAndTheMethodFilesDiffusionTable)
{
  vorn::testing::TemporaryDirectory dir;
  // Study folders carry dots; the image file itself has no extension.
  const std::string path = WriteScan(dir.Path() / "20261217_mouse.1A1" / "7");
  // The scanner's own image reader accepts such a path as well, so the load names the reader it
  // wants.
  const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
  const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path, &functor);
  ASSERT_EQ(data.size(), 1u);
  auto *image = dynamic_cast<vorn::Image *>(data[0].GetPointer());
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Helper::IsDiffusionWeightedImage(image));

  // One component per volume of the method file, each voxel as written.
  std::vector<short> expected;
  // Volumes vary fastest, then x, y and z, as a vector image stores them: value v of voxel (x, y,
  // z) is at ((z * Y + y) * X + x) * Volumes + v. With five volumes, volume 2 of voxel (1, 0, 0)
  // is at 7.
  for (unsigned int z = 0; z < Z; ++z)
    for (unsigned int y = 0; y < Y; ++y)
      for (unsigned int x = 0; x < X; ++x)
        for (unsigned int v = 0; v < Volumes; ++v)
          expected.push_back(Voxel(x, y, z, v));
  EXPECT_EQ(vorn::testing::Voxels(image), expected);

  // The reference is the largest b-value of the table. The lengths of the directions below are
  // relative to it.
  EXPECT_EQ(Helper::GetReferenceBValue(image), 1000.0f);
  EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{0, 1000, 1000, 500, 1000}));
  // A direction is stored with length sqrt(b / reference). The fourth volume has b = 500, so its z
  // is sqrt(500 / 1000), about 0.707. In the last volume the same number appears twice for another
  // reason: (0.707, 0.707, 0) is a unit vector, with b = 1000.
  const double half = std::sqrt(0.5);
  const std::vector<vorn::GradientDirectionType> directions = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, half}, {half, half, 0}};
  // The original container keeps the gradients along the scan's axes, as the method file gives
  // them. The ones turned into the world are checked at the end.
  const vorn::GradientDirectionsContainerType *original = Helper::GetOriginalGradientContainer(image);
  ASSERT_EQ(original->Size(), Volumes);
  for (unsigned int i = 0; i < Volumes; ++i)
    EXPECT_LT((original->ElementAt(i) - directions[i]).magnitude(), 1e-6) << i;
  // With an identity measurement frame, the image axes are all that turns the gradients into the
  // world.
  EXPECT_EQ(Helper::GetMeasurementFrame(image), vorn::MeasurementFrameType().set_identity());

  // The scan's own axes (its slices are rotated), as the scanner's image
  // reader finds them; the gradients run along them.
  auto io = itk::Bruker2dseqImageIO::New();
  io->SetFileName(path);
  io->ReadImageInformation();
  ASSERT_EQ(io->GetDimensions(2), Z);
  // Guards the fixture: if the first axis ran along x, a reader that ignored the orientation would
  // pass the checks below.
  ASSERT_NE(io->GetDirection(0)[0], 1.0);
  const vorn::BaseGeometry *geometry = image->GetGeometry(0);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(geometry->GetSpacing()[i], io->GetSpacing(i), 1e-9) << i;
    EXPECT_NEAR(geometry->GetOrigin()[i], io->GetOrigin(i), 1e-9) << i;
    // Column j of the geometry's matrix is axis j multiplied by its spacing, so the unit direction
    // from the image IO is scaled before comparing.
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(geometry->GetMatrixColumn(j)[i], io->GetDirection(j)[i] * io->GetSpacing(j), 1e-9) << i << "," << j;
  }
  // The known answer, not the reader's own reading: the rows of the scan's
  // VisuCoreOrientation ("0 1 0 -1 0 0 0 0 1") are its axes, and the method
  // file's gradients run along them: (1, 0, 0) is (0, 1, 0) in the world.
  const double axes[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  // Dividing by the spacing leaves the unit axis, which can be compared with the known rows.
  for (unsigned int j = 0; j < 3; ++j)
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(geometry->GetMatrixColumn(j)[k] / geometry->GetSpacing()[j], axes[j][k], 1e-9) << j << "," << k;
  const vorn::GradientDirectionsContainerType *world = Helper::GetGradientContainer(image);
  ASSERT_EQ(world->Size(), Volumes);
  for (unsigned int i = 0; i < Volumes; ++i)
    for (unsigned int k = 0; k < 3; ++k)
    {
      // The gradient's component along axis j is multiplied by that axis and summed. For (0.707,
      // 0.707, 0) this gives x = -0.707 and y = 0.707, so swapped rows and columns would show up
      // as wrong signs.
      double expected = 0;
      for (unsigned int j = 0; j < 3; ++j)
        expected += axes[j][k] * directions[i][j];
      EXPECT_NEAR(world->ElementAt(i)[k], expected, 1e-6) << i << "," << k;
    }
}

TEST(DiffusionImageBruker, AScanWithoutAnOrientationIsRefusedNotGivenMadeUpAxes)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string path = WriteScan(dir.Path() / "8");
  const std::filesystem::path visuPars = std::filesystem::path(path).parent_path() / "visu_pars";
  std::ifstream in(visuPars);
  // The extra parentheses around the first iterator keep the line from being parsed as the
  // declaration of a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::size_t key = text.find("##$VisuCoreOrientation=");
  ASSERT_NE(key, std::string::npos);
  // The next "$$ @vis" line marks the end of the parameter, so the erase takes the key together
  // with its value lines and leaves what follows untouched.
  const std::size_t next = text.find("$$ @vis", key);
  text.erase(key, next - key);
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the load below.
  std::ofstream(visuPars) << text;
  const std::string thrown = vorn::testing::ThrownText([&] {
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    vorn::IOUtil::Load(path, &functor);
  });
  EXPECT_NE(thrown.find("VisuCoreOrientation"), std::string::npos) << thrown;
  EXPECT_NE(thrown.find(path), std::string::npos) << thrown;
}

TEST(DiffusionImageBruker, AFrameLayoutTheImageReaderRefusesNamesTheFile)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string path = WriteScan(dir.Path() / "scan");
  // The file opens and closes as a parameter file should but holds no parameters, so the refusal
  // has to come from the absent frame layout.
  std::ofstream(fs::path(path).parent_path() / "visu_pars") << "##TITLE=Parameter List\n##END=\n";
  // Clone returns a plain pointer, which the unique_ptr takes over. The prototype it is called on
  // lives only until the end of the statement.
  std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
  reader->SetInput(path);
  try
  {
    // Only an itk::ExceptionObject is caught. Any other exception leaves the test body and is
    // reported by gtest as a failure.
    reader->DoRead();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos) << e.GetDescription();
  }
}

TEST(DiffusionImageBruker, AMethodFileThatDoesNotFitIsNamed)
{
  struct Case
  {
    const char *table;
    const char *message;
    bool namesMethodFile;
  };
  // The first table has five b-values against four directions, the second a b-value that is no
  // number. The third is consistent in itself, so it can only be refused once it meets the five
  // volumes of the image, and its message need not name the method file.
  const Case cases[] = {
    {"##$PVM_DwEffBval=( 5 )\n0 1000 1000 500 1000\n##$PVM_DwGradVec=( 4, 3 )\n0 0 0 1 0 0 0 1 0 0 0 1\n",
     "No valid gradient information found.", true},
    {"##$PVM_DwEffBval=( 1 )\nabc\n##$PVM_DwGradVec=( 1, 3 )\n1 0 0\n", "\"abc\"", true},
    // A table that fits itself but not the image.
    {"##$PVM_DwEffBval=( 4 )\n0 1000 1000 500\n##$PVM_DwGradVec=( 4, 3 )\n0 0 0 1 0 0 0 1 0 0 0 1\n",
     "4 gradient directions for 5 volumes", false},
  };
  for (const Case &c : cases)
  {
    vorn::testing::TemporaryDirectory dir;
    // The scan is written without its method file, and the row's table is then put in its place at
    // the top of the scan folder.
    const std::string path = WriteScan(dir.Path() / "scan", false);
    WriteMethod(dir.Path() / "scan" / "method", c.table);
    std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
    reader->SetInput(path);
    const std::string text = vorn::testing::ThrownText([&] { reader->DoRead(); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    if (c.namesMethodFile)
    {
      // The method file is named relative to the image: two folders up from pdata/1. The path is
      // expected with its ".." parts still in it.
      EXPECT_NE(text.find("/pdata/1/../../method"), std::string::npos) << text;
    }
  }
}

TEST(DiffusionImageBruker, DamagedParameterFilesAreRefusedNamingTheFile)
{
  // Each damage made the scanner's image IO hang or read out of bounds.
  struct Case
  {
    const char *what;
    std::function<std::string(const std::string &)> damage; // visu_pars text -> damaged text
    const char *message;
  };
  // Keeps the text up to and including the marker and drops the rest, the end line with it. The
  // returned function holds only the pointer, which is fine for string literals because they live
  // as long as the program.
  auto cutAt = [](const char *marker) {
    return [marker](const std::string &text) { return text.substr(0, text.find(marker) + std::strlen(marker)); };
  };
  const Case cases[] = {
    {"a value cut inside its brackets, no end line", cutAt("(2, <FG_"), "brackets do not close"},
    {"no end line", [](const std::string &text) { return text.substr(0, text.find("##END=")); }, "##END="},
    {"an array without its values",
     [](const std::string &text) {
       // Cuts from the first value to the end of its line. The line that declares the array stays,
       // so the next thing after it is another entry instead of numbers.
       const auto at = text.find("-5 -4 10");
       return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
     },
     "##$VisuCorePosition"},
    // The IO types an array by its first value: a text array where it reads
    // numbers made it index an empty list when reading the voxels.
    {"an offset that is no finite number",
     [](const std::string &text) {
       std::string damaged = text;
       // The first line break after the key ends the declaration, so the character after it is the
       // first of the values. Only that one is replaced.
       damaged.replace(damaged.find('\n', damaged.find("##$VisuCoreDataOffs=")) + 1, 1, "-inf");
       return damaged;
     },
     "\"-inf\" among the numbers of ##$VisuCoreDataOffs"},
    {"a position holding a control byte",
     [](const std::string &text) {
       std::string damaged = text;
       // The 4 of -4 becomes a control byte. The space after \x14 is needed: a hex escape takes in
       // every hex digit that follows.
       damaged.replace(damaged.find("-5 -4 10"), 8, "-5 -\x14 10");
       return damaged;
     },
     "among the numbers of ##$VisuCorePosition"},
    // The IO sized its image by the frame groups but read and scaled as many
    // frames as the count said, past its buffer and its slopes.
    {"a frame count past the frame groups",
     [](const std::string &text) {
       std::string damaged = text;
       // 22 is the length of the key with its equals sign, so the position is that of the first
       // digit and the replace runs to the end of the line.
       const auto at = damaged.find("##$VisuCoreFrameCount=") + 22;
       damaged.replace(at, damaged.find('\n', at) - at, "11");
       return damaged;
     },
     "but 11 frames"},
    {"a frame count past the data",
     [](const std::string &text) {
       std::string damaged = text;
       const auto at = damaged.find("##$VisuCoreFrameCount=") + 22;
       // This is the largest signed 32-bit integer, so the count has to be checked before a buffer
       // size is computed from it.
       damaged.replace(at, damaged.find('\n', at) - at, "2147483647");
       return damaged;
     },
     "frames"},
    {"an extent that is not finite",
     [](const std::string &text) {
       std::string damaged = text;
       // Replaces only the 8, which leaves "nan 9" as the extents.
       damaged.replace(damaged.find("8 9"), 1, "nan");
       return damaged;
     },
     "Cannot read"},
  };
  for (const Case &c : cases)
  {
    vorn::testing::TemporaryDirectory dir;
    const std::string path = WriteScan(dir.Path() / "scan");
    const fs::path parameters = fs::path(path).parent_path() / "visu_pars";
    std::ifstream in(parameters, std::ios::binary);
    // The empty braces make a default iterator, which stands for the end of the stream.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Binary mode keeps the bytes exactly as the damage left them, and the old text is discarded
    // first, so a shortened file has no remainder of the longer one behind it.
    std::ofstream(parameters, std::ios::binary | std::ios::trunc) << c.damage(text);
    std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
    reader->SetInput(path);
    const std::string thrown = vorn::testing::ThrownText([&] { reader->DoRead(); });
    EXPECT_NE(thrown.find(c.message), std::string::npos) << c.what << ": " << thrown;
    EXPECT_NE(thrown.find(path), std::string::npos) << c.what << ": " << thrown;
  }
}
