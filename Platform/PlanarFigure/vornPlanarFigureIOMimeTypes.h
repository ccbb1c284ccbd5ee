#ifndef vornPlanarFigureIOMimeTypes_h
#define vornPlanarFigureIOMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>

namespace vorn
{
  /** The planar figure file: XML, extension "pf". */
  class PlanarFigureIOMimeTypes
  {
  public:
    static CustomMimeType PLANARFIGURE_MIMETYPE();
    static std::string PLANARFIGURE_MIMETYPE_NAME();

    PlanarFigureIOMimeTypes() = delete;
  };
} // namespace vorn

#endif
