/*
 * Edits fiber bundles by gathering fibers into new arrays and handing these to a bundle's poly
 * data. Additions go through AppendAll, AppendOne and Assign, while Remove deletes in place and
 * carries the point colours along; Move and Rebuild combine these steps. A fiber index serves both
 * as line number and as cell id, which agree only while the poly data holds no vertex cells. The
 * hover functions pick and recolour without changing geometry.
 */
#include "vornStreamlineLabelling.h"

#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornInteractionPositionEvent.h"
#include "vornLog.h"
#include "vornRenderingManager.h"

#include <vtkCellType.h>
#include <vtkPolyData.h>

#include <vector>

namespace labelling = vorn::streamline_labelling;

const unsigned char labelling::Green[4] = {0, 255, 0, 255};
const unsigned char labelling::Red[4] = {255, 0, 0, 255};
const unsigned char labelling::White[4] = {255, 255, 255, 255};

namespace
{
  // Deletion marks live in the cell table that BuildCells makes. Without that table no fiber can
  // be marked, so the type is not asked for.
  bool IsLiveFiber(vtkPolyData *polyData, vtkIdType fiber)
  {
    return polyData->NeedToBuildCells() || polyData->GetCellType(fiber) != VTK_EMPTY_CELL;
  }

  void ColorOf(vtkUnsignedCharArray *colors, vtkIdType point, unsigned char rgba[4])
  {
    // White stands in when there is no colour array, when it is shorter than the points, or when
    // it has fewer than three components.
    if (colors == nullptr || point >= colors->GetNumberOfTuples() || colors->GetNumberOfComponents() < 3)
    {
      std::copy(labelling::White, labelling::White + 4, rgba);
      return;
    }
    // Set first so that a three-component colour becomes opaque; a fourth component overwrites it
    // in the loop.
    rgba[3] = 255;
    for (int c = 0; c < std::min(4, colors->GetNumberOfComponents()); ++c)
      rgba[c] = colors->GetTypedComponent(point, c);
  }
} // namespace

labelling::Fibers::Fibers()
  : points(vtkSmartPointer<vtkPoints>::New()),
    lines(vtkSmartPointer<vtkCellArray>::New()),
    colors(vtkSmartPointer<vtkUnsignedCharArray>::New())
{
  // The tuples appended later are four bytes each, so the component count must be fixed before the
  // first insertion.
  colors->SetNumberOfComponents(4);
  colors->SetName("FIBER_COLORS");
}

void labelling::AppendOne(Fibers &fibers, FiberBundle *bundle, vtkIdType fiber)
{
  vtkPolyData *polyData = bundle->GetFiberPolyData();
  vtkCellArray *lines = polyData->GetLines();
  // An index outside the lines adds nothing and raises no error. Deletion marks are not tested
  // here; AppendAll does that.
  if (lines == nullptr || fiber < 0 || fiber >= lines->GetNumberOfCells())
    return;
  vtkIdType count = 0;
  const vtkIdType *ids = nullptr;
  lines->GetCellAtId(fiber, count, ids);
  vtkUnsignedCharArray *colors = bundle->GetFiberColors();
  // The cell is opened with its size and must then receive exactly that many ids. Points are
  // copied, one colour each: with 10 points gathered, a fiber on points 4, 5, 6 gets the new ids
  // 10, 11, 12 and colour tuples 10 to 12.
  fibers.lines->InsertNextCell(count);
  for (vtkIdType j = 0; j < count; ++j)
  {
    fibers.lines->InsertCellPoint(fibers.points->InsertNextPoint(polyData->GetPoint(ids[j])));
    unsigned char rgba[4];
    ColorOf(colors, ids[j], rgba);
    fibers.colors->InsertNextTypedTuple(rgba);
  }
}

void labelling::AppendAll(Fibers &fibers, FiberBundle *bundle)
{
  vtkPolyData *polyData = bundle->GetFiberPolyData();
  const vtkIdType count = polyData->GetLines() ? polyData->GetLines()->GetNumberOfCells() : 0;
  for (vtkIdType i = 0; i < count; ++i)
    if (IsLiveFiber(polyData, i))
      AppendOne(fibers, bundle, i);
}

void labelling::Assign(FiberBundle *bundle, const Fibers &fibers, const unsigned char *rgba)
{
  vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();
  // The poly data shares the gathered arrays instead of copying them, so appending to the same
  // Fibers afterwards would change the bundle too.
  polyData->SetPoints(fibers.points);
  polyData->SetLines(fibers.lines);
  // The cell table still describes the old lines; dropping it makes VTK build a new one on demand.
  polyData->DeleteCells();
  bundle->UpdateFiberGeometry();
  if (rgba)
    bundle->SetFiberColors(rgba[0], rgba[1], rgba[2], rgba[3]);
  else
    bundle->SetFiberColors(fibers.colors);
}

void labelling::Remove(FiberBundle *bundle, vtkIdType fiber)
{
  vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();
  // DeleteCell writes its mark into the cell table, which must exist by then.
  if (polyData->NeedToBuildCells())
    polyData->BuildCells();
  polyData->DeleteCell(fiber);
  // This compacts the lines, so fibers behind the deleted one move down by one index, and fibers
  // marked earlier go as well.
  polyData->RemoveDeletedCells();

  // The geometry update numbers the points by first use and drops unused
  // ones; the colours follow the same order.
  vtkUnsignedCharArray *old = bundle->GetFiberColors();
  auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colors->SetNumberOfComponents(4);
  // Each used point yields one colour, at its first use. With fibers (0,1,2), (3,4), (5,6) and
  // fiber 1 removed, the order is 0, 1, 2, 5, 6, so the colour of point 5 becomes tuple 3.
  std::vector<char> seen(polyData->GetNumberOfPoints(), 0);
  vtkCellArray *lines = polyData->GetLines();
  const vtkIdType cells = lines ? lines->GetNumberOfCells() : 0;
  for (vtkIdType i = 0; i < cells; ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(i, count, ids);
    for (vtkIdType j = 0; j < count; ++j)
      if (ids[j] >= 0 && ids[j] < static_cast<vtkIdType>(seen.size()) && !seen[ids[j]])
      {
        seen[ids[j]] = 1;
        unsigned char rgba[4];
        ColorOf(old, ids[j], rgba);
        colors->InsertNextTypedTuple(rgba);
      }
  }
  bundle->UpdateFiberGeometry();
  // The colours are set only if they match the points one to one; otherwise those left by the
  // geometry update stay.
  if (colors->GetNumberOfTuples() == bundle->GetFiberPolyData()->GetNumberOfPoints())
    bundle->SetFiberColors(colors);
}

void labelling::Move(FiberBundle *source, vtkIdType fiber, FiberBundle *destination, const unsigned char *rgba)
{
  Fibers fibers;
  AppendAll(fibers, destination);
  AppendOne(fibers, source, fiber);
  Assign(destination, fibers, rgba);
  Remove(source, fiber);
}

void labelling::Rebuild(FiberBundle *bundle)
{
  Fibers fibers;
  AppendAll(fibers, bundle);
  Assign(bundle, fibers, White);
}

bool labelling::HasBundles(FiberBundle *toLabel, FiberBundle *positive, FiberBundle *negative)
{
  if (toLabel && positive && negative)
    return true;
  VORN_INFO << "Streamline labelling needs fiber bundles in the to-label, positive and negative nodes; event ignored.";
  return false;
}

bool labelling::CheckSelection(StreamlinePicker::PickerMap &pickers,
                               DataNode *node,
                               bool labelFromPrediction,
                               const InteractionEvent *event)
{
  if (dynamic_cast<const InteractionPositionEvent *>(event) == nullptr)
  {
    RequestRedraw();
    return false;
  }
  if (StreamlinePicker::PickFiber(pickers, node, event) >= 0)
    return true;
  // For a prediction the hover action colours nothing and only redraws, so it may run on a miss
  // too.
  if (labelFromPrediction)
    return true;
  RequestRedraw();
  return false;
}

void labelling::SelectStreamline(StreamlinePicker::PickerMap &pickers,
                                 DataNode *node,
                                 FiberBundle *toLabel,
                                 bool labelFromPrediction,
                                 const InteractionEvent *event)
{
  // Picked again because the condition hands on no index.
  const vtkIdType fiber = StreamlinePicker::PickFiber(pickers, node, event);
  if (!labelFromPrediction)
  {
    // The bundle takes blue before green: this is (0, 255, 0).
    const unsigned int index = fiber >= 0 ? static_cast<unsigned int>(fiber) : toLabel->GetNumFibers();
    // On a miss the index equals the fiber count, for example 12 for fibers 0 to 11, and so names
    // no fiber.
    toLabel->SetSingleFiberColor(Green[0], Green[2], Green[1], index, Green[3]);
  }
  RequestRedraw();
}

void labelling::RequestRedraw()
{
  RenderingManager::GetInstance()->RequestUpdateAll(RenderingManager::REQUEST_UPDATE_ALL);
}
