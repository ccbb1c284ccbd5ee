#include "vornTractogramLocaleGuard.h"

#include "vornLocaleSwitch.h"

#include <clocale>

vorn::TractogramLocaleGuard::TractogramLocaleGuard()
{
  const char *previous = std::setlocale(LC_ALL, nullptr);
  m_PreviousProcessLocale = previous ? previous : "C";
  // std::locale::global also sets the C locale when the C++ locale has a name.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
  m_ThreadLocale = std::make_unique<LocaleSwitch>("C");
}

vorn::TractogramLocaleGuard::~TractogramLocaleGuard()
{
  m_ThreadLocale.reset();
  std::locale::global(m_PreviousGlobalLocale);
  // Last, because restoring a named C++ locale overwrote the C locale with its name.
  std::setlocale(LC_ALL, m_PreviousProcessLocale.c_str());
}
