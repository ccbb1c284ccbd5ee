#ifndef vornShellKey_h
#define vornShellKey_h

namespace vorn
{
  /** The shell a b-value belongs to when the multi-shell filters sort directions by their lengths: the b-value
   *  rounded to tens, a remainder of 2.5 already rounding up (2.4 -> 0, 2.5 -> 10, 992.5 -> 1000, 1002.5 -> 1010).
   *  False, with key untouched, when the b-value is not a number or lies outside what a key can hold. */
  inline bool ShellKey(double bValue, unsigned int &key)
  {
    const double tens = (bValue + 7.5) / 10.0;
    if (!(tens > -1.0 && tens < 214748364.0))
      return false;
    key = static_cast<unsigned int>(10 * static_cast<int>(tens));
    return true;
  }
} // namespace vorn

#endif
