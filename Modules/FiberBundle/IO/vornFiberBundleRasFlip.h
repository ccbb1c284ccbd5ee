#ifndef vornFiberBundleRasFlip_h
#define vornFiberBundleRasFlip_h

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace vorn
{
  /** A copy of the poly data with x and y negated (RAS <-> LPS), its arrays
   *  passed through; the input stays as it was. */
  vtkSmartPointer<vtkPolyData> FlipRasXY(vtkPolyData *polyData);
} // namespace vorn

#endif
