/*
 * Exercises the reading of diffusion images from NIfTI files whose b-values and gradient
 * directions lie in FSL-style text files beside them. A test writes a small image with WriteNifti
 * and its side files with WriteText into a temporary directory, then calls Read, which sets up a
 * fresh reader, and compares voxels, b-values, gradients or geometry. Input that must be refused
 * is read inside ThrownText, and the text it gives back is searched for the file and the cause.
 * Image and side files must share a stem, because the reader finds the text files through it.
 */
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <functional>
#include <memory>

using Helper = vorn::DiffusionPropertyHelper;
using vorn::testing::ThrownText;
using vorn::testing::WriteText;

namespace
{
  /** A 2x2x1 image of `volumes` volumes, oblique unless told its (LPS)
   *  direction, voxel value = first + index. */
  template <typename TPixel>
  void WriteNifti(const std::string &path,
                  unsigned int volumes,
                  TPixel first,
                  const vorn::MeasurementFrameType &r = vorn::testing::Rotation(2, 30))
  {
    using ImageType = itk::Image<TPixel, 4>;
    auto image = ImageType::New();
    typename ImageType::SizeType size = {{2, 2, 1, volumes}};
    image->SetRegions(size);
    const double spacing[4] = {1.5, 2, 3, 1};
    image->SetSpacing(spacing);
    const double origin[4] = {4, -5, 6, 0};
    image->SetOrigin(origin);
    typename ImageType::DirectionType direction;
    direction.SetIdentity();
    // Only the 3x3 spatial block is taken from r. The fourth row and column stay identity, so the
    // volume axis never mixes with space.
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = r(i, j);
    image->SetDirection(direction);
    image->Allocate();
    // The index runs over x, y, z and then the volume. With four voxels per volume, voxel v of
    // volume k holds first + 4k + v.
    for (std::size_t i = 0; i < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++i)
      image->GetBufferPointer()[i] = static_cast<TPixel>(first + i);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->Update();
  }

  // Each call clones a new reader, owned by the unique_ptr, so no earlier output or option carries
  // over. forceVtk picks the second loading route. alongVoxelAxes decides whether the bvecs are
  // turned from the voxel axes into world directions or taken as world directions already.
  vorn::Image::Pointer Read(const std::string &path, bool forceVtk = false, bool alongVoxelAxes = true)
  {
    std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
    reader->SetForceVtkRoute(forceVtk);
    reader->SetOptions({{vorn::DiffusionImageApplyRotationOption, us::Any(alongVoxelAxes)}});
    reader->SetInput(path);
    // The returned smart pointer takes its reference before DoRead's temporary list is destroyed,
    // so the image outlives both the list and the reader.
    return dynamic_cast<vorn::Image *>(reader->DoRead().at(0).GetPointer());
  }
} // namespace

TEST(DiffusionImageNiftiReader, ThreeRowAndNRowGradientFilesGiveTheSameDirections)
{
  vorn::testing::TemporaryDirectory dir;
  WriteNifti<short>(dir.File("rows.nii.gz"), 4, 0);
  WriteNifti<short>(dir.File("cols.nii.gz"), 4, 0);
  WriteText(dir.File("rows.bvals"), "0 1000 1000 1000\n");
  // Three lines of four columns: volume 1 is column 1, (1, 0, 0). The other file holds the same
  // directions as four lines of three, under the singular suffixes, which must be found too. With
  // four volumes the shape alone tells the layouts apart.
  WriteText(dir.File("rows.bvecs"), "0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  WriteText(dir.File("cols.bval"), "0 1000 1000 1000\n");
  WriteText(dir.File("cols.bvec"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
  vorn::Image::Pointer rows = Read(dir.File("rows.nii.gz"));
  vorn::Image::Pointer cols = Read(dir.File("cols.nii.gz"));
  EXPECT_TRUE(Helper::IsDiffusionWeightedImage(rows));
  EXPECT_EQ(vorn::testing::MaxDirectionDifference(Helper::GetOriginalGradientContainer(rows),
                                                  Helper::GetOriginalGradientContainer(cols)),
            0);
  EXPECT_EQ(Helper::GetOriginalGradientContainer(rows)->ElementAt(1), vorn::GradientDirectionType(1, 0, 0));
  // The image that was read runs over the volumes first, unlike the file. Its second entry is
  // therefore file index 4, written as 0 + 4.
  EXPECT_EQ(vorn::testing::Voxels(rows)[1], 4) << "voxel 0, volume 1";
}

TEST(DiffusionImageNiftiReader, FslBvecsRunAlongTheVoxelAxesMirroredInXForAPositiveDeterminant)
{
  // World (LPS) directions of the bvecs x, y and z, worked out by hand from
  // the voxel-to-world matrix of each layout.
  vorn::MeasurementFrameType las = vorn::testing::Identity(); // NIfTI LAS: i left, j anterior, k superior
  // One flipped axis makes the determinant negative. Going from LPS to NIfTI's RAS flips two axes,
  // so the sign is the same in both conventions and can be read off this matrix.
  las(1, 1) = -1;
  vorn::MeasurementFrameType permuted(0.0); // NIfTI: i anterior, j superior, k right
  // Column j is the LPS direction of voxel axis j: i goes to (0, -1, 0), j to (0, 0, 1) and k to
  // (-1, 0, 0). This matrix is not symmetric, so swapping rows and columns shows here, while the
  // two diagonal cases would hide it.
  permuted(1, 0) = -1;
  permuted(2, 1) = 1;
  permuted(0, 2) = -1;
  struct Case
  {
    const char *what;
    vorn::MeasurementFrameType direction;
    vorn::GradientDirectionType x, y, z;
  } const cases[] = {
      // NIfTI matrix diag(-1,-1,1): determinant +, so x is mirrored: -i points right.
      {"LPS stored", vorn::testing::Identity(), {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // Determinant -: the bvecs are the voxel axes as they stand.
      {"LAS stored", las, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      // Determinant +: -i points posterior.
      {"permuted", permuted, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
  };
  vorn::testing::TemporaryDirectory dir;
  WriteText(dir.File("dwi.bvals"), "0 1000 1000 1000\n");
  WriteText(dir.File("dwi.bvecs"), "0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // The image is written over for each case while the side files stay, so only the direction
    // matrix differs between the reads.
    WriteNifti<short>(dir.File("dwi.nii"), 4, 0, c.direction);
    vorn::Image::Pointer image = Read(dir.File("dwi.nii"));
    const vorn::GradientDirectionsContainerType *world = Helper::GetGradientContainer(image);
    // The tolerance allows for the orientation having passed through the NIfTI header, which
    // stores it in single precision.
    EXPECT_LT((world->ElementAt(1) - c.x).magnitude(), 1e-6);
    EXPECT_LT((world->ElementAt(2) - c.y).magnitude(), 1e-6);
    EXPECT_LT((world->ElementAt(3) - c.z).magnitude(), 1e-6);
    // The file's bvecs are kept as stored.
    EXPECT_EQ(Helper::GetOriginalGradientContainer(image)->ElementAt(1), vorn::GradientDirectionType(1, 0, 0));
  }

  // Switched off, the bvecs are taken as world directions.
  vorn::Image::Pointer asWorld = Read(dir.File("dwi.nii"), false, false);
  // The file still holds the permuted layout of the last case. Turned along the voxel axes, x
  // would come out as (0, 1, 0), so (1, 0, 0) shows that no rotation was applied.
  EXPECT_LT((Helper::GetGradientContainer(asWorld)->ElementAt(1) - vorn::GradientDirectionType(1, 0, 0)).magnitude(),
            1e-12);
}

TEST(DiffusionImageNiftiReader, NanDirectionsOnlyForBZero)
{
  vorn::testing::TemporaryDirectory dir;
  WriteNifti<short>(dir.File("dwi.nii"), 3, 0);
  WriteText(dir.File("dwi.bvals"), "0 1000 0\n");
  // Volumes 0 and 2 have b = 0 and NaN in all three components. A direction means nothing there,
  // so they are read as zero vectors.
  WriteText(dir.File("dwi.bvecs"), "nan 1 nan\nnan 0 nan\nnan 0 nan\n");
  vorn::Image::Pointer image = Read(dir.File("dwi.nii"));
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image)->ElementAt(0), vorn::GradientDirectionType(0, 0, 0));
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image)->ElementAt(2), vorn::GradientDirectionType(0, 0, 0));

  // Volume 1 has b = 1000, so its direction matters. A NaN in x alone is enough for refusal, and
  // the message has to name both the file and the volume.
  WriteText(dir.File("dwi.bvecs"), "0 nan 0\n0 0 0\n0 0 0\n");
  const std::string text = ThrownText([&] { Read(dir.File("dwi.nii")); });
  EXPECT_NE(text.find(dir.File("dwi.bvecs")), std::string::npos) << text;
  EXPECT_NE(text.find("volume 1"), std::string::npos) << text;
}

TEST(DiffusionImageNiftiReader, CountsAndMissingSideFilesAreRefusedClearly)
{
  vorn::testing::TemporaryDirectory dir;
  WriteNifti<short>(dir.File("dwi.nii.gz"), 3, 0);
  const std::string missing = ThrownText([&] { Read(dir.File("dwi.nii.gz")); });
  // Both parts of the .nii.gz suffix are dropped: the name looked for is dwi.bvals, not
  // dwi.nii.bvals.
  EXPECT_NE(missing.find(dir.File("dwi") + ".bvals"), std::string::npos) << missing;

  // The two side files agree with each other on two entries, so only the comparison with the
  // image's three volumes can refuse them.
  WriteText(dir.File("dwi.bvals"), "0 1000\n");
  WriteText(dir.File("dwi.bvecs"), "0 1\n0 0\n0 0\n");
  const std::string counts = ThrownText([&] { Read(dir.File("dwi.nii.gz")); });
  EXPECT_NE(counts.find("2 gradient directions for 3 volumes"), std::string::npos) << counts;
}

TEST(DiffusionImageNiftiReader, ValuesThatDoNotFitShortsAreScaledByOneFactorToTheFullRange)
{
  // Each file holds four values first .. first + 3; both routes convert alike.
  struct Case
  {
    const char *name;
    std::function<void(const std::string &)> write;
    std::vector<short> voxels;
    const char *warning; // empty: no warning
  };
  // The expected numbers follow from a factor of 32767 over the largest value, cut down to six
  // significant digits. In the first case 32767 / 65535 = 0.49999237 becomes 0.499992, and 65532
  // gives 32765.48, stored as 32765; the uncut factor would give just over 32765.5 and round to
  // 32766. In the second, 32767 / 3.5 is exactly 9362, so 1.5 becomes 14043.
  const std::vector<Case> cases = {
      // An unsigned scan reaching 65535 would saturate: the largest value becomes 32767.
      {"u16.nii.gz",
       [](const std::string &p) { WriteNifti<unsigned short>(p, 1, 65532); },
       {32765, 32766, 32766, 32767},
       "multiplied by 0.499992 "},
      // A DWI normalised to S0 = 1 would truncate to 0 .. 3.
      {"unit.nii.gz",
       [](const std::string &p) { WriteNifti<float>(p, 1, 0.5f); },
       {4681, 14043, 23405, 32767},
       "multiplied by 9362 "},
      // Fractional intensities of a usual size use the full range too, rounded.
      {"float.nii.gz",
       [](const std::string &p) { WriteNifti<float>(p, 1, 1000.25f); },
       {32669, 32702, 32734, 32767},
       "multiplied by 32.6608 "},
      // Whole numbers that fit keep their values, whatever the file's type.
      {"whole.nii.gz", [](const std::string &p) { WriteNifti<float>(p, 1, 1000); }, {1000, 1001, 1002, 1003}, ""},
      {"i32.nii.gz", [](const std::string &p) { WriteNifti<int>(p, 1, -7); }, {-7, -6, -5, -4}, ""},
  };
  vorn::testing::TemporaryDirectory dir;
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    c.write(path);
    // The part before ".nii" is the stem that the side files share: unit.nii.gz goes with
    // unit.bvals and unit.bvecs.
    const std::string stem = path.substr(0, path.find(".nii"));
    WriteText(stem + ".bvals", "0\n");
    WriteText(stem + ".bvecs", "0\n0\n0\n");
    for (bool vtk : {false, true})
    {
      // The log is created anew before each read, so a warning from the other route cannot satisfy
      // this check.
      vorn::testing::CapturingLogBackend log;
      vorn::Image::Pointer image = Read(path, vtk);
      EXPECT_EQ(vorn::testing::Voxels(image), c.voxels) << c.name << (vtk ? " (VTK route)" : "");
      vorn::testing::ExpectWarning(log, *c.warning ? path + ": voxel values " + c.warning : "", c.name);
    }
  }
}

TEST(DiffusionImageNiftiReader, VtkRouteGivesTheGeometryOfTheItkRoute)
{
  vorn::testing::TemporaryDirectory dir;
  // Starting at -3, the eight values run from -3 to 4 and cover both signs. The default oblique
  // direction makes a lost or transposed orientation visible in the matrix comparison below.
  WriteNifti<short>(dir.File("dwi.nii"), 2, -3);
  WriteText(dir.File("dwi.bvals"), "0 1000\n");
  WriteText(dir.File("dwi.bvecs"), "0 1\n0 0\n0 0\n");
  vorn::Image::Pointer itkRoute = Read(dir.File("dwi.nii"));
  vorn::Image::Pointer vtkRoute = Read(dir.File("dwi.nii"), true);
  EXPECT_EQ(vorn::testing::Voxels(vtkRoute), vorn::testing::Voxels(itkRoute));
  const vorn::BaseGeometry *a = itkRoute->GetGeometry(0);
  const vorn::BaseGeometry *b = vtkRoute->GetGeometry(0);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(a->GetSpacing()[i], b->GetSpacing()[i], 1e-5);
    EXPECT_NEAR(a->GetOrigin()[i], b->GetOrigin()[i], 1e-4) << i;
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(a->GetMatrixColumn(j)[i], b->GetMatrixColumn(j)[i], 1e-5) << i << "," << j;
  }
  // World gradients depend on the image's axes, so this also checks that both routes turn the
  // bvecs by the same matrix.
  EXPECT_LT(vorn::testing::MaxDirectionDifference(Helper::GetGradientContainer(itkRoute),
                                                  Helper::GetGradientContainer(vtkRoute)),
            1e-5);
}

TEST(DiffusionImageNiftiReader, ContradictingOrDamagedGradientFilesAreRefusedNamingTheFile)
{
  const struct
  {
    const char *name;
    std::vector<std::pair<const char *, const char *>> files;
    std::vector<std::string> expected; // parts of the message, @ standing for the folder; empty: read
  } cases[] = {
    {"twins alike", {{"dwi.bvals", "0 1000 1000\n"}, {"dwi.bval", "0 1e3 1000.0\n"}}, {}},
    {"b-value twins differ",
     {{"dwi.bvals", "0 1000 1000\n"}, {"dwi.bval", "0 2000 2000\n"}},
     {"@/dwi.bvals and @/dwi.bval both lie beside it and differ"}},
    {"direction twins differ", {{"dwi.bvals", "0 1000 1000\n"}, {"dwi.bvec", "0 0 1\n0 1 0\n0 0 0\n"}},
     {"@/dwi.bvecs and @/dwi.bvec both lie beside it and differ"}},
    {"nan b-value", {{"dwi.bvals", "0 nan 1000\n"}}, {"Encountered invalid bvals file entry >nan< in @/dwi.bvals"}},
    {"both files cut short",
     {{"dwi.bvals", "0 1000\n"}, {"dwi.bvecs", "0 1\n0 0\n0 0\n"}},
     {"@/dwi.bvals and @/dwi.bvecs hold 2 gradient directions for 3 volumes"}},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    // A directory of its own for each case keeps a twin file of one case from lying beside the
    // image of the next.
    vorn::testing::TemporaryDirectory dir;
    WriteNifti<short>(dir.File("dwi.nii.gz"), 3, 100);
    // A direction file that suits three volumes comes first. The case's own files then either
    // replace it or add a twin under the other suffix.
    WriteText(dir.File("dwi.bvecs"), "0 1 0\n0 0 1\n0 0 0\n");
    for (const auto &[name, text] : c.files)
      WriteText(dir.File(name), text);
    // Declared outside the lambda so that it can be checked after a refusal: it is still null if
    // Read did not return.
    vorn::Image::Pointer image;
    const std::string message = ThrownText([&] { image = Read(dir.File("dwi.nii.gz")); });
    if (c.expected.empty())
    {
      EXPECT_EQ(message, "");
      ASSERT_TRUE(image);
      // Twins are compared as numbers, not as text: 1e3 and 1000.0 both equal 1000.
      EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{0, 1000, 1000}));
      continue;
    }
    EXPECT_FALSE(image);
    // Searching backwards from position 0 can match only at the start, so the message must open
    // with the image's path.
    EXPECT_EQ(message.rfind(dir.File("dwi.nii.gz") + ": ", 0), 0u) << message;
    // Taken by value because the placeholders are replaced in place. Some parts hold two of them,
    // hence the inner loop.
    for (std::string part : c.expected)
    {
      for (auto at = part.find('@'); at != std::string::npos; at = part.find('@'))
        part.replace(at, 1, dir.Path().string());
      EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
  }
}
