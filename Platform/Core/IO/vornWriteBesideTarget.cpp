#include "vornWriteBesideTarget.h"

#include "vornDicomElementLengths.h"
#include "vornException.h"
#include "vornHeldStandardError.h"
#include "vornIOUtil.h"
#include "vornImageIOGeometryCheck.h"
#include "vornMetaImageHeaderCheck.h"
#include "vornNiftiHeader.h"
#include "vornNrrdHeaderCheck.h"
#include "vornScopedTemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <utility>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
  const std::string StagingFolderPrefix = ".vorn-write-";

  /** The start time of a process (clock ticks after boot, /proc/<pid>/stat
   *  field 22), or an empty text when there is no such process to read. */
  std::string ProcessStartTime(const std::string &pid)
  {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The command name (field 2) may hold blanks and parentheses: the fields
    // are counted after its closing parenthesis, the last in the line.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
      return std::string();
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i)
      if (i == 22)
        return field;
    return std::string();
  }

  const std::string &OwnStartTime()
  {
    static const std::string start = [] {
      const std::string own = ProcessStartTime("self");
      return own.empty() ? std::string("0") : own;
    }();
    return start;
  }

  bool AllDecimalDigits(const std::string &text)
  {
    return !text.empty() && text.size() < 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  }

  /** This machine's name as a staging folder's name holds it: a folder on a
   *  shared disk may be another machine's, whose processes this one cannot
   *  see. Characters outside a host name's are replaced. */
  const std::string &OwnHost()
  {
    static const std::string host = [] {
      char name[256] = {};
      if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
        return std::string("localhost");
      std::string text(name, std::min<std::size_t>(std::strlen(name), 64));
      for (char &c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
          c = '_';
      return text;
    }();
    return host;
  }

  /** The name of this process's staging folders, up to the random part. */
  std::string OwnStagingName()
  {
    return StagingFolderPrefix + OwnHost() + "-" + std::to_string(::getpid()) + "-" + OwnStartTime() + "-";
  }

  /** Whether the staging folder's name names an owner on this machine that
   *  no longer runs. */
  bool OwnerGone(const std::string &name)
  {
    // ".vorn-write-<host>-<pid>-<start>-XXXXXX", read from the end: the host
    // name may hold '-', the random part holds none.
    if (name.compare(0, StagingFolderPrefix.size(), StagingFolderPrefix) != 0 || name.size() < StagingFolderPrefix.size() + 7 ||
        name[name.size() - 7] != '-')
      return false;
    const std::string owner = name.substr(StagingFolderPrefix.size(), name.size() - StagingFolderPrefix.size() - 7);
    const auto startAt = owner.rfind('-');
    if (startAt == std::string::npos || startAt == 0)
      return false;
    const auto pidAt = owner.rfind('-', startAt - 1);
    if (pidAt == std::string::npos)
      return false;
    const std::string host = owner.substr(0, pidAt);
    const std::string pid = owner.substr(pidAt + 1, startAt - pidAt - 1);
    const std::string start = owner.substr(startAt + 1);
    if (host != OwnHost() || !AllDecimalDigits(pid) || !AllDecimalDigits(start))
      return false;
    const std::string running = ProcessStartTime(pid);
    if (!running.empty())
      return running != start;
    // No entry to read (no /proc, or one that hides other users' processes):
    // only a process id that names no process at all tells.
    const long id = std::stol(pid);
    return id > 0 && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
  }

  bool MentionsError(const std::string &text, int error)
  {
    return text.find(std::strerror(error)) != std::string::npos;
  }

  /** Why writes into the folder failed, where the device or the process's
   *  limits tell (empty when they do not): a device with next to no room or
   *  no inode left, a file as large as the file size limit, or a failure
   *  text that says so. */
  std::string DeviceReason(const std::string &folder, const std::string &failure)
  {
    const char *const full = "the device is full";
    struct statvfs device;
    if (::statvfs(folder.c_str(), &device) == 0)
    {
      const unsigned long long blocks = ::geteuid() == 0 ? device.f_bfree : device.f_bavail;
      if (blocks * device.f_frsize < (256u << 10) || (device.f_files > 0 && device.f_favail == 0))
        return full;
    }
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
      std::error_code error;
      bool reached = MentionsError(failure, EFBIG);
      for (auto it = fs::directory_iterator(folder, error); !reached && !error && it != fs::directory_iterator();
           it.increment(error))
      {
        struct stat status;
        reached = ::stat(it->path().c_str(), &status) == 0 && static_cast<rlim_t>(status.st_size) >= limit.rlim_cur;
      }
      if (reached)
        return "the file size limit (ulimit -f) is reached";
    }
    if (MentionsError(failure, ENOSPC) || failure.find("Ran out of disk space") != std::string::npos)
      return full;
    if (MentionsError(failure, EDQUOT))
      return "the disk quota is exceeded";
    return std::string();
  }

  bool EndsWithInAnyCase(const std::string &name, const char *suffix)
  {
    const std::size_t length = std::strlen(suffix);
    return name.size() >= length &&
           std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), suffix,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  }

  /** The bytes a NIfTI-1 or NIfTI-2 header says its data file holds, as the
   *  toolkit's NIfTI readers read it: the pixels' offset and the pixels; -1
   *  when the file is no NIfTI or its header leaves the size open (nothing is
   *  checked then). A file too short to hold a NIfTI-1 header is cut short. */
  long long NiftiBytes(const std::string &header)
  {
    const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(header);
    if (read.fields == nullptr)
    {
      struct stat status;
      return ::stat(header.c_str(), &status) == 0 && status.st_size < 348 ? 348 : -1;
    }
    const vorn::NiftiLayout layout = vorn::ReadNiftiLayout(read);
    if (!layout.refusal.empty() || layout.valueSize == 0)
      return -1;
    return static_cast<long long>(layout.voxOffset + layout.pixelBytes);
  }

  /** What a check that refuses a file said, without its "Cannot read "<file>": ". */
  std::string RefusalReason(const std::exception &refusal)
  {
    const auto *itkRefusal = dynamic_cast<const itk::ExceptionObject *>(&refusal);
    std::string text = itkRefusal ? std::string(itkRefusal->GetDescription()) : std::string(refusal.what());
    const auto named = text.find("\": ");
    if (text.compare(0, 13, "Cannot read \"") == 0 && named != std::string::npos)
      text.erase(0, named + 3);
    return text;
  }

  /** The file that holds a MetaImage's data (the header itself for "LOCAL")
   *  and the bytes it holds at least, as the toolkit's MetaImage reader reads
   *  the header; an empty name when the header leaves the size open (text
   *  pixels, lists of data files). A header that reader refuses is no
   *  MetaImage: the library could not write it whole (a full device), and
   *  `refusal` says why. */
  std::pair<std::string, long long> MetaImageBytes(const std::string &header, std::string &refusal)
  {
    try
    {
      vorn::IOCheck::CheckMetaImageHeader(header);
    }
    catch (const std::exception &e)
    {
      refusal = RefusalReason(e);
      return {};
    }
    vorn::IOCheck::PromisedData data;
    if (!vorn::IOCheck::MetaImagePromise(header, data))
      return {};
    if (data.compressed)
    {
      if (data.streamLength == 0)
        return {};
      return {data.file, static_cast<long long>(data.offset + data.streamLength)};
    }
    return {data.file, static_cast<long long>(data.offset + data.pixelBytes)};
  }

  /** The same for a detached NRRD header (".nhdr"): its data file and the
   *  bytes it holds at least (raw), or -1 with the file's data verified by
   *  the reader's completeness check (gzip: the stream inflated to its end,
   *  which is the one way to count it). A header that names no data file of
   *  pixels the reader can count is refused: the library could not write it
   *  whole. */
  std::pair<std::string, long long> DetachedNrrdBytes(const std::string &header, std::string &refusal)
  {
    vorn::NrrdPromisedData data;
    if (!vorn::NrrdPromise(header, data) || data.file == header)
    {
      refusal = "its header names no data file of pixels the NRRD reader can count";
      return {};
    }
    if (!data.compressed)
      return {data.file, static_cast<long long>(data.offset + data.pixelBytes)};
    try
    {
      vorn::ImageIOGeometryCheck::CheckDataComplete(header);
    }
    catch (const std::exception &e)
    {
      refusal = RefusalReason(e);
    }
    return {};
  }

  /** For a file that begins as an XML document (its declaration "<?xml" or
   *  an element's start tag, after a byte order mark and blanks), why it
   *  does not end as one: the libraries that
   *  write parameter files (tinyxml2, Boost's property trees) check their
   *  stream before its last bytes leave the buffer, if at all. The document
   *  must end, blanks aside, with the end tag of its root element (or be that
   *  element closed in its start tag). Only the file's ends are read: what
   *  lies between (a VTK file's appended data) is the reader's. "" for a
   *  whole document and for any other file. */
  std::string XmlEndRefusal(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    if (size < 5)
      return std::string();
    const std::streamoff window = std::min<std::streamoff>(size, 4096);
    std::string start(static_cast<std::size_t>(window), '\0'), end(start);
    file.seekg(0);
    file.read(&start[0], window);
    file.seekg(size - window);
    file.read(&end[0], window);
    if (!file)
      return std::string();
    // A prolog or start tag longer than the first bytes read is the reader's.
    const bool whole = window == size;
    std::size_t at = start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    at = start.find_first_not_of(" \t\r\n", at);
    // A declaration, or straight the root element (tinyxml2 writes none
    // unless asked).
    if (at == std::string::npos || at + 1 >= start.size() || start[at] != '<' ||
        !(start.compare(at, 5, "<?xml") == 0 || std::isalpha(static_cast<unsigned char>(start[at + 1])) != 0 ||
          start[at + 1] == '_'))
      return std::string();
    // The root: the first tag that is no declaration, instruction or comment.
    for (;;)
    {
      at = start.find('<', at);
      if (at == std::string::npos || at + 1 >= start.size())
        return whole ? "its XML document ends before its root element" : "";
      if (start.compare(at, 4, "<!--") == 0)
        at = start.find("-->", at);
      else if (start[at + 1] == '?' || start[at + 1] == '!')
        at = start.find('>', at);
      else
        break;
      if (at == std::string::npos)
        return whole ? "its XML document ends inside its prolog" : "";
    }
    const std::size_t nameEnd = start.find_first_of(" \t\r\n/>", at + 1);
    if (nameEnd == std::string::npos)
      return whole ? "its XML document ends inside its root element's start tag" : "";
    const std::string root = start.substr(at + 1, nameEnd - at - 1);
    const std::size_t last = end.find_last_not_of(" \t\r\n");
    const std::size_t open = last == std::string::npos ? std::string::npos : end.rfind('<', last);
    if (open != std::string::npos && end[last] == '>')
    {
      std::string tag = end.substr(open, last + 1 - open);
      tag.erase(std::remove_if(tag.begin(), tag.end(), [](unsigned char c) { return std::isspace(c) != 0; }), tag.end());
      if (tag == "</" + root + ">")
        return std::string();
      // A root closed in its start tag, the document's last tag.
      const std::size_t startTagEnd = start.find('>', nameEnd);
      if (startTagEnd != std::string::npos && start[startTagEnd - 1] == '/' &&
          static_cast<std::streamoff>(startTagEnd + 1) == size - static_cast<std::streamoff>(end.size() - last - 1))
        return std::string();
    }
    return "its XML document ends before the end tag of its root element <" + root + ">";
  }

  /** Flushes a file or folder to its device; the failure's text, or empty. */
  std::string SyncToDevice(const std::string &path, bool folder)
  {
    const int descriptor = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (descriptor < 0)
      return std::strerror(errno);
    std::string failure;
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
      failure = std::strerror(errno);
    ::close(descriptor);
    return failure;
  }
} // namespace

void vorn::RemoveStaleStagingFolders(const std::string &folder)
{
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
  {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (OwnerGone(name) && fs::is_directory(fs::symlink_status(it->path(), ignored)))
      fs::remove_all(it->path(), ignored);
  }
}

std::unique_ptr<vorn::ScopedTemporaryDirectory> vorn::CreateStagingFolder(const std::string &folder)
{
  RemoveStaleStagingFolders(folder);
  return std::make_unique<ScopedTemporaryDirectory>(OwnStagingName() + "XXXXXX", folder);
}

void vorn::RequireCompleteFile(const std::string &written, const std::string &target, bool sync)
{
  long long expected = -1;
  std::string data = written;
  // Why the file cannot be read back as its format: the libraries report a
  // stream that failed (a full device) only on standard error, if at all.
  std::string refusal;
  if (EndsWithInAnyCase(written, ".nii"))
    expected = NiftiBytes(written);
  else if (EndsWithInAnyCase(written, ".mha") || EndsWithInAnyCase(written, ".mhd"))
  {
    std::tie(data, expected) = MetaImageBytes(written, refusal);
    if (data.empty())
      expected = -1;
  }
  else if (EndsWithInAnyCase(written, ".nhdr"))
  {
    std::tie(data, expected) = DetachedNrrdBytes(written, refusal);
    if (data.empty())
      expected = -1;
  }
  else if (EndsWithInAnyCase(written, ".img"))
  {
    const std::string header = written.substr(0, written.size() - 4) + (written.back() == 'G' ? ".HDR" : ".hdr");
    std::error_code error;
    if (fs::exists(header, error))
      expected = NiftiBytes(header);
  }
  else
  {
    refusal = IOCheck::DicomElementLengthsRefusal(written);
    if (refusal.empty())
      refusal = XmlEndRefusal(written);
  }
  const std::string folder = fs::path(written).parent_path().string();
  if (!refusal.empty())
  {
    std::string reason = DeviceReason(folder.empty() ? "." : folder, std::string());
    if (reason.empty())
      reason = "the library wrote a file that cannot be read back as its format (" + refusal + ")";
    vornThrow() << "Cannot write \"" << target << "\": " << reason << "; nothing was written";
  }
  if (expected >= 0)
  {
    struct stat status;
    const long long size = ::stat(data.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
    if (size < expected)
    {
      std::string reason = DeviceReason(folder.empty() ? "." : folder, std::string());
      if (reason.empty())
        reason = "the image library wrote an incomplete file";
      vornThrow() << "Cannot write \"" << target << "\": " << reason << " (" << size << " of " << expected
                  << " bytes written); nothing was written";
    }
  }
  if (sync)
  {
    const std::string failure = SyncToDevice(written, false);
    if (!failure.empty())
      vornThrow() << "Cannot write \"" << target << "\": " << failure << "; nothing was written";
  }
}

void vorn::RequireWrittenUnderItsName(const std::string &staged, const std::string &target)
{
  std::error_code error;
  if (fs::exists(staged, error))
    return;
  std::string instead;
  const fs::path folder = fs::path(staged).parent_path();
  for (const fs::directory_entry &entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error))
    instead += (instead.empty() ? "" : ", ") + entry.path().filename().string();
  vornThrow() << "Cannot write \"" << target << "\": the writer wrote "
              << (instead.empty() ? std::string("no file") : instead + " in its place")
              << " (a name whose stem ends in a file extension is read as that extension); nothing was written";
}

void vorn::StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length)
{
  // Where the system cannot (another file system, an old kernel), the flush
  // writes it all.
  if (length > 0)
    ::sync_file_range(descriptor, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

void vorn::RethrowWriteFailure(const std::string &target, const std::string &stagingFolder)
{
  try
  {
    throw;
  }
  catch (const std::exception &failure)
  {
    const auto *itkFailure = dynamic_cast<const itk::ExceptionObject *>(&failure);
    std::string text = itkFailure ? std::string(itkFailure->GetDescription()) : std::string(failure.what());
    const std::string own = "Cannot write \"" + target + "\": ";
    if (text.compare(0, own.size(), own) == 0)
      throw;
    // A failure to read an input is not put down to a full device.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool writing = false;
    for (const char *word : {"writ", "wrote", "sav", "end of stream", "disk", "space", "too large", "quota"})
      writing = writing || lower.find(word) != std::string::npos;
    const std::string reason = writing ? DeviceReason(stagingFolder, text) : std::string();
    if (!reason.empty())
      vornThrow() << own << reason << "; nothing was written";
    // A writer names the file it was handed; the user knows the target.
    const std::string staged = stagingFolder + "/";
    const fs::path beside = fs::path(target).parent_path();
    const std::string besideTarget = beside.empty() ? std::string() : beside.string() + "/";
    if (text.find(staged) == std::string::npos)
      throw;
    for (auto at = text.find(staged); at != std::string::npos; at = text.find(staged, at + besideTarget.size()))
      text.replace(at, staged.size(), besideTarget);
    vornThrow() << text;
  }
}

namespace
{
  bool IsDevice(const struct stat &status)
  {
    return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
  }

  /** Gives a file that replaces another the replaced file's permissions and,
   *  where the process may set them, its owner and group. A group that cannot
   *  be kept gets no rights: the file would otherwise open to another group. */
  void KeepModeAndOwner(const std::string &file, const struct stat &replaced)
  {
    mode_t mode = replaced.st_mode & 07777;
    struct stat own;
    if (::stat(file.c_str(), &own) != 0)
      return;
    if (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)
    {
      if (::chown(file.c_str(), replaced.st_uid, replaced.st_gid) != 0 &&
          ::chown(file.c_str(), static_cast<uid_t>(-1), replaced.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    ::chmod(file.c_str(), mode);
  }

  /** Writes a staged file's bytes into a device or pipe, every write checked. */
  void CopyIntoDevice(const std::string &staged, const std::string &device, const std::string &target)
  {
    const int from = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(errno) << "; nothing was written";
    struct stat status;
    const long long total = ::fstat(from, &status) == 0 ? static_cast<long long>(status.st_size) : 0;
    const int to = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (to < 0)
    {
      const int error = errno;
      ::close(from);
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(error) << "; nothing was written";
    }
    long long done = 0;
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (ssize_t got; error == 0 && (got = ::read(from, buffer.data(), buffer.size())) != 0;)
    {
      if (got < 0)
      {
        if (errno != EINTR)
          error = errno;
        continue;
      }
      for (ssize_t at = 0; error == 0 && at < got;)
      {
        const ssize_t put = ::write(to, buffer.data() + at, static_cast<std::size_t>(got - at));
        if (put > 0)
        {
          at += put;
          done += put;
        }
        else if (put == 0)
          error = ENOSPC;
        else if (errno != EINTR)
          error = errno;
      }
    }
    ::close(from);
    if (::close(to) != 0 && error == 0 && errno != EINTR)
      error = errno;
    if (error != 0)
      vornThrow() << "Cannot write \"" << target << "\": "
                  << (error == ENOSPC ? std::string("the device is full") : std::string(std::strerror(error)))
                  << " (" << done << " of " << total << " bytes written)";
  }
} // namespace

std::string vorn::WriteLanding(const std::string &path)
{
  fs::path at(path);
  for (int hop = 0;; ++hop)
  {
    struct stat status;
    if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return at.string();
    if (hop == 40)
      vornThrow() << "Cannot write \"" << path << "\": too many levels of symbolic links";
    std::error_code error;
    const fs::path to = fs::read_symlink(at, error);
    if (error)
      vornThrow() << "Cannot write \"" << path << "\": its link cannot be read: " << error.message();
    at = to.is_absolute() || !at.has_parent_path() ? to : at.parent_path() / to;
  }
}

std::string vorn::StagingFolderFor(const std::string &landing)
{
  struct stat status;
  if (::stat(landing.c_str(), &status) == 0 && IsDevice(status))
    return IOUtil::GetTempPath();
  const fs::path file(landing);
  return file.has_parent_path() ? file.parent_path().string() : std::string(".");
}

void vorn::PutInPlace(const std::string &staged, const std::string &landing, const std::string &target)
{
  struct stat replaced;
  const bool exists = ::stat(landing.c_str(), &replaced) == 0;
  if (exists && S_ISDIR(replaced.st_mode))
    vornThrow() << "Cannot write \"" << target << "\": " << landing << " is a folder";
  if (exists && IsDevice(replaced))
  {
    CopyIntoDevice(staged, landing, target);
    std::remove(staged.c_str());
    return;
  }
  if (exists)
    KeepModeAndOwner(staged, replaced);
  std::error_code error;
  fs::rename(staged, landing, error);
  if (error == std::errc::cross_device_link)
  {
    // A side file whose link leads to another device: copied beside it first,
    // so that it too is replaced whole.
    const fs::path file(landing);
    const std::unique_ptr<ScopedTemporaryDirectory> beside =
      CreateStagingFolder(file.has_parent_path() ? file.parent_path().string() : ".");
    const fs::path copy = fs::path(beside->GetPath()) / file.filename();
    error.clear();
    fs::copy_file(staged, copy, error);
    if (!error)
    {
      if (exists)
        KeepModeAndOwner(copy.string(), replaced);
      const std::string failure = SyncToDevice(copy.string(), false);
      if (!failure.empty())
        vornThrow() << "Cannot write \"" << target << "\": " << failure << "; nothing was written";
      fs::rename(copy, landing, error);
    }
    if (!error)
      std::remove(staged.c_str());
  }
  if (error)
    vornThrow() << "Cannot write \"" << target << "\": moving " << fs::path(landing).filename().string()
                << " into place failed: " << error.message();
}

void vorn::WriteBesideTarget(const std::string &path, const std::function<void(const std::string &)> &write)
{
  const fs::path target(path);
  const fs::path named = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  if (!fs::is_directory(named, error))
    vornThrow() << "Cannot write \"" << path << "\": the folder " << named.string() << " does not exist";
  // Through a symbolic link to the file it names: the link stays.
  const std::string landing = WriteLanding(path);
  struct stat status;
  const bool exists = ::stat(landing.c_str(), &status) == 0;
  if (target.filename().empty() || (exists && S_ISDIR(status.st_mode)))
    vornThrow() << "Cannot write \"" << path << "\": it names no file";
  const fs::path folder = StagingFolderFor(landing);
  if (!fs::is_directory(folder, error))
    vornThrow() << "Cannot write \"" << path << "\": the folder " << folder.string() << " does not exist";
  // A good file is replaced only by one that is on the device.
  const bool replacing = exists && S_ISREG(status.st_mode);

  // A device or pipe gets the bytes of a file staged in the temporary
  // folder, so that a short write there is seen like any other.
  const std::unique_ptr<ScopedTemporaryDirectory> staging = CreateStagingFolder(folder.string());
  const std::string staged = (fs::path(staging->GetPath()) / target.filename()).string();
  // The target last: a detached header never names data files that are not
  // in place yet, whenever the process is stopped.
  std::vector<fs::path> written;
  {
    // The NIfTI and MetaImage libraries report a short write only on
    // standard error.
    const std::string name = target.filename().string();
    std::unique_ptr<HeldStandardError> held;
    for (const char *chatty : {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz", ".mha", ".mhd"})
      if (!held && EndsWithInAnyCase(name, chatty))
        held = std::make_unique<HeldStandardError>();
    try
    {
      write(staged);
      // An image library may write another name than it was handed (ITK's
      // NIfTI IO makes sub.nii.gz of sub.nii.gz.nii): nothing goes into place
      // then, least of all over a file of that other name.
      RequireWrittenUnderItsName(staged, path);
      for (const fs::directory_entry &entry : fs::directory_iterator(staging->GetPath()))
        if (entry.path().filename() != target.filename())
          written.push_back(entry.path());
      written.push_back(staged);
      for (const fs::path &file : written)
        RequireCompleteFile(file.string(), path, replacing);
    }
    catch (...)
    {
      if (held)
        held->Drop();
      RethrowWriteFailure(path, staging->GetPath());
    }
  }
  // Side files land beside the name the user gave, each through its own link
  // where it is one, as a write of each name would. A device takes its bytes
  // first: a device that fails them leaves no side files behind.
  if (exists && !replacing)
    std::rotate(written.begin(), written.end() - 1, written.end());
  for (const fs::path &file : written)
    PutInPlace(file.string(), file == fs::path(staged) ? landing : WriteLanding((named / file.filename()).string()), path);
  if (replacing)
    SyncToDevice(fs::path(landing).has_parent_path() ? fs::path(landing).parent_path().string() : ".", true);
}
