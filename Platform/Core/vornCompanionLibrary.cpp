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
  /** The handles of the companions loaded so far, by name. The lock guards
   *  the map only: it is never held while a library loads, since a library's
   *  initialisers may reach this loader again (the dynamic loader serialises
   *  the loads themselves, and takes a library being loaded as loaded). */
  std::mutex &HandlesLock()
  {
    static std::mutex lock;
    return lock;
  }

  std::map<std::string, void *> &Handles()
  {
    static std::map<std::string, void *> handles;
    return handles;
  }

  void *KnownHandle(const std::string &name)
  {
    std::lock_guard<std::mutex> lock(HandlesLock());
    const auto found = Handles().find(name);
    return found == Handles().end() ? nullptr : found->second;
  }

  void *Remember(const std::string &name, void *handle)
  {
    std::lock_guard<std::mutex> lock(HandlesLock());
    // Two threads that load one library at once get one handle from dlopen.
    return Handles().emplace(name, handle).first->second;
  }

  std::string CompanionPath(const std::string &name)
  {
    return vorn::ToolkitLibraryFolder() + "/lib" + name + ".so";
  }

  /** Loads lib<name>.so once per process and gives its handle. */
  void *CompanionHandle(const std::string &name)
  {
    if (void *handle = KnownHandle(name))
      return handle;
    const std::string path = CompanionPath(name);
    // Never closed: the objects it creates and the functions it gives live as
    // long as the program.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
    {
      const char *reason = dlerror();
      vornThrow() << "Cannot load the library " << path << ": " << (reason ? reason : "unknown reason");
    }
    return Remember(name, handle);
  }
} // namespace

void vorn::LoadCompanionLibrary(const std::string &name)
{
  CompanionHandle(name);
}

bool vorn::IsCompanionLibraryLoaded(const std::string &name)
{
  if (KnownHandle(name))
    return true;
  void *handle = dlopen(CompanionPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return false;
  Remember(name, handle);
  return true;
}

void *vorn::detail::CompanionSymbol(const std::string &library, const char *function)
{
  void *handle = CompanionHandle(library);
  dlerror();
  void *address = dlsym(handle, function);
  if (!address)
    vornThrow() << "The library lib" << library << ".so has no function " << function;
  return address;
}

void vorn::ThrowNothingInstalled(const std::string &library, const std::string &what)
{
  vornThrow() << "The library lib" << library << ".so was loaded but gave no " << what;
}
