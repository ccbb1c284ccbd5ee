#ifndef vornStreamlinePicker_h
#define vornStreamlinePicker_h

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <map>

class vtkCellPicker;
class vtkDataSet;

namespace vorn
{
  class BaseRenderer;
  class DataNode;
  class InteractionEvent;

  /** Finds the streamline of a fiber-bundle node under the pointer, as the
   *  streamline interactors pick it: a new vtkCellPicker (tolerance 0.01) per
   *  pick and renderer, restricted to the prop of the node's mapper for the
   *  renderer's slot (2-D slot for 2-D renderers, else 3-D).
   *
   *  Only a fiber of the node's own bundle counts as a hit: without a prop of
   *  the node nothing is picked; a cell of derived geometry (tubes, ribbons)
   *  is mapped back to its fiber through the cell array
   *  FiberBundle::FIBER_ID_ARRAY when the picked data set carries it; any
   *  other data set, an id that is no fiber of the bundle or a fiber marked
   *  deleted is a miss. */
  class StreamlinePicker
  {
  public:
    /** What VTK's pick found: the cell id (-1 for none) and its data set. */
    struct Hit
    {
      vtkIdType cellId = -1;
      vtkDataSet *dataSet = nullptr;
    };
    /** The VTK pick itself: the picker, its pick list set up, picks at the
     *  display point (x, y) in the renderer's VTK renderer. Replaceable so
     *  that the interactors can be driven without a display. */
    using PickFunction = std::function<Hit(vtkCellPicker *picker, BaseRenderer *renderer, double x, double y)>;
    using PickerMap = std::map<BaseRenderer *, vtkSmartPointer<vtkCellPicker>>;

    /** An empty function restores VTK's pick. */
    static void SetPickFunction(PickFunction function);

    /** The fiber index in the node's bundle under the position event's
     *  pointer, or -1. The new picker becomes the renderer's entry of
     *  `pickers`. Not a position event, no sender, no node or no fiber
     *  bundle: -1. */
    static vtkIdType PickFiber(PickerMap &pickers, DataNode *node, const InteractionEvent *event);
  };
} // namespace vorn

#endif
