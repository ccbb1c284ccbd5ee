// NIfTI headers as every reader of the toolkit reads them: damaged fields
// (vox_offset, extents, datatype, magic, transform codes) refused by the DWI
// reader and by the image reader alike, in one line naming the file and the
// field, with no library's text beside it; integer
// voxels with scl_slope and scl_inter read as their scaled values; names in
// upper case read as in lower case.

#include "vornDiffusionImageIOTestSupport.h"
#include "vornGzipFile.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornTestCaptureStreams.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using vorn::testing::ThrownText;
using vorn::testing::WriteText;

namespace
{
  using ImageType = itk::Image<short, 4>;
  constexpr unsigned int Volumes = 3;

  /** A plain NIfTI-1 of int16, 2x2x1 and 3 volumes unless `size` says
   *  otherwise (voxel v of volume k holds 100 + 10 k + v), with FSL files
   *  beside it when `dwi`. */
  void WriteNifti(const std::string &path, bool dwi, ImageType::SizeType size = {{2, 2, 1, Volumes}})
  {
    auto image = ImageType::New();
    image->SetRegions(size);
    image->Allocate();
    short *values = image->GetBufferPointer();
    const std::size_t voxels = size[0] * size[1] * size[2];
    for (std::size_t i = 0; i < voxels * size[3]; ++i)
      values[i] = static_cast<short>(100 + 10 * (i / voxels) + i % voxels);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->Update();
    if (dwi)
    {
      const std::string stem = path.substr(0, path.size() - 4);
      WriteText(stem + ".bvals", "0 1000 1000\n");
      WriteText(stem + ".bvecs", "0 1 0\n0 0 1\n0 0 0\n");
    }
  }

  template <typename T>
  void Patch(const std::string &path, std::size_t offset, T value)
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char *>(&value), sizeof(value));
  }

  /** The one-line refusal: the file named, the reason given, no library noise. */
  void ExpectRefusal(const std::string &text, const std::string &path, const std::string &reason)
  {
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    for (const char *noise : {".cxx", ".cpp:", "(0x", "ITK ERROR", "** ERROR"})
      EXPECT_EQ(text.find(noise), std::string::npos) << text;
  }

  // NIfTI-1 header offsets.
  constexpr std::size_t Dim1 = 42, Dim3 = 46, Datatype = 70, Qfac = 76, VoxOffset = 108, SclSlope = 112, SclInter = 116,
                        QformCode = 252, SformCode = 254, SrowX = 280, Magic = 344;
} // namespace

TEST(DiffusionImageNiftiHeader, DamagedFieldsAreRefusedByEveryReaderNamingTheField)
{
  struct Case
  {
    const char *name;
    std::function<void(const std::string &)> damage;
    const char *reason;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
    // nibabel reads the header bytes as pixels here; the toolkit read from byte 348
    {"offset-zero", [](const std::string &p) { Patch(p, VoxOffset, 0.0f); }, "vox_offset 0,"},
    {"offset-negative", [](const std::string &p) { Patch(p, VoxOffset, -1000.0f); }, "vox_offset -1000"},
    {"offset-nan", [nan](const std::string &p) { Patch(p, VoxOffset, nan); }, "vox_offset nan"},
    {"offset-huge", [](const std::string &p) { Patch(p, VoxOffset, 1e20f); }, "vox_offset 1e+20"},
    {"offset-in-header", [](const std::string &p) { Patch(p, VoxOffset, 348.0f); }, "vox_offset 348"},
    {"extent-zero", [](const std::string &p) { Patch(p, Dim1, std::int16_t(0)); }, "dim[1] = 0"},
    {"extent-negative", [](const std::string &p) { Patch(p, Dim1, std::int16_t(-3)); }, "dim[1] = -3"},
    {"datatype", [](const std::string &p) { Patch(p, Datatype, std::int16_t(77)); }, "datatype 77"},
    {"magic", [](const std::string &p) { Patch(p, Magic, std::int32_t(0x00372b6e)); }, "no \"n+1\" or \"n+2\""},
    {"inter-nan", [nan](const std::string &p) { Patch(p, SclSlope, 2.0f), Patch(p, SclInter, nan); }, "scl_inter nan"},
    // nibabel drops a form whose code the format does not define, the NIfTI
    // library places the image by it
    {"sform-code", [](const std::string &p) { Patch(p, SformCode, std::int16_t(1025)); },
     "sform_code 1025, which is no NIfTI transform code (0 to 5)"},
    {"qform-code", [](const std::string &p) { Patch(p, QformCode, std::int16_t(-1)); }, "qform_code -1,"},
    // nibabel reads qfac -0.5 as 1, the NIfTI library as -1
    {"qfac", [](const std::string &p) { Patch(p, Qfac, -0.5f); }, "qfac (pixdim[0]) -0.5, not -1 or 1"},
    // the image would take 1 mm instead
    {"voxel-size", [](const std::string &p) { Patch(p, Qfac + 4, 1e-30f); }, "pixdim[1] 1e-30, a voxel size below"},
    // A subnormal float in the sform, on which the numerics library's
    // decomposition fails (and says so on std::cerr), and more slices than
    // the file holds: the refusal is the only text.
    {"subnormal-sform-cut",
     [](const std::string &p) {
       Patch(p, SformCode, std::int16_t(1)), Patch(p, SrowX + 4, 9.18e-41f), Patch(p, Dim3, std::int16_t(2051));
     },
     "49224 bytes of pixels"},
  };
  vorn::testing::TemporaryDirectory dir;
  for (const Case &c : cases)
    for (const bool compressed : {false, true})
      for (const bool dwi : {true, false})
      {
        const std::string stem = dir.File(std::string(c.name) + (dwi ? "-dwi" : "-image"));
        WriteNifti(stem + ".nii", dwi);
        c.damage(stem + ".nii");
        std::string path = stem + ".nii";
        if (compressed)
        {
          vorn::GzipFile(path, path + ".gz");
          path += ".gz";
        }
        SCOPED_TRACE(path);
        const vorn::testing::CaptureStreams streams;
        ExpectRefusal(ThrownText([&] { vorn::IOUtil::Load(path); }), path, c.reason);
        EXPECT_EQ(streams.Err(), "");
      }
}

TEST(DiffusionImageNiftiHeader, ScaledIntegersReadAsTheirValuesAndUpperCaseNamesAsLowerCase)
{
  vorn::testing::TemporaryDirectory dir;
  // Integer voxels with scl_slope 2 and scl_inter 10 (what dcm2niix writes
  // for a rescaled series): whole numbers in range, held as they are.
  WriteNifti(dir.File("scaled.nii"), true);
  Patch(dir.File("scaled.nii"), SclSlope, 2.0f);
  Patch(dir.File("scaled.nii"), SclInter, 10.0f);
  const std::vector<short> voxels =
    vorn::testing::Voxels(dynamic_cast<vorn::Image *>(vorn::IOUtil::Load(dir.File("scaled.nii")).at(0).GetPointer()));
  ASSERT_EQ(voxels.size(), 4u * Volumes);
  for (unsigned int v = 0; v < 4; ++v)
    for (unsigned int k = 0; k < Volumes; ++k)
      EXPECT_EQ(voxels[v * Volumes + k], 2 * (100 + 10 * k + v) + 10) << "voxel " << v << ", volume " << k;

  // The same through the image reader, whose size check weighs the stored
  // type, not the float the IO scales to (which would need more bytes than
  // the file holds).
  WriteNifti(dir.File("image.nii"), false, {{8, 8, 4, 1}});
  Patch(dir.File("image.nii"), SclSlope, 0.5f);
  const std::vector<vorn::BaseData::Pointer> loaded = vorn::IOUtil::Load(dir.File("image.nii"));
  const auto *image = dynamic_cast<const vorn::Image *>(loaded.at(0).GetPointer());
  ASSERT_NE(image, nullptr);
  itk::Image<float, 4>::Pointer scaled;
  vorn::CastToItkImage(image, scaled);
  ASSERT_EQ(scaled->GetLargestPossibleRegion().GetNumberOfPixels(), 256u);
  EXPECT_FLOAT_EQ(scaled->GetBufferPointer()[123], 0.5f * (100 + 123));

  // Upper-case names: the format by its extension whatever its case.
  WriteNifti(dir.File("UP.nii"), false);
  vorn::GzipFile(dir.File("UP.nii"), dir.File("UP.NII.GZ"));
  EXPECT_EQ(ThrownText([&] { vorn::IOUtil::Load(dir.File("UP.NII.GZ")); }), "");
}
