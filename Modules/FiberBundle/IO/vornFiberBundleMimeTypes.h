#ifndef vornFiberBundleMimeTypes_h
#define vornFiberBundleMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>
#include <vector>

namespace vorn
{
  /** The file kinds of the fiber bundle module. A name is the toolkit's
   *  default mime-type base name followed by the kind's suffix; readers and
   *  writers build their mime type from these functions, so a name is the
   *  same on every call. */
  class FiberBundleMimeTypes
  {
  public:
    /** DICOM Tractography Results: decided by the file's content alone. */
    class FiberBundleDicomMimeType : public CustomMimeType
    {
    public:
      FiberBundleDicomMimeType();
      /** "DICM" at bytes 128 to 131 and the SOP class UID of Tractography
       *  Results Storage. Only a file with the prefix loads the DCMTK side
       *  (libVornFiberBundleDicom). Never throws: a file DCMTK cannot parse
       *  does not apply, nor does any file when that library cannot be
       *  loaded (a warning says why). */
      bool AppliesTo(const std::string &path) const override;
      FiberBundleDicomMimeType *Clone() const override;
    };

    /** Planar figure composites: "pfc"; "Planar Figure Composite". */
    static CustomMimeType PLANARFIGURECOMPOSITE_MIMETYPE();
    /** VTK legacy and XML poly-data tractograms: "fib", "vtk"; "VTK Fibers". */
    static CustomMimeType FIBERBUNDLE_VTK_MIMETYPE();
    /** TrackVis tractograms: "trk"; "TrackVis Fibers". */
    static CustomMimeType FIBERBUNDLE_TRK_MIMETYPE();
    /** MRtrix tractograms: "tck"; "MRtrix Fibers". */
    static CustomMimeType FIBERBUNDLE_TCK_MIMETYPE();
    /** DICOM tractograms; "DICOM Fibers". */
    static FiberBundleDicomMimeType FIBERBUNDLE_DICOM_MIMETYPE();

    static std::string PLANARFIGURECOMPOSITE_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_VTK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_TRK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_TCK_MIMETYPE_NAME();
    static std::string FIBERBUNDLE_DICOM_MIMETYPE_NAME();

    static std::string PLANARFIGURECOMPOSITE_MIMETYPE_DESCRIPTION();
    static std::string FIBERBUNDLE_MIMETYPE_DESCRIPTION();

    /** New copies in the order composite, VTK, TrackVis, MRtrix, DICOM; the
     *  caller owns them. */
    static std::vector<CustomMimeType *> Get();

    FiberBundleMimeTypes() = delete;
  };
} // namespace vorn

#endif
