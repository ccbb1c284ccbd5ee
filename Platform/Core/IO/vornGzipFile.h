#ifndef vornGzipFile_h
#define vornGzipFile_h

#include <string>

namespace vorn
{
  /** Compresses the file `source` into the gzip file `target` (deflate at
   *  zlib's default level, the level the image writers use), blocks of the
   *  data on several threads. The result is a single gzip member, the same
   *  for any number of threads, that every gzip reader reads; it is a few
   *  bytes larger than a serial compression of the same data. Throws
   *  vorn::Exception naming the file when reading or writing fails; a target
   *  that could not be written completely is removed. */
  void GzipFile(const std::string &source, const std::string &target);
} // namespace vorn

#endif
