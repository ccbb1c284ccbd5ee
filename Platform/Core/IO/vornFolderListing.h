#ifndef vornFolderListing_h
#define vornFolderListing_h

#include <string>
#include <vector>

namespace vorn
{
  /** The entries of a folder (not recursive; every kind of entry, subfolders
   *  too) whose extension (vorn::FileExtension, whatever its case) is one of
   *  `extensions` (each with its dot: "a.nii.gz" and "bundle.v2.FIB" have
   *  ".nii.gz" and ".fib"), as folder + "/" + name, sorted byte-wise. Dots in
   *  the stem do not hide a file. Empty when the folder cannot be listed. */
  std::vector<std::string> ListFolderByExtension(const std::string &folder, const std::vector<std::string> &extensions);
} // namespace vorn

#endif
