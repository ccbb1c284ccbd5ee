/*
 * Gives DICOM parsers three ways to get at bytes: a whole file read into memory, a stream over
 * bytes already in memory, and a buffered stream over a file. The two streams are std::istream
 * objects whose own stream buffers implement seeking. The file buffer keeps one window of the
 * file, with m_Start as the file offset of the window's first byte; reads and seeks must keep the
 * two in step.
 */
#include "vornDICOMFileBytes.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool vorn::ReadDICOMFileBytes(const std::string &path, DICOMFileBytes &bytes, std::string &reason)
{
  // Cleared first, so a failed call leaves no old bytes behind. An empty file succeeds with no
  // bytes.
  bytes.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file)
  {
    reason = "it cannot be opened";
    return false;
  }
  // One read of the whole file (byte-wise stream iteration costs more than
  // the walk over its elements).
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  file.seekg(0, std::ios::beg);
  bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  if (!bytes.empty() && !file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
  {
    bytes.clear();
    reason = "it cannot be read";
    return false;
  }
  return true;
}

// The bytes are not copied: they must outlive the stream.
vorn::DICOMMemoryStream::Buffer::Buffer(const unsigned char *bytes, std::size_t length)
{
  // The get area is only read from: the const is the stream's promise.
  char *begin = const_cast<char *>(reinterpret_cast<const char *>(bytes));
  this->setg(begin, begin, begin + length);
}

std::streambuf::pos_type vorn::DICOMMemoryStream::Buffer::seekoff(off_type offset,
                                                                  std::ios_base::seekdir direction,
                                                                  std::ios_base::openmode which)
{
  if ((which & std::ios_base::in) == 0)
    return pos_type(off_type(-1));
  const off_type base = direction == std::ios_base::beg   ? 0
                        : direction == std::ios_base::cur ? this->gptr() - this->eback()
                                                          : this->egptr() - this->eback();
  const off_type target = base + offset;
  // The end itself is a valid target. With 100 bytes, -4 from the end gives 96, while 101 from the
  // start is refused and the position stays.
  if (target < 0 || target > this->egptr() - this->eback())
    return pos_type(off_type(-1));
  this->setg(this->eback(), this->eback() + target, this->egptr());
  return pos_type(target);
}

std::streambuf::pos_type vorn::DICOMMemoryStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
  return this->seekoff(off_type(position), std::ios_base::beg, which);
}

// The base class is built before m_Buffer, so it starts with no buffer and gets it in the body;
// rdbuf() also clears the error state that the null buffer caused.
vorn::DICOMMemoryStream::DICOMMemoryStream(const unsigned char *bytes, std::size_t length)
  : std::istream(nullptr), m_Buffer(bytes, length)
{
  this->rdbuf(&m_Buffer);
}

namespace
{
  /** What the parser reads ahead at a time: a small file's whole header. */
  constexpr std::size_t FileBufferBytes = std::size_t(64) << 10;
} // namespace

vorn::DICOMFileStream::Buffer::Buffer(const std::string &path)
{
  m_File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status{};
  if (m_File >= 0 && ::fstat(m_File, &status) == 0 && status.st_size > 0)
    m_Size = static_cast<std::uint64_t>(status.st_size);
  m_Bytes.resize(FileBufferBytes);
  // An empty get area makes the first read go to the file.
  this->setg(m_Bytes.data(), m_Bytes.data(), m_Bytes.data());
}

vorn::DICOMFileStream::Buffer::~Buffer()
{
  if (m_File >= 0)
    ::close(m_File);
}

// Reads at an explicit offset without moving the descriptor's own. Short reads are continued and
// interrupted ones repeated, so a result below count means end of file or an error.
std::streamsize vorn::DICOMFileStream::Buffer::ReadAt(std::uint64_t offset, char *target, std::streamsize count)
{
  std::streamsize done = 0;
  while (m_File >= 0 && done < count)
  {
    const ssize_t got = ::pread(m_File, target + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(offset + static_cast<std::uint64_t>(done)));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += got;
  }
  return done;
}

std::streambuf::int_type vorn::DICOMFileStream::Buffer::underflow()
{
  if (this->gptr() < this->egptr())
    return traits_type::to_int_type(*this->gptr());
  const std::uint64_t at = Position();
  const std::streamsize got = ReadAt(at, m_Bytes.data(), static_cast<std::streamsize>(m_Bytes.size()));
  // The window now starts at the read position, even when nothing was read and it is empty.
  m_Start = at;
  this->setg(m_Bytes.data(), m_Bytes.data(), m_Bytes.data() + got);
  return got > 0 ? traits_type::to_int_type(*this->gptr()) : traits_type::eof();
}

// Takes what is buffered first, then either reads the rest directly or refills the window. With
// 1000 bytes buffered and 200000 wanted, 1000 are copied and the remaining 199000, more than the
// 65536 of the buffer, go straight to the target.
std::streamsize vorn::DICOMFileStream::Buffer::xsgetn(char *target, std::streamsize count)
{
  std::streamsize done = 0;
  while (done < count)
  {
    const std::streamsize ready = this->egptr() - this->gptr();
    if (ready > 0)
    {
      const std::streamsize take = std::min(ready, count - done);
      std::copy(this->gptr(), this->gptr() + take, target + done);
      // The cast cannot overflow: take is at most the buffer size.
      this->gbump(static_cast<int>(take));
      done += take;
      continue;
    }
    // A large value (pixel data) is read into its place at once.
    if (count - done >= static_cast<std::streamsize>(m_Bytes.size()))
    {
      const std::uint64_t at = Position();
      const std::streamsize got = ReadAt(at, target + done, count - done);
      done += got;
      // These bytes bypassed the buffer, so the old window is dropped and an empty one placed just
      // behind them.
      m_Start = at + static_cast<std::uint64_t>(got);
      this->setg(m_Bytes.data(), m_Bytes.data(), m_Bytes.data());
      break;
    }
    if (traits_type::eq_int_type(this->underflow(), traits_type::eof()))
      break;
  }
  return done;
}

std::streambuf::pos_type vorn::DICOMFileStream::Buffer::seekoff(off_type offset,
                                                                std::ios_base::seekdir direction,
                                                                std::ios_base::openmode which)
{
  if ((which & std::ios_base::in) == 0 || m_File < 0)
    return pos_type(off_type(-1));
  const off_type base = direction == std::ios_base::beg   ? 0
                        : direction == std::ios_base::cur ? static_cast<off_type>(Position())
                                                          : static_cast<off_type>(m_Size);
  const off_type target = base + offset;
  // Targets past the end of the file are accepted here, unlike in the memory stream; the next read
  // then reports end of file.
  if (target < 0)
    return pos_type(off_type(-1));
  const auto wanted = static_cast<std::uint64_t>(target);
  const std::uint64_t end = m_Start + static_cast<std::uint64_t>(this->egptr() - this->eback());
  // Inside the window only the read pointer moves, which saves a read when a parser steps back a
  // little. For a window from 65536 to 131072, a seek to 70000 lands on buffer index 4464. A
  // target equal to the end leaves nothing to read, so the next read refills from there.
  if (wanted >= m_Start && wanted <= end)
    this->setg(this->eback(), this->eback() + (wanted - m_Start), this->egptr());
  else
  {
    // Outside what was read: the next read starts there.
    m_Start = wanted;
    this->setg(m_Bytes.data(), m_Bytes.data(), m_Bytes.data());
  }
  return pos_type(target);
}

std::streambuf::pos_type vorn::DICOMFileStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
  return this->seekoff(off_type(position), std::ios_base::beg, which);
}

vorn::DICOMFileStream::DICOMFileStream(const std::string &path) : std::istream(nullptr), m_Buffer(path)
{
  // rdbuf() resets the stream state, so the failbit for a file that did not open has to be set
  // after it.
  this->rdbuf(&m_Buffer);
  if (!m_Buffer.IsOpen())
    this->setstate(std::ios_base::failbit);
}

vorn::DICOMFileStream::~DICOMFileStream() = default;

bool vorn::DICOMFileStream::IsOpen() const
{
  return m_Buffer.IsOpen();
}
