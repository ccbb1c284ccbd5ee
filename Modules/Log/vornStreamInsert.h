#ifndef vornStreamInsert_h
#define vornStreamInsert_h

#include <ostream>
#include <type_traits>

namespace vorn
{
  /** Inserts a value into a stream. A null C string puts the stream into its
   *  failure state (and inserts nothing) instead of handing the standard
   *  library a null pointer. */
  template <typename T>
  void InsertIntoStream(std::ostream &stream, const T &value)
  {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<Plain, const char *> || std::is_same_v<Plain, char *>)
    {
      if (value == nullptr)
      {
        stream.setstate(std::ios_base::failbit);
        return;
      }
    }
    stream << value;
  }
} // namespace vorn

#endif
