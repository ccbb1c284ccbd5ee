#include "vornModelImageSerializer.h"

#include "vornLocaleSwitch.h"
#include "vornLog.h"

vorn::ModelImageSerializer::ModelImageSerializer() = default;

vorn::ModelImageSerializer::~ModelImageSerializer() = default;

std::string vorn::ModelImageSerializer::SerializeAs(bool accepted,
                                                    const std::string &extension,
                                                    const std::string &wrongTypeText,
                                                    const std::function<void(const std::string &)> &write) const
{
  const void *data = GetData();
  if (!accepted)
  {
    VORN_ERROR << " Object at " << data << wrongTypeText;
    return "";
  }
  LocaleSwitch localeSwitch("C");
  // The base keeps the hint a plain file-name part; the path is joined as is
  // (no shell escaping), so the name returned is the file on disk.
  const std::string name = GetUniqueFilenameInWorkingDirectory() + "_" + GetFilenameHint() + extension;
  const std::string path = GetWorkingDirectory() + "/" + name;
  try
  {
    write(path);
  }
  catch (const std::exception &e)
  {
    VORN_ERROR << " Error serializing object at " << data << " to " << path << ": " << e.what();
    return "";
  }
  return name;
}
