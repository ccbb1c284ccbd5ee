#ifndef vornLexicalCast_h
#define vornLexicalCast_h

#include "vornException.h"

#include <ios>
#include <locale>
#include <sstream>
#include <string>

namespace vorn
{
  /** Converts a text into a value with the classic ("C") conventions,
   *  whatever the global or thread locale: a point as decimal separator and
   *  no digit grouping. The whole text must be the value (no white space
   *  around it). Throws vorn::Exception "bad lexical cast: source type value
   *  could not be interpreted as target" otherwise. */
  template <typename T>
  T lexical_cast(const std::string &text)
  {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    T value{};
    stream >> std::noskipws >> value;
    if (stream.fail() || stream.peek() != std::istringstream::traits_type::eof())
      vornThrow() << "bad lexical cast: source type value could not be interpreted as target";
    return value;
  }
} // namespace vorn

#endif
