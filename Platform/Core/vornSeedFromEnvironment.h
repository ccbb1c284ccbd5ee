#ifndef vornSeedFromEnvironment_h
#define vornSeedFromEnvironment_h

#include <string>

namespace vorn
{
  /** The random seed that the environment variable `name` asks for (a whole
   *  number from 0 to 2^31 - 1), else -1 (unset or empty: the caller seeds as
   *  it does by default). A value that is no such number throws
   *  std::invalid_argument naming the variable, its value and `what` (the seed
   *  it would set, as "the registration's sampling seed"). */
  int SeedFromEnvironment(const char *name, const std::string &what);
} // namespace vorn

#endif
