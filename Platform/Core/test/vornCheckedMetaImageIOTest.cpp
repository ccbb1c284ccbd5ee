// MetaImage files are read by the toolkit's checked MetaImage IO on every
// route (the generic reader, and ITK's image file reader through ITK's IO
// factory): the pixels of every layout the format has are the bytes of the
// file, or the values of its text, and a file whose data cannot all be read (a
// data file missing, short or no regular file, a compressed stream cut or
// damaged, text values missing or no numbers of the type, a header field the
// MetaImage library would misuse) is refused in one line naming it, where the
// library reports it on standard error only and hands out the buffer as it was.

#include "vornCheckedMetaImageIO.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestDeflate.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMetaImageIO.h>
#include <itkVectorImage.h>

#include <sys/stat.h>

#include <cstdint>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <functional>
#include <iterator>
#include <limits>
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

    /** The image's floats as text, the blanks between them of every kind:
     *  values `first` to `last` (exclusive). */
    std::string Text(unsigned int first = 0, unsigned int last = Voxels)
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      static const char *const blanks[] = {" ", "\n", "\t", "  ", "\r\n", " \f"};
      for (unsigned int i = first; i < last; ++i)
        text << Value(i) << blanks[i % 6];
      return text.str();
    }

    /** A header of text pixels of the given element type. */
    std::string TextHeader(const std::string &fields, const std::string &dataFile, const std::string &type = "MET_FLOAT")
    {
      return Replaced(Replaced(Header(fields, dataFile), "BinaryData = True", "BinaryData = False"), "MET_FLOAT", type);
    }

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
        // Text pixels, "CompressedData" ignored for them as the MetaImage library ignores it.
        {"text", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text()}}, nullptr},
        {"text detached, header size", "image.mhd",
         {{"image.mhd", TextHeader("HeaderSize = 6\n", "image.txt")}, {"image.txt", "x 9 9\n" + Text()}}, nullptr},
        {"text flagged compressed", "image.mha", {{"image.mha", TextHeader(compressed, "LOCAL") + Text()}}, nullptr},
        {"text list", "image.mhd",
         {{"image.mhd", TextHeader("", "LIST") + "b.txt\na.txt\n"}, {"b.txt", Text(0, 12)}, {"a.txt", Text(12, 24)}},
         nullptr},
        {"text pattern", "image.mhd",
         {{"image.mhd", TextHeader("", "t%d.txt 1 2")}, {"t1.txt", Text(0, 12)}, {"t2.txt", Text(12, 24)}}, nullptr},

        // Text pixels damaged: each value must be there, a number, and fit its type.
        {"text too few", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 23)}},
         "its text pixels hold 23 values where its header declares 24"},
        {"text none", "image.mhd", {{"image.mhd", TextHeader("", "image.txt")}, {"image.txt", std::string(60, ' ') + "\n"}},
         "image.txt\" hold 0 values where its header declares 24"},
        {"text slice too few", "image.mhd",
         {{"image.mhd", TextHeader("", "LIST") + "a.txt\nb.txt\n"}, {"a.txt", Text(0, 12)}, {"b.txt", Text(0, 11)}},
         "b.txt\" hold 11 values where its header declares 12 for each of its 2 data files"},
        {"text no number", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 4) + "abc " + Text(5)}},
         "its text pixels give \"abc\" for value 5 of 24, which is no number"},
        {"text comma-separated", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + "-3.25,-2.75 " + Text(2)}},
         "give \"-3.25,-2.75\" for value 1 of 24, which is no number"},
        {"text decimal comma", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + "-3,25 " + Text(1)}},
         "give \"-3,25\" for value 1 of 24, which is no number"},
        {"text hexadecimal", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 23) + "0x10"}},
         "give \"0x10\" for value 24 of 24, which is no number"},
        {"text number cut", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 23) + "1e"}},
         "give \"1e\" for value 24 of 24, which is no number"},
        {"text endless number", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + "0." + std::string(300, '0') + "1 " + Text(1)}},
         "for value 1 of 24, which is no number"},
        {"text NUL", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 3) + std::string("4\0", 2) + " " + Text(4)}},
         "give \"4\\x00\" for value 4 of 24, which is no number"},
        {"text float out of range", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text(0, 7) + "-1e39 " + Text(8)}},
         "give \"-1e39\" for value 8 of 24, which is out of the range of MET_FLOAT"},
        {"text short out of range", "image.mha", {{"image.mha", TextHeader("", "LOCAL", "MET_SHORT") + "1 -32768 32768 " + Text(3)}},
         "give \"32768\" for value 3 of 24, which is out of the range of MET_SHORT (-32768 to 32767)"},
        {"text short out of range as a double", "image.mha",
         {{"image.mha", TextHeader("", "LOCAL", "MET_SHORT") + "3.2768e4 " + Text(1)}},
         "give \"3.2768e4\" for value 1 of 24, which is out of the range of MET_SHORT"},
        {"text short not whole", "image.mha", {{"image.mha", TextHeader("", "LOCAL", "MET_SHORT") + "1 2 2.5 " + Text(3)}},
         "give \"2.5\" for value 3 of 24, which is no whole number (the values are MET_SHORT)"},
        {"text short nan", "image.mha", {{"image.mha", TextHeader("", "LOCAL", "MET_SHORT") + "nan " + Text(1)}},
         "give \"nan\" for value 1 of 24, which is no number"},
        {"text unsigned char negative", "image.mha", {{"image.mha", TextHeader("", "LOCAL", "MET_UCHAR") + "0 -1 " + Text(2)}},
         "give \"-1\" for value 2 of 24, which is out of the range of MET_UCHAR (0 to 255)"},
        {"text long long beyond 64 bits", "image.mha",
         {{"image.mha", TextHeader("", "LOCAL", "MET_ULONG_LONG") + "18446744073709551615 18446744073709551616 " + Text(2)}},
         "give \"18446744073709551616\" for value 2 of 24, which is out of the range of MET_ULONG_LONG"},
        {"text slice values left over", "image.mhd",
         {{"image.mhd", TextHeader("", "t%d.txt 1 2")}, {"t1.txt", Text(0, 12) + "0"}, {"t2.txt", Text(12, 24)}},
         "t1.txt\" hold more than the 12 values its header declares for each of its 2 data files: \"0\" follows them"},
        {"text values left over", "image.mha", {{"image.mha", TextHeader("", "LOCAL") + Text() + "\n7 8\n"}},
         "its text pixels hold more than the 24 values its header declares: \"7\" follows them"},
        // A buffer is never sized by a count that the text cannot back.
        {"text huge grid", "image.mha",
         {{"image.mha", Replaced(TextHeader("", "LOCAL"), "DimSize = 4 3 2", "DimSize = 40000 30000 20000") + Text()}},
         "its header declares 2.4e+13 values of text pixels, more than its"},
        {"text huge grid detached", "image.mhd",
         {{"image.mhd", Replaced(TextHeader("", "image.txt"), "DimSize = 4 3 2", "DimSize = 4000 30 2")}, {"image.txt", Text()}},
         "values of text pixels in its data file \""},
        {"text ending the file", "image.mhd", {{"image.mhd", TextHeader("HeaderSize = -1\n", "d.txt")}, {"d.txt", Text()}},
         "gives HeaderSize = -1 (the data ends the file) for text pixels"},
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

    /** Text pixels as ITK's MetaImage writer writes them (its ASCII file type). */
    namespace text
    {
      constexpr unsigned int Pixels = 3 * 2 * 2;

      std::string Contents(const std::string &path)
      {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }

      /** The file that holds the pixels of the header at path: the header's
       *  own, its pixels after "ElementDataFile = LOCAL", or its data file. */
      std::pair<std::string, std::size_t> PixelFile(const std::string &path)
      {
        const std::string header = Contents(path);
        const std::string key = "ElementDataFile = ";
        const std::size_t at = header.find(key);
        const std::size_t end = header.find('\n', at);
        const std::string name = header.substr(at + key.size(), end - at - key.size());
        if (name == "LOCAL")
          return {path, end + 1};
        return {(std::filesystem::path(path).parent_path() / name).string(), 0};
      }

      /** The bytes of the image at path through a route, or the refusal. */
      template <typename TImage>
      std::string Read(bool generic, const std::string &path, std::string &bytes, std::size_t &components)
      {
        try
        {
          if (generic)
          {
            const auto image = vorn::IOUtil::Load<vorn::Image>(path);
            components = image->GetPixelType().GetNumberOfComponents();
            bytes.assign(static_cast<const char *>(image->GetVolumeData()->GetData()), image->GetVolumeData()->GetSize());
          }
          else
          {
            auto reader = itk::ImageFileReader<TImage>::New();
            reader->SetFileName(path);
            reader->Update();
            components = reader->GetOutput()->GetNumberOfComponentsPerPixel();
            bytes.assign(reinterpret_cast<const char *>(reader->GetOutput()->GetBufferPointer()),
                         reader->GetOutput()->GetPixelContainer()->Size() * sizeof(typename TImage::InternalPixelType));
          }
        }
        catch (const itk::ExceptionObject &e)
        {
          return e.GetDescription();
        }
        return "";
      }

      /** Writes a 3 x 2 x 2 image of `values` (each pixel `components` of
       *  them, in turn) with ITK's MetaImage writer as text, LOCAL (".mha") and
       *  detached (".mhd"), checks that the file holds text and reads it back
       *  on both routes: its bytes those of the image, or (`refusal`) refused
       *  in one line. `rewrite`, where given, replaces the written text before
       *  the read, and `expected` then gives the values to read. */
      template <typename TImage>
      void RoundTrip(const std::vector<typename TImage::InternalPixelType> &values,
                     unsigned int components,
                     const char *refusal,
                     const std::string &rewrite = "",
                     const std::vector<typename TImage::InternalPixelType> &expected = {})
      {
        using Value = typename TImage::InternalPixelType;
        auto image = TImage::New();
        typename TImage::SizeType size;
        size[0] = 3, size[1] = 2, size[2] = 2;
        image->SetRegions(size);
        image->SetNumberOfComponentsPerPixel(components);
        image->Allocate();
        Value *buffer = reinterpret_cast<Value *>(image->GetBufferPointer());
        for (unsigned int i = 0; i < Pixels * components; ++i)
          buffer[i] = rewrite.empty() ? values[i % values.size()] : expected[i];
        const std::string written(reinterpret_cast<const char *>(buffer), Pixels * components * sizeof(Value));
        for (const char *name : {"image.mha", "image.mhd"})
        {
          vorn::testing::TemporaryDirectory dir;
          const std::string path = dir.File(name);
          auto io = itk::MetaImageIO::New();
          io->SetFileType(itk::IOFileEnum::ASCII);
          auto writer = itk::ImageFileWriter<TImage>::New();
          writer->SetImageIO(io);
          writer->SetFileName(path);
          writer->SetInput(image);
          writer->Update();
          const auto [file, start] = PixelFile(path);
          ASSERT_NE(Contents(path).find("BinaryData = False"), std::string::npos) << name;
          const std::string pixels = Contents(file).substr(start);
          ASSERT_FALSE(pixels.empty()) << name;
          EXPECT_EQ(pixels.find_first_not_of("0123456789+-.einaf \n"), std::string::npos) << name << ": " << pixels;
          if (!rewrite.empty())
          {
            const std::string header = Contents(file).substr(0, start);
            std::ofstream(file, std::ios::binary) << header + rewrite;
          }
          for (bool generic : {true, false})
          {
            SCOPED_TRACE(std::string(name) + (generic ? " (IOUtil::Load)" : " (itk::ImageFileReader)"));
            std::string bytes;
            std::size_t readComponents = 0;
            const std::string error = Read<TImage>(generic, path, bytes, readComponents);
            if (refusal != nullptr)
            {
              EXPECT_NE(error.find("Cannot read \"" + path + "\""), std::string::npos) << error;
              EXPECT_NE(error.find(refusal), std::string::npos) << error;
              EXPECT_EQ(error.find('\n'), std::string::npos) << error;
              continue;
            }
            ASSERT_EQ(error, "");
            EXPECT_EQ(readComponents, components);
            EXPECT_TRUE(bytes == written) << "the values read differ from those written";
          }
        }
      }
    } // namespace text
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

TEST(CheckedMetaImageIO, TextPixelsOfItksMetaImageWriterReadBackAsWritten)
{
  // The C locale whatever the process's: a decimal comma locale changes no value.
  const char *comma = vorn::testing::DecimalCommaLocale();
  const std::string before = setlocale(LC_NUMERIC, nullptr);
  if (comma != nullptr)
    setlocale(LC_NUMERIC, comma);
  using Float = std::numeric_limits<float>;
  meta::text::RoundTrip<itk::Image<short, 3>>({-32768, 32767, 0, -1, 1234, -999}, 1, nullptr);
  meta::text::RoundTrip<itk::Image<unsigned char, 3>>({0, 255, 1, 128, 77}, 1, nullptr);
  // A detached data file gets six digits a value (the header's own file
  // seventeen): floats nearest to six-digit decimals come back as they were.
  meta::text::RoundTrip<itk::Image<float, 3>>({Float::quiet_NaN(), -Float::infinity(), Float::infinity(), 3.40282e38f,
                                               -3.40282e38f, Float::denorm_min(), 1e-42f, -0.0f, 0.1f, 0.333333f,
                                               123457000.0f, -2.5f},
                                              1, nullptr);
  // ITK's writer writes one value a pixel, whatever its components: the rest
  // are lost, and the file is refused rather than read half made up.
  meta::text::RoundTrip<itk::VectorImage<float, 3>>({0.123456f, -1.23456f, 3.45678e-07f, 1.23456e+09f}, 3,
                                                    "hold 12 values where its header declares 36");
  // The same header with every value after it reads whole.
  std::vector<float> vectors;
  std::ostringstream all;
  all.imbue(std::locale::classic());
  for (unsigned int i = 0; i < meta::text::Pixels * 3; ++i)
  {
    vectors.push_back(0.5f * static_cast<float>(i) - 7.0f);
    all << vectors.back() << (i % 7 == 6 ? "\n" : " ");
  }
  meta::text::RoundTrip<itk::VectorImage<float, 3>>({}, 3, nullptr, all.str(), vectors);
  // Whole numbers in any decimal spelling a writer of doubles may give them.
  meta::text::RoundTrip<itk::Image<short, 3>>(
    {}, 1, nullptr, "-3 +2 1.2e1 255.0 -0 0007 -32768 32767 1E0 -1.5e+1 0.0e0 7", {-3, 2, 12, 255, 0, 7, -32768, 32767, 1, -15, 0, 7});
  setlocale(LC_NUMERIC, before.c_str());
}
