#ifndef vornNiftiHeaderCheck_h
#define vornNiftiHeaderCheck_h

#include "vornImageIOCheckSupport.h"

#include <string>

/** The NIfTI side of ImageIOGeometryCheck. */
namespace vorn
{
  struct NiftiHeaderBytes;
}

namespace vorn::IOCheck
{
  /** The promise of a single-file NIfTI-1 or NIfTI-2 header (bytes from the
   *  start of the file, inflated where it is compressed); false for anything
   *  else. */
  bool NiftiPromise(const std::string &bytes, PromisedData &data);

  /** Refuses a single-file NIfTI whose header promises more bytes of stored
   *  pixels (the type the file holds, whatever scaling the IO applies) than
   *  the file can hold, raw or, compressed, at deflate's best ratio. A
   *  header with its data in another file is left to the IO. */
  void CheckNiftiDataSize(const std::string &path);
  /** The same for the header record of the file at path (its size taken
   *  from the record: the file is not opened again). */
  void CheckNiftiDataSize(const std::string &path, const NiftiHeaderBytes &read);
} // namespace vorn::IOCheck

#endif
