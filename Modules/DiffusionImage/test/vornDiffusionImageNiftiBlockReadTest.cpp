// NIfTI DWIs are decoded a few volumes at a time straight into the DWI, int16
// as stored, other types converted after a first pass for their range: the
// voxels must come out in place whatever the block boundaries, and a file
// whose data ends early, or whose compressed stream is cut or damaged after
// the pixels, must be refused by name.
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace
{
  /** volumes volumes of size^3 voxels, voxel v of volume k holding (7 k + v) mod 30011. */
  template <typename TPixel = short>
  void WriteLargeNifti(const std::string &path, unsigned int size, unsigned int volumes)
  {
    using ImageType = itk::Image<TPixel, 4>;
    auto image = ImageType::New();
    image->SetRegions(typename ImageType::SizeType{{size, size, size, volumes}});
    image->Allocate();
    const std::size_t voxels = static_cast<std::size_t>(size) * size * size;
    for (std::size_t k = 0; k < volumes; ++k)
      for (std::size_t v = 0; v < voxels; ++v)
        image->GetBufferPointer()[k * voxels + v] = static_cast<TPixel>((7 * k + v) % 30011);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->Update();

    std::ostringstream bvals, bvecs[3];
    for (unsigned int k = 0; k < volumes; ++k)
    {
      bvals << (k == 0 ? 0 : 1000) << " ";
      for (unsigned int i = 0; i < 3; ++i)
        bvecs[i] << (k != 0 && (k % 3) == i ? 1 : 0) << " ";
    }
    const std::string stem = path.substr(0, path.find(".nii"));
    vorn::testing::WriteText(stem + ".bvals", bvals.str() + "\n");
    vorn::testing::WriteText(stem + ".bvecs", bvecs[0].str() + "\n" + bvecs[1].str() + "\n" + bvecs[2].str() + "\n");
  }

  vorn::Image::Pointer Read(const std::string &path)
  {
    std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
    reader->SetInput(path);
    return dynamic_cast<vorn::Image *>(reader->DoRead().at(0).GetPointer());
  }
} // namespace

// 2^18 voxels a volume: a block holds 15 volumes, so 40 volumes take three blocks, the last one short, and
// the two decoding buffers are each used again.
TEST(DiffusionImageNiftiReader, VolumesAcrossBlocksLandInTheirVoxels)
{
  vorn::testing::TemporaryDirectory dir;
  const unsigned int size = 64, volumes = 40;
  for (const char *name : {"dwi.nii", "dwi.nii.gz"})
  {
    SCOPED_TRACE(name);
    WriteLargeNifti(dir.File(name), size, volumes);
    const std::vector<short> values = vorn::testing::Voxels(Read(dir.File(name)));
    const std::size_t voxels = static_cast<std::size_t>(size) * size * size;
    ASSERT_EQ(values.size(), voxels * volumes);
    std::size_t wrong = 0;
    for (std::size_t v = 0; v < voxels; ++v)
      for (std::size_t k = 0; k < volumes; ++k)
        wrong += values[v * volumes + k] != static_cast<short>((7 * k + v) % 30011);
    EXPECT_EQ(wrong, 0u);
  }
}

// 48^3 float voxels a volume, values with a fractional part: a block holds 18 volumes, so 20 take two, the
// last one short, on both passes. The largest magnitude lies in the last volume, so the one factor for the
// whole image (32767 / 65534.5 cut to six digits) must come from a pass over all of it before any value is
// converted.
TEST(DiffusionImageNiftiReader, ConvertedVolumesAcrossBlocksTakeTheWholeImagesFactor)
{
  vorn::testing::TemporaryDirectory dir;
  const unsigned int size = 48, volumes = 20;
  const std::size_t voxels = static_cast<std::size_t>(size) * size * size;
  const std::size_t largest = (volumes - 1) * voxels + 12345, notANumber = 3 * voxels + 77;
  const auto stored = [&](std::size_t k, std::size_t v) -> float {
    const std::size_t i = k * voxels + v;
    if (i == largest)
      return -65534.5f;
    if (i == notANumber)
      return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>((7 * k + v) % 30011) + 0.25f;
  };
  using ImageType = itk::Image<float, 4>;
  auto image = ImageType::New();
  image->SetRegions(ImageType::SizeType{{size, size, size, volumes}});
  image->Allocate();
  for (std::size_t k = 0; k < volumes; ++k)
    for (std::size_t v = 0; v < voxels; ++v)
      image->GetBufferPointer()[k * voxels + v] = stored(k, v);
  for (const char *name : {"dwi.nii", "dwi.nii.gz"})
  {
    SCOPED_TRACE(name);
    WriteLargeNifti<float>(dir.File(name), size, volumes); // the side files
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(dir.File(name));
    writer->Update();
    const std::vector<short> values = vorn::testing::Voxels(Read(dir.File(name)));
    ASSERT_EQ(values.size(), voxels * volumes);
    std::size_t wrong = 0;
    for (std::size_t v = 0; v < voxels; ++v)
      for (std::size_t k = 0; k < volumes; ++k)
      {
        const float value = stored(k, v);
        const long expected = std::isnan(value) ? 0 : std::lround(static_cast<double>(value) * 0.499996);
        wrong += values[v * volumes + k] != expected;
      }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(values[(largest % voxels) * volumes + volumes - 1], -32767);
  }
}

TEST(DiffusionImageNiftiReader, DataEndingEarlyIsRefusedByName)
{
  vorn::testing::TemporaryDirectory dir;
  WriteLargeNifti(dir.File("cut.nii"), 16, 3);
  std::filesystem::resize_file(dir.File("cut.nii"), std::filesystem::file_size(dir.File("cut.nii")) - 100);
  const std::string text = vorn::testing::ThrownText([&] { Read(dir.File("cut.nii")); });
  EXPECT_NE(text.find(dir.File("cut.nii")), std::string::npos) << text;
}

TEST(DiffusionImageNiftiReader, ACompressedStreamCutOrDamagedIsRefusedOnTheOnePass)
{
  vorn::testing::TemporaryDirectory dir;
  struct Damage
  {
    const char *name;
    std::function<void(const std::string &)> apply;
    const char *why;
  };
  const auto size = [](const std::string &p) { return std::filesystem::file_size(p); };
  const Damage damages[] = {
      {"pixels cut", [&](const std::string &p) { std::filesystem::resize_file(p, size(p) * 6 / 10); },
       "the file is cut short"},
      // Every pixel is there; only the stream's length field is missing.
      {"trailer cut", [&](const std::string &p) { std::filesystem::resize_file(p, size(p) - 4); },
       "ends before its check sum"},
      {"check sum wrong",
       [&](const std::string &p) {
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         file.seekg(static_cast<std::streamoff>(size(p) - 8));
         const char byte = static_cast<char>(file.get() ^ 0x5a);
         file.seekp(static_cast<std::streamoff>(size(p) - 8));
         file.put(byte);
       },
       "is damaged"},
  };
  for (const bool floats : {false, true})
  {
    const std::string whole = dir.File(floats ? "float.nii.gz" : "short.nii.gz");
    if (floats)
      WriteLargeNifti<float>(whole, 16, 5);
    else
      WriteLargeNifti<short>(whole, 16, 5);
    // Both routes give the same voxels.
    const std::vector<short> values = vorn::testing::Voxels(Read(whole));
    ASSERT_EQ(values.size(), 16u * 16 * 16 * 5);
    EXPECT_EQ(values[5 * 17 + 3], static_cast<short>(7 * 3 + 17)) << whole;
    for (const Damage &d : damages)
    {
      SCOPED_TRACE(std::string(d.name) + (floats ? " (float)" : " (int16)"));
      const std::string path = dir.File(std::string(floats ? "f_" : "s_") + d.name + ".nii.gz");
      std::filesystem::copy_file(whole, path);
      for (const char *side : {".bvals", ".bvecs"})
        std::filesystem::copy_file(whole.substr(0, whole.find(".nii")) + side, path.substr(0, path.find(".nii")) + side);
      d.apply(path);
      const std::string text = vorn::testing::ThrownText([&] { Read(path); });
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_NE(text.find(d.why), std::string::npos) << text;
    }
  }
}
