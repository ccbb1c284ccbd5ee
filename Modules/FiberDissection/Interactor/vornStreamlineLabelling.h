#ifndef vornStreamlineLabelling_h
#define vornStreamlineLabelling_h

#include "vornStreamlinePicker.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

namespace vorn
{
  class DataNode;
  class FiberBundle;
  class InteractionEvent;

  /** The edits the streamline interactors make to their three bundles
   *  (to-label, positive, negative), shared by the click and the brush form.
   *
   *  A bundle caches its fiber count, lengths, bounds and weights; every edit
   *  here brings the changed bundle up to date (FiberBundle::UpdateFiberGeometry)
   *  before it is coloured, so counts, mappers and writers see the new fibers. */
  namespace streamline_labelling
  {
    /** Fibers gathered for one bundle: new points, one polyline of new point
     *  ids per fiber, and the colour each point had where it came from. */
    struct Fibers
    {
      Fibers();
      vtkSmartPointer<vtkPoints> points;
      vtkSmartPointer<vtkCellArray> lines;
      vtkSmartPointer<vtkUnsignedCharArray> colors;
    };

    /** Appends every fiber of the bundle, in order. */
    void AppendAll(Fibers &fibers, FiberBundle *bundle);
    /** Appends one fiber of the bundle. */
    void AppendOne(Fibers &fibers, FiberBundle *bundle, vtkIdType fiber);
    /** The bundle's own poly data takes the points and lines; then every point
     *  gets `rgba` or, when null, keeps the colour it was gathered with. */
    void Assign(FiberBundle *bundle, const Fibers &fibers, const unsigned char *rgba);
    /** Marks the fiber deleted and removes deleted cells; the other fibers
     *  keep their order, points and colours. */
    void Remove(FiberBundle *bundle, vtkIdType fiber);
    /** Fiber k of `source` becomes the last fiber of `destination`, which
     *  gets `rgba`; then it leaves `source`. */
    void Move(FiberBundle *source, vtkIdType fiber, FiberBundle *destination, const unsigned char *rgba);
    /** New points and lines from the bundle's own fibers (only the points
     *  they use, numbered in fiber order), all white. */
    void Rebuild(FiberBundle *bundle);

    /** Whether all three bundles are there; logs (Info) when not. */
    bool HasBundles(FiberBundle *toLabel, FiberBundle *positive, FiberBundle *negative);

    /** The hover condition: a hit of the current node holds; with
     *  `labelFromPrediction` a miss holds too; otherwise (and for an event
     *  that is not a position event) a redraw is requested and it fails. */
    bool CheckSelection(StreamlinePicker::PickerMap &pickers,
                        DataNode *node,
                        bool labelFromPrediction,
                        const InteractionEvent *event);
    /** The hover action: unless `labelFromPrediction`, the streamline under
     *  the pointer turns green in the to-label bundle, the others white. */
    void SelectStreamline(StreamlinePicker::PickerMap &pickers,
                          DataNode *node,
                          FiberBundle *toLabel,
                          bool labelFromPrediction,
                          const InteractionEvent *event);

    /** Redraw of all render windows. */
    void RequestRedraw();

    extern const unsigned char Green[4];
    extern const unsigned char Red[4];
    extern const unsigned char White[4];
  } // namespace streamline_labelling
} // namespace vorn

#endif
