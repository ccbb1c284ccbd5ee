#ifndef vornVtkXmlLayoutCheck_h
#define vornVtkXmlLayoutCheck_h

#include <string>

namespace vorn
{
  /** Checks the counts of a VTK XML poly data file before VTK reads it.
   *
   *  VTK's XML reader sizes its arrays by the counts of the file (points,
   *  cells, tuples and components per tuple) and parses that many values,
   *  for minutes, whatever the file holds. This refuses a count that is no
   *  whole number VTK can hold, and an array whose values (its tuples times
   *  its components) could not come from a file of this size even at the
   *  best compression ratio of its compressor.
   *
   *  Throws vorn::Exception naming the file and the reason. */
  void CheckXmlPolyDataLayout(const std::string &path);
} // namespace vorn

#endif
