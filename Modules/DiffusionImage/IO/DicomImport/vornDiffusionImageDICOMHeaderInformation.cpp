/*
 * Logs a diffusion record, first writing the direction to a string in the classic locale so that
 * its decimals use a point whatever the global locale.
 */
#include "vornDiffusionImageDICOMHeaderInformation.h"

#include "vornLog.h"

#include <locale>
#include <sstream>

void vorn::DiffusionImageDICOMHeaderInformation::Print() const
{
  std::ostringstream direction;
  direction.imbue(std::locale::classic());
  gradientDirection.print(direction);

  VORN_INFO << " DiffusionImageHeaderInformation : \n"
            << "    : b value   : " << bValue << "\n"
            << "    : gradient  : " << direction.str() << "\n"
            << "    : isotropic : " << isIsotropic << "\n --- \n";
}
