#ifndef vornTestDecimalCommaLocale_h
#define vornTestDecimalCommaLocale_h

#include <clocale>
#include <locale.h>

namespace vorn
{
  namespace testing
  {
    /** The name of an installed locale that writes a decimal comma, or null.
     *  (scripts/install-deps.sh generates de_DE.UTF-8.) */
    inline const char *DecimalCommaLocale()
    {
      for (const char *candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"})
        if (locale_t probe = newlocale(LC_NUMERIC_MASK, candidate, static_cast<locale_t>(0)))
        {
          freelocale(probe);
          return candidate;
        }
      return nullptr;
    }
  } // namespace testing
} // namespace vorn

#endif
