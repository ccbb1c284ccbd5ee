#ifndef vornDataFileStream_h
#define vornDataFileStream_h

#include "vornImageIOGeometryCheck.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorn
{
  /** The pixels of an image from an offset of the file that holds them (the
   *  header's own file or a data file), read in one pass, piece by piece, into
   *  the caller's buffer: the file's bytes, or what its compressed stream
   *  (gzip members one after the other, or zlib) inflates to, never held
   *  whole. Every byte handed over was read and counted: data that ends
   *  early or a damaged stream (Read), and a compressed stream that does not
   *  end whole after the pixels (Finish), are handed to the format's refusal,
   *  which throws. The bytes are handed over as the file stores them. Not
   *  thread-safe. */
  class DataFileStream
  {
  public:
    /** Throws the format's refusal of the header at `path`: `got` bytes of
     *  pixels (or, after them, of the inflated stream) were there, `damage` is
     *  the decompressor's reason for a damaged stream, else empty. */
    using Refusal =
      std::function<void(std::uint64_t got, const std::string &damage, ImageIOGeometryCheck::DataEnding ending)>;

    /** Opens `file` at `offset`; a compressed stream takes at most `length`
     *  bytes of it (0: to the end). Throws vorn::Exception naming `path` when
     *  the file cannot be opened. */
    DataFileStream(const std::string &path,
                   const std::string &file,
                   std::uint64_t offset,
                   std::uint64_t length,
                   bool compressed,
                   Refusal refuse);
    ~DataFileStream();
    DataFileStream(const DataFileStream &) = delete;
    DataFileStream &operator=(const DataFileStream &) = delete;

    /** The next `bytes` bytes of pixels. */
    void Read(void *target, std::size_t bytes);
    /** After the last pixel: the rest of a compressed stream, verified; raw
     *  data may run on past its pixels. */
    void Finish();

    /** Bytes of pixels handed over so far. */
    std::uint64_t GetBytesRead() const { return m_Read; }

  private:
    [[noreturn]] void Refuse(std::uint64_t got, const std::string &damage, ImageIOGeometryCheck::DataEnding ending);

    class Source;

    std::string m_Path;
    std::unique_ptr<Source> m_Source;
    Refusal m_Refuse;
    std::uint64_t m_Read = 0;
  };
} // namespace vorn

#endif
