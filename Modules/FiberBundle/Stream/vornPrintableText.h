#ifndef vornPrintableText_h
#define vornPrintableText_h

#include <string>

namespace vorn
{
  /** Text from a file made fit for a one-line message: control characters
   *  and bytes outside ASCII shown escaped (\n, \t, \x1b ...), so that a
   *  damaged file cannot break the line or drive the terminal. */
  inline std::string PrintableText(const std::string &text)
  {
    static const char digits[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text)
    {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '\\')
        printable += "\\\\";
      else if (byte == '\n')
        printable += "\\n";
      else if (byte == '\r')
        printable += "\\r";
      else if (byte == '\t')
        printable += "\\t";
      else if (byte < 0x20 || byte >= 0x7f)
      {
        printable += "\\x";
        printable += digits[byte >> 4];
        printable += digits[byte & 15];
      }
      else
        printable += c;
    }
    return printable;
  }
} // namespace vorn

#endif
