/*
 * Lists folders and loads tractograms by forwarding to the shared folder and loading helpers. What
 * load_fibs adds is the set of tractogram extensions and a functor that switches off the TrackVis
 * header printout before the files are read.
 */
#include "vornFiberBundleIOHelper.h"

#include "TrackVisFiberReader.h"
#include "vornFolderListing.h"
#include "vornLoadFilesAndFolders.h"
#include "vornLog.h"

namespace
{
  /** The reader a load without a functor takes, with the TrackVis header's
   *  printout off: a list of tractograms loads quietly. */
  class WithoutHeaderPrintout : public vorn::IOUtil::ReaderOptionsFunctorBase
  {
  public:
    bool operator()(vorn::IOUtil::LoadInfo &loadInfo) const override
    {
      for (vorn::IOUtil::ReaderCandidate &candidate : loadInfo.candidates)
      {
        // Looked up with find rather than operator[], which would add the option to readers that
        // do not have it.
        const auto option = candidate.options.find(TrackVisPrintHeaderOption);
        if (option != candidate.options.end())
          option->second = us::Any(false);
      }
      return true;
    }
  };
} // namespace

std::vector<std::string> vorn::FiberBundleIOHelper::get_file_list(const std::string &folder,
                                                                  const std::vector<std::string> &extensions)
{
  return ListFolderByExtension(folder, extensions);
}

std::vector<vorn::FiberBundle::Pointer> vorn::FiberBundleIOHelper::load_fibs(const std::vector<std::string> &files,
                                                                            std::vector<std::string> *filenames)
{
  // A named object, because the loader gets its address: it has to live until the call returns.
  const WithoutHeaderPrintout quiet;
  const std::vector<FiberBundle::Pointer> bundles =
    LoadFilesAndFolders<FiberBundle>(files, {".fib", ".trk", ".tck"}, filenames, true, &quiet);
  VORN_INFO << "Loaded " << bundles.size() << " tractograms";
  return bundles;
}
