#ifndef vornWriteBesideTarget_h
#define vornWriteBesideTarget_h

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorn
{
  class ScopedTemporaryDirectory;

  /** Writes a file so that a failed write leaves nothing half-written: `write`
   *  gets a path with the target's file name inside a private folder beside the
   *  target (CreateStagingFolder), and every file it creates there (a detached
   *  header's data file, side files too) is then checked (RequireCompleteFile)
   *  and renamed into the target's folder, the target's own file last.
   *  When `write` throws or a file is incomplete, the folder and what it holds
   *  are removed and an older file at the target stays as it was; so when the
   *  process is ended by SIGTERM, SIGINT, SIGHUP, std::terminate or exit()
   *  (StagedPath), and a later write beside it removes what a killed process
   *  left. What a NIfTI or MetaImage write prints on standard error
   *  meanwhile is held back and dropped when the write fails (HeldStandardError): the failure
   *  is one line. A target that is a symbolic link is written through to the
   *  file it names (WriteLanding), staged beside that file and renamed over
   *  it; the link stays. A target that exists and is not a regular file (a
   *  device, a pipe) gets the bytes of a file staged in the temporary folder,
   *  every write checked: a short write fails like any other (PutInPlace).
   *  A file that is replaced keeps its permissions and, where the process may
   *  set them, its owner and group.
   *
   *  Throws vorn::Exception naming the target when its folder does not exist,
   *  when it names no file, when `write` leaves no file of the target's name
   *  (nothing is moved then), when the device is full or the file size limit
   *  is reached ("Cannot write "<target>": the device is full; nothing was
   *  written"), or when moving a file into place fails. */
  void WriteBesideTarget(const std::string &path, const std::function<void(const std::string &)> &write);

  /** The file a write to `path` lands in: `path` with its symbolic links
   *  followed (a link to a link too), up to the file they name, which need
   *  not exist yet. */
  std::string WriteLanding(const std::string &path);

  /** The folder to stage a file for `landing` in: its own folder, or the
   *  temporary folder for a device or pipe. */
  std::string StagingFolderFor(const std::string &landing);

  /** Puts a staged file that is checked whole at `landing` (a WriteLanding):
   *  renamed over a regular file, with the replaced file's permissions and
   *  owner (above); copied into a device or pipe with every write checked.
   *  Throws vorn::Exception "Cannot write "<target>": <the reason>". */
  void PutInPlace(const std::string &staged, const std::string &landing, const std::string &target);

  /** A private staging folder in `folder` whose name names its owner,
   *  ".vorn-write-<host name>-<process id>-<process start time>-XXXXXX",
   *  removed with what it holds when the object goes (ScopedTemporaryDirectory).
   *  Staging folders that processes no longer running left in `folder` are
   *  removed first (RemoveStaleStagingFolders). */
  std::unique_ptr<ScopedTemporaryDirectory> CreateStagingFolder(const std::string &folder);

  /** Removes the staging folders in `folder` whose owner, a process on this
   *  machine, no longer runs: no process of that id, or one that started at
   *  another time (the id was reused). Folders of running processes, of other
   *  machines (a shared disk) and folders whose name names no owner stay. */
  void RemoveStaleStagingFolders(const std::string &folder);

  /** Checks that a file just written is whole before it is moved into place,
   *  by what its header declares as the toolkit's readers read it (the
   *  libraries report a stream that failed on standard error, if at all): a
   *  NIfTI file (".nii", or ".img" beside its ".hdr"), a MetaImage's data
   *  (".mha", or the file an ".mhd" names) and a detached NRRD header's data
   *  file (".nhdr"; gzip data inflated to its end) hold as many bytes as the
   *  header describes, and a MetaImage or detached NRRD header that the
   *  reader cannot read back is refused (a device that was full as the
   *  header was written leaves it empty or cut); a DICOM file ends where its
   *  element lengths say (IOCheck::DicomElementLengthsRefusal: its stream's
   *  last bytes are lost quietly), and an XML document (a parameter file)
   *  ends with its root element's end tag. When `sync` is set, the
   *  file is flushed to the device (fsync). Throws vorn::Exception "Cannot
   *  write "<target>": <the reason>; nothing was written". */
  void RequireCompleteFile(const std::string &written, const std::string &target, bool sync);

  /** Throws "Cannot write "<target>": the writer wrote <the files in its
   *  folder> in its place (...); nothing was written" when no file `staged`
   *  exists after an image library was handed that name: the libraries read
   *  a stem that ends in a file extension as that extension. */
  void RequireWrittenUnderItsName(const std::string &staged, const std::string &target);

  /** Starts writing `length` bytes of a file open for writing, from `offset`,
   *  to its device without waiting for them (sync_file_range with
   *  SYNC_FILE_RANGE_WRITE), so that the flush before the file is put into
   *  place (RequireCompleteFile) waits only for what was written last. A
   *  writer of large files calls it every few MB as it goes. It changes no
   *  byte and reports nothing: the flush sees every failure of the device. */
  void StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length);
  /** For a failure caught while a file was staged in `stagingFolder` for
   *  `target` (called inside the catch block): throws "Cannot write
   *  "<target>": the device is full; nothing was written" (or the file size
   *  limit, the disk quota) when that is why, else the failure with the staged
   *  names in its text replaced by the names beside the target. */
  [[noreturn]] void RethrowWriteFailure(const std::string &target, const std::string &stagingFolder);
} // namespace vorn

#endif
