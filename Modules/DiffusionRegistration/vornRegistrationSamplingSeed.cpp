/*
 * Hands the variable's name and a readable description to SeedFromEnvironment, which yields the
 * seed.
 */
#include "vornRegistrationSamplingSeed.h"

#include "vornSeedFromEnvironment.h"

int vorn::RegistrationSamplingSeedFromEnvironment()
{
  return SeedFromEnvironment("VORN_REGISTRATION_SEED", "the registration's sampling seed");
}
