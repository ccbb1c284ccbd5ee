#include "vornCompanionLibrary.h"

#include "vornException.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

std::string vorn::ToolkitLibraryFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&ToolkitLibraryFolder), &info) == 0 || !info.dli_fname)
    vornThrow() << "Cannot tell the folder of the toolkit libraries";
  const std::string self = info.dli_fname;
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

namespace
{
  /** Loads lib<name>.so once per process and gives its handle. */
  void *CompanionHandle(const std::string &name)
  {
    static std::mutex mutex;
    static std::map<std::string, void *> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = loaded.find(name);
    if (found != loaded.end())
      return found->second;
    const std::string path = vorn::ToolkitLibraryFolder() + "/lib" + name + ".so";
    // Never closed: the objects it creates and the functions it installs live
    // as long as the program.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
    {
      const char *reason = dlerror();
      vornThrow() << "Cannot load the library " << path << ": " << (reason ? reason : "unknown reason");
    }
    loaded.emplace(name, handle);
    return handle;
  }
} // namespace

void vorn::LoadCompanionLibrary(const std::string &name)
{
  CompanionHandle(name);
}

void *vorn::CompanionFunction(const std::string &library, const std::string &function)
{
  void *handle = CompanionHandle(library);
  dlerror();
  void *address = dlsym(handle, function.c_str());
  if (!address)
    vornThrow() << "The library lib" << library << ".so has no function " << function;
  return address;
}

void vorn::ThrowNothingInstalled(const std::string &library, const std::string &what)
{
  vornThrow() << "The library lib" << library << ".so was loaded but installed no " << what;
}
