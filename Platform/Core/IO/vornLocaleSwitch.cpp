/*
 * Builds a locale that differs from the thread's current one in LC_NUMERIC alone, installs it on
 * construction and puts the previous one back on destruction.
 */
#include "vornLocaleSwitch.h"

#include "vornException.h"

#include <cerrno>
#include <cstring>

vorn::LocaleSwitch::LocaleSwitch(const std::string &name) : LocaleSwitch(name.c_str()) {}

vorn::LocaleSwitch::LocaleSwitch(const char *name)
{
  if (!name)
    vornThrow() << "Cannot switch the numeric locale: no locale name given";
  // Start from a copy of the thread's current locale, so only LC_NUMERIC changes.
  locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
  if (base == static_cast<locale_t>(0))
    vornThrow() << "Cannot switch the numeric locale to \"" << name << "\": " << std::strerror(errno);
  // On success newlocale takes base over, so base is freed only on failure.
  m_Switched = newlocale(LC_NUMERIC_MASK, name, base);
  if (m_Switched == static_cast<locale_t>(0))
  {
    // Saved first, since freelocale may change errno.
    const int error = errno;
    freelocale(base);
    vornThrow() << "Cannot switch the numeric locale to \"" << name << "\": "
                << (error == ENOENT ? "the locale is not installed" : std::strerror(error));
  }
  m_Previous = uselocale(m_Switched);
}

vorn::LocaleSwitch::~LocaleSwitch()
{
  // The switched locale must be out of use before it is freed.
  uselocale(m_Previous);
  freelocale(m_Switched);
}
