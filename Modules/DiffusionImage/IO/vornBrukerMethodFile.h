#ifndef vornBrukerMethodFile_h
#define vornBrukerMethodFile_h

#include "vornDiffusionPropertyTypes.h"

#include <iosfwd>

namespace vorn
{
  /** The diffusion part of a Bruker "method" file: the b-values after
   *  "##$PVM_DwEffBval" and the gradient vectors after "##$PVM_DwGradVec". */
  class BrukerMethodFile
  {
  public:
    /** One direction per b-value, scaled to length sqrt(b / bmax); the
     *  reference b-value becomes bmax. Throws vorn::Exception with "No valid
     *  gradient information found." when the counts do not fit, and names the
     *  token for a value that is not a finite number. */
    static GradientDirectionsContainerType::Pointer Parse(std::istream &text, double &referenceBValue);
  };
} // namespace vorn

#endif
