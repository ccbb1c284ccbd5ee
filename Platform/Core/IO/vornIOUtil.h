#ifndef vornIOUtil_h
#define vornIOUtil_h

#include <string>

namespace vorn
{
  /** File utilities of the toolkit. */
  class IOUtil
  {
  public:
    /** The system's temporary folder (TMPDIR, else /tmp), without a trailing
     *  separator. Throws vorn::Exception when there is none. */
    static std::string GetTempPath();

    /** Creates a new folder, readable and writable by the user only, and
     *  returns its path. The name is templateName with its trailing "XXXXXX"
     *  replaced by random characters, chosen atomically (mkdtemp), so no other
     *  process can have made or foreseen it. The folder is made in path, or
     *  in GetTempPath() when path is empty. Throws vorn::Exception for a
     *  template that is not a plain name ending in "XXXXXX", or when the
     *  folder cannot be made. The caller removes it (ScopedTemporaryDirectory
     *  does). */
    static std::string CreateTemporaryDirectory(const std::string &templateName = "vorn-XXXXXX",
                                                const std::string &path = std::string());
  };
} // namespace vorn

#endif
