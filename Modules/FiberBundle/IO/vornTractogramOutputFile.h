#ifndef vornTractogramOutputFile_h
#define vornTractogramOutputFile_h

#include <memory>
#include <string>

namespace vorn
{
  class AbstractFileWriter;
  class ScopedTemporaryDirectory;

  /** The file a tractogram writer writes: the writer's output location, with
   *  the format's default extension appended when it has none (stored back as
   *  the writer's output location). The data goes to a file of the same name
   *  in a private staging folder beside it (GetWritePath(); the toolkit's
   *  shared staging, which also clears up when the process is stopped), and
   *  Commit() moves it into place; unless Commit() is called, the destructor
   *  removes it. So a failed or stopped write leaves no partial file at the
   *  location and an older file there stays as it was. A location that is a
   *  symbolic link is written through to the file it names (the link stays);
   *  one that is a device or pipe gets the staged bytes, every write checked;
   *  a file replaced keeps its permissions and owner (PutInPlace).
   *
   *  Throws vorn::Exception "Stream not good." (with the file and the reason)
   *  when the file cannot be created, and refuses a writer without an output
   *  location: the data always goes to a file, never to a caller's stream. */
  class TractogramOutputFile
  {
  public:
    TractogramOutputFile(AbstractFileWriter &writer, const std::string &defaultExtension);
    /** For writers outside the IO registry (tractograms written as they are made). */
    explicit TractogramOutputFile(const std::string &path);
    ~TractogramOutputFile();

    TractogramOutputFile(const TractogramOutputFile &) = delete;
    TractogramOutputFile &operator=(const TractogramOutputFile &) = delete;

    /** The output location, for messages. */
    const std::string &GetPath() const { return m_Path; }

    /** The file to write the data into. */
    const std::string &GetWritePath() const { return m_WritePath; }

    /** The file is complete: move it into place, flushed to the device first
     *  when it replaces a file (throws when that fails). */
    void Commit();

    /** For a failure caught while the file was written (called inside the
     *  catch block): rethrows it as RethrowWriteFailure does, one line naming
     *  the location and the reason (a full device, the file size limit), the
     *  staged names replaced by the location's. */
    [[noreturn]] void Rethrow() const;

  private:
    void Stage();

    std::string m_Path;
    std::string m_WritePath;
    std::string m_Landing;
    std::unique_ptr<ScopedTemporaryDirectory> m_Staging;
    bool m_Committed = false;
  };
} // namespace vorn

#endif
