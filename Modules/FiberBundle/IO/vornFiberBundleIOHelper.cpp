#include "vornFiberBundleIOHelper.h"

#include "vornIOUtil.h"
#include "vornLog.h"

#include <itkDirectory.h>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
  /** Sends std::cout into a private buffer for its lifetime. */
  class SilencedStdout
  {
  public:
    SilencedStdout() : m_Previous(std::cout.rdbuf(m_Swallowed.rdbuf())) {}
    ~SilencedStdout() { std::cout.rdbuf(m_Previous); }
    SilencedStdout(const SilencedStdout &) = delete;
    SilencedStdout &operator=(const SilencedStdout &) = delete;

  private:
    std::ostringstream m_Swallowed;
    std::streambuf *m_Previous;
  };

  void LoadInto(const std::string &path,
                std::vector<vorn::FiberBundle::Pointer> &bundles,
                std::vector<std::string> *filenames)
  {
    const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path);
    if (auto *bundle = dynamic_cast<vorn::FiberBundle *>(data.at(0).GetPointer()))
    {
      bundles.emplace_back(bundle);
      if (filenames)
        filenames->push_back(path);
    }
  }
} // namespace

std::vector<std::string> vorn::FiberBundleIOHelper::get_file_list(const std::string &folder,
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

std::vector<vorn::FiberBundle::Pointer> vorn::FiberBundleIOHelper::load_fibs(const std::vector<std::string> &files,
                                                                            std::vector<std::string> *filenames)
{
  std::vector<FiberBundle::Pointer> bundles;
  {
    SilencedStdout silenced;
    for (const std::string &path : files)
    {
      if (itksys::SystemTools::FileExists(path, true))
        LoadInto(path, bundles, filenames);
      else if (itksys::SystemTools::PathExists(path))
      {
        std::string folder = path;
        if (!folder.empty() && folder.back() != '/')
          folder += "/";
        for (const std::string &file : get_file_list(folder, {".fib", ".trk", ".tck"}))
          LoadInto(file, bundles, filenames);
      }
    }
  }
  VORN_INFO << "Loaded " << bundles.size() << " tractograms";
  return bundles;
}
