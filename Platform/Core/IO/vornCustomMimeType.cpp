/*
 * Matches paths to a file type by name alone; the path queries all rest on GetExtension, whose
 * empty result means no match.
 */
#include "vornCustomMimeType.h"

#include "vornFileExtension.h"

namespace
{
  std::string FileName(const std::string &path)
  {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
} // namespace

vorn::CustomMimeType::CustomMimeType(const std::string &name) : m_Name(name) {}

vorn::CustomMimeType::~CustomMimeType() = default;

void vorn::CustomMimeType::AddExtension(const std::string &extension)
{
  // Drops one dot only: ".nii" is stored as "nii", while "." becomes empty and is ignored.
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
  // The path's one extension (vorn::FileExtension), in the case it was written.
  const std::string extension = FileExtension(path);
  for (const std::string &own : m_Extensions)
    if (HasFileExtension(path, "." + own))
      return extension;
  return {};
}

std::string vorn::CustomMimeType::GetFilenameWithoutExtension(const std::string &path) const
{
  const std::string name = FileName(path);
  // For "scan.NII.gz" with "nii.gz" stored, 11 - 7 characters leave "scan"; without a match
  // nothing is cut.
  return name.substr(0, name.size() - GetExtension(path).size());
}

vorn::CustomMimeType *vorn::CustomMimeType::Clone() const
{
  // Copies the base part only, so a subclass must override this to keep its own AppliesTo.
  return new CustomMimeType(*this);
}
