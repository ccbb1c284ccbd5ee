#ifndef vornTractogramLocaleGuard_h
#define vornTractogramLocaleGuard_h

#include <locale>
#include <memory>
#include <string>

namespace vorn
{
  class LocaleSwitch;

  /** Switches the process to the "C" locale while a tractogram is read or
   *  written and restores the caller's on every exit, exceptions included.
   *
   *  The process-wide C locale (setlocale, LC_ALL) is what other tools expect
   *  of these readers and writers. That alone does not make numbers safe: a
   *  thread may have its own locale (uselocale), and the C++ streams that VTK
   *  formats ASCII files with follow std::locale::global. So the guard sets
   *  all three to "C" and restores all three. Not for concurrent use: the
   *  process locale is shared by every thread. */
  class TractogramLocaleGuard
  {
  public:
    TractogramLocaleGuard();
    ~TractogramLocaleGuard();

    TractogramLocaleGuard(const TractogramLocaleGuard &) = delete;
    TractogramLocaleGuard &operator=(const TractogramLocaleGuard &) = delete;

  private:
    std::string m_PreviousProcessLocale;
    std::locale m_PreviousGlobalLocale;
    std::unique_ptr<LocaleSwitch> m_ThreadLocale;
  };
} // namespace vorn

#endif
