#ifndef vornNrrdPixelStream_h
#define vornNrrdPixelStream_h

#include "vornImageIOGeometryCheck.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorn
{
  class DataFileStream;

  /** The pixels of a NRRD with its data attached or in one data file, raw or
   *  gzip (ImageIOGeometryCheck::NrrdPixelPromise), read in one pass, piece
   *  by piece, into the caller's buffer: a compressed file is inflated once
   *  and never held whole, and the checks of
   *  ImageIOGeometryCheck::CheckDataComplete run on that same pass with its
   *  refusals (Read refuses data that ends early or a damaged stream, Finish
   *  reads on to the end of the stream, where its check sums are verified).
   *  The bytes are handed over as the file stores them. Not thread-safe. */
  class NrrdPixelStream
  {
  public:
    /** Opens the pixels that `pixels`, the promise of the NRRD at path,
     *  describes; throws vorn::Exception naming the file when it cannot. */
    NrrdPixelStream(const std::string &path, const ImageIOGeometryCheck::NrrdPixels &pixels);
    ~NrrdPixelStream();
    NrrdPixelStream(const NrrdPixelStream &) = delete;
    NrrdPixelStream &operator=(const NrrdPixelStream &) = delete;

    /** The next `bytes` bytes of pixels. */
    void Read(void *target, std::size_t bytes);
    /** After the last pixel: the rest of the stream, verified. */
    void Finish();

    /** Bytes of pixels handed over so far. */
    std::uint64_t GetBytesRead() const;

  private:
    std::unique_ptr<DataFileStream> m_Stream;
  };
} // namespace vorn

#endif
