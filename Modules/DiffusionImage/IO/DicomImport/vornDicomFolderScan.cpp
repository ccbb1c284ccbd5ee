#include "vornDicomFolderScan.h"

#include <gdcmDirectory.h>
#include <itksys/Directory.hxx>
#include <itksys/SystemTools.hxx>

std::vector<std::string> vorn::DicomFolderScan::FilesIn(const std::string &folder)
{
  gdcm::Directory directory;
  if (directory.Load(folder, false) == 0)
    return {};
  return directory.GetFilenames();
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
