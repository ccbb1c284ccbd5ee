#ifndef vornMimeTypeProvider_h
#define vornMimeTypeProvider_h

#include "vornMimeType.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Finds the mime types that modules registered (as services of
   *  vorn::CustomMimeType). A name registered twice counts once, by its
   *  first registration; that one's ranking orders it. Every list comes in
   *  lookup order: higher ranking first, then earlier registration. */
  class MimeTypeProvider
  {
  public:
    static std::vector<MimeType> GetMimeTypes();

    /** The mime types whose own test (AppliesTo) accepts the file. A test that
     *  throws counts as "does not apply" and is logged at Warn, so a damaged
     *  file cannot break the choice among the other types. */
    static std::vector<MimeType> GetMimeTypesForFile(const std::string &path);

    /** The mime types that list the file name's extension; the file's content
     *  is never consulted (for choosing a writer, where an older file at the
     *  path must not decide). */
    static std::vector<MimeType> GetMimeTypesForExtension(const std::string &path);

    /** The mime type of that name, or an invalid handle. */
    static MimeType GetMimeTypeForName(const std::string &name);
  };
} // namespace vorn

#endif
