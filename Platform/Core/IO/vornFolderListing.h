#ifndef vornFolderListing_h
#define vornFolderListing_h

#include <string>
#include <vector>

namespace vorn
{
  /** The entries of a folder (not recursive; every kind of entry, subfolders
   *  too) whose extension, taken from the first dot of the name
   *  (itksys::SystemTools::GetFilenameExtension: ".nii.gz", ".01.nrrd") and
   *  compared byte for byte, is one of `extensions` (each with its dot), as
   *  folder + "/" + name, sorted byte-wise. Empty when the folder cannot be
   *  listed. */
  std::vector<std::string> ListFolderByExtension(const std::string &folder, const std::vector<std::string> &extensions);
} // namespace vorn

#endif
