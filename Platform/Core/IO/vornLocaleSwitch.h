#ifndef vornLocaleSwitch_h
#define vornLocaleSwitch_h

#include <locale.h>

#include <string>

namespace vorn
{
  /** Switches the calling thread's numeric locale (LC_NUMERIC) for the
   *  lifetime of the object, so the C library parses and prints numbers as
   *  that locale does ("C": a point as decimal separator); the other
   *  categories and the other threads keep theirs. Switches nest; each
   *  restores the locale that was in force before it, also when an exception
   *  ends the scope. Create and destroy it in the same thread.
   *
   *  C++ streams follow std::locale::global, not this: streams that must
   *  write "C" numbers imbue std::locale::classic() themselves. */
  class LocaleSwitch
  {
  public:
    /** Throws vorn::Exception when the locale is not installed. */
    explicit LocaleSwitch(const char *name);
    explicit LocaleSwitch(const std::string &name);
    ~LocaleSwitch();

    LocaleSwitch(const LocaleSwitch &) = delete;
    LocaleSwitch &operator=(const LocaleSwitch &) = delete;

  private:
    locale_t m_Previous;
    locale_t m_Switched;
  };
} // namespace vorn

#endif
