#ifndef vornRegistrationAlgorithmBuildTag_h
#define vornRegistrationAlgorithmBuildTag_h

#include <string>

namespace vorn
{
  /** The build tag of the library's algorithm UIDs: build date and time, then
   *  "; CVN " and the framework version, then "; ITK " and the ITK version
   *  (for example "Dec 17 2026 07:20:00; CVN 0.14.0; ITK 5.2.1"). */
  std::string GetRegistrationAlgorithmBuildTag();

  /** A default algorithm's profile text: the profile's elements joined by ";",
   *  with the given description and transform model. */
  std::string ComposeDefaultRegistrationAlgorithmProfile(const std::string &description, const std::string &model);
} // namespace vorn

#endif
