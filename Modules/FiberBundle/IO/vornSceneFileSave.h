#ifndef vornSceneFileSave_h
#define vornSceneFileSave_h

#include <string>

namespace vorn
{
  class BaseData;

  /** What the module's scene serializers share: saves data through the IO
   *  registry as workingDirectory/fileName and returns fileName, or logs the
   *  failure (an Error line naming the object and the path) and returns "".
   *  A name that would lead out of the working directory is refused. */
  std::string SaveSceneFile(const BaseData *data, const std::string &fileName, const std::string &workingDirectory);
} // namespace vorn

#endif
