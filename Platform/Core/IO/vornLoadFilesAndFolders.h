#ifndef vornLoadFilesAndFolders_h
#define vornLoadFilesAndFolders_h

#include "vornFolderListing.h"
#include "vornIOUtil.h"
#include "vornQuietConsole.h"

#include <itksys/SystemTools.hxx>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorn
{
  /** Loads the data of type T named by a list of paths, quietly (the
   *  readers' chatter kept off the console, their warnings on standard error,
   *  vorn::QuietConsole), each file with the functor's choice of reader and
   *  options (may be null): an existing file as it is, an
   *  existing folder as its files with one of `folderExtensions`
   *  (ListFolderByExtension; with slashAfterFolder the folder path gets a
   *  "/" first when it lacks one; listed subfolders are passed over). Other
   *  paths, and files whose first object is not a T, are skipped. When `names` is given, the path of every
   *  object kept is appended to it (never cleared).
   *
   *  A reader's failure passes through; a file that loads nothing throws
   *  std::out_of_range naming the file. Nothing is returned then, but
   *  `names` keeps what was appended before. */
  template <class T>
  std::vector<typename T::Pointer> LoadFilesAndFolders(const std::vector<std::string> &paths,
                                                       const std::vector<std::string> &folderExtensions,
                                                       std::vector<std::string> *names,
                                                       bool slashAfterFolder = false,
                                                       const IOUtil::ReaderOptionsFunctorBase *functor = nullptr)
  {
    std::vector<typename T::Pointer> loaded;
    const auto loadFile = [&](const std::string &file) {
      const std::vector<BaseData::Pointer> data = IOUtil::Load(file, functor);
      if (data.empty())
        throw std::out_of_range("No data could be read from " + file);
      if (auto *object = dynamic_cast<T *>(data.front().GetPointer()))
      {
        loaded.emplace_back(object);
        if (names != nullptr)
          names->push_back(file);
      }
    };
    QuietConsole quiet;
    for (const std::string &path : paths)
    {
      if (itksys::SystemTools::FileExists(path, true))
        loadFile(path);
      else if (itksys::SystemTools::PathExists(path))
      {
        std::string folder = path;
        if (slashAfterFolder && !folder.empty() && folder.back() != '/')
          folder += "/";
        for (const std::string &file : ListFolderByExtension(folder, folderExtensions))
          if (itksys::SystemTools::FileExists(file, true)) // a subfolder named like a file is no file
            loadFile(file);
      }
    }
    return loaded;
  }
} // namespace vorn

#endif
