#ifndef vornNrrdHeaderCheck_h
#define vornNrrdHeaderCheck_h

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vorn
{
  /** The header of a NRRD file up to its blank line (at most 1 MiB), or ""
   *  when the file does not begin as a NRRD does. */
  std::string NrrdHeader(std::ifstream &file, long double fileSize);

  /** The value of "field:" in a NRRD header, "" when it is not there. */
  std::string NrrdField(const std::string &header, const std::string &field);

  /** Bytes of one value of a NRRD "type:", 0 for a type the IO decides on. */
  long double NrrdTypeSize(const std::string &type);

  /** How many bytes of pixels one byte of a NRRD file can hold at most, by
   *  its encoding; 0 when the data is elsewhere or its encoding is left to
   *  the IO. componentSize: bytes of one value. */
  long double NrrdBytesPerFileByte(const std::string &header, long double componentSize);

  /** Where the pixels of a NRRD lie and how many bytes of them its header
   *  promises, as the completeness check weighs them. */
  struct NrrdPromisedData
  {
    std::string file;                   ///< the file that holds the data: the header's own or its data file
    std::uint64_t offset = 0;           ///< where the data, or its gzip stream, begins in that file
    bool compressed = false;            ///< gzip
    std::uint64_t pixelBytes = 0;       ///< bytes of pixels the header promises
    std::vector<std::uint64_t> sizes;   ///< "sizes", fastest axis first
    std::vector<std::uint64_t> extents; ///< the grid's axes, fastest first (component axes left out)
    std::string header;                 ///< the header's lines, its fields read from them
  };

  /** The promise of a NRRD header whose data is attached or in one data file,
   *  raw or gzip, without skips; false for anything else. */
  bool NrrdPromise(const std::string &path, NrrdPromisedData &data);
} // namespace vorn

#endif
