// The pixels of NRRD files read in one pass through NrrdPixelStream: the same
// bytes, in any pieces, and every refusal in the words of the completeness
// check that reads the whole file.

#include "vornImageIOGeometryCheck.h"
#include "vornNrrdHeaderCheck.h"
#include "vornNrrdPixelStream.h"
#include "vornTestDeflate.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkMacro.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  using Check = vorn::ImageIOGeometryCheck;

  /** 4 x 3 x 5 shorts, no two pieces alike. */
  std::string Pixels()
  {
    // The 120 bytes make five slices of 24 bytes each, the figures the refusals below are checked
    // against. The cast wraps the highest values: i = 55 gives 33735, stored as -31801. As 977 is
    // odd, no two of the 60 values coincide even after wrapping, so a piece read from the wrong
    // place shows up.
    std::string bytes;
    for (int i = 0; i < 60; ++i)
    {
      const short value = static_cast<short>(i * 977 - 20000);
      bytes.append(reinterpret_cast<const char *>(&value), sizeof(value));
    }
    return bytes;
  }

  std::string Header(const std::string &encoding, const std::string &dataFile = "")
  {
    // The blank line ends the header, so whatever a caller appends counts as pixel data. With a
    // data file named, nothing needs to follow, and the name is written without a directory.
    return "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 5\nkinds: domain domain domain\nendian: little\n"
           "encoding: " +
           encoding + "\n" + (dataFile.empty() ? "" : "data file: " + dataFile + "\n") + "\n";
  }

  void Write(const std::string &path, const std::string &bytes)
  {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read. Opening it truncates, which lets cases reuse one path.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  /** Reads every pixel in pieces of `piece` bytes, then the rest; the
   *  refusal's text, or "" with the pixels in `read`. */
  std::string StreamRefusal(const std::string &path, std::size_t piece, std::string &read)
  {
    try
    {
      Check::NrrdPixels pixels;
      // Told apart from "", which stands for success, so a layout that is not promised cannot pass
      // for one that was read.
      if (!Check::NrrdPixelPromise(path, pixels))
        return "no promise";
      vorn::NrrdPixelStream stream(path, pixels);
      read.assign(pixels.pixelBytes, '\0');
      // The last piece is cut to what remains: 120 bytes in pieces of 7 are 17 full pieces and one
      // of a single byte. A piece of 0 would never end the loop.
      for (std::size_t done = 0; done < read.size(); done += piece)
        stream.Read(&read[done], std::min(piece, read.size() - done));
      // Comes after all promised bytes are read and stays inside the try, so a refusal raised only
      // at the end is returned like one from Read.
      stream.Finish();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  }

  std::string CheckRefusal(const std::string &path)
  {
    try
    {
      Check::CheckDataComplete(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  }
} // namespace

TEST(NrrdPixelStream, ReadsThePixelsOfEveryLayoutInAnyPieces)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string pixels = Pixels();
  // Byte 50 lies two bytes into the third slice. In pieces of 7, the eighth covers bytes 49 to 55,
  // so one Read has to cross from the first gzip member into the second.
  const std::string half = pixels.substr(0, 50), rest = pixels.substr(50);
  struct Case
  {
    const char *name;
    std::string file;
    std::string dataFile; // beside it, when not empty
  };
  const std::vector<Case> cases{
    {"attached raw", Header("raw") + pixels, ""},
    {"attached raw with bytes after the pixels", Header("raw") + pixels + "more", ""},
    {"attached gzip", Header("gzip") + vorn::testing::Deflate(pixels, true), ""},
    {"two gzip members", Header("gzip") + vorn::testing::Deflate(half, true) + vorn::testing::Deflate(rest, true), ""},
    {"data file, raw", Header("raw", "pixels.raw"), pixels},
    {"data file, gzip", Header("gz", "pixels.raw.gz"), vorn::testing::Deflate(pixels, true)},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("image.nrrd");
    Write(path, c.file);
    // The longer name is looked for because "pixels.raw" is also found in a header that names
    // "pixels.raw.gz".
    if (!c.dataFile.empty())
      Write(dir.File(c.file.find("pixels.raw.gz") != std::string::npos ? "pixels.raw.gz" : "pixels.raw"), c.dataFile);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), pixels.size()})
    {
      std::string read;
      EXPECT_EQ(StreamRefusal(path, piece, read), "") << piece;
      EXPECT_EQ(read, pixels) << piece;
    }
    // The completeness check has to accept the same files, also the one with bytes after its
    // pixels.
    EXPECT_EQ(CheckRefusal(path), "");
  }
}

// A file that ends early, a damaged stream, a wrong check sum, a stream without
// its trailer: refused as the completeness check refuses it, whatever the pieces.
TEST(NrrdPixelStream, RefusesAsTheCompletenessCheckDoes)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string pixels = Pixels();
  const std::string member = vorn::testing::Deflate(pixels, true);
  std::string badCrc = member;
  // A gzip member ends in a four-byte CRC and a four-byte length, so the sixth byte from the end
  // belongs to the CRC. The pixels still inflate in full, hence "after 120 bytes" below.
  badCrc[badCrc.size() - 6] ^= 0x5a;
  std::string damaged = member;
  damaged[12] ^= 0x7f;
  damaged[13] ^= 0x3c;
  struct Case
  {
    const char *name;
    std::string file;
    std::string dataFile;
    const char *words;
  };
  // In the first case 70 bytes hold two slices (48 bytes) and part of the third, which would end
  // at 72.
  const std::vector<Case> cases{
    {"raw, cut short", Header("raw") + pixels.substr(0, 70), "", "ends in slice 3 of 5, after 70 of the 120"},
    {"gzip, cut short", Header("gzip") + member.substr(0, member.size() / 2), "", "(the file is cut short)"},
    {"gzip, too few pixels", Header("gzip") + vorn::testing::Deflate(pixels.substr(0, 100), true), "",
     "(its compressed data ends there)"},
    {"gzip, damaged", Header("gzip") + damaged, "", "is damaged after"},
    {"gzip, wrong check sum", Header("gzip") + badCrc, "", "is damaged after 120 bytes"},
    {"gzip, no trailer", Header("gzip") + member.substr(0, member.size() - 8), "", "ends before its check sum"},
    {"data file cut short", Header("raw", "pixels.raw"), pixels.substr(0, 30), "in its data file"},
  };
  // The data file is never written. The text is compared whole, so "no promise" would fail here
  // too.
  Write(dir.File("lost.nrrd"), Header("gzip", "lost.raw.gz"));
  std::string read;
  EXPECT_EQ(StreamRefusal(dir.File("lost.nrrd"), 7, read),
            "Cannot read \"" + dir.File("lost.nrrd") + "\": its data file \"" + dir.File("lost.raw.gz") +
              "\" cannot be opened");
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // The first four characters name the file: "raw,", "gzip" or "data". The gzip cases therefore
    // overwrite one another, each being checked before the next is written.
    const std::string path = dir.File(std::string(c.name).substr(0, 4) + ".nrrd");
    Write(path, c.file);
    if (!c.dataFile.empty())
      Write(dir.File("pixels.raw"), c.dataFile);
    const std::string expected = CheckRefusal(path);
    // Makes sure the check itself refuses, and for the intended reason. Without this, two empty
    // texts would compare equal below.
    EXPECT_NE(expected.find(c.words), std::string::npos) << expected;
    EXPECT_NE(expected.find(path), std::string::npos) << expected;
    for (std::size_t piece : {std::size_t(1), std::size_t(16), pixels.size()})
    {
      std::string read;
      // The check and the stream inflate alike: the same words, the
      // decompressor's reason for a damaged stream included.
      EXPECT_EQ(StreamRefusal(path, piece, read), expected) << piece;
    }
  }
}

TEST(NrrdPixelStream, PromiseOnlyForLayoutsItReads)
{
  vorn::testing::TemporaryDirectory dir;
  const std::string pixels = Pixels();
  Check::NrrdPixels promise;
  Write(dir.File("tensors.nrrd"), "NRRD0004\ntype: float\ndimension: 4\nsizes: 6 2 1 1\n"
                                  "kinds: 3D-symmetric-matrix domain domain domain\nencoding: raw\n\n" +
                                    std::string(48, '\0'));
  ASSERT_TRUE(Check::NrrdPixelPromise(dir.File("tensors.nrrd"), promise));
  // 6 x 2 x 1 x 1 floats of 4 bytes; the matrix axis counts like the others.
  EXPECT_EQ(promise.pixelBytes, 48u);
  EXPECT_EQ(promise.type, "float");
  EXPECT_EQ(promise.sizes, (std::vector<std::uint64_t>{6, 2, 1, 1}));
  EXPECT_EQ(promise.kinds, (std::vector<std::string>{"3D-symmetric-matrix", "domain", "domain", "domain"}));
  EXPECT_FALSE(promise.compressed);
  // A detached header may end without the blank line: its fields still count.
  Write(dir.File("tensors.raw"), std::string(48, '\0'));
  Write(dir.File("detached.nhdr"), "NRRD0004\ntype: float\ndimension: 4\nsizes: 6 2 1 1\n"
                                   "kinds: 3D-symmetric-matrix domain domain domain\nencoding: raw\ndata file: tensors.raw\n");
  ASSERT_TRUE(Check::NrrdPixelPromise(dir.File("detached.nhdr"), promise));
  EXPECT_EQ(promise.type, "float");
  EXPECT_EQ(promise.sizes, (std::vector<std::uint64_t>{6, 2, 1, 1}));
  EXPECT_EQ(promise.kinds.size(), 4u);

  // Text encoding, a byte skip, bzip2 and a file that is no NRRD: each must give false, as an
  // exception would fail the test.
  for (const std::string &other : std::vector<std::string>{
         Header("ascii") + "1 2 3", "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 5\nbyte skip: 4\nencoding: raw\n\n",
        Header("bzip2"), std::string("P5 4 3 255\n")})
  {
    Write(dir.File("other.nrrd"), other + pixels);
    EXPECT_FALSE(Check::NrrdPixelPromise(dir.File("other.nrrd"), promise)) << other;
  }
}

TEST(NrrdPixelStream, PixelsOfAFileReplacedAfterItsHeaderWasReadAreRefused)
{
  // The checks judged the header record: another file's pixels must not be
  // streamed under it, raw or compressed.
  vorn::testing::TemporaryDirectory dir;
  const std::string path = dir.File("dwi.nrrd");
  for (const std::string &encoding : {std::string("raw"), std::string("gzip")})
  {
    SCOPED_TRACE(encoding);
    const std::string data = encoding == "raw" ? Pixels() : vorn::testing::Deflate(Pixels(), true);
    Write(path, Header(encoding) + data);
    // Read before the file is replaced, and handed to the promise, which thus rests on this record
    // of the first file.
    const vorn::NrrdHeaderFields header = vorn::NrrdHeaderFields::Read(path);
    Check::NrrdPixels promise;
    ASSERT_TRUE(Check::NrrdPixelPromise(path, header, promise));
    // The header is identical, so comparing its fields could not reveal the change. The two extra
    // bytes alone would not do either, since raw data may be followed by more bytes.
    Write(dir.File("other.nrrd"), Header(encoding) + data + std::string(2, '\0'));
    ASSERT_EQ(std::rename(dir.File("other.nrrd").c_str(), path.c_str()), 0);
    try
    {
      // The refusal is due on construction, before any pixel is handed out; no Read follows.
      vorn::NrrdPixelStream stream(path, promise);
      FAIL() << "the replaced file was streamed";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("the file changed while it was read"), std::string::npos)
        << e.GetDescription();
    }
  }
}
