#include "vornFolderListing.h"

#include <itkDirectory.h>
#include <itksys/SystemTools.hxx>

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
    const std::string extension = itksys::SystemTools::GetFilenameExtension(name);
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
      files.push_back(folder + "/" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}
