// Mutants of model image files (tensor ".dti" as NRRD, raw and gzip, and as
// NIfTI, ODF ".odf" raw and gzip, spherical harmonics ".shi" and ".nii.gz",
// peaks ".peak" and ".nii.gz"): each is refused with the toolkit's exception or
// read into an image that can be written again.

#include "vornFuzzSeeds.h"

#include "vornIOUtil.h"
#include "vornImage.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

using namespace vorn::testing;

namespace
{
  /** Writes a file with the given IO (compressed when asked, where the IO
   *  can) and returns its bytes. */
  template <typename TImage>
  std::string Written(const TImage *image, itk::ImageIOBase *io, const std::string &name, bool compressed = false)
  {
    TemporaryDirectory folder;
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetImageIO(io);
    writer->SetFileName(folder.File(name));
    writer->SetUseCompression(compressed);
    writer->Update();
    return FileBytes(folder.File(name));
  }

  template <typename TImage>
  void Place(TImage *image)
  {
    const double spacing[4] = {1.5, 2, 2.5, 1};
    image->SetSpacing(spacing);
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    direction[0][0] = direction[1][1] = 0;
    direction[0][1] = -1;
    direction[1][0] = 1;
    image->SetDirection(direction);
  }

  itk::VectorImage<float, 3>::Pointer Vectors(unsigned int components)
  {
    auto image = itk::VectorImage<float, 3>::New();
    image->SetRegions(itk::Size<3>{{3, 2, 2}});
    image->SetVectorLength(components);
    Place(image.GetPointer());
    image->Allocate();
    float *values = image->GetBufferPointer();
    for (std::size_t i = 0; i < 12 * components; ++i)
      values[i] = static_cast<float>((i % components == 0 || i % components == 3 || i % components == 5) ? 1.0 + 0.01 * i
                                                                                                          : 0.001 * i);
    return image;
  }

  itk::Image<float, 4>::Pointer Volumes(unsigned int count)
  {
    auto image = itk::Image<float, 4>::New();
    image->SetRegions(itk::Size<4>{{3, 2, 2, count}});
    Place(image.GetPointer());
    image->Allocate();
    std::size_t i = 0;
    for (itk::ImageRegionIteratorWithIndex<itk::Image<float, 4>> it(image, image->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
      it.Set(static_cast<float>(0.1 + 0.01 * (i++ % 17)));
    return image;
  }

  /** writeAs: the extension a read image is written to again. */
  void Fuzz(const std::string &format, const FuzzFile &file, unsigned int mutants, const std::string &writeAs)
  {
    const FuzzCounts counts = FuzzReader<vorn::BaseData::Pointer>(
      format, FuzzSeed{{file}, true}, mutants, LoadFirst, [&writeAs](const vorn::BaseData::Pointer &data) {
        TemporaryDirectory folder;
        vorn::IOUtil::Save(data, folder.File("copy" + writeAs));
      });
    EXPECT_GT(counts.refused, 0u) << format << ": no mutant was refused: the mutations do not reach the reader";
  }
} // namespace

// One test per format, so that each runs in a process of its own under CTest.
TEST(ModelImageFileFuzz, TensorNrrd)
{
  Fuzz("tensor NRRD (.dti)", NrrdFile("tensors.dti", Written(Vectors(6).GetPointer(), itk::NrrdImageIO::New(), "t.nrrd")),
       250, ".dti");
}

TEST(ModelImageFileFuzz, TensorNrrdGzip)
{
  Fuzz("tensor NRRD (.dti, gzip)",
       NrrdFile("tensors.dti", Written(Vectors(6).GetPointer(), itk::NrrdImageIO::New(), "t.nrrd", true)), 150, ".dti");
}

TEST(ModelImageFileFuzz, TensorNifti)
{
  Fuzz("tensor NIfTI (.dti)",
       NiftiFile("tensors.dti", Written(Volumes(6).GetPointer(), itk::NiftiImageIO::New(), "t.nii")), 250, ".dti");
}

TEST(ModelImageFileFuzz, Odf)
{
  Fuzz("ODF (.odf)", NrrdFile("odfs.odf", Written(Vectors(252).GetPointer(), itk::NrrdImageIO::New(), "o.nrrd")), 150, ".odf");
}

TEST(ModelImageFileFuzz, OdfGzip)
{
  Fuzz("ODF (.odf, gzip)",
       NrrdFile("odfs.odf", Written(Vectors(252).GetPointer(), itk::NrrdImageIO::New(), "o.nrrd", true)), 100, ".odf");
}

TEST(ModelImageFileFuzz, SphericalHarmonics)
{
  Fuzz("SH (.shi)", NrrdFile("coefficients.shi", Written(Volumes(15).GetPointer(), itk::NrrdImageIO::New(), "s.nrrd")),
       200, ".shi");
}

TEST(ModelImageFileFuzz, SphericalHarmonicsNiftiGzip)
{
  Fuzz("SH (.nii.gz)",
       CompressedFile("coefficients.nii.gz", Written(Volumes(15).GetPointer(), itk::NiftiImageIO::New(), "s.nii.gz")),
       150, ".nii.gz");
}

TEST(ModelImageFileFuzz, PeaksNiftiGzip)
{
  Fuzz("peaks (.nii.gz)",
       CompressedFile("peaks.nii.gz", Written(Volumes(9).GetPointer(), itk::NiftiImageIO::New(), "p.nii.gz")), 150,
       ".nrrd");
}

TEST(ModelImageFileFuzz, Peaks)
{
  Fuzz("peaks (.peak)", NrrdFile("peaks.peak", Written(Volumes(6).GetPointer(), itk::NrrdImageIO::New(), "p.nrrd")),
       200, ".nrrd");
}
