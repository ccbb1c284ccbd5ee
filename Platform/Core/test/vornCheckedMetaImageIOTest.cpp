// MetaImage files are read by the toolkit's checked MetaImage IO on every
// route (the generic reader, and ITK's image file reader through ITK's IO
// factory): the pixels of every layout the format has are the bytes of the
// file, and a file whose data cannot all be read (a data file missing, short
// or no regular file, a compressed stream cut or damaged, a header field the
// MetaImage library would misuse) is refused in one line naming it, where the
// library reports it on standard error only and hands out the buffer as it was.

#include "vornCheckedMetaImageIO.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornTestDeflate.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkMetaImageIO.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
  namespace meta
  {
    constexpr unsigned int Voxels = 4 * 3 * 2;

    float Value(unsigned int i) { return 0.5f * static_cast<float>(i) - 3.25f; }

    /** The image's floats as the file stores them. */
    std::string Pixels(bool bigEndian = false)
    {
      std::string bytes;
      for (unsigned int i = 0; i < Voxels; ++i)
      {
        const float value = Value(i);
        char b[4];
        std::memcpy(b, &value, 4);
        if (bigEndian)
          std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        bytes.append(b, 4);
      }
      return bytes;
    }

    std::string Header(const std::string &fields, const std::string &dataFile)
    {
      return "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n" + fields +
             "DimSize = 4 3 2\nElementSpacing = 1 1 1\nElementType = MET_FLOAT\nElementDataFile = " + dataFile + "\n";
    }

    std::string Replaced(std::string text, const std::string &from, const std::string &to)
    {
      return text.replace(text.find(from), from.size(), to);
    }

    std::string Zlib(const std::string &bytes) { return vorn::testing::Deflate(bytes, false); }

    std::string Size(const std::string &stream) { return "CompressedDataSize = " + std::to_string(stream.size()) + "\n"; }

    /** The files of a case, by name; the header is "image.mha" or "image.mhd". */
    using Files = std::vector<std::pair<std::string, std::string>>;

    struct Case
    {
      const char *name;
      std::string header; // the file to read
      Files files;
      const char *refusal; // nullptr: the image is read, its values the fixture's
      std::function<void(const vorn::testing::TemporaryDirectory &)> make = nullptr;
    };

    std::vector<Case> Cases()
    {
      const std::string raw = Pixels();
      const std::string zlib = Zlib(raw);
      const std::string half = raw.substr(0, raw.size() / 2);
      std::string damaged = zlib;
      damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
      const std::string compressed = "CompressedData = True\n";
      return {
        {"local", "image.mha", {{"image.mha", Header("", "LOCAL") + raw}}, nullptr},
        {"big-endian", "image.mha",
         {{"image.mha", Replaced(Header("", "LOCAL"), "MSB = False", "MSB = True") + Pixels(true)}}, nullptr},
        // Without its size the library inflates the header itself, and fails.
        {"compressed, no size", "image.mha", {{"image.mha", Header(compressed, "LOCAL") + zlib}}, nullptr},
        {"compressed", "image.mha", {{"image.mha", Header(compressed + Size(zlib), "LOCAL") + zlib}}, nullptr},
        {"detached", "image.mhd", {{"image.mhd", Header("", "image.raw")}, {"image.raw", raw}}, nullptr},
        {"detached, compressed", "image.mhd",
         {{"image.mhd", Header(compressed + Size(zlib), "image.zraw")}, {"image.zraw", zlib}}, nullptr},
        {"header size", "image.mhd", {{"image.mhd", Header("HeaderSize = 16\n", "d.raw")}, {"d.raw", std::string(16, 'x') + raw}},
         nullptr},
        {"header size -1", "image.mhd",
         {{"image.mhd", Header("HeaderSize = -1\n", "d.raw")}, {"d.raw", std::string(9, 'x') + raw}}, nullptr},
        {"pattern", "image.mhd",
         {{"image.mhd", Header("", "s%02d.raw 3 4")}, {"s03.raw", half}, {"s04.raw", raw.substr(half.size())}}, nullptr},
        {"list", "image.mhd",
         {{"image.mhd", Header("", "LIST") + "b.raw\r\na.raw\n"}, {"b.raw", half}, {"a.raw", raw.substr(half.size())}},
         nullptr},

        // "LOCAL" damaged: a data file that is not there, or (its line end
        // gone too) pixels read as a printf pattern by the library.
        {"damaged LOCAL", "image.mha", {{"image.mha", Header("", "LOCA\xff\xff") + raw}},
         "names the data file \"LOCA\\xff\\xff\" (ElementDataFile), which cannot be opened"},
        {"damaged LOCAL line", "image.mha", {{"image.mha", Header("", "LOCA\xff\xff%s%n\x01\x02 7") + raw}},
         "which is no file name pattern with one whole-number field"},
        {"no data file name", "image.mha", {{"image.mha", Header("", "") + raw}}, "gives no value for ElementDataFile"},
        {"denormal compressed size", "image.mha",
         {{"image.mha", Header(compressed + "CompressedDataSize = 1e-320\n", "LOCAL") + zlib}},
         "gives CompressedDataSize \"1e-320\", which is no count of bytes"},
        {"header size no number", "image.mhd", {{"image.mhd", Header("HeaderSize = 1x\n", "d.raw")}, {"d.raw", raw}},
         "gives HeaderSize \"1x\", which is no count of bytes"},
        {"text pixels", "image.mha", {{"image.mha", Replaced(Header("", "LOCAL"), "BinaryData = True", "BinaryData = False") + "1 2 3\n"}},
         "its pixels are text"},
        {"short", "image.mha", {{"image.mha", Header("", "LOCAL") + raw.substr(0, raw.size() - 4)}},
         "more than its 92 bytes can hold"},
        {"detached short", "image.mhd", {{"image.mhd", Header("", "image.raw")}, {"image.raw", half}},
         "in its data file"},
        {"compressed cut", "image.mha", {{"image.mha", Header(compressed + Size(zlib), "LOCAL") + zlib.substr(0, 40)}},
         "(the file is cut short)"},
        {"detached compressed cut", "image.mhd",
         {{"image.mhd", Header(compressed, "image.zraw")}, {"image.zraw", zlib.substr(0, zlib.size() - 12)}},
         "the file is cut short"},
        {"compressed size cuts the stream", "image.mha",
         {{"image.mha", Header(compressed + "CompressedDataSize = 30\n", "LOCAL") + zlib}}, "the file is cut short"},
        {"compressed damaged", "image.mha", {{"image.mha", Header(compressed, "LOCAL") + damaged}}, "is damaged"},
        {"no check sum", "image.mha", {{"image.mha", Header(compressed, "LOCAL") + zlib.substr(0, zlib.size() - 4)}},
         "ends before its check sum"},
        {"too few pixels", "image.mha", {{"image.mha", Header(compressed, "LOCAL") + Zlib(raw.substr(8))}},
         "after 88 of the 96 bytes of pixels its header promises (its compressed data ends there)"},
        {"pattern of printf", "image.mhd", {{"image.mhd", Header("", "s%s.raw")}, {"s%s.raw", raw}},
         "which is no file name pattern"},
        {"pattern too long", "image.mhd",
         {{"image.mhd", Header("", "s%02d.raw 3 9")}, {"s03.raw", half}, {"s04.raw", half}},
         "otherwise than one for each of its 2 slices"},
        {"pattern slice missing", "image.mhd", {{"image.mhd", Header("", "s%02d.raw 3 4")}, {"s03.raw", half}},
         "s04.raw\" (ElementDataFile), which cannot be opened"},
        {"list short", "image.mhd", {{"image.mhd", Header("", "LIST") + "a.raw\n"}, {"a.raw", half}},
         "lists 1 data files (ElementDataFile = LIST) where its grid asks for 2"},
        {"list slice short", "image.mhd",
         {{"image.mhd", Header("", "LIST") + "a.raw\nb.raw\n"}, {"a.raw", half}, {"b.raw", half.substr(4)}},
         "b.raw\", more than its 44 bytes can hold"},
        // Looked at, never opened: a pipe would be waited on.
        {"data file a FIFO", "image.mhd", {{"image.mhd", Header("", "pipe.raw")}},
         "pipe.raw\" (ElementDataFile), which is not a regular file", [](const vorn::testing::TemporaryDirectory &dir) {
           ASSERT_EQ(mkfifo(dir.File("pipe.raw").c_str(), 0600), 0);
         }},
      };
    }

    /** What a read through `route` gives: the values, or the refusal's text. */
    std::string Read(bool generic, const std::string &path, std::vector<float> &values)
    {
      try
      {
        if (generic)
        {
          const auto image = vorn::IOUtil::Load<vorn::Image>(path);
          const auto *data = static_cast<const float *>(image->GetVolumeData()->GetData());
          values.assign(data, data + Voxels);
        }
        else
        {
          auto reader = itk::ImageFileReader<itk::Image<float, 3>>::New();
          reader->SetFileName(path);
          reader->Update();
          values.assign(reader->GetOutput()->GetBufferPointer(), reader->GetOutput()->GetBufferPointer() + Voxels);
        }
      }
      catch (const itk::ExceptionObject &e)
      {
        return e.GetDescription();
      }
      return "";
    }
  } // namespace meta
} // namespace

TEST(CheckedMetaImageIO, TakesThePlaceOfItksMetaImageIO)
{
  EXPECT_NE(dynamic_cast<vorn::CheckedMetaImageIO *>(itk::MetaImageIO::New().GetPointer()), nullptr);
}

TEST(CheckedMetaImageIO, EveryLayoutIsReadAsItsBytesAndDataThatCannotBeReadIsRefusedOnEveryRoute)
{
  for (const meta::Case &c : meta::Cases())
  {
    vorn::testing::TemporaryDirectory dir;
    for (const auto &file : c.files)
      std::ofstream(dir.File(file.first), std::ios::binary) << file.second;
    if (c.make)
      c.make(dir);
    const std::string path = dir.File(c.header);
    for (bool generic : {true, false})
    {
      SCOPED_TRACE(std::string(c.name) + (generic ? " (IOUtil::Load)" : " (itk::ImageFileReader)"));
      std::vector<float> values;
      const std::string error = meta::Read(generic, path, values);
      if (c.refusal == nullptr)
      {
        ASSERT_EQ(error, "");
        ASSERT_EQ(values.size(), meta::Voxels);
        for (unsigned int i = 0; i < meta::Voxels; ++i)
          EXPECT_EQ(values[i], meta::Value(i)) << "voxel " << i;
        continue;
      }
      EXPECT_NE(error.find("Cannot read \"" + path + "\""), std::string::npos) << error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}
