#include "vornIOMessage.h"

#include <itkMacro.h>

#include <cstdio>
#include <regex>

std::string vorn::CleanIOMessage(const std::string &text)
{
  // Lines joined first, so that a prefix at the start of any line is one
  // at the start of a word.
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text)
    joined += c == '\n' || c == '\r' ? ' ' : c;
  static const std::regex noise(
    // a source file and line, as ITK, VTK and the toolkit give them
    R"((?:In )?(?:[^\s"]*/)?[^\s/"]+\.(?:cpp|cxx|cc|c|txx|hxx|hpp|h)(?::\d+:?|, line \d+))"
    // a library's level and class prefix
    R"(|\bITK (?:ERROR|WARNING):|\bitk::(?:ERROR|WARNING):|\*\* ?ERROR(?: \([^)]*\))?:?|\b(?:ERROR|WARNING): (?=In\b)|)"
    R"(\b[A-Za-z_]\w* ?\(0x[0-9a-fA-F]+\):)");
  const std::string cleaned = std::regex_replace(joined, noise, " ");
  std::string result;
  bool space = false;
  for (const char c : cleaned)
  {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t')
    {
      space = !result.empty();
      continue;
    }
    if (space)
      result += ' ';
    space = false;
    if (byte < 0x20 || byte == 0x7f)
    {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      result += escaped;
    }
    else
      result += c;
  }
  // What the left-out prefixes leave at the start.
  while (!result.empty() && (result[0] == ':' || result[0] == ' '))
    result.erase(0, 1);
  return result;
}

std::string vorn::IOReason(const std::exception &e)
{
  if (const auto *itkException = dynamic_cast<const itk::ExceptionObject *>(&e))
    return CleanIOMessage(itkException->GetDescription());
  return CleanIOMessage(e.what());
}

std::string vorn::WithoutPathPrefix(const std::string &reason, const std::string &path)
{
  for (const std::string &prefix : {"Cannot read \"" + path + "\": ", path + ": "})
    if (!path.empty() && reason.compare(0, prefix.size(), prefix) == 0 && reason.size() > prefix.size())
      return reason.substr(prefix.size());
  return reason;
}

std::string vorn::ShownFileText(const std::string &text, std::size_t limit)
{
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i)
  {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f)
      shown += static_cast<char>(c);
    else
    {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      shown += escaped;
    }
  }
  return text.size() > limit ? shown + "..." : shown;
}
