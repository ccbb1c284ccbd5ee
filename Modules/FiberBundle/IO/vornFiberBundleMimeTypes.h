#ifndef vornFiberBundleMimeTypes_h
#define vornFiberBundleMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>

namespace vorn
{
  /** The file kinds of the fiber bundle module. A name is the toolkit's
   *  default mime-type base name followed by the kind's suffix; readers and
   *  writers build their mime type from these functions, so a name is the
   *  same on every call. */
  class FiberBundleMimeTypes
  {
  public:
    /** VTK legacy and XML poly-data tractograms: "fib", "vtk"; "VTK Fibers". */
    static CustomMimeType FIBERBUNDLE_VTK_MIMETYPE();
    /** TrackVis tractograms: "trk"; "TrackVis Fibers". */
    static CustomMimeType FIBERBUNDLE_TRK_MIMETYPE();

    static std::string FIBERBUNDLE_VTK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_TRK_MIMETYPE_NAME();

    FiberBundleMimeTypes() = delete;
  };
} // namespace vorn

#endif
