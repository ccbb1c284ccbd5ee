#ifndef vornCommandLineValue_h
#define vornCommandLineValue_h

// Option values of the command-line apps.

#include "usAny.h"

#include <map>
#include <stdexcept>
#include <string>

namespace vorn
{
  /** The parsed value of the option, or fallback when it was not given (the
   *  app's own default, which may differ from the declared one). A value of
   *  another type than T is the parser's us::BadAnyCastException. */
  template <typename T>
  T ValueOr(const std::map<std::string, us::Any> &parsed, const std::string &key, const T &fallback)
  {
    const auto it = parsed.find(key);
    return it == parsed.end() ? fallback : us::any_cast<T>(it->second);
  }

  /** Refuses a negative --min_fibers: taken as unsigned, it would drop every
   *  output without a word. */
  inline void RequireMinFibersNotNegative(int minFibers)
  {
    if (minFibers < 0)
      throw std::invalid_argument("The minimum number of fibers (--min_fibers) must not be negative, not " +
                                  std::to_string(minFibers) + ".");
  }
} // namespace vorn

#endif
