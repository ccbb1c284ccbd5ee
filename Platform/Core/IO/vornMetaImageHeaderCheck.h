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
} // namespace vorn::IOCheck

#endif
