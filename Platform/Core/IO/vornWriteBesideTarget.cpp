#include "vornWriteBesideTarget.h"

#include "vornException.h"
#include "vornScopedTemporaryDirectory.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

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

  ScopedTemporaryDirectory staging(".vorn-write-XXXXXX", folder.string());
  const std::string staged = (fs::path(staging.GetPath()) / target.filename()).string();
  try
  {
    write(staged);
  }
  catch (const itk::ExceptionObject &e)
  {
    // A writer names the file it was handed; the user knows the target.
    std::string text = e.GetDescription();
    if (text.find(staged) == std::string::npos)
      throw;
    for (auto at = text.find(staged); at != std::string::npos; at = text.find(staged, at + path.size()))
      text.replace(at, staged.size(), path);
    vornThrow() << text;
  }
  // An image library may write another name than it was handed (ITK's NIfTI
  // IO makes sub.nii.gz of sub.nii.gz.nii): nothing goes into place then,
  // least of all over a file of that other name.
  if (!fs::exists(staged, error))
  {
    std::string instead;
    for (const fs::directory_entry &entry : fs::directory_iterator(staging.GetPath()))
      instead += (instead.empty() ? "" : ", ") + entry.path().filename().string();
    vornThrow() << "Cannot write \"" << path << "\": the writer wrote "
                << (instead.empty() ? std::string("no file") : instead + " in its place")
                << " (a name whose stem ends in a file extension is read as that extension); nothing was written";
  }
  // The target last: a detached header never names data files that are not
  // in place yet, whenever the process is stopped.
  std::vector<fs::path> written;
  for (const fs::directory_entry &entry : fs::directory_iterator(staging.GetPath()))
    if (entry.path().filename() != target.filename())
      written.push_back(entry.path());
  written.push_back(staged);
  for (const fs::path &file : written)
  {
    fs::rename(file, folder / file.filename(), error);
    if (error)
      vornThrow() << "Cannot write \"" << path << "\": moving " << file.filename().string()
                  << " into place failed: " << error.message();
  }
}
