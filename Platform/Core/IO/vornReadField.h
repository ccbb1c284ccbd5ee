#ifndef vornReadField_h
#define vornReadField_h

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vorn
{
  /** The value of type T stored at byte offset of a binary header, its bytes
   *  reversed when swap is set (a file of the other byte order). Copied, so
   *  that no alignment is assumed. */
  template <typename T>
  T ReadField(const unsigned char *header, std::size_t offset, bool swap)
  {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, header + offset, sizeof(T));
    if (swap)
      std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
} // namespace vorn

#endif
