#include "vornDicomFolderScan.h"

#include <itksys/Directory.hxx>
#include <itksys/SystemTools.hxx>

#include <sys/stat.h>

std::vector<std::string> vorn::DicomFolderScan::FilesIn(const std::string &folder)
{
  // Not GDCM's directory listing: it ends the listing at the first entry that
  // is neither a file nor a folder (a FIFO), so the files after it were lost.
  std::vector<std::string> files;
  itksys::Directory listing;
  if (!listing.Load(folder))
    return files;
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
  {
    const std::string name = listing.GetFile(e);
    struct stat status{};
    // Hidden entries (".", "..", "._a.dcm") are left out, and so are folders
    // and dangling links; a FIFO or device is listed for the reader to name.
    if (name.empty() || name[0] == '.' || ::stat((base + name).c_str(), &status) != 0 || S_ISDIR(status.st_mode))
      continue;
    files.push_back(base + name);
  }
  return files;
}

std::vector<vorn::DicomFolderScan::Probe> vorn::DicomFolderScan::ProbeSubfolders(const std::string &folder,
                                                                                 const std::string &prefix)
{
  std::vector<Probe> probes;
  itksys::Directory listing;
  if (!listing.Load(folder))
    return probes;
  for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
  {
    Probe probe;
    probe.name = listing.GetFile(e);
    // "." and ".." pass every directory test but are the folder and its parent.
    if (probe.name == "." || probe.name == "..")
      continue;
    probe.path = std::string(listing.GetPath()) + "/" + probe.name;
    probe.isDirectory = itksys::SystemTools::FileIsDirectory(probe.path);
    probe.startsWith = itksys::SystemTools::StringStartsWith(probe.name, prefix.c_str());
    if (probe.isDirectory && probe.startsWith)
    {
      probe.scanned = true;
      probe.files = FilesIn(probe.path);
    }
    probes.push_back(std::move(probe));
  }
  return probes;
}

std::vector<std::string> vorn::DicomFolderScan::Gather(const std::string &folder,
                                                       bool subfolders,
                                                       const std::string &prefix,
                                                       std::vector<Probe> *probes)
{
  if (!subfolders)
    return FilesIn(folder);
  std::vector<std::string> files;
  if (prefix.empty())
    files = FilesIn(folder);
  std::vector<Probe> found = ProbeSubfolders(folder, prefix);
  for (const Probe &probe : found)
    files.insert(files.end(), probe.files.begin(), probe.files.end());
  if (probes != nullptr)
    *probes = std::move(found);
  return files;
}
