/*
 * Returns a string literal, so reporting a failed cast allocates nothing.
 */
#include "usBadAnyCastException.h"

const char *us::BadAnyCastException::what() const noexcept
{
  return "Failed to convert between Any types";
}
