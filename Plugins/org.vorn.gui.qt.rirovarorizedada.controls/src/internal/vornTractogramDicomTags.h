#ifndef vornTractogramDicomTags_h
#define vornTractogramDicomTags_h

#include "vornPropertyList.h"

#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** The DICOM tags a tractogram carries as string properties, as the
   *  tractogram DICOM tag editor shows and edits them. */
  namespace TractogramDicomTags
  {
    /** The twelve keys, one table row each, in table order. */
    const std::vector<std::string> &DisplayKeys();
    /** The six identity keys copied from an image (the first six display keys). */
    const std::vector<std::string> &CopyKeys();

    /** The string property under the key, "0" when there is none (or it is no string). */
    std::string ValueOf(const PropertyList *properties, const std::string &key);
    /** Key and value of every display key, in table order. */
    std::vector<std::pair<std::string, std::string>> Rows(const PropertyList *properties);
    /** Writes the six identity keys from the image's properties ("0" for a missing one); the other keys stay. */
    void CopyIdentity(const PropertyList *image, PropertyList *tractogram);

    /** Why the value does not fit the DICOM value representation of its key,
     *  empty when it fits. UIDs: at most 64 characters, digits and dots only;
     *  the other tags: at most 64 characters, no control characters. The
     *  editor keeps such values (they are free text) and only flags them. */
    std::string ValueRepresentationProblem(const std::string &key, const std::string &value);
  } // namespace TractogramDicomTags
} // namespace vorn

#endif
