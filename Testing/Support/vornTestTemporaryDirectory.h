#ifndef vornTestTemporaryDirectory_h
#define vornTestTemporaryDirectory_h

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vorn
{
  namespace testing
  {
    /** A private folder under the system's temporary folder, removed with
     *  everything in it when the object goes out of scope. */
    class TemporaryDirectory
    {
    public:
      TemporaryDirectory()
      {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
          throw std::runtime_error("cannot create a temporary folder from " + pattern);
        m_Path = pattern;
      }

      ~TemporaryDirectory()
      {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
      }

      TemporaryDirectory(const TemporaryDirectory &) = delete;
      TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

      const std::filesystem::path &Path() const { return m_Path; }

      /** The path of a file name inside the folder, as a string. */
      std::string File(const std::string &name) const { return (m_Path / name).string(); }

    private:
      std::filesystem::path m_Path;
    };
  } // namespace testing
} // namespace vorn

#endif
