#include "vornIOMimeTypes.h"

std::string vorn::IOMimeTypes::DEFAULT_BASE_NAME()
{
  static const std::string name = "application/vnd.vorn";
  return name;
}
