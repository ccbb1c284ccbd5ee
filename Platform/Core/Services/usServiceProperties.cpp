#include "usServiceProperties.h"

const std::string &us::ServiceConstants::SERVICE_RANKING()
{
  static const std::string key("service.ranking");
  return key;
}

const std::string &us::ServiceConstants::OBJECTCLASS()
{
  static const std::string key("objectclass");
  return key;
}

const std::string &us::ServiceConstants::SERVICE_ID()
{
  static const std::string key("service.id");
  return key;
}
