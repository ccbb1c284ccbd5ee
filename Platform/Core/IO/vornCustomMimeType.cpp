#include "vornCustomMimeType.h"

#include <algorithm>
#include <cctype>

namespace
{
  std::string FileName(const std::string &path)
  {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  bool EndsWithIgnoringCase(const std::string &text, const std::string &suffix)
  {
    if (suffix.size() > text.size())
      return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  }
} // namespace

vorn::CustomMimeType::CustomMimeType(const std::string &name) : m_Name(name) {}

vorn::CustomMimeType::~CustomMimeType() = default;

void vorn::CustomMimeType::AddExtension(const std::string &extension)
{
  const std::string clean = (!extension.empty() && extension[0] == '.') ? extension.substr(1) : extension;
  if (!clean.empty())
    m_Extensions.push_back(clean);
}

bool vorn::CustomMimeType::AppliesTo(const std::string &path) const
{
  return MatchesExtension(path);
}

bool vorn::CustomMimeType::MatchesExtension(const std::string &path) const
{
  return !GetExtension(path).empty();
}

std::string vorn::CustomMimeType::GetExtension(const std::string &path) const
{
  const std::string name = FileName(path);
  std::string best;
  for (const std::string &extension : m_Extensions)
  {
    const std::string dotted = "." + extension;
    // A name that is only the extension (".nii") has no extension.
    if (dotted.size() > best.size() && name.size() > dotted.size() && EndsWithIgnoringCase(name, dotted))
      best = name.substr(name.size() - dotted.size());
  }
  return best;
}

std::string vorn::CustomMimeType::GetFilenameWithoutExtension(const std::string &path) const
{
  const std::string name = FileName(path);
  return name.substr(0, name.size() - GetExtension(path).size());
}

vorn::CustomMimeType *vorn::CustomMimeType::Clone() const
{
  return new CustomMimeType(*this);
}
