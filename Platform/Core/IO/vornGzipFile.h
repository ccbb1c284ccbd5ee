#ifndef vornGzipFile_h
#define vornGzipFile_h

#include <functional>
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

  /** True when the file name ends in ".nii.gz" (in any case). */
  bool IsCompressedNiftiPath(const std::string &path);

  /** WriteBesideTarget for an image IO whose own compression runs on one
   *  thread. With `compressHere` (the target's name ends in ".gz"), `write`
   *  gets the staged path without ".gz" and writes the file uncompressed;
   *  GzipFile then compresses it into the staged target and the plain file is
   *  removed. Without, or for a target that is no regular file, `write` gets
   *  the path WriteBesideTarget gives it. */
  void WriteBesideTargetCompressed(const std::string &path, bool compressHere,
                                   const std::function<void(const std::string &)> &write);
} // namespace vorn

#endif
