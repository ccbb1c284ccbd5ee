#ifndef vornTractogramIOTestHelpers_h
#define vornTractogramIOTestHelpers_h

#include "vornException.h"
#include "vornTestDecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

namespace vorn
{
  namespace testing
  {
    /** Runs action under a decimal-comma process locale and checks that the
     *  locale is the same afterwards, whether action succeeded or threw a
     *  vorn::Exception. False when the machine has no such locale. */
    inline bool ExpectLocaleKept(const std::function<void()> &action, const std::string &what)
    {
      const char *comma = DecimalCommaLocale();
      if (!comma)
        return false;
      const std::string previous = std::setlocale(LC_ALL, nullptr);
      std::setlocale(LC_ALL, comma);
      const std::string expected = std::setlocale(LC_ALL, nullptr);
      try
      {
        action();
      }
      catch (const vorn::Exception &)
      {
      }
      EXPECT_EQ(std::setlocale(LC_ALL, nullptr), expected) << what;
      EXPECT_STREQ(std::localeconv()->decimal_point, ",") << what;
      std::setlocale(LC_ALL, previous.c_str());
      return true;
    }
  } // namespace testing
} // namespace vorn

#endif
