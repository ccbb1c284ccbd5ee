// Only this file carries the build date and time, so only it misses the
// compiler cache on a rebuild.
#include "vornRegistrationAlgorithmBuildTag.h"

#include <sstream>

#include "itkConfigure.h"

namespace vorn
{
  std::string GetRegistrationAlgorithmBuildTag()
  {
    std::ostringstream tag;
    tag << __DATE__ << " " << __TIME__ << "; CVN "
        << "0.14.0"
        << "; ITK " << ITK_VERSION_MAJOR << "." << ITK_VERSION_MINOR << "." << ITK_VERSION_PATCH;
    return tag.str();
  }
} // namespace vorn
