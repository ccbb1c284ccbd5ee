#ifndef vornUIDHelper_h
#define vornUIDHelper_h

#include <string>

namespace vorn
{
  class BaseData;

  /** The property that holds a data object's unique identifier. */
  constexpr const char *DataUIDPropertyName = "data.uid";

  /** The data's unique identifier: the text of its string property
   *  "data.uid", created (a random UUID) on the first call and returned
   *  unchanged afterwards (a copy that cloned the property list carries the
   *  same identifier).
   *  A property of that name that holds no text, or an empty one, is
   *  replaced. Safe to call from several threads; a null data object
   *  throws vorn::Exception. */
  std::string EnsureUID(BaseData *data);
} // namespace vorn

#endif
