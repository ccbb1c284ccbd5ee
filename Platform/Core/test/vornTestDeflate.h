#ifndef vornTestDeflate_h
#define vornTestDeflate_h

#include <zlib.h>

#include <string>

namespace vorn
{
  namespace testing
  {
    /** `bytes` deflated by zlib at its default level, as a gzip member (as any
     *  gzip writer makes it) or a zlib stream; a gzip member carries `header`
     *  when one is given (name, comment, extra field, header check sum). */
    inline std::string Deflate(const std::string &bytes, bool gzip, gz_header *header = nullptr)
    {
      z_stream stream{};
      deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
      if (gzip && header != nullptr)
        deflateSetHeader(&stream, header);
      std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
      stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
      stream.avail_in = static_cast<uInt>(bytes.size());
      stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, Z_FINISH);
      out.resize(out.size() - stream.avail_out);
      deflateEnd(&stream);
      return out;
    }
  } // namespace testing
} // namespace vorn

#endif
