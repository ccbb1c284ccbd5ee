/*
 * Turns numbers into text and text into unsigned integers in a form that does not vary with the
 * user's locale. Bad input to the parser raises an ExceptionObject.
 */
#include "cvnConvert.h"

#include <iomanip>
#include <limits>

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace core
  {
    namespace convert
    {
      // The precision counts significant digits, not decimals: 1234.567 with precision 6 gives
      // "1234.57", and with 3 gives "1.23e+03".
      std::string toStr(const double &value, int precision)
      {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << std::setprecision(precision) << value;
        return stream.str();
      }

      std::string toStr(const unsigned int &value)
      {
        std::ostringstream stream;
        // The classic locale keeps digit grouping out, so toUInt can read the text back.
        stream.imbue(std::locale::classic());
        stream << value;
        return stream.str();
      }

      // Accepts digits only: "007" gives 7, while empty text, signs and blanks raise.
      unsigned int toUInt(const std::string &text)
      {
        bool valid = !text.empty();
        unsigned long long value = 0;
        for (const char c : text)
        {
          if (c < '0' || c > '9')
          {
            valid = false;
            break;
          }
          value = value * 10 + static_cast<unsigned long long>(c - '0');
          // Checking after each digit keeps the wider accumulator from overflowing, however long
          // the text.
          if (value > std::numeric_limits<unsigned int>::max())
          {
            valid = false;
            break;
          }
        }
        if (!valid)
          cvnExceptionStaticMacro(ExceptionObject,
                                  "Error: cannot convert text into unsigned int. Reason: invalid text: \"" << text
                                                                                                         << "\"");
        return static_cast<unsigned int>(value);
      }
    } // namespace convert
  } // namespace core
} // namespace cvn
