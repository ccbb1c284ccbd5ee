#ifndef vornFiberExtractionLabels_h
#define vornFiberExtractionLabels_h

#include <string>
#include <vector>

namespace vorn
{
  /** The labels of a labels text as typed in the fiber processing view:
   *  "ALL" gives none (the extraction then takes every label but 0);
   *  otherwise the pieces between blanks, commas, semicolons and tabs that
   *  are decimal numbers of at most 65535, with an optional leading "+", in
   *  text order with repetitions. Every other piece (empty, signed "-",
   *  letters, too large) is skipped. */
  std::vector<unsigned short> ParseFiberExtractionLabels(const std::string &text);
} // namespace vorn

#endif
