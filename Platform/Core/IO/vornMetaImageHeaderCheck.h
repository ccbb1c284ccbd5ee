#ifndef vornMetaImageHeaderCheck_h
#define vornMetaImageHeaderCheck_h

#include "vornImageIOCheckSupport.h"

#include <map>
#include <string>

/** The MetaImage side of ImageIOGeometryCheck. */
namespace vorn::IOCheck
{
  /** Where the data of a binary MetaImage lies, in the file ("LOCAL") or in
   *  one data file, raw or compressed, and the header's fields; false for
   *  anything else. */
  bool MetaImageLayout(const std::string &path, PromisedData &data, std::map<std::string, std::string> &fields);

  /** The promise of a MetaImage that MetaImageLayout knows; false for anything else. */
  bool MetaImagePromise(const std::string &path, PromisedData &data);

  /** Refuses a MetaImage whose "NDims" is no count of 1 to 10: the MetaImage
   *  library reads its header on without end for a negative count. */
  void CheckMetaImageDimensions(const std::string &path);

  /** Refuses, before the MetaImage library reads it, a MetaImage header that
   *  library cannot read as written: a line before "ElementDataFile" that is
   *  no "Key = Value", a field it reads with no value (the library takes the
   *  next line for it), "NDims" no count of 1 to 10 (CheckMetaImageDimensions),
   *  "NDims", "DimSize" or "ElementType" missing, "DimSize" not NDims whole
   *  numbers of at least 1, and the spacing, offset and matrix fields not
   *  NDims (NDims x NDims) numbers. Each refusal names the file, the field
   *  and the reason in one line. Files that are no MetaImage are left alone. */
  void CheckMetaImageHeader(const std::string &path);
} // namespace vorn::IOCheck

#endif
