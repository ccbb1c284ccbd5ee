#ifndef vornTractogramImageGrid_h
#define vornTractogramImageGrid_h

// The voxel grid of an image rendered from a fiber bundle and the walk of its
// fibers (the grid and the polyline walk themselves, which need no bundle, are
// in vornTractogramGridWalk.h). Shared by the tractogram-to-image filters.

#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFiberPolyDataAccess.h"
#include "vornImageCast.h"
#include "vornTractogramGridWalk.h"

#include <itkImage.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** Throws unless the fiber bundle is set. */
  inline void RequireFiberBundle(const FiberBundle *bundle, const char *filter)
  {
    if (bundle == nullptr)
      vornThrow() << filter << ": no fiber bundle set.";
  }

  /** InitializeTractogramGrid on the grid of the reference (when not null)
   *  or of the bundle. */
  template <typename TImage, typename TReference>
  void InitializeTractogramImage(TImage *image,
                                 const FiberBundle *bundle,
                                 const TReference *reference,
                                 float factor,
                                 TractogramGridRule rule,
                                 const char *filter)
  {
    InitializeTractogramGrid(
      image, reference != nullptr ? nullptr : bundle->GetGeometry(), reference, factor, rule, filter);
  }

  /** Hands the reference image, cast to TReference, to a tractogram-image
   *  filter and switches the filter to the reference's grid; a null
   *  reference leaves the filter on the tractogram's own grid. */
  template <typename TFilter, typename TReference>
  void UseReferenceGrid(TFilter *filter, const Image *reference)
  {
    if (reference == nullptr)
      return;
    typename TReference::Pointer itkReference;
    CastToItkImage(reference, itkReference);
    filter->SetReferenceImage(itkReference);
    filter->SetUseImageGeometry(true);
  }

  /** The point count of a fiber (cell of the bundle's poly data) and its point ids. */
  inline vtkIdType FiberPointIds(vtkPolyData *fibers, vtkIdType fiber, const vtkIdType *&ids)
  {
    vtkIdType count = 0;
    fibers->GetLines()->GetCellAtId(fiber, count, ids);
    return count;
  }

  /** ForEachPolylineSegment over fiber `fiber` (a line cell) of the poly data. */
  template <typename TImage, typename TVisit>
  void ForEachFiberSegment(const TImage *image, vtkPolyData *fibers, vtkIdType fiber, TVisit &&visit)
  {
    const vtkIdType *ids = nullptr;
    const vtkIdType count = FiberPointIds(fibers, fiber, ids);
    const fibers::PointReader points(fibers);
    ForEachPolylineSegment(
      image, count, [&](vtkIdType j) { return FiberPointAsFloat(points, ids[j]); }, std::forward<TVisit>(visit));
  }
} // namespace vorn

#endif
