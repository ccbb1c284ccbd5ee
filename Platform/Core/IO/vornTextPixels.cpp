/*
 * Turns whitespace-separated number text into a typed pixel array, refusing whatever does not
 * match the declared count and type. ReadTextPixels makes sure of the C numeric locale, then picks
 * the ReadAs instance for the component type. ReadAs pulls words through a buffered reader, has
 * each parsed straight into its element of the target, and turns a failed verdict into an
 * exception that tells the value's position. After the last value it asks for one more word, so
 * that surplus data is refused as well. A refusal midway leaves the values parsed so far in the
 * target.
 */
#include "vornTextPixels.h"

#include "vornException.h"
#include "vornIOMessage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale.h>
#include <type_traits>
#include <vector>

namespace
{
  // Longer than any number a writer writes: a longer word is refused, never held whole.
  constexpr std::size_t LongestNumber = 256;

  bool Blank(char c)
  {
    // Spelled out rather than asked of isspace, so that the process's locale cannot change where a
    // word ends.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  /** The whitespace-separated words of a file from an offset, read piece by piece. */
  class Words
  {
  public:
    Words(const std::string &file, std::uint64_t offset) : m_Buffer(std::size_t(1) << 16)
    {
      m_File.open(file, std::ios::binary);
      // Kept as a flag because reading to the end later puts the stream itself into a failed
      // state.
      m_Opened = m_File && m_File.seekg(static_cast<std::streamoff>(offset));
    }

    bool Opened() const { return m_Opened; }
    /** The file could not be read on (an input error, not its end). */
    bool Failed() const { return m_File.bad(); }

    /** The next word, cut after LongestNumber + 1 of its bytes; false at the end of the file. */
    bool Next(std::string &word)
    {
      word.clear();
      for (;;)
      {
        // A last word with no blank after it is still returned; only the call after it gives
        // false.
        if (m_At == m_End && !Fill())
          return !word.empty();
        const char c = m_Buffer[m_At++];
        if (!Blank(c))
        {
          // The rest of a long word is consumed but not stored, so the next call starts at the
          // next word. A word of 300 digits comes back as 257 characters, which Parse refuses by
          // its length.
          if (word.size() <= LongestNumber)
            word.push_back(c);
        }
        else if (!word.empty())
          return true;
      }
    }

  private:
    bool Fill()
    {
      // A short read at the end of the file sets the stream's fail state but still delivers its
      // bytes through gcount; the next call stops here.
      if (!m_File)
        return false;
      m_File.read(m_Buffer.data(), static_cast<std::streamsize>(m_Buffer.size()));
      m_At = 0;
      m_End = static_cast<std::size_t>(m_File.gcount());
      return m_End > 0;
    }

    std::ifstream m_File;
    bool m_Opened = false;
    std::vector<char> m_Buffer;
    // The unread part of the buffer is [m_At, m_End); when the two are equal, it is time to
    // refill.
    std::size_t m_At = 0, m_End = 0;
  };

  // What parsing a word came to; ReadAs words its refusal by it.
  enum class Verdict
  {
    Number,
    NoNumber,
    NotWhole,
    OutOfRange
  };

  locale_t ClassicNumbers()
  {
    // Made at the first call and kept for the life of the process. It is null when newlocale
    // fails, which ReadTextPixels tests before anything is parsed with it.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }

  /** Signs, digits, a point and an exponent, or (floating) "nan" and "inf":
   *  keeps strtod's hexadecimal numbers and "nan(...)" out. */
  bool NumberCharacters(const std::string &word, bool floating)
  {
    if (floating)
    {
      // The sign is dropped before the comparison, so "-inf" and "+NaN" pass. Looking at word[0]
      // relies on the word not being empty, which Words::Next ensures.
      std::string lower = word.substr(word[0] == '+' || word[0] == '-' ? 1 : 0);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower == "nan" || lower == "inf" || lower == "infinity")
        return true;
    }
    // Only the characters are checked, not their order: "1-2" passes here and is refused in
    // Decimal, where strtod stops before the '-'.
    return word.find_first_not_of("0123456789.eE+-") == std::string::npos;
  }

  /** A decimal number as T (float or double), in the C locale; `outside`
   *  tells that it lies beyond T's range (Number: below its smallest
   *  magnitude, where it becomes 0 or a denormal, as binary data can hold it). */
  template <typename T>
  Verdict Decimal(const std::string &word, T &value, bool &outside)
  {
    const locale_t c = ClassicNumbers();
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would be taken for
    // this word's.
    errno = 0;
    if constexpr (std::is_same_v<T, float>)
      value = strtof_l(word.c_str(), &end, c);
    else
      value = strtod_l(word.c_str(), &end, c);
    outside = errno == ERANGE;
    if (end != word.c_str() + word.size())
      return Verdict::NoNumber;
    // ERANGE is set at both ends of the range. As a double, "1e400" gives infinity and is refused,
    // while "1e-400" gives 0 and is kept; a written "inf" sets no ERANGE and passes.
    return outside && std::isinf(value) ? Verdict::OutOfRange : Verdict::Number;
  }

  template <typename T>
  Verdict Parse(const std::string &word, T &value)
  {
    if (word.size() > LongestNumber || !NumberCharacters(word, std::is_floating_point_v<T>))
      return Verdict::NoNumber;
    bool outside = false;
    if constexpr (std::is_floating_point_v<T>)
      return Decimal(word, value, outside);
    else
    {
      using Limits = std::numeric_limits<T>;
      const bool negative = word[0] == '-';
      const std::size_t first = negative || word[0] == '+' ? 1 : 0;
      // A lone sign has no digits after it and falls through to Decimal, which finds no number in
      // it.
      if (first < word.size() && word.find_first_not_of("0123456789", first) == std::string::npos)
      {
        // A plain whole number, exact whatever its size.
        std::uint64_t magnitude = 0;
        if (std::from_chars(word.data() + first, word.data() + word.size(), magnitude).ec != std::errc())
          return Verdict::OutOfRange;
        if (!negative)
        {
          if (magnitude > static_cast<std::uint64_t>(Limits::max()))
            return Verdict::OutOfRange;
          value = static_cast<T>(magnitude);
          return Verdict::Number;
        }
        // The largest magnitude a negative number may have: 128 for signed char, so "-128" fits
        // and "-129" does not. For an unsigned type it is 0, so "-0" is taken and "-1" refused.
        const std::uint64_t largest = Limits::is_signed ? static_cast<std::uint64_t>(Limits::max()) + 1 : 0;
        if (magnitude > largest)
          return Verdict::OutOfRange;
        // Negated in two steps because 2^63 does not fit in int64_t: for the lowest 64-bit value,
        // -(2^63 - 1) - 1 stays in range throughout.
        value = magnitude == 0 ? T(0) : static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
        return Verdict::Number;
      }
      // "1.2e2", "255.0": whole numbers written as a writer of doubles writes them.
      double number = 0;
      const Verdict verdict = Decimal(word, number, outside);
      if (verdict != Verdict::Number)
        return verdict;
      // A number too small for a double, such as "1e-400", may have become 0 and look whole;
      // `outside` still tells it was not.
      if (outside || number != std::trunc(number))
        return Verdict::NotWhole;
      // The type's bounds are powers of two, exact in a double.
      const double above = std::ldexp(1.0, Limits::digits);
      // The upper bound is exclusive: for unsigned char it is 256, so "255.0" fits and "256.0"
      // does not. Comparing with max() would fail for 64-bit types, whose maximum rounds up to the
      // next power of two in a double. The test must precede the cast, which is undefined for a
      // value out of range.
      if (number >= above || number < (Limits::is_signed ? -above : 0.0))
        return Verdict::OutOfRange;
      value = static_cast<T>(number);
      return Verdict::Number;
    }
  }

  template <typename T>
  std::string Range()
  {
    if constexpr (std::is_floating_point_v<T>)
      return "";
    else if constexpr (std::is_signed_v<T>)
      return " (" + std::to_string(static_cast<long long>(std::numeric_limits<T>::min())) + " to " +
             std::to_string(static_cast<long long>(std::numeric_limits<T>::max())) + ")";
    else
      return " (0 to " + std::to_string(static_cast<unsigned long long>(std::numeric_limits<T>::max())) + ")";
  }

  // The target must have room for `count` values of T.
  template <typename T>
  void ReadAs(const vorn::TextPixels &pixels, T *target)
  {
    const std::string &path = pixels.path;
    const bool own = pixels.file == pixels.path;
    const std::string subject =
        own ? "its text pixels"
            : "the text pixels in its data file \"" + vorn::ShownFileText(pixels.file, std::string::npos) + "\"";
    const std::string each = pixels.files > 1 ? " for each of its " + std::to_string(pixels.files) + " data files" : "";
    Words words(pixels.file, pixels.offset);
    if (!words.Opened())
      vornThrow() << "Cannot read \"" << path << "\": "
                  << (own ? std::string("it")
                          : "its data file \"" + vorn::ShownFileText(pixels.file, std::string::npos) + "\"")
                  << " cannot be opened";
    std::string word;
    for (std::uint64_t i = 0; i < pixels.count; ++i)
    {
      if (!words.Next(word))
      {
        // Next returns false both at the end of the file and on an input error; only the latter is
        // reported as unreadable.
        if (words.Failed())
          vornThrow() << "Cannot read \"" << path << "\": " << subject << " cannot be read after " << i << " values";
        vornThrow() << "Cannot read \"" << path << "\": " << subject << " hold " << i
                    << " values where its header declares " << pixels.count << each;
      }
      switch (Parse(word, target[i]))
      {
      case Verdict::Number:
        // Goes on with the loop's next value; the other cases throw.
        continue;
      case Verdict::NoNumber:
        vornThrow() << "Cannot read \"" << path << "\": " << subject << " give \"" << vorn::ShownFileText(word, 40)
                    << "\" for value " << i + 1 << " of " << pixels.count << ", which is no number";
      case Verdict::NotWhole:
        vornThrow() << "Cannot read \"" << path << "\": " << subject << " give \"" << vorn::ShownFileText(word, 40)
                    << "\" for value " << i + 1 << " of " << pixels.count
                    << ", which is no whole number (the values are " << pixels.typeName << ")";
      case Verdict::OutOfRange:
        vornThrow() << "Cannot read \"" << path << "\": " << subject << " give \"" << vorn::ShownFileText(word, 40)
                    << "\" for value " << i + 1 << " of " << pixels.count << ", which is out of the range of "
                    << pixels.typeName << Range<T>();
      }
    }
    // Values beyond those the grid holds tell a header that does not fit its data.
    if (words.Next(word))
      vornThrow() << "Cannot read \"" << path << "\": " << subject << " hold more than the " << pixels.count
                  << " values its header declares" << each << ": \"" << vorn::ShownFileText(word, 40)
                  << "\" follows them";
    // An input error also makes Next return false, and would otherwise pass for a proper end of
    // the data.
    if (words.Failed())
      vornThrow() << "Cannot read \"" << path << "\": " << subject << " cannot be read after " << pixels.count
                  << " values";
  }
} // namespace

void vorn::ReadTextPixels(const TextPixels &pixels, void *target)
{
  if (ClassicNumbers() == static_cast<locale_t>(nullptr))
    vornThrow() << "Cannot read \"" << pixels.path << "\": its text pixels need the C locale, which cannot be made ("
                << std::strerror(errno) << ")";
  using C = itk::IOComponentEnum;
  // The type chosen here decides how the untyped target is written, so the caller's buffer must
  // hold elements of exactly that type.
  switch (pixels.type)
  {
  case C::UCHAR:
    return ReadAs(pixels, static_cast<unsigned char *>(target));
  case C::CHAR:
    // Read as signed char, since plain char is unsigned on some platforms and would refuse "-1"
    // there.
    return ReadAs(pixels, static_cast<signed char *>(target));
  case C::USHORT:
    return ReadAs(pixels, static_cast<unsigned short *>(target));
  case C::SHORT:
    return ReadAs(pixels, static_cast<short *>(target));
  case C::UINT:
    return ReadAs(pixels, static_cast<unsigned int *>(target));
  case C::INT:
    return ReadAs(pixels, static_cast<int *>(target));
  case C::ULONG:
    return ReadAs(pixels, static_cast<unsigned long *>(target));
  case C::LONG:
    return ReadAs(pixels, static_cast<long *>(target));
  case C::ULONGLONG:
    return ReadAs(pixels, static_cast<unsigned long long *>(target));
  case C::LONGLONG:
    return ReadAs(pixels, static_cast<long long *>(target));
  case C::FLOAT:
    return ReadAs(pixels, static_cast<float *>(target));
  case C::DOUBLE:
    return ReadAs(pixels, static_cast<double *>(target));
  // A TextPixels whose type was left at its default, UNKNOWNCOMPONENTTYPE, ends up here too.
  default:
    vornThrow() << "Cannot read \"" << pixels.path << "\": its text pixels are of a type (" << pixels.typeName
                << ") that cannot be read as text";
  }
}
