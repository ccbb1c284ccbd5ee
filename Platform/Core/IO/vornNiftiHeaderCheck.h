#ifndef vornNiftiHeaderCheck_h
#define vornNiftiHeaderCheck_h

#include "vornImageIOCheckSupport.h"

#include <string>

/** The NIfTI side of ImageIOGeometryCheck. */
namespace vorn::IOCheck
{
  /** Bytes of one value of a NIfTI datatype, 0 for a code the IO refuses. */
  unsigned int NiftiTypeSize(int datatype);

  /** The promise of a single-file NIfTI-1 or NIfTI-2 header (bytes from the
   *  start of the file, inflated where it is compressed); false for anything
   *  else. */
  bool NiftiPromise(const std::string &bytes, PromisedData &data);
} // namespace vorn::IOCheck

#endif
