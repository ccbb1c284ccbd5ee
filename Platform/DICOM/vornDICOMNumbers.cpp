#include "vornDICOMNumbers.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
  bool Space(char c)
  {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  bool Digit(char c)
  {
    return c >= '0' && c <= '9';
  }

  /** A piece of the plain form "[+-]digits[.digits][(e|E)[+-]digits]" (or
   *  ".digits"), with spaces around it, read without a stream; false for any
   *  other piece, which the stream then reads. The value is the correctly
   *  rounded one either way. The sort criteria read the numbers of every
   *  file many times, so this is the path nearly every value takes. */
  bool PlainNumber(const char *begin, const char *end, double &number)
  {
    while (begin != end && Space(*begin))
      ++begin;
    while (end != begin && Space(*(end - 1)))
      --end;
    const char *p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
      ++p;
    const char *digits = p;
    std::size_t mantissa = 0;
    for (; p != end && Digit(*p); ++p)
      ++mantissa;
    if (p != end && *p == '.')
      for (++p; p != end && Digit(*p); ++p)
        ++mantissa;
    if (mantissa == 0)
      return false;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
      ++p;
      if (p != end && (*p == '-' || *p == '+'))
        ++p;
      const char *exponent = p;
      while (p != end && Digit(*p))
        ++p;
      if (p == exponent)
        return false;
    }
    if (p != end)
      return false;
    // from_chars takes no '+': the sign is applied here instead.
    double value = 0;
    const std::from_chars_result result = std::from_chars(digits, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
      return false;
    number = negative ? -value : value;
    return true;
  }

  /** Any other piece, as a classic-locale stream reads a number: one finite
   *  value with nothing but spaces after it. */
  bool StreamNumber(const std::string &piece, std::vector<double> &numbers)
  {
    std::istringstream stream(piece);
    stream.imbue(std::locale::classic());
    double number = 0;
    stream >> number;
    if (stream.fail() || !std::isfinite(number))
      return false;
    stream >> std::ws;
    if (!stream.eof())
      return false;
    numbers.push_back(number);
    return true;
  }
} // namespace

bool vorn::ParseDICOMNumbers(const std::string &value, std::vector<double> &numbers)
{
  numbers.clear();
  if (value.empty())
    return false;
  std::size_t start = 0;
  for (;;)
  {
    const std::size_t stop = value.find('\\', start);
    const std::size_t last = stop == std::string::npos ? value.size() : stop;
    double plain = 0;
    if (last > start && PlainNumber(value.data() + start, value.data() + last, plain))
      numbers.push_back(plain);
    else if (!StreamNumber(value.substr(start, last - start), numbers))
    {
      numbers.clear();
      return false;
    }
    if (stop == std::string::npos)
      break;
    start = stop + 1;
  }
  // A trailing backslash leaves an empty last piece, which the stream (as
  // std::getline did) does not count as a number: refused below.
  if (value.back() == '\\')
  {
    numbers.clear();
    return false;
  }
  return true;
}
