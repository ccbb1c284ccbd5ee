// Multi-component NIfTI files read in one pass give ITK's own NIfTI IO's
// pixels to the byte; layouts the one pass leaves to ITK are left.

#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
  /** The pixels of the whole file as io gives them, its header read. */
  std::vector<char> ReadAll(itk::ImageIOBase *io, const std::string &path)
  {
    io->SetFileName(path);
    io->ReadImageInformation();
    itk::ImageIORegion region(io->GetNumberOfDimensions());
    for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
      region.SetSize(i, io->GetDimensions(i));
    io->SetIORegion(region);
    std::vector<char> pixels(io->GetImageSizeInBytes());
    io->Read(pixels.data());
    return pixels;
  }

  template <typename T>
  void Put(std::vector<char> &bytes, std::size_t offset, T value, bool bigEndian)
  {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bytes[offset + i] = raw[bigEndian ? sizeof(T) - 1 - i : i];
  }

  /** A single-file NIfTI-1 of int16 values 0, 1, 2 ... with dims
   *  (x, y, z, t, components) and the given intent, written by hand so that
   *  the byte order and the time axis are the test's to choose. */
  void WriteNifti1(const std::string &path, const std::vector<short> &dims, short intent, bool bigEndian)
  {
    std::vector<char> file(352, 0);
    Put<std::int32_t>(file, 0, 348, bigEndian);
    Put<std::int16_t>(file, 40, 5, bigEndian);
    std::size_t values = 1;
    for (std::size_t i = 0; i < 5; ++i)
    {
      Put<std::int16_t>(file, 42 + 2 * i, dims[i], bigEndian);
      values *= static_cast<std::size_t>(dims[i]);
    }
    for (std::size_t i = 5; i < 7; ++i)
      Put<std::int16_t>(file, 42 + 2 * i, 1, bigEndian);
    Put<std::int16_t>(file, 68, intent, bigEndian);
    Put<std::int16_t>(file, 70, 4, bigEndian); // DT_INT16
    Put<std::int16_t>(file, 72, 16, bigEndian);
    for (std::size_t i = 0; i < 8; ++i)
      Put<float>(file, 76 + 4 * i, i >= 1 && i <= 3 ? 2.0f : 1.0f, bigEndian); // 2 mm voxels, as the sform
    Put<float>(file, 108, 352.0f, bigEndian);
    Put<std::int16_t>(file, 254, 1, bigEndian); // sform: scanner
    const float srow[12] = {2, 0, 0, -3, 0, 2, 0, 4, 0, 0, 2, 5};
    for (std::size_t i = 0; i < 12; ++i)
      Put<float>(file, 280 + 4 * i, srow[i], bigEndian);
    std::memcpy(file.data() + 344, "n+1", 4);
    for (std::size_t v = 0; v < values; ++v)
    {
      file.resize(file.size() + 2);
      Put<std::int16_t>(file, file.size() - 2, static_cast<std::int16_t>(v * 7 - 300), bigEndian);
    }
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
} // namespace

TEST(OnePassNiftiImageIO, VectorImagesGiveTheNiftiIosPixels)
{
  vorn::testing::TemporaryDirectory folder;
  struct Case
  {
    std::string name;
    std::vector<short> dims; // x, y, z, t, components
    short intent;
    bool bigEndian;
  };
  const std::vector<Case> cases = {
      {"vector.nii", {4, 3, 2, 1, 3}, 1007, false},
      {"series-big-endian.nii", {3, 2, 2, 2, 2}, 0, true},
      {"displacement.nii", {2, 3, 4, 1, 3}, 1006, false},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    WriteNifti1(path, c.dims, c.intent, c.bigEndian);
    const std::vector<char> expected = ReadAll(itk::NiftiImageIO::New(), path);
    auto io = itk::NiftiImageIO::New();
    io->SetFileName(path);
    io->ReadImageInformation();
    ASSERT_EQ(io->GetImageSizeInBytes(), expected.size());
    std::vector<char> pixels(expected.size(), 0);
    ASSERT_TRUE(vorn::OnePassNiftiImageIO::ReadPlainPixels(io, path, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels, expected);
  }

  // A vector image written by ITK itself, compressed.
  using VectorImageType = itk::VectorImage<float, 3>;
  auto image = VectorImageType::New();
  image->SetRegions(VectorImageType::SizeType{{5, 4, 3}});
  image->SetNumberOfComponentsPerPixel(3);
  image->Allocate();
  float *values = image->GetBufferPointer();
  for (std::size_t i = 0; i < 5 * 4 * 3 * 3; ++i)
    values[i] = 0.25f * static_cast<float>(i) - 7.0f;
  const std::string written = folder.File("written.nii.gz");
  auto writer = itk::ImageFileWriter<VectorImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(written);
  writer->Update();
  const std::vector<char> expected = ReadAll(itk::NiftiImageIO::New(), written);
  ASSERT_EQ(expected.size(), 5 * 4 * 3 * 3 * sizeof(float));
  EXPECT_EQ(std::memcmp(expected.data(), values, expected.size()), 0);
  EXPECT_EQ(ReadAll(vorn::OnePassNiftiImageIO::New(), written), expected);
}

TEST(OnePassNiftiImageIO, TensorIntentIsLeftToTheNiftiIo)
{
  // ITK reorders a symmetric matrix's triangle: not the plain fifth axis.
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("tensors.nii");
  WriteNifti1(path, {2, 2, 2, 1, 6}, 1005, false);
  auto io = itk::NiftiImageIO::New();
  io->SetFileName(path);
  io->ReadImageInformation();
  std::vector<char> pixels(io->GetImageSizeInBytes());
  EXPECT_FALSE(vorn::OnePassNiftiImageIO::ReadPlainPixels(io, path, pixels.data(), pixels.size()));
  EXPECT_EQ(ReadAll(vorn::OnePassNiftiImageIO::New(), path), ReadAll(itk::NiftiImageIO::New(), path));
}

TEST(OnePassNiftiImageIO, TheHeaderRecordDecidesAsTheFileDoes)
{
  // Where the record settles whether the IO reads the file, it says what the
  // file itself would; other files are asked as before.
  vorn::testing::TemporaryDirectory folder;
  auto io = vorn::OnePassNiftiImageIO::New();
  auto edited = [&](const std::string &name, const std::function<void(std::vector<char> &)> &edit) {
    const std::string path = folder.File(name);
    WriteNifti1(path, {3, 2, 2, 2, 1}, 0, false);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    edit(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const std::vector<std::string> paths = {
    edited("single.nii", [](std::vector<char> &) {}),
    edited("pair-magic.nii", [](std::vector<char> &b) { std::memcpy(b.data() + 344, "ni1", 4); }),
    edited("odd-size.nii", [](std::vector<char> &b) { Put<std::int32_t>(b, 0, 1234, false); }),
    edited("analyze.nii", [](std::vector<char> &b) { std::memset(b.data() + 344, 0, 4); }),
    edited("short.nii", [](std::vector<char> &b) { b.resize(200); }),
    edited("upper.NII", [](std::vector<char> &) {}),
  };
  for (const std::string &path : paths)
  {
    SCOPED_TRACE(path);
    EXPECT_EQ(io->CanReadFile(path, vorn::ReadNiftiHeader(path)), io->CanReadFile(path.c_str()));
  }
  EXPECT_TRUE(io->CanReadFile(paths[0], vorn::ReadNiftiHeader(paths[0])));
}

TEST(OnePassNiftiImageIO, PixelsOfAFileReplacedAfterItsHeaderWasReadAreRefused)
{
  // The checks judged one header: the pixels of another file must not be
  // read under it.
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("dwi.nii");
  const std::string other = folder.File("other.nii");
  WriteNifti1(path, {3, 2, 2, 2, 1}, 0, false);
  WriteNifti1(other, {3, 2, 2, 2, 1}, 0, true);
  auto io = vorn::OnePassNiftiImageIO::New();
  vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
  itk::ImageIORegion region(io->GetNumberOfDimensions());
  for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
    region.SetSize(i, io->GetDimensions(i));
  io->SetIORegion(region);
  std::vector<char> pixels(io->GetImageSizeInBytes());
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  try
  {
    io->Read(pixels.data());
    FAIL() << "the pixels of the replaced file were read";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("\"" + path + "\": the file changed while it was read"),
              std::string::npos)
      << e.GetDescription();
  }
  // The same for the pixel stream a reader opens on its record.
  const vorn::NiftiHeaderBytes record = vorn::ReadNiftiHeader(path);
  WriteNifti1(other, {3, 2, 2, 2, 1}, 0, false);
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_THROW(vorn::NiftiPixelStream(path, 352, record), itk::ExceptionObject);
}
