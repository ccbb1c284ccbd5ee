/*
 * Builds the MIME type through which the figure reader and writer claim the extension "pf", under
 * a name formed once and returned by copy.
 */
#include "vornPlanarFigureIOMimeTypes.h"

#include "vornIOMimeTypes.h"

vorn::CustomMimeType vorn::PlanarFigureIOMimeTypes::PLANARFIGURE_MIMETYPE()
{
  CustomMimeType mimeType(PLANARFIGURE_MIMETYPE_NAME());
  mimeType.SetCategory("Planar Figure");
  mimeType.SetComment("Planar Figure");
  mimeType.AddExtension("pf");
  return mimeType;
}

std::string vorn::PlanarFigureIOMimeTypes::PLANARFIGURE_MIMETYPE_NAME()
{
  static const std::string name = IOMimeTypes::DEFAULT_BASE_NAME() + ".PlanarFigure";
  return name;
}
