#ifndef vornIOUtil_h
#define vornIOUtil_h

#include "vornAbstractFileIO.h"
#include "vornBaseData.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  class AbstractFileReader;
  class AbstractFileWriter;

  /** Loading and saving data objects through the readers and writers that
   *  the loaded modules registered, and file utilities.
   *
   *  Load(path, functor):
   *  - A path where nothing exists throws vorn::Exception, and so does one
   *    that is neither a regular file nor a folder (RequireRegularFile).
   *  - Candidates are the registered readers whose mime type accepts the file
   *    (CustomMimeType::AppliesTo; a test that throws counts as "does not
   *    apply" and is logged at Warn). They are ordered by the mime type's
   *    ranking, then the reader's ranking, then registration order (the mime
   *    type's first). Modules register after the modules they link, so the
   *    DWI types come before the model-image types, and the generic image
   *    types of the core (ranked -100) come last.
   *  - The functor (may be null) sees the candidates and picks one; without
   *    one the first candidate reads. No candidate: vorn::Exception naming
   *    the file.
   *  - A fresh clone of the chosen reader reads; its result, empty or not, is
   *    returned as it is. Its failure becomes a vorn::Exception naming the
   *    file, the reader and the reason. No other reader is tried: a damaged
   *    DWI must not come back as a plain image.
   *
   *  Save(data, path, setPathProperty):
   *  - The mime types are those that list the path's extension; the file's
   *    content never counts (an older file at the path must not choose the
   *    writer).
   *  - Candidates are their writers whose base data type is in the data's
   *    class hierarchy and whose confidence for the data is above
   *    Unsupported. The highest confidence wins, then the mime type's
   *    ranking, then the writer's ranking, then registration order.
   *  - No writer: vorn::Exception naming the data's class and the path. The
   *    writer's failure, or a writer that returns without leaving a file at
   *    its output location, becomes a vorn::Exception naming the file and the
   *    writer.
   *  - With setPathProperty, the data gets the string property "path" with the
   *    location the writer wrote to.
   *
   *  Save(data, mimeTypeName, path, addExtension, setPathProperty): the same
   *  among the writers of that one mime type; with addExtension, the mime
   *  type's first extension is appended when the path ends in none of its
   *  extensions. An unknown name throws. */
  class IOUtil
  {
  public:
    /** One reader that could read the file, as a functor sees it. */
    struct ReaderCandidate
    {
      std::string description;  // the reader's description ("Diffusion Weighted Images")
      std::string category;     // its mime type's category ("Tensor Image")
      std::string mimeTypeName; // its mime type's name
      /** The options the read will use; a functor may change them (checked
       *  against the reader's declared options when the read starts). */
      AbstractFileIO::Options options;
      const AbstractFileReader *reader = nullptr; // the registered reader; valid during the Load call
    };

    /** The choice a functor makes. */
    struct LoadInfo
    {
      std::string path;
      /** In preference order; a functor may remove entries. */
      std::vector<ReaderCandidate> candidates;
      /** Index of the reader that reads; 0 unless the functor chooses. */
      std::size_t selected = 0;
    };

    /** Chooses among the candidate readers of a file. */
    class ReaderOptionsFunctorBase
    {
    public:
      virtual ~ReaderOptionsFunctorBase() = default;
      /** Sets loadInfo.selected (and may remove candidates or change their
       *  options); returning false cancels the load (vorn::Exception). */
      virtual bool operator()(LoadInfo &loadInfo) const = 0;
    };

    static std::vector<BaseData::Pointer> Load(const std::string &path,
                                               const ReaderOptionsFunctorBase *optionsFunctor = nullptr);

    /** Refuses an input that is there but no regular file: a FIFO, a
     *  character or block device, a socket, and a folder unless
     *  `folderAllowed`. The readers open a file several times and take its
     *  size, which a pipe cannot serve (they would wait for ever) and a device
     *  has not. Decided by stat(), which follows links and never waits on a
     *  pipe. A path where nothing is passes: its reader names it missing.
     *  Throws vorn::Exception: "Cannot read "in.nii.gz": it is not a regular
     *  file (a FIFO)". Load takes this check, and so must every route that
     *  opens an input itself. */
    static void RequireRegularFile(const std::string &path, bool folderAllowed = false);
    /** The same test without throwing, for callers that leave such an entry
     *  out: empty where RequireRegularFile passes the path, otherwise the
     *  reason ("it is not a regular file (a FIFO)"). */
    static std::string IrregularFileReason(const std::string &path, bool folderAllowed = false);

    /** The failure Load reports when the reader of `description` and mime
     *  type `mimeTypeName` fails to read path for `reason` (null: unknown),
     *  for callers that read a file past Load with that reader's code. */
    [[noreturn]] static void ThrowReadFailure(const std::string &path,
                                              const std::string &description,
                                              const std::string &mimeTypeName,
                                              const std::exception *reason);

    /** Element 0 of Load (std::out_of_range when nothing was read) as T; null
     *  when it is null or of another type. */
    template <typename T>
    static typename T::Pointer Load(const std::string &path, const ReaderOptionsFunctorBase *optionsFunctor = nullptr)
    {
      const std::vector<BaseData::Pointer> data = Load(path, optionsFunctor);
      return typename T::Pointer(dynamic_cast<T *>(data.at(0).GetPointer()));
    }

    static void Save(const BaseData *data, const std::string &path, bool setPathProperty = false);
    /** Save(data, path), with `prepare` handed the chosen writer before it
     *  writes (to give it what the data do not hold); what `prepare` throws
     *  is the writer's failure. */
    static void Save(const BaseData *data,
                     const std::string &path,
                     const std::function<void(AbstractFileWriter &)> &prepare);
    static void Save(const BaseData *data,
                     const std::string &mimeTypeName,
                     const std::string &path,
                     bool addExtension = true,
                     bool setPathProperty = false);

    /** A file type a data object can be saved as: the mime type's name, its
     *  comment (the writer's description when it has none) and extensions. */
    struct FileType
    {
      std::string mimeTypeName;
      std::string description;
      std::vector<std::string> extensions;
    };
    /** The file types of the registered writers that can save the data, one
     *  entry a mime type: those of the most confident writers first, else in
     *  registration order. */
    static std::vector<FileType> GetWriterFileTypes(const BaseData *data);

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
