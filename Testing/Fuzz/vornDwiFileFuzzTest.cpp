// Mutants of DWI files (NRRD raw and gzip, NIfTI plain and gzip with its
// b-value and b-vector files, a scanner's 2dseq scan folder with its method and
// visu_pars files) and of plain images (masks and reference images through the
// generic reader: NIfTI plain and gzip, NRRD, compressed MetaImage): each is refused with the toolkit's exception or read into a
// DWI on which a tensor fit runs to its end or throws.

#include "vornFuzzSeeds.h"

#include "vornBrukerScanFixture.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <cmath>
#include <locale>
#include <sstream>

// The tensor fit of the tensor reconstruction app, compiled here as the app
// compiles it: the program links no model library.
template class itk::DiffusionTensorFitImageFilter<short, float>;

using namespace vorn::testing;
using Helper = vorn::DiffusionPropertyHelper;

namespace
{
  using ItkDwi = itk::VectorImage<short, 3>;
  constexpr unsigned int Volumes = 7;

  /** A 4x4x3 DWI of 7 volumes: b = 0, then six directions at b = 1000;
   *  oblique, with a measurement frame; the signal falls with b. */
  vorn::Image::Pointer SmallDwi()
  {
    auto itkImage = ItkDwi::New();
    ItkDwi::SizeType size = {{4, 4, 3}};
    itkImage->SetRegions(size);
    itkImage->SetNumberOfComponentsPerPixel(Volumes);
    const double spacing[3] = {2, 2, 2.5};
    const double origin[3] = {-4, 3, 10};
    itkImage->SetSpacing(spacing);
    itkImage->SetOrigin(origin);
    ItkDwi::DirectionType direction;
    direction.SetIdentity();
    direction[0][0] = direction[1][1] = std::cos(0.3);
    direction[0][1] = -std::sin(0.3);
    direction[1][0] = std::sin(0.3);
    itkImage->SetDirection(direction);
    itkImage->Allocate();
    short *values = itkImage->GetBufferPointer();
    for (std::size_t v = 0; v < 4 * 4 * 3; ++v)
      for (unsigned int k = 0; k < Volumes; ++k)
        values[v * Volumes + k] = static_cast<short>(k == 0 ? 1000 + v : 400 + 20 * k + v);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(itkImage.GetPointer(), image);

    auto directions = vorn::GradientDirectionsContainerType::New();
    const double g[Volumes][3] = {{0, 0, 0}, {1, 0, 0},       {0, 1, 0},       {0, 0, 1},
                                  {0.7071, 0.7071, 0}, {0, 0.7071, 0.7071}, {0.7071, 0, 0.7071}};
    for (const auto &d : g)
      directions->push_back(vorn::GradientDirectionType(d[0], d[1], d[2]));
    vorn::MeasurementFrameType frame;
    frame.set_identity();
    frame(0, 0) = -1;
    Helper::SetOriginalGradientContainer(image, directions.GetPointer());
    Helper::SetMeasurementFrame(image, frame);
    Helper::SetReferenceBValue(image, 1000);
    Helper::InitializeImage(image);
    return image;
  }

  /** The same NRRD with its data uncompressed ("encoding: raw"). */
  std::string RawNrrd(const std::string &gzipNrrd, const vorn::Image *dwi)
  {
    std::string header = gzipNrrd.substr(0, NrrdFile("", gzipNrrd).headerEnd);
    const auto at = header.find("encoding: gzip");
    if (at == std::string::npos)
      throw std::runtime_error("the DWI writer no longer writes gzip NRRD");
    header.replace(at, 14, "encoding: raw");
    ItkDwi::Pointer itkDwi;
    vorn::CastToItkImage(dwi, itkDwi);
    const std::size_t bytes = itkDwi->GetLargestPossibleRegion().GetNumberOfPixels() * Volumes * sizeof(short);
    return header + std::string(reinterpret_cast<const char *>(itkDwi->GetBufferPointer()), bytes);
  }

  /** The tensor fit of the tensor reconstruction app on a DWI that was read. */
  void FitTensors(const vorn::Image::Pointer &dwi)
  {
    auto view = vorn::ImageToItk<ItkDwi>::New();
    view->SetInput(dwi.GetPointer());
    view->Update();
    auto filter = itk::DiffusionTensorFitImageFilter<short, float>::New();
    filter->SetGradientImage(Helper::GetGradientContainer(dwi), view->GetOutput());
    filter->SetBValue(Helper::GetReferenceBValue(dwi));
    filter->SetNumberOfWorkUnits(1);
    filter->Update();
  }

  vorn::Image::Pointer LoadImage(const std::string &path)
  {
    const vorn::BaseData::Pointer data = LoadFirst(path);
    vorn::Image::Pointer image = dynamic_cast<vorn::Image *>(data.GetPointer());
    if (image.IsNull())
      throw vorn::Exception(__FILE__, __LINE__, "not an image", "fuzz");
    return image;
  }

  void FuzzDwi(const std::string &format, const FuzzSeed &seed, unsigned int mutants)
  {
    const FuzzCounts counts = FuzzReader<vorn::Image::Pointer>(format, seed, mutants, LoadImage, [](const vorn::Image::Pointer &image) {
      if (!Helper::IsDiffusionWeightedImage(image))
        return;
      // A tensor fit needs six gradient directions; smaller DWIs are written instead.
      if (Helper::GetGradientContainer(image)->Size() >= Volumes)
        FitTensors(image);
      else
      {
        TemporaryDirectory out;
        vorn::IOUtil::Save(image, out.File("copy.nrrd"));
      }
    });
    EXPECT_GT(counts.refused, 0u) << format << ": no mutant was refused: the mutations do not reach the reader";
  }

  struct DwiFiles
  {
    TemporaryDirectory folder;
    vorn::Image::Pointer dwi = SmallDwi();
    DwiFiles()
    {
      vorn::IOUtil::Save(dwi, folder.File("dwi.nrrd"));
      vorn::IOUtil::Save(dwi, folder.File("dwi.nii"));
    }
  };
} // namespace

// One test per format, so that each runs in a process of its own under CTest.
TEST(DwiFileFuzz, NrrdGzip)
{
  DwiFiles files;
  FuzzDwi("DWI NRRD (gzip)", FuzzSeed{{NrrdFile("dwi.nrrd", FileBytes(files.folder.File("dwi.nrrd")))}, true}, 300);
}

TEST(DwiFileFuzz, NrrdRaw)
{
  DwiFiles files;
  const std::string gzip = FileBytes(files.folder.File("dwi.nrrd"));
  FuzzDwi("DWI NRRD (raw)", FuzzSeed{{NrrdFile("dwi.dwi", RawNrrd(gzip, files.dwi))}, true}, 300);
}

TEST(DwiFileFuzz, NiftiWithBvalsAndBvecs)
{
  DwiFiles files;
  FuzzDwi("DWI NIfTI",
          FuzzSeed{{NiftiFile("dwi.nii", FileBytes(files.folder.File("dwi.nii"))),
                    TextFile("dwi.bvals", FileBytes(files.folder.File("dwi.bvals"))),
                    TextFile("dwi.bvecs", FileBytes(files.folder.File("dwi.bvecs")))},
                   true},
          300);
}

TEST(DwiFileFuzz, NiftiGzipWithBvalsAndBvecs)
{
  DwiFiles files;
  vorn::IOUtil::Save(files.dwi, files.folder.File("dwi.nii.gz"));
  FuzzDwi("DWI NIfTI (gzip)",
          FuzzSeed{{CompressedFile("dwi.nii.gz", FileBytes(files.folder.File("dwi.nii.gz"))),
                    TextFile("dwi.bvals", FileBytes(files.folder.File("dwi.bvals"))),
                    TextFile("dwi.bvecs", FileBytes(files.folder.File("dwi.bvecs")))},
                   true},
          200);
}

namespace
{
  /** A scaled FSL table, as DSI exports write one: every weighted b-value
   *  the largest, the vectors' squared lengths the fractions of it (b 1000,
   *  2000 and 3000), as three rows. */
  const char *const ScaledBvals = "0 3000 3000 3000 3000 3000 3000\n";
  const char *const ScaledBvecs = "0 0.57735027 0 0 0.70710678 0 0.70710678\n"
                                  "0 0 0.57735027 0 0.70710678 0.57735027 0\n"
                                  "0 0 0 0.81649658 0 0.57735027 0.70710678\n";

  /** The vector lengths of a three-row table changed: one volume's vector
   *  or all of them scaled by a factor (to nothing, below and above the
   *  tolerance of unit length, to lengths whose squares underflow or
   *  overflow, reversed) or made unit. */
  std::string MutateVectorLengths(std::string &bytes, std::mt19937_64 &random)
  {
    std::istringstream in(bytes);
    in.imbue(std::locale::classic());
    std::vector<double> v;
    for (double x; in >> x;)
      v.push_back(x);
    if (v.size() % 3 != 0 || v.empty())
      return "vector lengths: no table of three rows, unchanged";
    const std::size_t n = v.size() / 3;
    auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    static const double factors[] = {0, 1e-200, 1e-7, 0.05, 0.5, 0.996, 1.004, 1.5, 3, 1e10, 1e160, -1};
    const std::size_t volume = pick(n + 1); // n: every volume
    const std::size_t f = pick(sizeof(factors) / sizeof(*factors) + 1); // the last: unit length
    std::string what = "vector lengths: " + (volume == n ? std::string("every vector") : "the vector of volume " + std::to_string(volume));
    what += f == sizeof(factors) / sizeof(*factors) ? " made unit" : " scaled by " + std::to_string(factors[f]);
    for (std::size_t i = 0; i < n; ++i)
    {
      if (volume != n && i != volume)
        continue;
      const double length = std::sqrt(v[i] * v[i] + v[n + i] * v[n + i] + v[2 * n + i] * v[2 * n + i]);
      const double factor = f == sizeof(factors) / sizeof(*factors) ? (length > 0 ? 1 / length : 1) : factors[f];
      for (std::size_t axis = 0; axis < 3; ++axis)
        v[axis * n + i] *= factor;
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
      for (std::size_t i = 0; i < n; ++i)
        out << (i > 0 ? " " : "") << v[axis * n + i];
      out << "\n";
    }
    bytes = out.str();
    return what;
  }
} // namespace

// A scaled b-vector table beside a sound DWI: every mutant damages the
// table, half of them its vectors' lengths.
TEST(DwiFileFuzz, NiftiWithScaledBvecs)
{
  DwiFiles files;
  FuzzFile bvecs = TextFile("dwi.bvecs", ScaledBvecs);
  bvecs.ownMutation = MutateVectorLengths;
  FuzzSeed seed{{NiftiFile("dwi.nii", FileBytes(files.folder.File("dwi.nii"))), TextFile("dwi.bvals", ScaledBvals), bvecs},
                true};
  seed.mutatedFile = 2;
  FuzzDwi("DWI NIfTI, scaled b-vectors", seed, 200);
}

namespace
{
  /** A float mask of 4 x 3 x 2 written as the named file (compressed where
   *  its format can be), read back through the generic reader. */
  void FuzzPlainImage(const std::string &format,
                      const std::string &name,
                      FuzzFile (*describe)(const std::string &, const std::string &))
  {
    TemporaryDirectory folder;
    using Mask = itk::Image<float, 3>;
    auto mask = Mask::New();
    Mask::SizeType size = {{4, 3, 2}};
    mask->SetRegions(size);
    const double spacing[3] = {1.5, 1, 2};
    mask->SetSpacing(spacing);
    mask->Allocate();
    for (std::size_t i = 0; i < 24; ++i)
      mask->GetBufferPointer()[i] = static_cast<float>(i % 3);
    auto writer = itk::ImageFileWriter<Mask>::New();
    writer->SetInput(mask);
    writer->SetFileName(folder.File(name));
    writer->SetUseCompression(describe == CompressedFile || describe == MetaImageFile);
    writer->Update();
    auto use = [](const vorn::Image::Pointer &image) {
      TemporaryDirectory out;
      vorn::IOUtil::Save(image, out.File("copy.nrrd"));
    };
    const std::string bytes = FileBytes(folder.File(name));
    FuzzReader<vorn::Image::Pointer>(format, FuzzSeed{{describe(name, bytes)}, true}, 200, LoadImage, use);
  }
} // namespace

TEST(DwiFileFuzz, PlainNiftiThroughTheGenericReader)
{
  FuzzPlainImage("image NIfTI", "mask.nii", NiftiFile);
}

TEST(DwiFileFuzz, CompressedNiftiThroughTheGenericReader)
{
  FuzzPlainImage("image NIfTI (gzip)", "mask.nii.gz", CompressedFile);
}

TEST(DwiFileFuzz, CompressedMetaImageThroughTheGenericReader)
{
  FuzzPlainImage("image MetaImage (compressed)", "mask.mha", MetaImageFile);
}

TEST(DwiFileFuzz, PlainNrrdThroughTheGenericReader)
{
  FuzzPlainImage("image NRRD", "mask.nrrd", NrrdFile);
}

TEST(DwiFileFuzz, ScannerScanFolder)
{
  TemporaryDirectory folder;
  const std::string data = vorn::testing::bruker::WriteScan(folder.Path() / "7");
  // The voxels are frames of X x Y 16-bit values: every frame start is a part.
  std::vector<std::size_t> frames;
  for (std::size_t f = 1; f < vorn::testing::bruker::Frames; ++f)
    frames.push_back(f * vorn::testing::bruker::X * vorn::testing::bruker::Y * 2);
  FuzzDwi("DWI scanner 2dseq",
          FuzzSeed{{FuzzFile{"7/pdata/1/2dseq", FileBytes(data), 0, false, {}, frames},
                    TextFile("7/pdata/1/visu_pars", FileBytes(folder.File("7/pdata/1/visu_pars"))),
                    TextFile("7/method", FileBytes(folder.File("7/method")))}},
          400);
}
