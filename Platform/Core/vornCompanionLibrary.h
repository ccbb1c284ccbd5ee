#ifndef vornCompanionLibrary_h
#define vornCompanionLibrary_h

#include <atomic>
#include <string>

namespace vorn
{
  /** Loads the toolkit library lib<name>.so from the folder that holds the
   *  toolkit's own libraries, once per process; its static registrations run
   *  as it loads. Parts that pull in large toolkits (the DICOM ones) live in
   *  such libraries and are loaded when first needed, not at the start of
   *  every program. Throws vorn::Exception naming the library file and the
   *  loader's reason when it cannot be loaded. */
  void LoadCompanionLibrary(const std::string &name);

  /** The address of an extern "C" function of the toolkit library
   *  lib<library>.so, which is loaded as LoadCompanionLibrary loads it: for a
   *  program that hands a rarely taken path of its own to a library it loads
   *  only then. Throws vorn::Exception naming the library and the function
   *  when the library has no such function. */
  void *CompanionFunction(const std::string &library, const std::string &function);

  /** The folder of the toolkit's own libraries. */
  std::string ToolkitLibraryFolder();

  /** Throws the error of a companion library that loaded but installed no
   *  `what`. */
  [[noreturn]] void ThrowNothingInstalled(const std::string &library, const std::string &what);

  /** Where a companion library leaves what it installs as it loads, for the
   *  library that owns the interface: Get loads the companion on first use
   *  and gives what it installed; Install is what the companion calls from a
   *  static initialiser (inside the load, so Get sees it once the load has
   *  returned). Installed once per process and never freed: callers keep
   *  references. Keep one slot per interface in a function of a .cpp of the
   *  owning library, so that there is one in the process. */
  template <class TInterface>
  class CompanionSlot
  {
  public:
    CompanionSlot(const char *library, const char *what) : m_Library(library), m_What(what) {}

    const TInterface &Get()
    {
      if (const TInterface *installed = m_Installed.load(std::memory_order_acquire))
        return *installed;
      LoadCompanionLibrary(m_Library);
      if (const TInterface *installed = m_Installed.load(std::memory_order_acquire))
        return *installed;
      ThrowNothingInstalled(m_Library, m_What);
    }

    void Install(const TInterface &value) { m_Installed.store(new TInterface(value), std::memory_order_release); }

    /** What was installed, or null while the companion is not loaded (loads nothing). */
    const TInterface *Installed() const { return m_Installed.load(std::memory_order_acquire); }

  private:
    const char *m_Library;
    const char *m_What;
    std::atomic<const TInterface *> m_Installed{nullptr};
  };
} // namespace vorn

#endif
