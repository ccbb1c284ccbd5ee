#ifndef vornScopedTemporaryDirectory_h
#define vornScopedTemporaryDirectory_h

#include <string>

namespace vorn
{
  /** A private temporary folder (IOUtil::CreateTemporaryDirectory) that is
   *  removed with everything in it when the object goes out of scope. */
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
  };
} // namespace vorn

#endif
