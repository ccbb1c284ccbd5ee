#ifndef vornDicomFolderScan_h
#define vornDicomFolderScan_h

#include <string>
#include <vector>

namespace vorn
{
  /** The folder scans of the DICOM imports. Every path is used as it is
   *  (a blank stays a blank; nothing is escaped for a shell). */
  namespace DicomFolderScan
  {
    /** One immediate entry of a scanned folder. */
    struct Probe
    {
      std::string name;  ///< the entry's name
      std::string path;  ///< folder + "/" + name
      bool isDirectory = false;
      bool startsWith = false;        ///< the name starts with the prefix (case-sensitive)
      bool scanned = false;           ///< a directory whose name starts with the prefix
      std::vector<std::string> files; ///< the files directly in it, when scanned
    };

    /** The files directly in the folder, in the folder's listing order, without hidden ones (names that
     *  start with a dot); entries that are no regular file (a FIFO) but no folder either are listed too,
     *  for the DICOM reader to leave out by name. None when the folder cannot be listed. */
    std::vector<std::string> FilesIn(const std::string &folder);

    /** The immediate entries of the folder in listing order, never "." or ".."
     *  (the folder itself and its parent); a directory whose name starts with
     *  `prefix` is scanned (one level, not deeper). None when the folder cannot
     *  be listed. */
    std::vector<Probe> ProbeSubfolders(const std::string &folder, const std::string &prefix);

    /** The files of one import folder: without `subfolders` the files directly
     *  in it; with `subfolders` those of its immediate sub-folders whose names
     *  start with `prefix`, preceded by its own files when the prefix is empty. */
    std::vector<std::string> Gather(const std::string &folder, bool subfolders, const std::string &prefix,
                                    std::vector<Probe> *probes = nullptr);
  } // namespace DicomFolderScan
} // namespace vorn

#endif
