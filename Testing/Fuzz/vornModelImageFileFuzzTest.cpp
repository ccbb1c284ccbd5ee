// Mutants of model image files (tensor ".dti" as NRRD, raw and gzip, and as
// NIfTI, FSL's six volumes and the symmetric-matrix intent's 5-D layout, ODF ".odf" raw and gzip, spherical harmonics ".shi" and ".nii.gz",
// peaks ".peak" and ".nii.gz"): each is refused with the toolkit's exception or
// read into an image that can be written again.

#include "vornFuzzSeeds.h"

#include "vornIOUtil.h"
#include "vornImage.h"

#include <itkDiffusionTensor3D.h>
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

  /** Tensors of 3 x 2 x 2 voxels, as the tensor image is held. */
  itk::Image<itk::DiffusionTensor3D<float>, 3>::Pointer Tensors()
  {
    auto image = itk::Image<itk::DiffusionTensor3D<float>, 3>::New();
    image->SetRegions(itk::Size<3>{{3, 2, 2}});
    Place(image.GetPointer());
    image->Allocate();
    auto *voxel = image->GetBufferPointer();
    for (std::size_t v = 0; v < 12; ++v)
      for (unsigned int c = 0; c < 6; ++c)
        voxel[v][c] = static_cast<float>((c == 0 || c == 3 || c == 5) ? 1.0 + 0.01 * v : 0.001 * (v + c));
    return image;
  }

  /** The tensor NIfTI as the toolkit writes it: ITK's NIfTI IO lays a tensor
   *  image out in the symmetric-matrix intent's own layout (5-D, dim[5] 6,
   *  intent 1005) and the writer sets intent_p1, the order, to 3. Its fields
   *  are those of every NIfTI-1 image and, set to the values the tensor
   *  reader tells apart, the extents, intent, order and datatype. */
  FuzzFile SymmetricMatrixNifti(const std::string &name)
  {
    std::string bytes = Written(Tensors().GetPointer(), itk::NiftiImageIO::New(), "t.nii");
    const float order = 3;
    std::memcpy(&bytes[56], &order, 4);
    FuzzFile file = NiftiFile(name, bytes);
    const std::vector<double> extents = {0, 1, 2, 3, 5, 6, 9, 7, -1};
    for (std::size_t d : {0u, 4u, 5u, 6u})
      file.fields.push_back({40 + 2 * d, BinaryField::Int16, extents});
    file.fields.push_back({68, BinaryField::Int16, {0, 1005, 1006, 1007, 1004, 2003}}); // intent_code
    file.fields.push_back({56, BinaryField::Float32, {0, 1, 2, 3, 4, 6, -3, 2.9}});     // intent_p1
    file.fields.push_back({70, BinaryField::Int16, {0, 2, 4, 8, 16, 32, 64, 128, 512, 1536, 2304}}); // datatype
    return file;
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

TEST(ModelImageFileFuzz, TensorNiftiSymmetricMatrix)
{
  Fuzz("tensor NIfTI, symmetric matrices (.nii)", SymmetricMatrixNifti("tensors.nii"), 250, ".dti");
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
