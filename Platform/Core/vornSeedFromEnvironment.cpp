/*
 * Turns the text of an environment variable into a seed, or into -1 when there is none.
 */
#include "vornSeedFromEnvironment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

int vorn::SeedFromEnvironment(const char *name, const std::string &what)
{
  const char *text = std::getenv(name);
  if (text == nullptr || *text == '\0')
    return -1;
  char *end = nullptr;
  errno = 0;
  // strtol would accept leading blanks and a sign, so the first character must be a digit.
  // Otherwise -1 ends the test below before it reads the null end.
  const long value = *text >= '0' && *text <= '9' ? std::strtol(text, &end, 10) : -1;
  if (value < 0 || errno != 0 || *end != '\0' || value > INT_MAX)
    throw std::invalid_argument(std::string(name) + " is \"" + text + "\": " + what + " is a whole number from 0 to " +
                                std::to_string(INT_MAX) + ".");
  return static_cast<int>(value);
}
