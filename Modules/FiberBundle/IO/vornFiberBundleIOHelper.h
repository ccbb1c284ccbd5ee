#ifndef vornFiberBundleIOHelper_h
#define vornFiberBundleIOHelper_h

#include "vornFiberBundle.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Tractogram lists of the command-line programs: items may be files or
   *  folders. */
  namespace FiberBundleIOHelper
  {
    /** The entries of folder (not recursive) whose extension, taken from the
     *  first dot of the name and compared case-sensitively, is one of
     *  extensions (each with its dot), as folder + "/" + name, sorted byte-wise.
     *  Empty when the folder cannot be listed. */
    std::vector<std::string> get_file_list(const std::string &folder, const std::vector<std::string> &extensions);

    /** Loads the tractograms of files in order: a file as it is, a folder as
     *  its ".fib", ".trk" and ".tck" files in sorted order. Missing paths and
     *  data other than tractograms are skipped. The loaders' console output is
     *  swallowed. When filenames is set, the path of each loaded tractogram is
     *  appended to it. A failing load throws and drops what was loaded. */
    std::vector<FiberBundle::Pointer> load_fibs(const std::vector<std::string> &files,
                                                std::vector<std::string> *filenames = nullptr);
  } // namespace FiberBundleIOHelper
} // namespace vorn

#endif
