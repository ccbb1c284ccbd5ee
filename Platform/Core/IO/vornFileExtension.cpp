#include "vornFileExtension.h"

#include <algorithm>
#include <cctype>

namespace
{
  /** Where the file name starts in path. */
  std::size_t NameStart(const std::string &path)
  {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
  }

  /** Where the last extension of the name starting at nameStart and ending
   *  before end begins (npos for none): a dot after the name's first character. */
  std::size_t LastDot(const std::string &path, std::size_t nameStart, std::size_t end)
  {
    if (end <= nameStart + 1)
      return std::string::npos;
    const std::size_t dot = path.find_last_of('.', end - 1);
    return dot == std::string::npos || dot <= nameStart ? std::string::npos : dot;
  }

  std::string Lower(std::string text)
  {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }
} // namespace

std::string vorn::FileExtension(const std::string &path)
{
  const std::size_t nameStart = NameStart(path);
  std::size_t dot = LastDot(path, nameStart, path.size());
  if (dot == std::string::npos)
    return {};
  if (Lower(path.substr(dot)) == ".gz")
  {
    const std::size_t before = LastDot(path, nameStart, dot);
    if (before != std::string::npos)
      dot = before;
  }
  return path.substr(dot);
}

std::string vorn::LowerCaseFileExtension(const std::string &path)
{
  return Lower(FileExtension(path));
}

bool vorn::HasFileExtension(const std::string &path, const std::string &extension)
{
  return !extension.empty() && LowerCaseFileExtension(path) == Lower(extension);
}

std::string vorn::WithoutFileExtension(const std::string &path)
{
  return path.substr(0, path.size() - FileExtension(path).size());
}
