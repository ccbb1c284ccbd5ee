/*
 * Checks that the scene object is a composite, builds its file name and leaves the saving to
 * SaveSceneFile.
 */
#include "vornPlanarFigureCompositeSerializer.h"

#include "vornLog.h"
#include "vornPlanarFigureComposite.h"
#include "vornSceneFileSave.h"
#include "vornSerializerMacros.h"

namespace vorn
{
  VORN_REGISTER_SERIALIZER(PlanarFigureCompositeSerializer)
}

vorn::PlanarFigureCompositeSerializer::PlanarFigureCompositeSerializer() = default;
vorn::PlanarFigureCompositeSerializer::~PlanarFigureCompositeSerializer() = default;

std::string vorn::PlanarFigureCompositeSerializer::Serialize()
{
  const auto *composite = dynamic_cast<const PlanarFigureComposite *>(this->GetData());
  // Missing data and data of another class both end here.
  if (!composite)
  {
    VORN_ERROR << " Object at " << static_cast<const void *>(this->GetData())
               << " is not an vorn::PlanarFigureComposite. Cannot serialize as PlanarFigureComposite.";
    return std::string();
  }
  // A unique name "a1" with the hint "roi" gives "a1_roi.pfc"; the folder is passed separately
  // because the returned name must not contain it.
  return SaveSceneFile(
    composite, this->GetUniqueFilenameInWorkingDirectory() + "_" + this->GetFilenameHint() + ".pfc", this->GetWorkingDirectory());
}
