/*
 * Saves one scene object into the working directory and turns any standard exception into a logged
 * error and an empty name.
 */
#include "vornSceneFileSave.h"

#include "vornIOUtil.h"
#include "vornLog.h"

#include <filesystem>

std::string vorn::SaveSceneFile(const BaseData *data, const std::string &fileName, const std::string &workingDirectory)
{
  namespace fs = std::filesystem;
  // No shell quoting of the path: the file must carry exactly the name the
  // scene records.
  const std::string fullPath = workingDirectory + "/" + fileName;
  try
  {
    // Inside the try block because resolving paths can throw too.
    const fs::path folder = fs::weakly_canonical(fs::absolute(workingDirectory));
    // The parent must be the folder itself: for folder "/s", both "../a.pfc" and "sub/a.pfc" are
    // refused.
    if (fs::weakly_canonical(fs::absolute(fullPath)).parent_path() != folder)
    {
      VORN_ERROR << " Error serializing object at " << static_cast<const void *>(data) << " to " << fullPath
                 << ": the file would lie outside the scene folder";
      return std::string();
    }
    IOUtil::Save(data, fullPath, false);
  }
  catch (const std::exception &e)
  {
    VORN_ERROR << " Error serializing object at " << static_cast<const void *>(data) << " to " << fullPath << ": "
               << e.what();
    return std::string();
  }
  return fileName;
}
