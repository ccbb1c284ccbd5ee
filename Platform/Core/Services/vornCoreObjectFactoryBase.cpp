/*
 * Supplies the defaults of a factory: no default properties, and two extension tables that derived
 * classes can fill. The text getters build their text from the table on each call, so a later
 * change of a table shows in the next text.
 */
#include "vornCoreObjectFactoryBase.h"

#include <itkVersion.h>

#include <vector>

vorn::CoreObjectFactoryBase::CoreObjectFactoryBase() = default;

vorn::CoreObjectFactoryBase::~CoreObjectFactoryBase() = default;

void vorn::CoreObjectFactoryBase::SetDefaultProperties(DataNode *) {}

std::string vorn::CoreObjectFactoryBase::GetFileExtensions()
{
  std::string text;
  CreateFileExtensions(m_FileExtensionsMap, text);
  return text;
}

vorn::CoreObjectFactoryBase::MultimapType vorn::CoreObjectFactoryBase::GetFileExtensionsMap()
{
  return m_FileExtensionsMap;
}

std::string vorn::CoreObjectFactoryBase::GetSaveFileExtensions()
{
  std::string text;
  CreateFileExtensions(m_SaveFileExtensionsMap, text);
  return text;
}

vorn::CoreObjectFactoryBase::MultimapType vorn::CoreObjectFactoryBase::GetSaveFileExtensionsMap()
{
  return m_SaveFileExtensionsMap;
}

const char *vorn::CoreObjectFactoryBase::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char *vorn::CoreObjectFactoryBase::GetDescription() const
{
  return "Core Object Factory";
}

void vorn::CoreObjectFactoryBase::CreateFileExtensions(MultimapType fileExtensionsMap, std::string &fileExtensions)
{
  // Descriptions in the order they first appear, each with its patterns.
  std::vector<std::pair<std::string, std::string>> groups;
  // The multimap iterates sorted by pattern, so the first appearance of a description is that of
  // its smallest pattern. The table *.a: X, *.b: Y, *.c: X gives "X (*.a *.c);;Y (*.b)".
  for (const auto &[pattern, description] : fileExtensionsMap)
  {
    auto group = groups.begin();
    while (group != groups.end() && group->first != description)
      ++group;
    if (group == groups.end())
      groups.emplace_back(description, pattern);
    else
      group->second += " " + pattern;
  }
  // Drops the caller's old text; the loop below also recognises the first group by the text still
  // being empty.
  fileExtensions.clear();
  for (const auto &[description, patterns] : groups)
    fileExtensions += (fileExtensions.empty() ? "" : ";;") + description + " (" + patterns + ")";
}
