#include "vornCompanionLibrary.h"

#include "vornException.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

std::string vorn::ToolkitLibraryFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&ToolkitLibraryFolder), &info) == 0 || !info.dli_fname)
    vornThrow() << "Cannot tell the folder of the toolkit libraries";
  const std::string self = info.dli_fname;
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

void vorn::LoadCompanionLibrary(const std::string &name)
{
  static std::mutex mutex;
  static std::set<std::string> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (loaded.count(name))
    return;
  const std::string path = ToolkitLibraryFolder() + "/lib" + name + ".so";
  // Never closed: the objects it creates and the functions it installs live
  // as long as the program.
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
  {
    const char *reason = dlerror();
    vornThrow() << "Cannot load the library " << path << ": " << (reason ? reason : "unknown reason");
  }
  loaded.insert(name);
}

void vorn::ThrowNothingInstalled(const std::string &library, const std::string &what)
{
  vornThrow() << "The library lib" << library << ".so was loaded but installed no " << what;
}
