/*
 * Translates a pointer event into a fiber index of one node's bundle, or -1. PickFiber sets up a
 * picker limited to the node's prop and runs the current pick function, and FiberOfHit turns the
 * cell found into a fiber and rejects what is none. The pick function is one static object shared
 * by all callers.
 */
#include "vornStreamlinePicker.h"

#include "vornBaseRenderer.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornInteractionPositionEvent.h"
#include "vornVtkMapper.h"

#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>

namespace
{
  vorn::StreamlinePicker::Hit VtkPick(vtkCellPicker *picker, vorn::BaseRenderer *renderer, double x, double y)
  {
    vorn::StreamlinePicker::Hit hit;
    if (renderer->GetVtkRenderer() == nullptr)
      return hit;
    picker->Pick(x, y, 0, renderer->GetVtkRenderer());
    hit.cellId = picker->GetCellId();
    hit.dataSet = picker->GetDataSet();
    return hit;
  }

  vorn::StreamlinePicker::PickFunction &CurrentPick()
  {
    static vorn::StreamlinePicker::PickFunction pick = VtkPick;
    return pick;
  }

  vtkIdType FiberOfHit(const vorn::StreamlinePicker::Hit &hit, vorn::FiberBundle *bundle)
  {
    // The id array comes first because one fiber may span several cells of derived geometry: a hit
    // on cell 37 whose entry is 5 gives fiber 5. Without the array, a cell id is a fiber index
    // only in the bundle's own poly data.
    if (hit.cellId < 0 || hit.dataSet == nullptr)
      return -1;
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    vtkIdType fiber = -1;
    if (vtkDataArray *ids = hit.dataSet->GetCellData()->GetArray(vorn::FiberBundle::FIBER_ID_ARRAY))
    {
      if (hit.cellId < ids->GetNumberOfTuples())
        fiber = static_cast<vtkIdType>(ids->GetTuple1(hit.cellId));
    }
    else if (hit.dataSet == fibers)
      fiber = hit.cellId;
    if (fiber < 0 || fiber >= fibers->GetNumberOfCells())
      return -1;
    if (!fibers->NeedToBuildCells() && fibers->GetCellType(fiber) == VTK_EMPTY_CELL)
      return -1;
    return fiber;
  }
} // namespace

void vorn::StreamlinePicker::SetPickFunction(PickFunction function)
{
  CurrentPick() = function ? std::move(function) : PickFunction(VtkPick);
}

vtkIdType vorn::StreamlinePicker::PickFiber(PickerMap &pickers, DataNode *node, const InteractionEvent *event)
{
  const auto *position = dynamic_cast<const InteractionPositionEvent *>(event);
  BaseRenderer *renderer = position ? position->GetSender() : nullptr;
  if (renderer == nullptr)
    return -1;
  const MapperSlotId slot = renderer->GetMapperID() == BaseRenderer::Standard2D ? BaseRenderer::Standard2D
                                                                                : BaseRenderer::Standard3D;
  // A new picker starts with an empty pick list, so no prop of an earlier node remains in it. The
  // map keeps it alive after the call, even when nothing can be picked.
  auto picker = vtkSmartPointer<vtkCellPicker>::New();
  picker->SetTolerance(0.01);
  pickers[renderer] = picker;

  auto *bundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
  auto *mapper = node ? dynamic_cast<VtkMapper *>(node->GetMapper(slot)) : nullptr;
  vtkProp *prop = bundle && mapper ? mapper->GetVtkProp(renderer) : nullptr;
  if (prop == nullptr)
    return -1;
  picker->AddPickList(prop);
  // Without this the picker would ignore its list and another object in front could take the hit.
  picker->PickFromListOn();
  const InteractionPositionEvent::Point2D screen = position->GetPointerPositionOnScreen();
  return FiberOfHit(CurrentPick()(picker, renderer, screen[0], screen[1]), bundle);
}
