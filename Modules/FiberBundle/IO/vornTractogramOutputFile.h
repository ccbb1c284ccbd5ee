#ifndef vornTractogramOutputFile_h
#define vornTractogramOutputFile_h

#include <fstream>
#include <string>

namespace vorn
{
  class AbstractFileWriter;

  /** The file a tractogram writer writes: the writer's output location, with
   *  the format's default extension appended when it has none (stored back as
   *  the writer's output location). Construction checks that the file can be
   *  opened for writing, which creates or empties it; unless Commit() is
   *  called, the destructor removes it again, so a failed write leaves no
   *  partial file behind.
   *
   *  Throws vorn::Exception "Stream not good." (with the file and the reason)
   *  when the file cannot be opened, and refuses a writer without an output
   *  location: the data always goes to a file, never to a caller's stream. */
  class TractogramOutputFile
  {
  public:
    TractogramOutputFile(AbstractFileWriter &writer, const std::string &defaultExtension);
    ~TractogramOutputFile();

    TractogramOutputFile(const TractogramOutputFile &) = delete;
    TractogramOutputFile &operator=(const TractogramOutputFile &) = delete;

    const std::string &GetPath() const { return m_Path; }

    /** The file is complete: keep it. */
    void Commit() { m_Committed = true; }

  private:
    std::string m_Path;
    std::ofstream m_Check;
    bool m_Committed = false;
  };
} // namespace vorn

#endif
