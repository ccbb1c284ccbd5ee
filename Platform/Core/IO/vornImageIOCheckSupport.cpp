#include "vornImageIOCheckSupport.h"

#include "vornException.h"
#include "vornInflateStream.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include <sys/stat.h>

namespace vorn::IOCheck
{
  /** The determinant of an n x n matrix (row-major) by elimination with
   *  partial pivoting; long double so that only absurd inputs overflow. */
  long double Determinant(std::vector<long double> m, unsigned int n)
  {
    long double det = 1;
    for (unsigned int c = 0; c < n; ++c)
    {
      unsigned int pivot = c;
      for (unsigned int r = c + 1; r < n; ++r)
        if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c]))
          pivot = r;
      if (m[pivot * n + c] == 0)
        return 0;
      if (pivot != c)
      {
        for (unsigned int k = 0; k < n; ++k)
          std::swap(m[c * n + k], m[pivot * n + k]);
        det = -det;
      }
      det *= m[c * n + c];
      for (unsigned int r = c + 1; r < n; ++r)
      {
        const long double f = m[r * n + c] / m[c * n + c];
        for (unsigned int k = c; k < n; ++k)
          m[r * n + k] -= f * m[c * n + k];
      }
    }
    return det;
  }

  /** |det| of the matrix whose columns are those of m scaled to unit length;
   *  0 when a column is zero. */
  double NormalizedDeterminant(std::vector<long double> m, unsigned int n)
  {
    for (unsigned int c = 0; c < n; ++c)
    {
      long double norm = 0;
      for (unsigned int r = 0; r < n; ++r)
        norm += m[r * n + c] * m[r * n + c];
      norm = std::sqrt(norm);
      if (!(norm > 0))
        return 0;
      for (unsigned int r = 0; r < n; ++r)
        m[r * n + c] /= norm;
    }
    return static_cast<double>(std::fabs(Determinant(m, n)));
  }

  bool Usable(double value) { return std::isfinite(value) && std::fabs(value) <= LargestCoordinate; }

  /** The product of the extents and the bytes per element, or false when it
   *  overflows what a file can hold. */
  bool PixelBytes(const std::vector<std::uint64_t> &sizes, long double elementBytes, std::uint64_t &bytes)
  {
    long double product = elementBytes;
    for (std::uint64_t size : sizes)
      product *= static_cast<long double>(size);
    if (!(product < 4.6e18L))
      return false;
    bytes = static_cast<std::uint64_t>(product);
    return true;
  }

  std::uint64_t FileSize(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
      vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
    return static_cast<std::uint64_t>(file.tellg());
  }

  /** The first bytes of the file, at most `count`. */
  std::string FileStart(const std::string &path, std::size_t count)
  {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    return bytes;
  }

  /** A whole number of the header text; false for anything else. */
  bool WholeNumber(const std::string &text, std::uint64_t &value)
  {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoull(text);
    return true;
  }

  bool WholeNumbers(const std::string &text, std::vector<std::uint64_t> &values)
  {
    std::istringstream words(text);
    std::string word;
    values.clear();
    while (words >> word)
    {
      std::uint64_t value = 0;
      if (!WholeNumber(word, value))
        return false;
      values.push_back(value);
    }
    return !values.empty();
  }

  /** A data file named in a header, beside the header unless its path is absolute. */
  std::string BesideHeader(const std::string &header, const std::string &name)
  {
    if (name.empty() || name[0] == '/')
      return name;
    const auto slash = header.rfind('/');
    return slash == std::string::npos ? name : header.substr(0, slash + 1) + name;
  }

  /** Inflates the zlib or gzip stream (gzip members one after the other) of
   *  `length` bytes (0: to the end) from `offset` of the file, counting its
   *  bytes and keeping only the first `headSize` of them in `head`. */
  Inflated Inflate(const std::string &path,
                   std::uint64_t offset,
                   std::uint64_t length,
                   std::string *head,
                   std::size_t headSize)
  {
    vorn::InflateStream stream(path, offset, length);
    if (head != nullptr)
    {
      head->resize(headSize);
      head->resize(stream.Read(&(*head)[0], headSize));
    }
    Inflated result;
    result.complete = stream.ReadToEnd() == vorn::InflateStream::Status::Complete;
    result.bytes = stream.GetBytesOut();
    result.damage = stream.GetDamage();
    return result;
  }

  /** "in volume 4 of 10" (the slowest of at least four axes counted together),
   *  "in slice 12 of 40" or "in row 3 of 8" for the pixels that end after
   *  `have` of their bytes; "" for a line of pixels. */
  std::string WhereDataEnds(const PromisedData &data, std::uint64_t have)
  {
    const std::vector<std::uint64_t> &e = data.extents;
    const std::size_t n = e.size();
    if (n < 2 || data.pixelBytes == 0)
      return "";
    std::uint64_t count = 1;
    for (std::size_t i = std::min<std::size_t>(n, 3); i < n; ++i)
      count *= e[i];
    if (n == 3)
      count = e[2];
    else if (n == 2)
      count = e[1];
    const char *unit = n >= 4 ? "volume" : n == 3 ? "slice" : "row";
    const std::uint64_t per = std::max<std::uint64_t>(1, data.pixelBytes / std::max<std::uint64_t>(1, count));
    return std::string(" in ") + unit + " " + std::to_string(std::min(count, have / per + 1)) + " of " +
           std::to_string(count);
  }

  namespace
  {
    FileIdentity FromStatus(const struct stat &status)
    {
      FileIdentity identity;
      identity.known = true;
      identity.device = static_cast<std::uint64_t>(status.st_dev);
      identity.inode = static_cast<std::uint64_t>(status.st_ino);
      identity.size = static_cast<std::uint64_t>(status.st_size);
      identity.changedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
      identity.changedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
      return identity;
    }
  } // namespace

  FileIdentity FileIdentity::OfDescriptor(int descriptor)
  {
    struct stat status{};
    return descriptor >= 0 && fstat(descriptor, &status) == 0 ? FromStatus(status) : FileIdentity();
  }

  FileIdentity FileIdentity::OfPath(const std::string &path)
  {
    struct stat status{};
    return stat(path.c_str(), &status) == 0 ? FromStatus(status) : FileIdentity();
  }

  bool FileIdentity::Same(const FileIdentity &other) const
  {
    return known == other.known && device == other.device && inode == other.inode && size == other.size &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
  }

  void RequireUnchanged(const std::string &path, const FileIdentity &identity)
  {
    if (!identity.known)
      return;
    if (!FileIdentity::OfPath(path).Same(identity))
      vornThrow() << "Cannot read \"" << path << "\": the file changed while it was read (its pixels are no longer "
                  << "those of the header that was read)";
  }
} // namespace vorn::IOCheck
