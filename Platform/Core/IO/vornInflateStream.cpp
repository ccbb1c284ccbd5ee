#include "vornInflateStream.h"

#include "vornException.h"

#include <isa-l/igzip_lib.h>

#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
  // Input is read in pieces of this size; the last bytes read are kept before
  // the next piece, so that a member's trailer can be looked at after ISA-L
  // has taken it, wherever the piece ended.
  constexpr std::size_t InflateInputSize = std::size_t(1) << 20;
  constexpr std::size_t InflateHistory = 8;

  std::uint32_t InflateTrailerWord(const unsigned char *p)
  {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }

  // ISA-L's AVX2 and AVX-512 inflate kernels return with the upper halves of
  // ymm8-ymm15 still in use (no vzeroupper). Until something clears them,
  // every SSE instruction of the thread, and of every thread it starts later
  // (a new thread copies the vector state), waits on those halves: the
  // numerics after a read (the fits' MINPACK, most of ITK) ran up to three
  // times slower. Cleared after each call; only where the CPU has AVX, as
  // ISA-L takes those kernels only there.
  bool InflateLeavesUpperState()
  {
    static const bool avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    return avx;
  }

  __attribute__((target("avx"))) void InflateClearUpperState()
  {
    _mm256_zeroupper();
  }

  int InflateAndClear(inflate_state *s)
  {
    const int code = isal_inflate(s);
    if (InflateLeavesUpperState())
      InflateClearUpperState();
    return code;
  }
} // namespace

struct vorn::InflateStream::State
{
  inflate_state inflate{};
  std::vector<unsigned char> input = std::vector<unsigned char>(InflateHistory + InflateInputSize);
};

vorn::InflateStream::InflateStream(const std::string &path, std::uint64_t offset, std::uint64_t length, Format format)
  : m_Path(path), m_State(new State), m_Format(format),
    m_Left(length > 0 ? length : std::numeric_limits<std::uint64_t>::max())
{
  m_File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_File < 0 || (offset > 0 && ::lseek(m_File, static_cast<off_t>(offset), SEEK_SET) < 0))
  {
    if (m_File >= 0)
      ::close(m_File);
    vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
  }
  ::posix_fadvise(m_File, 0, 0, POSIX_FADV_SEQUENTIAL);
  inflate_state &s = m_State->inflate;
  isal_inflate_init(&s);
  s.next_in = m_State->input.data() + InflateHistory;
  s.avail_in = 0;
  while (s.avail_in < 2 && m_More)
    Refill();
  if (m_Format == Format::Detect)
    m_Format = s.avail_in >= 2 && s.next_in[0] == 0x1f && s.next_in[1] == 0x8b ? Format::Gzip : Format::Zlib;
  s.crc_flag = m_Format == Format::Gzip ? ISAL_GZIP : ISAL_ZLIB;
  // A zlib header's own check first, as zlib has it: bytes that are no
  // stream at all are named so, whatever their method field says.
  if (m_Format == Format::Zlib && s.avail_in >= 2 && (s.next_in[0] * 256u + s.next_in[1]) % 31u != 0)
  {
    m_Status = Status::Damaged;
    m_Damage = "incorrect header check";
  }
}

vorn::InflateStream::~InflateStream()
{
  ::close(m_File);
}

void vorn::InflateStream::Refill()
{
  inflate_state &s = m_State->inflate;
  unsigned char *base = m_State->input.data();
  const std::size_t keep = s.avail_in;
  if (keep >= InflateInputSize)
    return; // no room: the input there is to be taken first
  std::memmove(base, s.next_in - InflateHistory, InflateHistory + keep);
  s.next_in = base + InflateHistory;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(InflateInputSize - keep, m_Left));
  ssize_t got = 0;
  do
    got = ::read(m_File, base + InflateHistory + keep, want);
  while (got < 0 && errno == EINTR);
  if (got < 0)
    vornThrow() << "Cannot read \"" << m_Path << "\": " << std::strerror(errno);
  m_Left -= static_cast<std::uint64_t>(got);
  m_More = got > 0 && m_Left > 0;
  s.avail_in = static_cast<std::uint32_t>(keep + static_cast<std::size_t>(got));
}

bool vorn::InflateStream::NextMember()
{
  if (m_Format != Format::Gzip)
    return false;
  inflate_state &s = m_State->inflate;
  while (s.avail_in < 2 && m_More)
    Refill();
  // Anything but another member's magic bytes ends the data, as gzip has it.
  if (s.avail_in < 2 || s.next_in[0] != 0x1f || s.next_in[1] != 0x8b)
    return false;
  isal_inflate_reset(&s);
  s.crc_flag = ISAL_GZIP;
  return true;
}

void vorn::InflateStream::Fail(int code)
{
  const inflate_state &s = m_State->inflate;
  m_Status = Status::Damaged;
  switch (code)
  {
    case ISAL_INCORRECT_CHECKSUM:
      if (s.block_state != ISAL_BLOCK_FINISH)
        m_Damage = "incorrect header check";
      else if (m_Format == Format::Gzip)
        // The trailer was the last 8 bytes taken: CRC-32, then the length.
        m_Damage = InflateTrailerWord(s.next_in - 8) != s.crc ? "incorrect data check" : "incorrect length check";
      else
        m_Damage = "incorrect data check";
      break;
    case ISAL_INVALID_WRAPPER:
      m_Damage = "incorrect header check";
      break;
    case ISAL_UNSUPPORTED_METHOD:
      m_Damage = "unknown compression method";
      break;
    case ISAL_NEED_DICT:
      m_Damage = "needs a preset dictionary";
      break;
    case ISAL_INVALID_BLOCK:
      m_Damage = "invalid deflate block";
      break;
    case ISAL_INVALID_SYMBOL:
      m_Damage = "invalid code in a deflate block";
      break;
    case ISAL_INVALID_LOOKBACK:
      m_Damage = "invalid distance too far back";
      break;
    default:
      m_Damage = "the decompressor failed (" + std::to_string(code) + ")";
  }
}

std::size_t vorn::InflateStream::Read(void *target, std::size_t bytes)
{
  inflate_state &s = m_State->inflate;
  auto *out = static_cast<unsigned char *>(target);
  std::size_t given = 0;
  while (given < bytes && m_Status == Status::Reading)
  {
    if (s.avail_in == 0 && m_More)
      Refill();
    const std::uint32_t room = static_cast<std::uint32_t>(std::min<std::size_t>(bytes - given, std::size_t(1) << 30));
    const std::uint32_t availIn = s.avail_in;
    s.next_out = out + given;
    s.avail_out = room;
    const int code = InflateAndClear(&s);
    const std::size_t produced = room - s.avail_out;
    given += produced;
    m_BytesOut += produced;
    if (code != ISAL_DECOMP_OK)
      Fail(code);
    else if (s.block_state == ISAL_BLOCK_FINISH)
    {
      if (!NextMember())
        m_Status = Status::Complete;
    }
    else if (produced == 0 && s.avail_in == availIn)
    {
      // No step without more input: read on, or the file ends here.
      if (!m_More)
        m_Status = Status::CutShort;
      else if (s.avail_in < InflateInputSize)
        Refill();
      else
      {
        // A full piece of input and still no step: never read on in a loop.
        m_Status = Status::Damaged;
        m_Damage = "the decompressor made no progress";
      }
    }
  }
  return given;
}

std::uint64_t vorn::InflateStream::Skip(std::uint64_t bytes)
{
  std::vector<unsigned char> scratch(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, std::uint64_t(256) << 10)));
  std::uint64_t skipped = 0;
  while (skipped < bytes && m_Status == Status::Reading)
    skipped += Read(scratch.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes - skipped, scratch.size())));
  return skipped;
}

vorn::InflateStream::Status vorn::InflateStream::ReadToEnd()
{
  std::vector<unsigned char> scratch(std::size_t(256) << 10);
  while (m_Status == Status::Reading)
    Read(scratch.data(), scratch.size());
  return m_Status;
}

bool vorn::InflateStream::IsGzip(const std::string &path, std::uint64_t offset)
{
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  unsigned char magic[2] = {0, 0};
  const bool gzip = ::pread(file, magic, 2, static_cast<off_t>(offset)) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  ::close(file);
  return gzip;
}
