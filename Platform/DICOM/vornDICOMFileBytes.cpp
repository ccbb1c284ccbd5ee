#include "vornDICOMFileBytes.h"

#include <fstream>

bool vorn::ReadDICOMFileBytes(const std::string &path, DICOMFileBytes &bytes, std::string &reason)
{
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
  if (target < 0 || target > this->egptr() - this->eback())
    return pos_type(off_type(-1));
  this->setg(this->eback(), this->eback() + target, this->egptr());
  return pos_type(target);
}

std::streambuf::pos_type vorn::DICOMMemoryStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
  return this->seekoff(off_type(position), std::ios_base::beg, which);
}

vorn::DICOMMemoryStream::DICOMMemoryStream(const unsigned char *bytes, std::size_t length)
  : std::istream(nullptr), m_Buffer(bytes, length)
{
  this->rdbuf(&m_Buffer);
}
