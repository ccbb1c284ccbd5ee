#ifndef vornFiberPointCheck_h
#define vornFiberPointCheck_h

#include <string>

class vtkPolyData;

namespace vorn
{
  /** Refuses a tractogram read into poly data whose line cells hold a point
   *  that is not a finite number within the tractogram coordinate limit:
   *  throws "<refusal>: streamline <line> has the point (...) ...", the line
   *  counted from 0 in the file. Ids outside the points are left to the
   *  bundle to refuse. */
  void CheckFiberPoints(vtkPolyData *polyData, const std::string &refusal);
} // namespace vorn

#endif
