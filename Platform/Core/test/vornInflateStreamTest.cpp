// The decompressor of compressed image data: streams written by zlib (an
// independent implementation), whole, in several members, cut short and
// damaged, read back in pieces of many sizes.
#include "vornInflateStream.h"
#include "vornTestDeflate.h"
#include "vornTestTemporaryDirectory.h"

#include <cpuid.h>
#include <gtest/gtest.h>
#include <itkMacro.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  /** Bytes deflate cannot shrink (so that a stream's length follows the
   *  data's), or, with `runs`, bytes it shrinks well. */
  std::string InflateTestBytes(std::size_t size, std::uint32_t seed, bool runs = false)
  {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < size; ++i)
    {
      state = state * 1664525u + 1013904223u;
      bytes[i] = static_cast<char>(runs ? (i / 97) % 13 : state >> 24);
    }
    return bytes;
  }

  /** `bytes` deflated by zlib: a gzip member (with a name, a comment, an
   *  extra field and a header check sum when `fullHeader`) or a zlib stream. */
  std::string InflateTestDeflate(const std::string &bytes, bool gzip, bool fullHeader = false)
  {
    if (!fullHeader)
      return vorn::testing::Deflate(bytes, gzip);
    gz_header header{};
    unsigned char extra[] = {'V', 'n', 2, 0, 'o', 'k'};
    char name[] = "dwi.nii", comment[] = "written by a test";
    header.extra = extra;
    header.extra_len = sizeof(extra);
    header.name = reinterpret_cast<Bytef *>(name);
    header.comment = reinterpret_cast<Bytef *>(comment);
    header.hcrc = 1;
    return vorn::testing::Deflate(bytes, gzip, &header);
  }

  /** A gzip member of `size` bytes whose data are `data` (resized to fit). */
  std::string InflateTestSizedMember(std::size_t size, std::string &data)
  {
    data = InflateTestBytes(size, 5);
    std::string member = InflateTestDeflate(data, true);
    // Incompressible bytes: the member grows with the data, byte for byte.
    for (int tries = 0; tries < 8 && member.size() != size; ++tries)
    {
      data = InflateTestBytes(data.size() + size - member.size(), 5);
      member = InflateTestDeflate(data, true);
    }
    return member;
  }

  struct InflateTestResult
  {
    std::string bytes;
    vorn::InflateStream::Status status;
    std::string damage;
  };

  InflateTestResult InflateTestRead(const std::string &path, std::size_t piece, std::uint64_t offset = 0,
                                    std::uint64_t length = 0,
                                    vorn::InflateStream::Format format = vorn::InflateStream::Format::Detect)
  {
    vorn::InflateStream stream(path, offset, length, format);
    InflateTestResult result;
    std::vector<char> buffer(piece);
    while (stream.GetStatus() == vorn::InflateStream::Status::Reading)
    {
      const std::size_t got = stream.Read(buffer.data(), piece);
      EXPECT_TRUE(got == piece || stream.GetStatus() != vorn::InflateStream::Status::Reading) << path;
      result.bytes.append(buffer.data(), got);
    }
    EXPECT_EQ(stream.GetBytesOut(), result.bytes.size()) << path;
    result.status = stream.GetStatus();
    result.damage = stream.GetDamage();
    return result;
  }

  /** The processor's in-use bit of the upper halves of ymm0-ymm15 (XGETBV
   *  with ECX = 1); -1 where the processor cannot tell. */
  int InflateTestUpperStateInUse()
  {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) || !(ecx & bit_AVX))
      return -1;
    if (!__get_cpuid_count(0xd, 1, &eax, &ebx, &ecx, &edx) || !(eax & (1u << 2)))
      return -1;
    unsigned int low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low >> 2) & 1;
  }
} // namespace

// The AVX kernels of the decompressor leave the upper vector halves in use;
// every SSE instruction after them would wait on those halves (the fits after
// a compressed read ran three times slower), so each read clears them.
TEST(InflateStream, AReadLeavesNoUpperVectorStateInUse)
{
  if (InflateTestUpperStateInUse() < 0)
    GTEST_SKIP() << "the processor does not report its vector state in use";
  vorn::testing::TemporaryDirectory dir;
  const std::string data = InflateTestBytes(3000000, 4, true);
  const std::string path = dir.File("data.gz");
  std::ofstream(path, std::ios::binary) << InflateTestDeflate(data, true);
  std::vector<char> buffer(data.size());
  vorn::InflateStream stream(path);
  const std::size_t got = stream.Read(buffer.data(), buffer.size());
  const int inUse = InflateTestUpperStateInUse();
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(inUse, 0);
}

TEST(InflateStream, StreamsAreReadWholeCutShortOrDamaged)
{
  using Status = vorn::InflateStream::Status;
  vorn::testing::TemporaryDirectory dir;
  // 2.5 MB that deflate cannot shrink: each stream spans several input pieces.
  const std::string big = InflateTestBytes(2500000, 1);
  const std::string small = InflateTestBytes(100000, 2, true);
  const std::string gzip = InflateTestDeflate(big, true);
  const std::string zlib = InflateTestDeflate(big, false);
  const std::string second = InflateTestDeflate(small, true);
  auto flipped = [](std::string s, std::size_t fromEnd) {
    s[s.size() - fromEnd] ^= 1;
    return s;
  };
  // A member whose trailer straddles the end of the first input piece (1 MiB).
  std::string straddling;
  const std::string straddle = InflateTestSizedMember((std::size_t(1) << 20) + 4, straddling);
  ASSERT_EQ(straddle.size(), (std::size_t(1) << 20) + 4);

  struct Case
  {
    const char *name;
    std::string file;
    std::string expected; // the bytes it inflates to (for a stopped stream: its start)
    Status status;
    const char *damage = ""; // the reason, for a damaged stream
  };
  const Case cases[] = {
    {"gzip", gzip, big, Status::Complete},
    {"gzip, full header", InflateTestDeflate(small, true, true), small, Status::Complete},
    {"zlib", zlib, big, Status::Complete},
    {"members", gzip + second, big + small, Status::Complete},
    {"a member, then no member", second + "not gzip", small, Status::Complete},
    {"straddling trailer", straddle + second, straddling + small, Status::Complete},
    {"empty", "", "", Status::CutShort},
    {"cut in the data", gzip.substr(0, gzip.size() / 2), big.substr(0, 1000), Status::CutShort},
    {"no trailer", gzip.substr(0, gzip.size() - 8), big, Status::CutShort},
    {"half a trailer", gzip.substr(0, gzip.size() - 3), big, Status::CutShort},
    {"zlib, no check sum", zlib.substr(0, zlib.size() - 4), big, Status::CutShort},
    {"second member cut", gzip + second.substr(0, 20), big, Status::CutShort},
    {"second member's magic only", gzip + "\x1f\x8b", big, Status::CutShort},
    {"wrong CRC-32", flipped(gzip, 8), big, Status::Damaged, "incorrect data check"},
    {"wrong length", flipped(gzip, 1), big, Status::Damaged, "incorrect length check"},
    {"wrong length, straddling", flipped(straddle, 1), straddling, Status::Damaged, "incorrect length check"},
    {"wrong Adler-32", flipped(zlib, 1), big, Status::Damaged, "incorrect data check"},
    {"second member damaged", gzip + flipped(second, 5), big + small, Status::Damaged, "incorrect data check"},
    {"no stream at all", "plain text, not compressed", "", Status::Damaged, "incorrect header check"},
  };
  for (const Case &c : cases)
  {
    const std::string path = dir.File("stream.gz");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
    for (const std::size_t piece : {std::size_t(65537), std::size_t(3) << 20})
    {
      const InflateTestResult got = InflateTestRead(path, piece);
      EXPECT_EQ(got.status, c.status) << c.name << ", pieces of " << piece << ": " << got.damage;
      EXPECT_EQ(got.damage, c.damage) << c.name;
      if (c.status == Status::Complete)
        EXPECT_TRUE(got.bytes == c.expected) << c.name << ": " << got.bytes.size() << " of " << c.expected.size();
      else
        EXPECT_TRUE(got.bytes.size() >= c.expected.size() && got.bytes.compare(0, c.expected.size(), c.expected) == 0 &&
                    got.bytes.size() <= big.size() + small.size())
          << c.name << ": " << got.bytes.size();
    }
  }

  // Damage inside the deflate data of a stream that shrank well.
  const std::string packed = InflateTestDeflate(small, true);
  std::string broken = packed;
  for (std::size_t i = 20; i < 40; ++i)
    broken[i] = static_cast<char>(~broken[i]);
  std::ofstream(dir.File("broken.gz"), std::ios::binary) << broken;
  const InflateTestResult damaged = InflateTestRead(dir.File("broken.gz"), 4096);
  EXPECT_EQ(damaged.status, Status::Damaged);
  EXPECT_FALSE(damaged.damage.empty());
}

TEST(InflateStream, AStreamIsReadFromItsOffsetForItsLength)
{
  using Status = vorn::InflateStream::Status;
  using Format = vorn::InflateStream::Format;
  vorn::testing::TemporaryDirectory dir;
  const std::string data = InflateTestBytes(300000, 3, true);
  const std::string header = "a header of 27 bytes ahead\n";
  for (const bool gzip : {true, false})
  {
    const std::string stream = InflateTestDeflate(data, gzip);
    const std::string path = dir.File(gzip ? "data.gz" : "data.z");
    std::ofstream(path, std::ios::binary) << header << stream << "\x1f\x8b and more, not of the stream";
    const Format format = gzip ? Format::Gzip : Format::Zlib;
    // Pieces of 7 bytes: every boundary of the member's header and trailer.
    const InflateTestResult whole = InflateTestRead(path, 7, header.size(), stream.size(), format);
    EXPECT_EQ(whole.status, Status::Complete) << gzip << ": " << whole.damage;
    EXPECT_TRUE(whole.bytes == data) << gzip;
    EXPECT_EQ(InflateTestRead(path, 4096, header.size(), stream.size() - 1, format).status, Status::CutShort) << gzip;
    EXPECT_EQ(vorn::InflateStream::IsGzip(path, header.size()), gzip);

    vorn::InflateStream skipping(path, header.size(), stream.size());
    EXPECT_EQ(skipping.Skip(1000), 1000u);
    char byte = 0;
    ASSERT_EQ(skipping.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, data[1000]);
    EXPECT_EQ(skipping.Skip(1u << 30), data.size() - 1001);
    EXPECT_EQ(skipping.GetStatus(), Status::Complete);
  }
  EXPECT_THROW(vorn::InflateStream(dir.File("missing.gz")), itk::ExceptionObject);
  EXPECT_FALSE(vorn::InflateStream::IsGzip(dir.File("missing.gz")));
}
