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

  /** Rewrites the NRRD file `source`, whose data is attached and raw, as
   *  `target` with the data compressed on several threads as GzipFile does
   *  ("encoding: gzip"; the rest of the header as it was). Throws
   *  vorn::Exception naming the file for any other file, or when reading or
   *  writing fails; a target that could not be written completely is removed. */
  void GzipNrrdFile(const std::string &source, const std::string &target);

  /** What WriteBesideTargetCompressed does after the plain write. */
  enum class CompressionStep
  {
    None,      ///< nothing: `write` compresses itself, if at all
    WholeFile, ///< GzipFile of the whole file (compressed NIfTI)
    NrrdData   ///< GzipNrrdFile (NRRD with attached data)
  };

  /** WholeFile for a name ending in ".nii.gz" (in any case), else None. */
  CompressionStep NiftiCompressionStep(const std::string &path);

  /** NrrdData, or None for a detached header (".nhdr"), whose data file the
   *  NRRD IO names and writes itself. */
  CompressionStep NrrdCompressionStep(const std::string &path);

  /** WriteBesideTarget for an image IO whose own compression runs on one
   *  thread. `write` writes the file uncompressed to the path it gets: for
   *  WholeFile (the target's name must end in ".gz") the staged path without
   *  ".gz", for NrrdData the staged path with ".plain" before its extension;
   *  the compression step then writes the staged target and the plain file is
   *  removed. For None, or for a target that is no regular file, `write` gets
   *  the path WriteBesideTarget gives it and writes it as it would alone
   *  (for NrrdData that is uncompressed, still a valid NRRD). */
  void WriteBesideTargetCompressed(const std::string &path, CompressionStep step,
                                   const std::function<void(const std::string &)> &write);
} // namespace vorn

#endif
