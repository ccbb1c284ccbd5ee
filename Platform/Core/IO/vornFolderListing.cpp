/*
 * Reads a folder's entries through ITK and returns the paths of those with a wanted extension.
 */
#include "vornFolderListing.h"

#include "vornFileExtension.h"

#include <itkDirectory.h>

#include <algorithm>

std::vector<std::string> vorn::ListFolderByExtension(const std::string &folder,
                                                     const std::vector<std::string> &extensions)
{
  std::vector<std::string> files;
  auto directory = itk::Directory::New();
  if (!directory->Load(folder.c_str()))
    return files;
  for (unsigned long i = 0; i < directory->GetNumberOfFiles(); ++i)
  {
    const std::string name = directory->GetFile(i);
    // An empty `extensions` matches nothing, and an entry that fits several is still added once.
    const bool listed = std::any_of(extensions.begin(),
                                    extensions.end(),
                                    [&](const std::string &extension) { return HasFileExtension(name, extension); });
    if (listed)
      files.push_back(folder + "/" + name);
  }
  // Sorted so that the result does not hang on the order the directory gives.
  std::sort(files.begin(), files.end());
  return files;
}
