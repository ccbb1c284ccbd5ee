#include "vornIOUtil.h"

#include "vornException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string vorn::IOUtil::GetTempPath()
{
  std::error_code error;
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error)
    vornThrow() << "No temporary folder: " << error.message();
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string vorn::IOUtil::CreateTemporaryDirectory(const std::string &templateName, const std::string &path)
{
  const std::string placeholder = "XXXXXX";
  if (templateName.size() < placeholder.size() ||
      templateName.compare(templateName.size() - placeholder.size(), placeholder.size(), placeholder) != 0)
    vornThrow() << "Cannot create a temporary folder from \"" << templateName << "\": the name must end in XXXXXX";
  if (templateName.find('/') != std::string::npos)
    vornThrow() << "Cannot create a temporary folder from \"" << templateName
                << "\": the name must not contain a folder separator";

  std::string folder = path.empty() ? GetTempPath() : path;
  std::string pattern = (folder == "/" ? folder : folder + "/") + templateName;
  if (mkdtemp(pattern.data()) == nullptr)
    vornThrow() << "Cannot create a temporary folder in " << folder << ": " << std::strerror(errno);
  return pattern;
}
