/*
 * Reads the range of one pixel component from the VTK view of channel 0. Both public functions get
 * the full range from ScalarRange and return one end of it.
 */
#include "vornImageStatistics.h"

#include "vornException.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

namespace
{
  void ScalarRange(const vorn::Image *image, int timeStep, int component, double range[2])
  {
    if (image == nullptr || !image->IsInitialized())
      vornThrow() << "Image statistics: no image, or an image without voxels.";
    const int components = static_cast<int>(image->GetPixelType(0).GetNumberOfComponents());
    // A negative component must not reach VTK, which takes -1 as the magnitude of the whole tuple.
    // With three components, 0 to 2 pass. The time step is checked later, when the VTK view is
    // requested.
    if (component < 0 || component >= components)
      vornThrow() << "Image statistics: the pixels have " << components << " components, not a component "
                  << component << ".";
    // The VTK view of the voxels is made without a copy; its range skips NaN.
    auto *data = const_cast<vtkImageData *>(image->GetVtkImageData(timeStep, 0));
    data->GetPointData()->GetScalars()->GetRange(range, component);
  }
} // namespace

double vorn::GetScalarValueMin(const Image *image, int timeStep, int component)
{
  double range[2];
  ScalarRange(image, timeStep, component, range);
  return range[0];
}

double vorn::GetScalarValueMax(const Image *image, int timeStep, int component)
{
  double range[2];
  ScalarRange(image, timeStep, component, range);
  return range[1];
}
