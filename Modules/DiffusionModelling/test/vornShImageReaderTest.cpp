/*
 * Writes small images with known voxel values into a temporary directory, loads them through the
 * SH and ODF readers, and compares what comes back. SH images are also saved under several
 * extensions and reopened as plain ITK images, so a mistake shared by reader and writer cannot
 * cancel itself out. Refused input is checked by the exception type and, where several causes are
 * possible, by part of its text. Each test has its own directory object, so the tests share no
 * files.
 */
#include "vornIOUtil.h"
#include "vornModelFileTestFixtures.h"
#include "vornModelImageTestFixtures.h"
#include "vornNrrdOdfImageReader.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornPeakImageReader.h"
#include "vornPeakImageSerializer.h"
#include "vornShImage.h"
#include "vornShImageReader.h"
#include "vornShImageSerializer.h"
#include "vornShImageWriter.h"
#include "vornTensorImageSerializer.h"
#include "vornTestTemporaryDirectory.h"

#include <itkNrrdImageIO.h>
#include <itkObjectFactoryBase.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <filesystem>

namespace
{
  namespace files = vorn::testing::files;

  // Reads through a clone, so each call also checks that Clone() gives a working reader. The
  // result is null when the first object read is not an SH image, and at(0) throws when nothing
  // was read. The returned smart pointer takes its reference before the local data goes away.
  vorn::ShImage::Pointer ReadSh(const std::string &path, const vorn::AbstractFileIO::Options &options = {})
  {
    vorn::ShImageReader reader;
    std::unique_ptr<vorn::ShImageReader> clone(reader.Clone());
    clone->SetOptions(options);
    clone->SetInput(path);
    auto data = clone->Read();
    return dynamic_cast<vorn::ShImage *>(data.at(0).GetPointer());
  }

  // Gives each index its own weight, so swapped axes or shifted coefficients change the value, and
  // odd coefficients are negative. Voxel (1,0,0) holds -(3 + 0.5) = -3.5 for coefficient 3.
  float Coefficient(const itk::Index<4> &i)
  {
    return (i[3] % 2 ? -1.0f : 1.0f) * (i[3] + 0.5f * i[0] + 10.0f * i[1] + 100.0f * i[2]);
  }
} // namespace

TEST(ShImageReader, EveryOrderRoundTripsThroughEveryContainer)
{
  vorn::testing::TemporaryDirectory dir;
  // The coefficient counts of the even orders 2 to 12, by (L + 1)(L + 2) / 2: order 4 gives 5 * 6
  // / 2 = 15.
  for (unsigned int n : {6u, 15u, 28u, 45u, 66u, 91u})
  {
    auto file = files::Scalar4D({3, 2, 2, n}, Coefficient);
    files::Write(file.GetPointer(), dir.File("in.nrrd"));
    auto image = ReadSh(dir.File("in.nrrd"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->NumCoefficients(), static_cast<int>(n));
    EXPECT_EQ(image->GetShConvention(), vorn::ShImage::MRTRIX);
    for (const char *extension : {".shi", ".nii.gz", ".nii", ".nrrd", ".fit.shi"})
    {
      SCOPED_TRACE(std::to_string(n) + extension);
      const std::string path = dir.File("out" + std::to_string(n) + extension);
      vorn::IOUtil::Save(image, path);
      // The independent read: sizes, values, geometry of the file layout.
      const bool shi = std::string(extension).find(".shi") != std::string::npos;
      // The .shi names, ".fit.shi" included, get the NRRD IO handed over explicitly; the others
      // pass null. The temporary IO object lives until the end of this statement, so the raw
      // pointer stays valid during the read.
      auto plain = files::Read<itk::Image<float, 4>>(path, shi ? itk::NrrdImageIO::New().GetPointer() : nullptr);
      EXPECT_EQ(plain->GetLargestPossibleRegion().GetSize(3), n);
      EXPECT_EQ(plain->GetSpacing()[3], 1.0);
      // This is 0.1 rounded to float and widened again. A plain double 0.1 would differ by about
      // 1.5e-9 and fail the tolerance of 1e-12.
      EXPECT_NEAR(plain->GetOrigin()[0], 0.10000000149011612, 1e-12);
      EXPECT_EQ(plain->GetOrigin()[1], 2.5);
      // The test geometry is turned in space, so a writer that dropped the directions would fail
      // here. The coefficient axis must stay a unit axis that does not mix with the spatial ones.
      EXPECT_NEAR(plain->GetDirection()(0, 1), -1.0, 1e-6);
      EXPECT_NEAR(plain->GetDirection()(3, 3), 1.0, 1e-12);
      EXPECT_NEAR(plain->GetDirection()(0, 3), 0.0, 1e-12);
      // The last coefficient has m = L: NIfTI holds it in MRtrix3's
      // orthonormal basis (ModelFileConvention), NRRD as it is.
      const itk::Index<4> last{{2, 1, 1, n - 1}};
      // Matches both ".nii" and ".nii.gz". For n = 6 the last value is -(5 + 1 + 10 + 100) = -116,
      // so NIfTI must hold about -82.02 and NRRD -116.
      const bool nifti = std::string(extension).find(".nii") == 0;
      EXPECT_FLOAT_EQ(plain->GetPixel(last), Coefficient(last) / (nifti ? std::sqrt(2.0f) : 1.0f));

      auto back = ReadSh(path);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->NumCoefficients(), static_cast<int>(n));
      EXPECT_NEAR(back->GetGeometry()->GetSpacing()[0], 0.10000000149011612, 1e-7);
    }
  }
}

TEST(ShImageReader, ConventionOptionAndRefusedCounts)
{
  vorn::testing::TemporaryDirectory dir;
  files::Write(files::Scalar4D({2, 2, 2, 15}, Coefficient).GetPointer(), dir.File("a.nrrd"));
  // The option value false selects FSL. The same file read without the option falls back to
  // MRTRIX, so the convention comes from the options and not from the file.
  EXPECT_EQ(ReadSh(dir.File("a.nrrd"), {{vorn::ShImageReader::CONVENTION_OPTION, us::Any(false)}})->GetShConvention(),
            vorn::ShImage::FSL);
  EXPECT_EQ(ReadSh(dir.File("a.nrrd"))->GetShConvention(), vorn::ShImage::MRTRIX);

  // 16 lies between the counts of order 4 (15) and order 6 (28), so it fits no even order. The
  // second file has no coefficient axis at all; both must end in the same message.
  files::Write(files::Scalar4D({2, 2, 2, 16}).GetPointer(), dir.File("b.nrrd"));
  auto flat = itk::Image<float, 3>::New();
  flat->SetRegions(itk::Image<float, 3>::RegionType(itk::Image<float, 3>::SizeType{{2, 2, 2}}));
  flat->Allocate(true);
  files::Write(flat.GetPointer(), dir.File("c.nrrd"));
  for (const char *name : {"b.nrrd", "c.nrrd"})
  {
    try
    {
      ReadSh(dir.File(name));
      // ADD_FAILURE records the failure and carries on, so the second file is still tried when the
      // first one is wrongly accepted.
      ADD_FAILURE() << name;
    }
    catch (const itk::ImageFileReaderException &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("SH order larger 12 not supported"), std::string::npos) << name;
    }
  }
  EXPECT_THROW(ReadSh(""), itk::ImageFileReaderException);
}

TEST(ShImageWriter, RefusesWhatItCannotWriteAndDoesNotForceNrrdOnOtherNames)
{
  vorn::testing::TemporaryDirectory dir;
  // None of these is a count the writer takes: 1 would be order 0 and 120 order 14, while 9 fits
  // no order.
  for (unsigned int n : {1u, 3u, 9u, 120u})
  {
    auto vectors = files::Vector3D({2, 2, 2}, n);
    auto image = vorn::ShImage::New();
    // The cast fills the image that target already points to, so the voxels end up in the ShImage
    // itself and it keeps its type.
    itk::SmartPointer<vorn::Image> target = image.GetPointer();
    vorn::CastToVornImage(vectors.GetPointer(), target);
    vorn::ShImageWriter writer;
    writer.SetInput(image);
    writer.SetOutputLocation(dir.File("x.shi"));
    EXPECT_THROW(writer.Write(), vorn::Exception) << n;
  }
  vorn::ShImageWriter writer;
  // An SH image that was never initialised must be refused as well, not written as an empty file.
  writer.SetInput(vorn::ShImage::New());
  writer.SetOutputLocation(dir.File("empty.shi"));
  EXPECT_THROW(writer.Write(), vorn::Exception);

  files::Write(files::Scalar4D({2, 2, 2, 15}, Coefficient).GetPointer(), dir.File("a.nrrd"));
  auto image = ReadSh(dir.File("a.nrrd"));
  // ".shi" whatever its case, dots in the stem too; X.NRRD is NRRD, not NIfTI.
  vorn::IOUtil::Save(image, "SH_IMAGE", dir.File("X.SHI"), false);
  EXPECT_TRUE(ReadSh(dir.File("X.SHI")));
  vorn::IOUtil::Save(image, "SH_IMAGE", dir.File("X.NRRD"), false);
  {
    // A NRRD file starts with the letters NRRD followed by its format version. rfind with position
    // 0 can match only at the very start, so this tests the prefix and leaves the version open.
    std::ifstream header(dir.File("X.NRRD"));
    std::string magic;
    header >> magic;
    EXPECT_EQ(magic.rfind("NRRD", 0), 0u) << magic;
  }
  vorn::IOUtil::Save(image, "SH_IMAGE", dir.File("subject.fit.shi"), false);
  EXPECT_TRUE(ReadSh(dir.File("subject.fit.shi")));
  EXPECT_THROW(vorn::IOUtil::Save(image, dir.File("no/such/folder/a.shi")), itk::ExceptionObject);
}

TEST(NrrdOdfImageReader, RoundTripQbiNameAndComponentCounts)
{
  vorn::testing::TemporaryDirectory dir;
  // The IO is set by hand because ITK's NRRD IO goes by .nrrd and .nhdr names when the writer has
  // to choose one, and the names used here end in .odf.
  auto write = [&](unsigned int n, const std::string &name)
  {
    auto writer = itk::ImageFileWriter<itk::VectorImage<float, 3>>::New();
    writer->SetInput(files::Vector3D({2, 3, 2}, n));
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(dir.File(name));
    writer->Update();
  };
  // More values than the 252 directions of the ODF type are accepted, and the surplus is dropped.
  write(300, "wide.odf");
  auto odf = vorn::IOUtil::Load<vorn::OdfImage>(dir.File("wide.odf"));
  ASSERT_TRUE(odf);
  EXPECT_EQ(odf->GetPixelType(0).GetNumberOfComponents(), 252u);

  vorn::IOUtil::Save(odf, dir.File("out.odf"));
  // The same bytes under the other extension must load as the same ODF image, so the voxel and
  // origin comparison below needs no tolerance.
  std::filesystem::copy_file(dir.File("out.odf"), dir.File("out.qbi"));
  auto plain = files::Read<itk::VectorImage<float, 3>>(dir.File("out.odf"), itk::NrrdImageIO::New());
  ASSERT_EQ(plain->GetNumberOfComponentsPerPixel(), 252u);
  const itk::Index<3> i{{1, 2, 1}};
  // Component 251 of voxel (1,2,1) is 251121.5, which a float holds exactly. It shows that the
  // first 252 of the 300 values were kept in their order.
  EXPECT_EQ(plain->GetPixel(i)[251], 1000.0f * 251 + 100 + 20 + 1 + 0.5f);
  EXPECT_EQ(plain->GetSpacing()[0], 1.5);
  auto qbi = vorn::IOUtil::Load<vorn::OdfImage>(dir.File("out.qbi"));
  ASSERT_TRUE(qbi);
  itk::Image<itk::Vector<float, 252>, 3>::Pointer a, b;
  vorn::CastToItkImage(odf.GetPointer(), a);
  vorn::CastToItkImage(qbi.GetPointer(), b);
  EXPECT_EQ(a->GetPixel(i), b->GetPixel(i));
  EXPECT_EQ(b->GetOrigin(), a->GetOrigin());

  // Fewer than 252 values cannot fill a voxel, so the reader must refuse the file and name the
  // count it found.
  write(100, "narrow.odf");
  vorn::NrrdOdfImageReader reader;
  reader.SetInput(dir.File("narrow.odf"));
  try
  {
    reader.Read();
    ADD_FAILURE();
  }
  catch (const itk::ImageFileReaderException &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("holds 100 values per voxel"), std::string::npos)
        << e.GetDescription();
  }
  // This file has the right 252 values per voxel, so the refusal must come from its being NIfTI
  // and not from the count.
  files::Write(files::Vector3D({2, 2, 2}, 252).GetPointer(), dir.File("n.nii"));
  reader.SetInput(dir.File("n.nii"));
  EXPECT_THROW(reader.Read(), itk::ImageFileReaderException);
  EXPECT_THROW(vorn::IOUtil::Save(odf, dir.File("no/such/folder/a.odf")), itk::ExceptionObject);
}
