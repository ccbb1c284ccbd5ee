#include "vornFiberBundleIOHelper.h"

#include "vornFolderListing.h"
#include "vornLoadFilesAndFolders.h"
#include "vornLog.h"

std::vector<std::string> vorn::FiberBundleIOHelper::get_file_list(const std::string &folder,
                                                                  const std::vector<std::string> &extensions)
{
  return ListFolderByExtension(folder, extensions);
}

std::vector<vorn::FiberBundle::Pointer> vorn::FiberBundleIOHelper::load_fibs(const std::vector<std::string> &files,
                                                                            std::vector<std::string> *filenames)
{
  const std::vector<FiberBundle::Pointer> bundles =
    LoadFilesAndFolders<FiberBundle>(files, {".fib", ".trk", ".tck"}, filenames, true);
  VORN_INFO << "Loaded " << bundles.size() << " tractograms";
  return bundles;
}
