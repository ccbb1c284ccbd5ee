// Images whose grid cannot be computed with (non-finite or degenerate spacing,
// origin or direction) are refused by the generic image reader with the file
// and the field named, before ITK's numerics could abort the process.

#include "vornGzipFile.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageIOGeometryCheck.h"
#include "vornTestDeflate.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace
{
  std::string LoadError(const std::string &path)
  {
    try
    {
      vorn::IOUtil::Load(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  }

  void WriteMaskNifti(const std::string &path)
  {
    using ImageType = itk::Image<unsigned char, 3>;
    auto image = ImageType::New();
    ImageType::SizeType size = {{3, 2, 2}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(1);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NiftiImageIO::New());
    writer->SetFileName(path);
    writer->Update();
  }

  void PatchFloat(const std::string &path, std::size_t offset, float value)
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char *>(&value), sizeof(value));
  }

  /** A 2x2x2 raw NRRD mask with the given "space directions" line. */
  void WriteMaskNrrd(const std::string &path, const std::string &directions, const std::string &origin)
  {
    std::ofstream file(path, std::ios::binary);
    file << "NRRD0004\ntype: uchar\ndimension: 3\nspace: left-posterior-superior\nsizes: 2 2 2\n"
         << "space directions: " << directions << "\nkinds: domain domain domain\nencoding: raw\n"
         << "space origin: " << origin << "\n\n"
         << std::string(8, '\1');
  }
} // namespace

TEST(ImageIOGeometryCheck, NiftiHeadersThatWouldAbortItkAreRefused)
{
  vorn::testing::TemporaryDirectory dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    const char *name;
    std::size_t offset; // NIfTI-1: srow_y[1] at 300, quatern_c at 260, pixdim[2] at 84
    float value;
    const char *expected;
  };
  // sizeof_hdr (bytes 0-3) damaged: the NIfTI library goes by the magic and
  // reads the header all the same, so the check must too.
  const Case cases[] = {{"srow.nii", 300, nan, "srow_y[1]"},
                        {"sizeof.nii", 0, 1e-30f, "srow_y[1]"},
                        {"degenerate.nii.gz", 300, 0, "s-form"},
                        {"quatern.nii", 260, std::numeric_limits<float>::infinity(), "quatern_c"},
                        {"pixdim.nii", 84, -3e30f, "pixdim[2]"}};
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    const std::string plain = dir.File("plain.nii");
    WriteMaskNifti(plain);
    PatchFloat(plain, c.offset, c.value);
    if (c.offset == 0)
      PatchFloat(plain, 300, nan);
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
      vorn::GzipFile(plain, path); // the header is checked through the compression too
    else
      std::filesystem::rename(plain, path);
    const std::string text = LoadError(path);
    EXPECT_NE(text.find(path), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
  }
}

TEST(ImageIOGeometryCheck, NrrdGridsWithoutAUsableInverseOrDataAreRefused)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    const char *directions, *origin, *expected;
  };
  const Case cases[] = {
    {"(0,0,0) (0,1,0) (0,0,1)", "(0,0,0)", "spacing of axis 0"},
    {"(1,0,0) (1,0,0) (0,0,1)", "(0,0,0)", "degenerate"},
    {"(1e10,0,0) (0,1e10,0) (0,0,1e-300)", "(0,0,0)", "spacing of axis 2"},
    {"(1e-120,0,0) (0,1e-120,0) (0,0,1e-120)", "(0,0,0)", "inverse"},
    {"(1,0,0) (0,1,0) (0,0,1)", "(1e300,0,0)", "origin of axis 0"},
  };
  int n = 0;
  for (const Case &c : cases)
  {
    const std::string path = dir.File("mask" + std::to_string(n++) + ".nrrd");
    WriteMaskNrrd(path, c.directions, c.origin);
    const std::string text = LoadError(path);
    EXPECT_NE(text.find(path), std::string::npos) << c.directions << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.directions << ": " << text;
  }
  // Sizes the data cannot back: refused from the header text, before ITK's
  // NRRD library parses it (a 2^32 axis made it ask for ~618 GB at once).
  for (const char *sizes : {"sizes: 2 2 2147483647", "sizes: 2 2 4294967296", "sizes: 2 2 99999999999999999999"})
  {
    WriteMaskNrrd(dir.File("huge.nrrd"), "(1,0,0) (0,1,0) (0,0,1)", "(0,0,0)");
    std::string text;
    {
      std::ifstream in(dir.File("huge.nrrd"), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text.replace(text.find("sizes: 2 2 2"), 12, sizes);
    std::ofstream(dir.File("huge.nrrd"), std::ios::binary) << text;
    const std::string huge = LoadError(dir.File("huge.nrrd"));
    EXPECT_NE(huge.find("more than its"), std::string::npos) << sizes << ": " << huge;
    EXPECT_THROW(vorn::ImageIOGeometryCheck::CheckNrrdHeader(dir.File("huge.nrrd")), itk::ExceptionObject) << sizes;
  }
  // A header alone (detached data) and a file that is no NRRD are left to the IO.
  std::ofstream(dir.File("detached.nhdr"), std::ios::binary)
    << "NRRD0004\ntype: float\ndimension: 3\nsizes: 9000 9000 9000\ndata file: d.raw\nencoding: raw\n\n";
  EXPECT_NO_THROW(vorn::ImageIOGeometryCheck::CheckNrrdHeader(dir.File("detached.nhdr")));
  std::ofstream(dir.File("other.nrrd"), std::ios::binary) << "P5 2 2 255\n....";
  EXPECT_NO_THROW(vorn::ImageIOGeometryCheck::CheckNrrdHeader(dir.File("other.nrrd")));

  WriteMaskNrrd(dir.File("good.nrrd"), "(0,2,0) (-1.5,0,0) (0,0,3)", "(1,2,3)");
  EXPECT_TRUE(vorn::IOUtil::Load<vorn::Image>(dir.File("good.nrrd")));
}

namespace
{
  /** `bytes` as one gzip member, as any gzip writer makes it. */
  std::string Gzip(const std::string &bytes) { return vorn::testing::Deflate(bytes, true); }
} // namespace

TEST(ImageIOGeometryCheck, CompressedDataIsCountedToTheEndOfItsStream)
{
  vorn::testing::TemporaryDirectory dir;
  // 10 x 8 x 5 bytes that deflate compresses little, so that a cut stream
  // still holds the header.
  using ImageType = itk::Image<unsigned char, 3>;
  auto noise = ImageType::New();
  noise->SetRegions(ImageType::SizeType{{10, 8, 5}});
  noise->Allocate();
  for (std::size_t i = 0; i < 400; ++i)
    noise->GetBufferPointer()[i] = static_cast<unsigned char>((i * 7919u) % 251u);
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(noise);
  writer->SetFileName(dir.File("noise.nii"));
  writer->Update();
  std::ifstream in(dir.File("noise.nii"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string gzip = Gzip(plain);
  std::string badCheckSum = gzip;
  badCheckSum[badCheckSum.size() - 8] ^= 1;

  struct Case
  {
    const char *name;
    std::string bytes;
    const char *refusal; // nullptr: read
  };
  const Case cases[] = {
    {"whole.nii.gz", gzip, nullptr},
    // Members one after the other, as block-compressing tools write them.
    {"members.nii.gz", Gzip(plain.substr(0, 100)) + Gzip(plain.substr(100)), nullptr},
    {"trailing.nii", plain + "more", nullptr},
    {"no-check-sum.nii.gz", gzip.substr(0, gzip.size() - 8), "ends before its check sum"},
    {"bad-check-sum.nii.gz", badCheckSum, "is damaged"},
    {"short-stream.nii.gz", Gzip(plain.substr(0, plain.size() - 5)),
     "ends in slice 5 of 5, after 395 of the 400 bytes of pixels its header promises (its compressed data ends there)"},
    {"cut.nii.gz", gzip.substr(0, gzip.size() / 2), "(the file is cut short)"},
    // Short of its pixels by less than its header's length: more than the
    // data's size alone would notice.
    {"cut.nii", plain.substr(0, plain.size() - 1), "after 399 of the 400 bytes of pixels"},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    if (c.refusal == nullptr)
    {
      EXPECT_NO_THROW(vorn::ImageIOGeometryCheck::CheckDataComplete(path)) << c.name;
      const auto image = vorn::IOUtil::Load<vorn::Image>(path);
      ASSERT_TRUE(image) << c.name;
      EXPECT_EQ(static_cast<const unsigned char *>(image->GetVolumeData()->GetData())[399], (399 * 7919u) % 251u)
        << c.name;
      continue;
    }
    // The generic reader inflates the file once and checks it on that pass:
    // the same refusal (ITK's own header read already fails on the check sum
    // of a stream this short).
    const std::string loadError = LoadError(path);
    EXPECT_NE(loadError.find(path), std::string::npos) << c.name;
    if (std::string(c.name) != "bad-check-sum.nii.gz")
    {
      EXPECT_NE(loadError.find(c.refusal), std::string::npos) << c.name << ": " << loadError;
    }
    std::string error;
    try
    {
      vorn::ImageIOGeometryCheck::CheckDataComplete(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      error = e.GetDescription();
    }
    EXPECT_NE(error.find("Cannot read \"" + path + "\""), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ImageIOGeometryCheck, MetaImageHeadersPromisingMoreThanTheFileHoldsAreRefused)
{
  // ITK's MetaImage IO would make room for 206 GB before reading 48 bytes.
  vorn::testing::TemporaryDirectory dir;
  for (const char *compressed : {"True", "False"})
  {
    const std::string path = dir.File(std::string("huge-") + compressed + ".mha");
    std::ofstream(path, std::ios::binary)
      << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\nCompressedData = "
      << compressed << "\nElementSpacing = 1 1 1\nDimSize = 4 3 4294967296\nElementType = MET_FLOAT\n"
      << "ElementDataFile = LOCAL\n"
      << std::string(48, '\1');
    const std::string error = LoadError(path);
    EXPECT_NE(error.find("more than its 48 bytes can hold"), std::string::npos) << compressed << ": " << error;
  }
}

TEST(ImageIOGeometryCheck, MetaImageHeadersTheLibraryWouldMisreadAreRefusedNamingTheField)
{
  // The MetaImage library takes the next line for a field without a value
  // and reads an array's numbers on across line ends: a header so damaged is
  // read with its pixels from the wrong place, or refused with a stale errno.
  vorn::testing::TemporaryDirectory dir;
  const std::string good = "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                           "CompressedData = False\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
                           "ElementSpacing = 1 1 1\nDimSize = 2 2 2\nElementType = MET_FLOAT\n"
                           "ElementDataFile = LOCAL\n";
  const std::string pixels(32, '\0');
  auto edited = [&good](const std::string &line, const std::string &replacement) {
    std::string text = good;
    const auto at = text.find(line);
    return text.replace(at, line.size(), replacement);
  };
  struct Case
  {
    const char *name;
    std::string header, expected;
  };
  const Case cases[] = {
    {"byte-order", edited("BinaryDataByteOrderMSB = False", "BinaryDataByteOrderMSB ="),
     "gives no value for BinaryDataByteOrderMSB"},
    {"spacing", edited("ElementSpacing = 1 1 1", "ElementSpacing = "), "gives no value for ElementSpacing"},
    {"dims", edited("DimSize = 2 2 2", "DimSize = 2 2"), "gives 2 values for DimSize where NDims 3 asks for 3"},
    {"matrix", edited("TransformMatrix = 1 0 0 0 1 0 0 0 1", "TransformMatrix = 1 0 0 0 1 0 0 0"),
     "gives 8 values for TransformMatrix"},
    {"number", edited("Offset = 0 0 0", "Offset = 0 x 0"), "gives \"x\" in Offset, which is no number"},
    {"extent", edited("DimSize = 2 2 2", "DimSize = 2 0 2"), "gives DimSize \"2 0 2\", not whole numbers of at least 1"},
    {"type", edited("MET_FLOAT", "MET_FLOT"), "gives ElementType \"MET_FLOT\", which is no numeric MetaImage type"},
    {"no-type", edited("ElementType = MET_FLOAT\n", ""), "has no \"ElementType\" field"},
    {"no-line", edited("Offset = 0 0 0", "Offset 0 0 0"), "line 7 is no \"Key = Value\" line"},
    {"no-end", edited("ElementDataFile = LOCAL\n", ""), "has no \"ElementDataFile\" line"},
    {"first-line", edited("ObjectType = Image\nNDims = 3\n", "ObjectTyxe = Image\nNDims = 3\n").replace(
                     good.find("DimSize"), 7, "DimSmze"),
     "has no \"DimSize\" field"},
    {"matrix-first", edited("ObjectType = Image\nNDims = 3\n", "TransformMatrix = 1 0 0 0 1 0 0 0 1\nNDims = 3\n"),
     "gives TransformMatrix before NDims, which sizes it"},
    {"data-file", edited("ElementDataFile = LOCAL", "ElementDataFile = LOCAm"),
     "names the data file \"LOCAm\" (ElementDataFile), which cannot be opened"},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File(std::string(c.name) + ".mha");
    const bool ended = c.header.find("ElementDataFile") != std::string::npos;
    std::ofstream(path, std::ios::binary) << c.header << (ended ? pixels : "");
    const std::string error = LoadError(path);
    EXPECT_EQ(error.rfind("Cannot read \"" + path + "\"", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(": its MetaImage header " + c.expected), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("No such file"), std::string::npos) << c.name << ": " << error;
  }
  // What the format allows is read: CRLF line ends, blank lines, fields the
  // check does not know, channels as an array type.
  std::string allowed = edited("NDims = 3\n", "NDims = 3\n\nComment = made by hand\n");
  for (auto at = allowed.find('\n'); at != std::string::npos; at = allowed.find('\n', at + 2))
    allowed.replace(at, 1, "\r\n");
  const std::string path = dir.File("allowed.mha");
  std::ofstream(path, std::ios::binary) << allowed << pixels;
  EXPECT_EQ(LoadError(path), "");
}

TEST(ImageIOGeometryCheck, NrrdLibraryRefusalsAreOneLineNamingThePathOnce)
{
  vorn::testing::TemporaryDirectory dir;
  struct Case
  {
    const char *name, *header, *expected;
  };
  const Case cases[] = {
    {"size.nrrd", "NRRD0004\ntype: short\ndimension: 3\nsizes: 0 2 2\nencoding: raw\n\n", "axis 0 size is zero"},
    {"encoding.nrrd", "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 2\nencoding: raww\n\n",
     "couldn't parse encoding \"raww\""},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File(c.name);
    std::ofstream(path, std::ios::binary) << c.header << std::string(16, '\1');
    const std::string error = LoadError(path);
    EXPECT_EQ(error.rfind("Cannot read \"" + path + "\"", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(std::string(": the NRRD library refuses it: ") + c.expected), std::string::npos)
      << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("[nrrd]"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find(path), error.rfind(path)) << c.name << ": " << error;
  }
}
