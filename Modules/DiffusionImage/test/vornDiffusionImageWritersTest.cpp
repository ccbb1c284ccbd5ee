/*
 * Tests the NRRD and NIfTI writers for diffusion-weighted images: what they refuse, how they name
 * files, and what ends up on disk. Some tests drive a cloned writer directly through input, output
 * location and Write; others go through IOUtil::Save and Load, so that the choice of writer and
 * reader by file name is covered too. Each test that writes does so in a temporary directory of
 * its own, which lets it compare the full directory listing or require that nothing was left
 * behind. The byte-for-byte test builds a second file with ITK's own NIfTI IO as its reference.
 */
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNiftiWriter.h"
#include "vornDiffusionImageNrrdWriter.h"
#include "vornGzipFile.h"
#include "vornImageCast.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using vorn::testing::ThrownText;

namespace
{
  // The order matters: AppendTheirExtensionAndWriteSideFiles takes index 0 as the NRRD writer and
  // index 1 as the NIfTI writer.
  std::vector<std::unique_ptr<vorn::AbstractFileWriter>> Writers()
  {
    std::vector<std::unique_ptr<vorn::AbstractFileWriter>> writers;
    // Clone hands over a raw pointer that the unique_ptr in the vector takes into ownership; the
    // prototype itself is a temporary that is gone after this statement.
    writers.emplace_back(vorn::DiffusionImageNrrdWriter().Clone());
    writers.emplace_back(vorn::DiffusionImageNiftiWriter().Clone());
    return writers;
  }

  // Reads in binary mode so that no byte is translated. A file that cannot be opened gives an
  // empty string rather than an error, so callers comparing two files must also check that the
  // result is not empty.
  std::string FileBytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  /** A DWI of the given size, oblique, one b0 and the rest at b = 1000. */
  vorn::Image::Pointer DwiOfSize(unsigned int nx, unsigned int ny, unsigned int nz, unsigned int volumes)
  {
    // The region starts at index (2, -1, 0) rather than at zero, so a writer that ignored the
    // start index would place the image differently from the reference.
    const itk::ImageRegion<3> region({{2, -1, 0}}, {{nx, ny, nz}});
    // The voxel values spread over the whole range of short: i = 0 gives -32768, i = 1 gives
    // -24849, and i = 9 wraps to 71271 - 65536 - 32768 = -27033. Since 7919 is odd, 65536
    // consecutive indices give different values, so a misplaced voxel shows up.
    vorn::Image::Pointer image = vorn::testing::ObliqueShortImage(
      region, volumes, {1.5, 2, 2.5}, {-80, 40.5, 12}, vorn::testing::Rotation(0, 20) * vorn::testing::Rotation(2, -35),
      [](std::size_t i) { return static_cast<short>(i * 7919 % 65536 - 32768); });
    std::vector<vnl_vector_fixed<double, 3>> list(volumes);
    // Starts at 1 because volume 0 is the b0. The others are scaled to length 1, which makes their
    // b-value equal to the reference value. The third component cycles through 0, 1, -1 before
    // scaling, so the directions do not all lie in one plane.
    for (unsigned int k = 1; k < volumes; ++k)
      list[k] = vnl_vector_fixed<double, 3>(std::cos(k * 0.7), std::sin(k * 0.7), (k % 3) - 1.0).normalize();
    auto directions = vorn::GradientDirectionsContainerType::New();
    for (unsigned int k = 0; k < volumes; ++k)
      directions->InsertElement(k, list[k]);
    // The original directions and the reference b-value have to be in place before
    // InitializeImage, which completes the diffusion properties from them.
    vorn::DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
    vorn::DiffusionPropertyHelper::SetReferenceBValue(image, 1000);
    vorn::DiffusionPropertyHelper::InitializeImage(image);
    return image;
  }

  /** The DWI as ITK's NIfTI IO writes it when it is handed the whole 4-D
   *  image (x, y, z, volume). */
  void WriteWholeFourDImage(const vorn::Image *dwi, const std::string &path)
  {
    itk::VectorImage<short, 3>::Pointer vectors;
    vorn::CastToItkImage(dwi, vectors);
    using Image4D = itk::Image<short, 4>;
    auto image = Image4D::New();
    Image4D::SpacingType spacing;
    Image4D::PointType origin;
    Image4D::DirectionType direction;
    // The loop below fills the upper left 3 x 3 block alone; the identity supplies the fourth row
    // and column, which keep the volume axis apart from the spatial axes.
    direction.SetIdentity();
    Image4D::RegionType region;
    const auto region3d = vectors->GetLargestPossibleRegion();
    const unsigned int volumes = vectors->GetNumberOfComponentsPerPixel();
    for (unsigned int i = 0; i < 3; ++i)
    {
      spacing[i] = vectors->GetSpacing()[i];
      origin[i] = vectors->GetOrigin()[i];
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = vectors->GetDirection()[i][j];
      region.SetIndex(i, region3d.GetIndex(i));
      region.SetSize(i, region3d.GetSize(i));
    }
    spacing[3] = 1.0;
    origin[3] = 0;
    region.SetIndex(3, 0);
    region.SetSize(3, volumes);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->SetRegions(region);
    image->Allocate();
    // The vector image stores all volumes of a voxel together, while the 4-D image stores one
    // whole volume after another. For 5 x 4 x 3 voxels and 7 volumes, voxels is 60, and volume 3
    // of voxel 2 moves from position 2 * 7 + 3 = 17 to 3 * 60 + 2 = 182.
    const std::size_t voxels = region3d.GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
      for (unsigned int k = 0; k < volumes; ++k)
        image->GetBufferPointer()[k * voxels + v] = vectors->GetBufferPointer()[v * volumes + k];
    auto writer = itk::ImageFileWriter<Image4D>::New();
    writer->SetInput(image);
    // Sets the IO explicitly, so the reference comes from NiftiImageIO and not from a choice made
    // by file name.
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->Update();
  }
} // namespace

TEST(DiffusionImageWriters, RefuseWhatTheyCannotWrite)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  // Has several components per voxel but no diffusion properties, so being a vector image is not
  // enough to be accepted.
  auto notDwi = vorn::testing::VectorImage(3);
  for (auto &writer : Writers())
  {
    const std::string name = writer->GetMimeType()->GetName();
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Unsupported) << "no input";
    writer->SetInput(notDwi);
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Unsupported) << name;
    writer->SetInput(dwi);
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Supported) << name;

    // From here on the input is valid, so the failure comes from the output location: first an
    // empty name, then a folder that does not exist and is not created.
    writer->SetOutputLocation("");
    EXPECT_NE(ThrownText([&] { writer->Write(); }).find("no file name"), std::string::npos) << name;
    writer->SetOutputLocation(dir.File("absent/dwi"));
    EXPECT_FALSE(ThrownText([&] { writer->Write(); }).empty()) << name;
    // Taking the input away after a successful confidence check shows that Write tests its input
    // itself and does not rely on the caller having asked for the confidence level.
    writer->SetInput(nullptr);
    writer->SetOutputLocation(dir.File("x"));
    EXPECT_NE(ThrownText([&] { writer->Write(); }).find("no image"), std::string::npos) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written";
}

TEST(DiffusionImageWriters, AppendTheirExtensionAndWriteSideFiles)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  // One folder for each format, since both writers are given the same stem, dwi.
  std::filesystem::create_directories(dir.Path() / "nrrd");
  std::filesystem::create_directories(dir.Path() / "nifti");
  auto writers = Writers();
  writers[0]->SetInput(dwi);
  writers[0]->SetOutputLocation(dir.File("nrrd/dwi"));
  writers[0]->Write();
  // Write stores the completed name back in the writer, so a caller can learn from
  // GetOutputLocation which file was really written.
  EXPECT_EQ(writers[0]->GetOutputLocation(), dir.File("nrrd/dwi.nrrd"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("nrrd/dwi.nrrd")));

  writers[1]->SetInput(dwi);
  writers[1]->SetOutputLocation(dir.File("nifti/dwi"));
  writers[1]->Write();
  EXPECT_EQ(writers[1]->GetOutputLocation(), dir.File("nifti/dwi.nii.gz"));
  for (const char *file : {"nifti/dwi.nii.gz", "nifti/dwi.bvals", "nifti/dwi.bvecs"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;

  auto io = itk::NiftiImageIO::New();
  io->SetFileName(dir.File("nifti/dwi.nii.gz"));
  io->ReadImageInformation();
  // The seven volumes must become the fourth dimension of a scalar image, not seven components of
  // a 3-D one. This is an ASSERT because the queries below need four dimensions.
  ASSERT_EQ(io->GetNumberOfDimensions(), 4u);
  EXPECT_EQ(io->GetDimensions(0), 5u);
  EXPECT_EQ(io->GetDimensions(1), 4u);
  EXPECT_EQ(io->GetDimensions(2), 3u);
  EXPECT_EQ(io->GetDimensions(3), 7u);
  EXPECT_EQ(io->GetSpacing(3), 1.0);
  EXPECT_EQ(io->GetComponentType(), itk::IOComponentEnum::SHORT);
}

TEST(DiffusionImageWriters, NiftiRefusesDirectionsWithoutReferenceBValue)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  // Without the reference value the lengths of the directions cannot be turned into b-values, so
  // there would be nothing correct to put into the .bvals file.
  dwi->GetPropertyList()->RemoveProperty(vorn::DiffusionPropertyHelper::REFERENCEBVALUEPROPERTYNAME);
  vorn::DiffusionImageNiftiWriter prototype;
  std::unique_ptr<vorn::AbstractFileWriter> writer(prototype.Clone());
  writer->SetInput(dwi);
  writer->SetOutputLocation(dir.File("dwi.nii"));
  EXPECT_NE(ThrownText([&] { writer->Write(); }).find("reference b-value"), std::string::npos);
  // The refusal has to come before the image is written, or a NIfTI file without gradient files
  // would remain.
  EXPECT_FALSE(std::filesystem::exists(dir.File("dwi.nii")));
}

TEST(DiffusionImageWriters, DotsInTheStemKeepTheNameAndTheGradientFiles)
{
  // Written and read through IOUtil, as the apps do: the extension is taken
  // from the end of the name, the side files take the whole stem.
  using Helper = vorn::DiffusionPropertyHelper;
  const vorn::Image::Pointer source = vorn::testing::ObliqueDwi();
  // The NIfTI names list the two side files expected next to them. The last two cases are NRRD
  // files, which hold the gradients in their own header; sub.nii.nrrd shows that the last
  // extension decides, not an earlier .nii.
  const struct
  {
    const char *name;
    std::vector<const char *> sideFiles;
  } cases[] = {
    {"sub.v2.nii.gz", {"sub.v2.bvals", "sub.v2.bvecs"}},
    {"sub.v2.nii", {"sub.v2.bvals", "sub.v2.bvecs"}},
    {"a.b.c.nii.gz", {"a.b.c.bvals", "a.b.c.bvecs"}},
    {"sub.dwi.nii.gz", {"sub.dwi.bvals", "sub.dwi.bvecs"}},
    {"sub.v2.dwi", {}},
    {"sub.nii.nrrd", {}},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    vorn::testing::TemporaryDirectory dir;
    vorn::IOUtil::Save(source, dir.File(c.name));
    std::vector<std::string> written;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
      written.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so both lists are sorted. Comparing them whole also
    // catches surplus files, such as a leftover uncompressed NIfTI.
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected(c.sideFiles.begin(), c.sideFiles.end());
    expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);

    const auto read = vorn::IOUtil::Load<vorn::Image>(dir.File(c.name));
    ASSERT_TRUE(read);
    ASSERT_TRUE(Helper::IsDiffusionWeightedImage(read));
    EXPECT_EQ(vorn::testing::Voxels(read), vorn::testing::Voxels(source));
    EXPECT_EQ(Helper::GetBValueVector(read), Helper::GetBValueVector(source));
    // The gradients pass through text, so they are compared with a tolerance: 1e-5 scaled by the
    // root of the highest b-value, 2000, which comes to about 4.5e-4.
    EXPECT_LT(vorn::testing::MaxDirectionDifference(vorn::testing::BVectors(read), vorn::testing::BVectors(source)),
              1e-5 * std::sqrt(2000.0));
  }

  // ITK's NIfTI IO writes sub.nii.gz for sub.nii.gz.nii, and sub.nii for the
  // plain file that sub.nii.nii.gz is compressed from: refused in the same
  // words, nothing written (an existing file of the other name stays as it was).
  const struct
  {
    const char *name, *instead;
  } renamed[] = {{"sub.nii.gz.nii", "sub.nii.gz"}, {"sub.nii.nii.gz", "sub.nii"}};
  for (const auto &c : renamed)
  {
    SCOPED_TRACE(c.name);
    vorn::testing::TemporaryDirectory dir;
    // Occupies the name that ITK would really write to. If the refusal came after writing there,
    // this text would be lost.
    vorn::testing::WriteText(dir.File(c.instead), "older");
    const std::string message = ThrownText([&] { vorn::IOUtil::Save(source, dir.File(c.name)); });
    EXPECT_NE(message.find("Cannot write \"" + dir.File(c.name) + "\": the writer wrote " + c.instead + " in its place"),
              std::string::npos)
      << message;
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
      left.push_back(entry.path().filename().string());
    // Exactly one file may remain: neither the requested name nor a temporary or gradient file.
    EXPECT_EQ(left, std::vector<std::string>{c.instead});
    std::ifstream older(dir.File(c.instead));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(older)), {}), "older");
  }
}

TEST(DiffusionImageWriters, NiftiRewritesGradientFilesOfTheOtherSpelling)
{
  // Files left by an earlier image of the same name would contradict the new ones.
  vorn::testing::TemporaryDirectory dir;
  // Both old files describe two volumes and b = 3000, so any part of them that survived would
  // differ from the seven volumes saved below.
  vorn::testing::WriteText(dir.File("dwi.bval"), "0 3000\n");
  vorn::testing::WriteText(dir.File("dwi.bvec"), "0 1\n0 0\n0 0\n");
  vorn::IOUtil::Save(vorn::testing::ObliqueDwi(), dir.File("dwi.nii.gz"));
  std::ifstream bvals(dir.File("dwi.bvals")), bval(dir.File("dwi.bval"));
  const std::string a((std::istreambuf_iterator<char>(bvals)), {}), b((std::istreambuf_iterator<char>(bval)), {});
  EXPECT_EQ(a, b);
  // Two b0 volumes, three at 1000 and two at 2000, each value followed by a space, the last one
  // included.
  EXPECT_EQ(a, "0 0 1000 1000 1000 2000 2000 ");
  const auto read = vorn::IOUtil::Load<vorn::Image>(dir.File("dwi.nii.gz"));
  ASSERT_TRUE(read);
  EXPECT_EQ(vorn::DiffusionPropertyHelper::GetBValueVector(read), (std::vector<int>{0, 0, 1000, 1000, 1000, 2000, 2000}));
}

TEST(DiffusionImageWriters, AFourDNiftiWithoutGradientFilesIsNoDwiWhateverItsName)
{
  // An SH or scalar series such as sub.qball.nii.gz is read as a plain image.
  vorn::testing::TemporaryDirectory dir;
  using Series = itk::Image<float, 4>;
  auto series = Series::New();
  Series::SizeType size = {{2, 2, 2, 6}};
  series->SetRegions(size);
  // The argument makes Allocate fill the buffer with zeros, so the files have defined content.
  series->Allocate(true);
  for (const char *name : {"sub.qball.nii.gz", "sub.v2.nii", "plain.nii.gz"})
  {
    SCOPED_TRACE(name);
    auto writer = itk::ImageFileWriter<Series>::New();
    writer->SetInput(series);
    writer->SetFileName(dir.File(name));
    writer->Update();
    const auto read = vorn::IOUtil::Load<vorn::Image>(dir.File(name));
    // The load itself must succeed: missing gradient files make the series an ordinary image, not
    // an error.
    ASSERT_TRUE(read);
    EXPECT_FALSE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(read));
  }
}

TEST(DiffusionImageWriters, NiftiFileIsWhatTheNiftiIoWritesOfTheWholeFourDImage)
{
  // The writer reorders the DWI into the file a group of volumes at a time:
  // its bytes, plain and compressed, are those of ITK's NIfTI IO handed the
  // whole 4-D image (compressed by the same step), for sizes of one voxel
  // along an axis, one volume, and three groups of volumes (the last short).
  const struct
  {
    unsigned int nx, ny, nz, volumes;
  } cases[] = {{5, 4, 3, 7}, {1, 6, 1, 3}, {3, 2, 4, 1}, {64, 64, 40, 30}, {70, 64, 3, 2}, {1, 1, 1, 1}};
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz << " x " << c.volumes);
    vorn::testing::TemporaryDirectory dir;
    const vorn::Image::Pointer dwi = DwiOfSize(c.nx, c.ny, c.nz, c.volumes);
    WriteWholeFourDImage(dwi, dir.File("whole.nii"));
    // The reference is compressed with the same function as the writer's output, so that equal
    // plain bytes lead to equal compressed bytes.
    vorn::GzipFile(dir.File("whole.nii"), dir.File("whole.nii.gz"));
    for (const char *extension : {".nii", ".nii.gz"})
    {
      vorn::DiffusionImageNiftiWriter prototype;
      std::unique_ptr<vorn::AbstractFileWriter> writer(prototype.Clone());
      writer->SetInput(dwi);
      writer->SetOutputLocation(dir.File(std::string("dwi") + extension));
      writer->Write();
      const std::string ours = FileBytes(dir.File(std::string("dwi") + extension));
      // Two unreadable files would both give empty strings and compare as equal; this check rules
      // that out.
      EXPECT_FALSE(ours.empty()) << extension;
      // Compares inside EXPECT_TRUE because EXPECT_EQ would print both files on failure, and the
      // largest case holds 64 * 64 * 40 * 30 * 2 = 9830400 bytes of voxels.
      EXPECT_TRUE(ours == FileBytes(dir.File(std::string("whole") + extension))) << extension;
    }
  }
}

TEST(DiffusionImageWriters, NiftiRefusesMoreVoxelsAlongAnAxisThanNiftiOneHolds)
{
  // A NIfTI-1 header keeps each size in 16 bits: 40000 voxels would wrap.
  vorn::testing::TemporaryDirectory dir;
  vorn::DiffusionImageNiftiWriter prototype;
  std::unique_ptr<vorn::AbstractFileWriter> writer(prototype.Clone());
  // One voxel along the other axes and one volume keep the image small while the first size passes
  // the limit. As a signed 16-bit number 40000 would be stored as 40000 - 65536 = -25536.
  writer->SetInput(DwiOfSize(40000, 1, 1, 1));
  writer->SetOutputLocation(dir.File("dwi.nii"));
  const std::string message = ThrownText([&] { writer->Write(); });
  EXPECT_NE(message.find("at most 32767 voxels along an axis"), std::string::npos) << message;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written";
}
