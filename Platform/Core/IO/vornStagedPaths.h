#ifndef vornStagedPaths_h
#define vornStagedPaths_h

#include <string>

namespace vorn
{
  /** A file or a private folder that a write has staged and not yet put into
   *  place, registered for the lifetime of the object so that it goes when
   *  the process ends without unwinding to the code that would remove it:
   *  by SIGTERM, SIGINT or SIGHUP (a handler removes every registered path,
   *  then ends the process with the signal's usual status, or hands the
   *  signal to a handler the program had before), by an uncaught exception
   *  (std::terminate), or by exit() while a write is under way.
   *
   *  The removal in the handler is async-signal-safe: unlink of the path
   *  built at registration and, for a folder, unlink of the files in it (one
   *  level, as staging folders are flat) and rmdir. A signal the program
   *  ignores (nohup's SIGHUP) stays ignored. Only the process that registered
   *  a path removes it (a forked child does not). Registering never fails:
   *  a path longer than PATH_MAX, or one past the first few hundred staged at
   *  once, is not removed on a signal (the normal removal still applies).
   *
   *  The object never removes anything itself: the owner removes its files
   *  (or moves them into place) and then lets the registration go. */
  class StagedPath
  {
  public:
    enum class Kind
    {
      File,  ///< one file, unlinked
      Folder ///< a private folder: the files in it, then the folder
    };

    StagedPath(const std::string &path, Kind kind);
    ~StagedPath();

    StagedPath(const StagedPath &) = delete;
    StagedPath &operator=(const StagedPath &) = delete;

    /** Ends the registration before the destructor (the path was moved into
     *  place, say). */
    void Release();

    /** Whether a signal would remove the path (false past the limits above). */
    bool IsRegistered() const { return m_Slot >= 0; }

  private:
    int m_Slot;
  };
} // namespace vorn

#endif
