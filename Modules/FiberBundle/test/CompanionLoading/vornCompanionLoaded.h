#ifndef vornCompanionLoaded_h
#define vornCompanionLoaded_h

#include "vornCompanionLibrary.h"

#include <dlfcn.h>

#include <string>

namespace vorn
{
  namespace testing
  {
    /** Whether the toolkit library lib<name>.so is loaded in this process (loads nothing). */
    inline bool CompanionLoaded(const std::string &name)
    {
      const std::string path = vorn::ToolkitLibraryFolder() + "/lib" + name + ".so";
      void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (handle)
        dlclose(handle); // drops only the reference NOLOAD added
      return handle != nullptr;
    }
  } // namespace testing
} // namespace vorn

#endif
