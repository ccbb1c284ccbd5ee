#ifndef cvnConvert_h
#define cvnConvert_h

#include <locale>
#include <sstream>
#include <string>

namespace cvn
{
  namespace core
  {
    namespace convert
    {
      /** The number in the classic locale with the given significant digits. */
      std::string toStr(const double &value, int precision = 10);
      std::string toStr(const unsigned int &value);

      /** The unsigned int written in text: decimal digits only, within range.
       *  Empty or malformed text (signs, blanks, other characters, overflow)
       *  throws a framework exception. */
      unsigned int toUInt(const std::string &text);

      /** What stream extraction reads from the start of text (leading blanks
       *  skipped, reading stops at the first character that cannot continue the
       *  value); a default value (0 for numbers) when nothing can be read. No
       *  error is reported. */
      template <typename TValue>
      TValue toValueGeneric(const std::string &text)
      {
        std::istringstream stream(text);
        stream.imbue(std::locale::classic());
        TValue value{};
        stream >> value;
        if (stream.fail())
          return TValue{};
        return value;
      }
    } // namespace convert
  } // namespace core
} // namespace cvn

#endif
