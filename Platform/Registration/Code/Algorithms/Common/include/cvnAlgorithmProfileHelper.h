#ifndef cvnAlgorithmProfileHelper_h
#define cvnAlgorithmProfileHelper_h

#include <string>

namespace cvn
{
  namespace algorithm
  {
    namespace profile
    {
      /** The text of the Description element of a profile text
       *  ("<Profile>;<Description>...</Description>;...;</Profile>"); empty
       *  when the profile is not well-formed or has no description. */
      std::string getDescription(const std::string &profile);
    } // namespace profile
  } // namespace algorithm
} // namespace cvn

#endif
