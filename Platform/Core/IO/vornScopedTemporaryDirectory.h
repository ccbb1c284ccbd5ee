#ifndef vornScopedTemporaryDirectory_h
#define vornScopedTemporaryDirectory_h

#include "vornStagedPaths.h"

#include <string>

namespace vorn
{
  /** A private temporary folder (IOUtil::CreateTemporaryDirectory) that is
   *  removed with everything in it when the object goes out of scope, and by
   *  the handlers of StagedPath when the process is ended by a signal, an
   *  uncaught exception or exit() before that. */
  class ScopedTemporaryDirectory
  {
  public:
    explicit ScopedTemporaryDirectory(const std::string &templateName = "vorn-XXXXXX",
                                      const std::string &path = std::string());
    ~ScopedTemporaryDirectory();

    ScopedTemporaryDirectory(const ScopedTemporaryDirectory &) = delete;
    ScopedTemporaryDirectory &operator=(const ScopedTemporaryDirectory &) = delete;

    const std::string &GetPath() const { return m_Path; }

  private:
    std::string m_Path;
    StagedPath m_Staged;
  };
} // namespace vorn

#endif
