#ifndef vornCompanionLibrary_h
#define vornCompanionLibrary_h

#include <atomic>
#include <string>
#include <type_traits>

// Code loaded on first use
// ------------------------
// A path that needs much more than the library or program that offers it (the
// DICOM toolkits, VTK, the whole tractogram library) lives in a companion
// library, lib<name>.so beside the toolkit's own libraries. Nothing links a
// companion for that path: the caller finds the companion's entry point when
// the path is first taken, and the companion is loaded then.
//
// An entry point is an extern "C" function declared once, in a header of the
// caller's side that the companion's defining source includes too:
//
//   // vornThingRoute.h
//   extern "C" int vornThingRoute(const vorn::ThingRequest &request);
//
//   // the companion's source: #include "vornThingRoute.h", then the definition
//   extern "C" int vornThingRoute(const vorn::ThingRequest &request) { ... }
//
//   // the caller
//   const auto route = VORN_COMPANION_FUNCTION("VornThingCompanion", vornThingRoute);
//   return route(request);
//
// A C function cannot be overloaded, so a definition that disagrees with the
// declaration it sees does not compile; the caller's pointer type and the name
// looked up both come from that one declaration.
//
// A companion that serves an interface of several functions gives them through
// one entry point that returns the interface (a struct of function pointers
// declared in the same header); CompanionInterface keeps what it returned.

/** The companion entry point `function` (an extern "C" function whose
 *  declaration is in scope) of the toolkit library lib<library>.so, typed by
 *  that declaration: loads the library on first use. */
#define VORN_COMPANION_FUNCTION(library, function)                                                                   \
  ::vorn::CompanionFunction<decltype(function)>((library), #function)

namespace vorn
{
  /** Loads the toolkit library lib<name>.so from the folder that holds the
   *  toolkit's own libraries, once per process; its static initialisers run
   *  as it loads. Throws vorn::Exception naming the library file and the
   *  loader's reason when it cannot be loaded. No lock is held while the
   *  library loads: an initialiser of the library may load companions itself. */
  void LoadCompanionLibrary(const std::string &name);

  /** Whether lib<name>.so is in the process already (linked by the program or
   *  loaded earlier); loads nothing. */
  bool IsCompanionLibraryLoaded(const std::string &name);

  /** The folder of the toolkit's own libraries. */
  std::string ToolkitLibraryFolder();

  namespace detail
  {
    /** The address of the symbol `function` of lib<library>.so, loading it;
     *  throws vorn::Exception naming both when there is none. */
    void *CompanionSymbol(const std::string &library, const char *function);
  } // namespace detail

  /** The entry point `function` of lib<library>.so as a pointer of type
   *  TFunction *. Use VORN_COMPANION_FUNCTION, which takes TFunction and the
   *  name from the entry point's declaration. */
  template <class TFunction>
  TFunction *CompanionFunction(const std::string &library, const char *function)
  {
    static_assert(std::is_function_v<TFunction>, "a companion entry point is a function");
    return reinterpret_cast<TFunction *>(detail::CompanionSymbol(library, function));
  }

  /** Throws the error of a companion whose entry point gave no `what`. */
  [[noreturn]] void ThrowNothingInstalled(const std::string &library, const std::string &what);

  /** The interface a companion gives through its entry point (a function
   *  const TInterface *() declared beside TInterface), asked for once and kept
   *  for the process: callers keep references. Keep one per interface in a
   *  function of a .cpp of the owning library, made by
   *  VORN_COMPANION_INTERFACE from the entry point's declaration. */
  template <class TInterface, class TEntry = const TInterface *()>
  class CompanionInterface
  {
    static_assert(std::is_same_v<TEntry, const TInterface *()>,
                  "a companion's interface entry point takes nothing and returns const TInterface *");

  public:
    CompanionInterface(const char *library, const char *entry, const char *what)
      : m_Library(library), m_Entry(entry), m_What(what)
    {
    }

    /** Loads the companion on first use; vorn::Exception when it cannot be
     *  loaded or its entry point gives nothing. */
    const TInterface &Get()
    {
      if (const TInterface *known = m_Interface.load(std::memory_order_acquire))
        return *known;
      const TInterface *given = CompanionFunction<TEntry>(m_Library, m_Entry)();
      if (!given)
        ThrowNothingInstalled(m_Library, m_What);
      m_Interface.store(given, std::memory_order_release);
      return *given;
    }

    /** The interface where the companion is in the process already (linked
     *  by the program or loaded before), else null; loads nothing. */
    const TInterface *IfLoaded()
    {
      if (const TInterface *known = m_Interface.load(std::memory_order_acquire))
        return known;
      return IsCompanionLibraryLoaded(m_Library) ? &Get() : nullptr;
    }

  private:
    const char *m_Library;
    const char *m_Entry;
    const char *m_What;
    std::atomic<const TInterface *> m_Interface{nullptr};
  };
} // namespace vorn

/** The CompanionInterface of the entry point `entry` of lib<library>.so,
 *  typed and named by the entry point's declaration. */
#define VORN_COMPANION_INTERFACE(TInterface, library, entry, what)                                                  \
  ::vorn::CompanionInterface<TInterface, decltype(entry)>((library), #entry, (what))

#endif
