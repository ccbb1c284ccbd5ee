#include "vornWriteBesideTarget.h"

#include "vornException.h"
#include "vornHeldStandardError.h"
#include "vornReadField.h"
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

  /** The bytes a NIfTI-1 or NIfTI-2 header says its data file holds: the
   *  data's offset (single-file) and the voxels; -1 when the header is none
   *  or cannot be read (nothing is checked then), 0 when it is cut short. */
  long long NiftiBytes(const std::string &header, bool singleFile)
  {
    std::ifstream file(header, std::ios::binary);
    unsigned char bytes[540] = {};
    file.read(reinterpret_cast<char *>(bytes), sizeof(bytes));
    const std::streamsize got = file.gcount();
    if (got < 4)
      return got > 0 ? 0 : -1;
    const auto size = vorn::ReadField<std::int32_t>(bytes, 0, false);
    const bool swap = size == 0x5c010000 || size == 0x1c020000;
    const std::int32_t sizeofHdr = swap ? vorn::ReadField<std::int32_t>(bytes, 0, true) : size;
    if (sizeofHdr != 348 && sizeofHdr != 540)
      return -1;
    if (got < sizeofHdr)
      return 0;
    const bool two = sizeofHdr == 540;
    long long voxels = 1;
    const long long dimensions = two ? vorn::ReadField<std::int64_t>(bytes, 16, swap) : vorn::ReadField<std::int16_t>(bytes, 40, swap);
    if (dimensions < 1 || dimensions > 7)
      return -1;
    for (long long i = 1; i <= dimensions; ++i)
    {
      const long long extent = two ? vorn::ReadField<std::int64_t>(bytes, 16 + 8 * i, swap)
                                   : vorn::ReadField<std::int16_t>(bytes, 40 + 2 * i, swap);
      if (extent < 1 || voxels > (1LL << 50) / extent)
        return -1;
      voxels *= extent;
    }
    const long long bits = vorn::ReadField<std::int16_t>(bytes, two ? 14 : 72, swap);
    if (bits <= 0 || bits % 8 != 0)
      return -1;
    long long offset = 0;
    if (singleFile)
    {
      const double at = two ? static_cast<double>(vorn::ReadField<std::int64_t>(bytes, 168, swap))
                            : static_cast<double>(vorn::ReadField<float>(bytes, 108, swap));
      if (!(at >= 0 && at < 1e15))
        return -1;
      // Data never starts inside the header and its extension flags.
      offset = std::max<long long>(static_cast<long long>(at), sizeofHdr + 4);
    }
    return offset + voxels * (bits / 8);
  }

  /** The data file a MetaImage header names (the header itself for "LOCAL")
   *  and the bytes that file holds at least: the header's length for "LOCAL",
   *  then the compressed size or the voxels. Empty when the header is none or
   *  leaves the size open (nothing is checked then). */
  std::pair<std::string, long long> MetaImageBytes(const std::string &header)
  {
    static const std::map<std::string, long long> ElementBytes = {
      {"MET_CHAR", 1},  {"MET_UCHAR", 1}, {"MET_SHORT", 2},     {"MET_USHORT", 2},     {"MET_INT", 4},
      {"MET_UINT", 4},  {"MET_FLOAT", 4}, {"MET_DOUBLE", 8},    {"MET_LONG_LONG", 8},  {"MET_ULONG_LONG", 8}};
    std::ifstream file(header, std::ios::binary);
    std::map<std::string, std::string> fields;
    long long headerBytes = 0;
    for (std::string line; fields.count("ElementDataFile") == 0 && headerBytes < (1 << 20) && std::getline(file, line);)
    {
      headerBytes += static_cast<long long>(line.size()) + 1;
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        continue;
      auto trim = [](std::string text) {
        const auto first = text.find_first_not_of(" \t\r");
        const auto last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
      };
      fields[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    const auto dataFile = fields.find("ElementDataFile");
    if (dataFile == fields.end() || dataFile->second.empty() || dataFile->second.find(' ') != std::string::npos)
      return {};
    long long bytes = -1;
    if (fields["CompressedData"] == "True")
    {
      std::istringstream size(fields["CompressedDataSize"]);
      if (!(size >> bytes) || bytes < 0)
        return {};
    }
    else
    {
      const auto element = ElementBytes.find(fields["ElementType"]);
      if (element == ElementBytes.end())
        return {};
      std::istringstream extents(fields["DimSize"] + " " + (fields.count("ElementNumberOfChannels") ? fields["ElementNumberOfChannels"] : "1"));
      bytes = element->second;
      for (long long extent; extents >> extent;)
      {
        if (extent < 1 || bytes > (1LL << 50) / extent)
          return {};
        bytes *= extent;
      }
    }
    if (dataFile->second == "LOCAL")
      return {header, headerBytes + bytes};
    return {(fs::path(header).parent_path() / dataFile->second).string(), bytes};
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
  if (EndsWithInAnyCase(written, ".nii"))
    expected = NiftiBytes(written, true);
  else if (EndsWithInAnyCase(written, ".mha") || EndsWithInAnyCase(written, ".mhd"))
  {
    // A MetaImage write reports a short write only on standard error.
    std::tie(data, expected) = MetaImageBytes(written);
    if (data.empty())
      expected = -1;
  }
  else if (EndsWithInAnyCase(written, ".img"))
  {
    const std::string header = written.substr(0, written.size() - 4) + (written.back() == 'G' ? ".HDR" : ".hdr");
    std::error_code error;
    if (fs::exists(header, error))
      expected = NiftiBytes(header, false);
  }
  if (expected >= 0)
  {
    struct stat status;
    const long long size = ::stat(data.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
    if (size < expected)
    {
      const std::string folder = fs::path(written).parent_path().string();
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

void vorn::WriteBesideTarget(const std::string &path, const std::function<void(const std::string &)> &write)
{
  const fs::path target(path);
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
  {
    write(path);
    return;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error))
    vornThrow() << "Cannot write \"" << path << "\": the folder " << folder.string() << " does not exist";
  if (target.filename().empty() || fs::is_directory(status))
    vornThrow() << "Cannot write \"" << path << "\": it names no file";
  // A good file is replaced only by one that is on the device.
  const bool replacing = fs::is_regular_file(status);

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
      if (!fs::exists(staged, error))
      {
        std::string instead;
        for (const fs::directory_entry &entry : fs::directory_iterator(staging->GetPath()))
          instead += (instead.empty() ? "" : ", ") + entry.path().filename().string();
        vornThrow() << "Cannot write \"" << path << "\": the writer wrote "
                    << (instead.empty() ? std::string("no file") : instead + " in its place")
                    << " (a name whose stem ends in a file extension is read as that extension); nothing was written";
      }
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
  for (const fs::path &file : written)
  {
    fs::rename(file, folder / file.filename(), error);
    if (error)
      vornThrow() << "Cannot write \"" << path << "\": moving " << file.filename().string()
                  << " into place failed: " << error.message();
  }
  if (replacing)
    SyncToDevice(folder.string(), true);
}
