/*
 * Lets the user place, reshape and move a planar figure with pointer events in 2-D windows. The
 * state machine decides when a step runs; the conditions here answer its questions about the
 * figure and the event, and the actions change the control points. Both work in the 2-D frame of
 * the figure's plane, onto which the event's world position is mapped. An edit starts with
 * SelectControlPoint or StartMove, goes on with the matching move action and ends with FinishEdit;
 * the selected point, the last pointer position and the changed flag carry it from one event to
 * the next.
 */
#include "vornPlanarFigureInteractor.h"

#include "vornBaseRenderer.h"
#include "vornDataNode.h"
#include "vornInteractionPositionEvent.h"
#include "vornPlanarCircle.h"
#include "vornPlanarEllipse.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarPolygon.h"
#include "vornRenderingManager.h"

#include "usModuleRegistry.h"

#include <cmath>
#include <vector>

namespace
{
  using Point2D = vorn::PlanarFigure::Point2D;

  // Null for an event without a position and for a null event, so callers test the result before
  // using it.
  const vorn::InteractionPositionEvent *AsPosition(const vorn::InteractionEvent *event)
  {
    return dynamic_cast<const vorn::InteractionPositionEvent *>(event);
  }

  double Distance(const Point2D &a, const Point2D &b)
  {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
  }

  /** Even-odd rule over the closed outline of the points. */
  bool InsidePolygon(const vorn::PlanarFigure &figure, const Point2D &p)
  {
    const unsigned int n = figure.GetNumberOfControlPoints();
    bool inside = false;
    // Starts with the edge from the last point back to the first, which closes the outline. With
    // no points the loop does not run.
    for (unsigned int i = 0, j = n - 1; i < n; j = i++)
    {
      const Point2D a = figure.GetControlPoint(i);
      const Point2D b = figure.GetControlPoint(j);
      // An edge counts only if its ends lie on different sides of the point's height, so a
      // horizontal edge is skipped and the division never has a zero divisor. For the square (0,0)
      // to (10,10) and the point (5,5), the side at x = 10 toggles and the side at x = 0 does not:
      // inside.
      if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
        inside = !inside;
    }
    return inside;
  }

  /** Inside the ellipse spanned by the centre and the two half-axis ends:
   *  p - c = s (p1 - c) + t (p2 - c) with s^2 + t^2 <= 1. */
  bool InsideEllipse(const vorn::PlanarFigure &figure, const Point2D &p)
  {
    const Point2D c = figure.GetControlPoint(0);
    const Point2D a = figure.GetControlPoint(1);
    const Point2D b = figure.GetControlPoint(2);
    const double ax = a[0] - c[0], ay = a[1] - c[1], bx = b[0] - c[0], by = b[1] - c[1];
    const double det = ax * by - ay * bx;
    // The half axes are parallel or one has no length, as right after the placing press; s and t
    // have no solution then.
    if (std::abs(det) < 1e-12)
      return false;
    const double dx = p[0] - c[0], dy = p[1] - c[1];
    // Cramer's rule for s and t. With half axes (20,0) and (0,10) and an offset of (10,5), det is
    // 200, s and t are both 0.5, and the sum of squares 0.5 is inside.
    const double s = (dx * by - dy * bx) / det;
    const double t = (ax * dy - ay * dx) / det;
    return s * s + t * t <= 1.0;
  }

  // Within this many display pixels a press hits a control point.
  constexpr double PickPixels = 5.0;
} // namespace

// The node is bound last, after both files have loaded, so a failure returns null without the
// interactor having touched the node. The checks stop at the first failure, so a null module is
// not used.
vorn::PlanarFigureInteractor::Pointer vorn::PlanarFigureInteractor::CreateFor(DataNode *node)
{
  Pointer interactor = New();
  us::Module *module = us::ModuleRegistry::GetModule("VornPlanarFigure");
  if (module == nullptr || !interactor->LoadStateMachine("PlanarFigureInteraction.xml", module) ||
      !interactor->SetEventConfig("PlanarFigureConfig.xml", module))
    return nullptr;
  interactor->SetDataNode(node);
  return interactor;
}

vorn::PlanarFigureInteractor::PlanarFigureInteractor()
{
  // The other members have initialisers in the class; this point gets its start value here.
  m_LastPoint.Fill(0);
}

vorn::PlanarFigureInteractor::~PlanarFigureInteractor() = default;

// Ties the names used by the state machine to the methods. A name changed here has to change in
// the state machine file as well.
void vorn::PlanarFigureInteractor::ConnectActionsAndFunctions()
{
  using Condition = MessageDelegate1<Self, const InteractionEvent *, bool>;
  using Action = MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>;
  AddConditionFunction("isCircle", Condition(this, &Self::IsCircle));
  AddConditionFunction("isPolygon", Condition(this, &Self::IsPolygon));
  AddConditionFunction("isEllipse", Condition(this, &Self::IsEllipse));
  AddConditionFunction("canPlace", Condition(this, &Self::CanPlace));
  AddConditionFunction("isPlaced", Condition(this, &Self::IsPlaced));
  AddConditionFunction("isEditable", Condition(this, &Self::IsEditable));
  AddConditionFunction("isOnFigurePlane", Condition(this, &Self::IsOnFigurePlane));
  AddConditionFunction("isOverControlPoint", Condition(this, &Self::IsOverControlPoint));
  AddConditionFunction("isInsideFigure", Condition(this, &Self::IsInsideFigure));
  AddActionFunction("placeFigure", Action(this, &Self::PlaceFigure));
  AddActionFunction("setRim", Action(this, &Self::SetRim));
  AddActionFunction("addCorner", Action(this, &Self::AddCorner));
  AddActionFunction("closePolygon", Action(this, &Self::ClosePolygon));
  AddActionFunction("finishPlacement", Action(this, &Self::FinishPlacement));
  AddActionFunction("selectControlPoint", Action(this, &Self::SelectControlPoint));
  AddActionFunction("moveControlPoint", Action(this, &Self::MoveControlPoint));
  AddActionFunction("startMove", Action(this, &Self::StartMove));
  AddActionFunction("moveFigure", Action(this, &Self::MoveFigure));
  AddActionFunction("finishEdit", Action(this, &Self::FinishEdit));
}

// Looks the figure up on each call instead of storing it, so data exchanged on the node is picked
// up. Null without a node or when its data is no planar figure.
vorn::PlanarFigure *vorn::PlanarFigureInteractor::GetFigure() const
{
  DataNode *node = this->GetDataNode();
  return node ? dynamic_cast<PlanarFigure *>(node->GetData()) : nullptr;
}

// Leaves the point untouched when it returns false.
bool vorn::PlanarFigureInteractor::GetFigurePoint(const InteractionEvent *event, Point2D &point) const
{
  const auto *position = AsPosition(event);
  PlanarFigure *figure = this->GetFigure();
  const PlaneGeometry *plane = figure ? figure->GetPlaneGeometry() : nullptr;
  if (!position || !plane)
    return false;
  const Point3D world = position->GetPositionInWorld();
  // On the plane: within half a slice of it (a tenth of a millimetre for thin planes).
  const Vector3D normal = plane->GetNormal();
  // The length of the normal stands for the slice thickness: a length of 3 allows 1.5 to each
  // side, a length of 0.1 gives 0.05 and is raised to 0.1.
  const double tolerance = std::max(0.5 * std::hypot(normal[0], normal[1], normal[2]), 0.1);
  if (std::abs(plane->SignedDistance(world)) > tolerance)
    return false;
  plane->Map(world, point);
  return true;
}

// Scaling by the window's zoom keeps the pick area the same size on screen: at 0.2 mm per pixel it
// is 1 mm. Without a sender or a positive scale, one pixel counts as 1 mm, which gives 5 mm.
double vorn::PlanarFigureInteractor::GetTolerance(const InteractionEvent *event) const
{
  BaseRenderer *renderer = event ? event->GetSender() : nullptr;
  const double scale = renderer ? renderer->GetScaleFactorMMPerDisplayUnit() : 1.0;
  return PickPixels * (scale > 0 ? scale : 1.0);
}

// Like the two type checks below, false also when there is no figure, since the cast of a null
// pointer is null.
bool vorn::PlanarFigureInteractor::IsCircle(const InteractionEvent *)
{
  return dynamic_cast<PlanarCircle *>(this->GetFigure()) != nullptr;
}

bool vorn::PlanarFigureInteractor::IsEllipse(const InteractionEvent *)
{
  return dynamic_cast<PlanarEllipse *>(this->GetFigure()) != nullptr;
}

bool vorn::PlanarFigureInteractor::IsPolygon(const InteractionEvent *)
{
  return dynamic_cast<PlanarPolygon *>(this->GetFigure()) != nullptr;
}

// Checks what PlaceFigure later uses without a test of its own: the figure, the position event,
// the sender and its plane. Loosening a check here would let that action dereference null.
bool vorn::PlanarFigureInteractor::CanPlace(const InteractionEvent *event)
{
  PlanarFigure *figure = this->GetFigure();
  BaseRenderer *renderer = event->GetSender();
  return figure && !figure->IsPlaced() && AsPosition(event) && renderer &&
         renderer->GetMapperID() == BaseRenderer::Standard2D && renderer->GetCurrentWorldPlaneGeometry();
}

bool vorn::PlanarFigureInteractor::IsPlaced(const InteractionEvent *)
{
  PlanarFigure *figure = this->GetFigure();
  return figure && figure->IsPlaced();
}

bool vorn::PlanarFigureInteractor::IsEditable(const InteractionEvent *)
{
  // Stays true for a node without the property, so figures are editable unless they are locked.
  bool editable = true;
  if (DataNode *node = this->GetDataNode())
    node->GetBoolProperty("planarfigure.iseditable", editable);
  return editable;
}

bool vorn::PlanarFigureInteractor::IsOnFigurePlane(const InteractionEvent *event)
{
  Point2D point;
  return this->GetFigurePoint(event, point);
}

// Uses the same distance and limit as SelectControlPoint, so when this holds for an event, that
// action finds a point for it.
bool vorn::PlanarFigureInteractor::IsOverControlPoint(const InteractionEvent *event)
{
  Point2D point;
  PlanarFigure *figure = this->GetFigure();
  if (!figure || !this->GetFigurePoint(event, point))
    return false;
  const double tolerance = this->GetTolerance(event);
  for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
  {
    if (Distance(figure->GetControlPoint(i), point) <= tolerance)
      return true;
  }
  return false;
}

// Picks the test by type. The rim itself counts as inside, and the point counts guard against
// half-built figures. The ellipse has to be handled before the last line, where its control points
// would be taken for corners of a polygon.
bool vorn::PlanarFigureInteractor::IsInsideFigure(const InteractionEvent *event)
{
  Point2D point;
  PlanarFigure *figure = this->GetFigure();
  if (!figure || !this->GetFigurePoint(event, point))
    return false;
  if (dynamic_cast<PlanarCircle *>(figure))
    return figure->GetNumberOfControlPoints() >= 2 &&
           Distance(figure->GetControlPoint(0), point) <=
             Distance(figure->GetControlPoint(0), figure->GetControlPoint(1));
  if (dynamic_cast<PlanarEllipse *>(figure))
    return figure->GetNumberOfControlPoints() >= 3 && InsideEllipse(*figure, point);
  return figure->GetNumberOfControlPoints() >= 3 && InsidePolygon(*figure, point);
}

void vorn::PlanarFigureInteractor::PlaceFigure(StateMachineAction *, InteractionEvent *event)
{
  PlanarFigure *figure = this->GetFigure();
  // A clone, so the figure keeps its own plane when the window moves on to another slice. It has
  // to be set before the pointer can be mapped onto it.
  figure->SetPlaneGeometry(event->GetSender()->GetCurrentWorldPlaneGeometry()->Clone());
  Point2D point;
  figure->GetPlaneGeometry()->Map(AsPosition(event)->GetPositionInWorld(), point);
  // Kept open while corners are added; ClosePolygon sets the flag again.
  if (auto *polygon = dynamic_cast<PlanarPolygon *>(figure))
    polygon->SetClosed(false);
  figure->PlaceFigure(point);
  if (dynamic_cast<PlanarCircle *>(figure))
    figure->AddControlPoint(point); // the rim starts at the centre
  if (dynamic_cast<PlanarEllipse *>(figure))
  {
    // Both half axes start at the centre; the twist reference lies 1 mm along the plane's first axis.
    Point2D twist = point;
    twist[0] += 1.0;
    figure->AddControlPoint(point);
    figure->AddControlPoint(point);
    figure->AddControlPoint(twist);
  }
  // Sent after all starting points are in place, so observers see the complete figure.
  figure->InvokeEvent(StartPlacementPlanarFigureEvent());
  this->RequestUpdate();
}

void vorn::PlanarFigureInteractor::SetRim(StateMachineAction *, InteractionEvent *event)
{
  PlanarFigure *figure = this->GetFigure();
  Point2D point;
  if (!figure || figure->GetNumberOfControlPoints() < 2 || !AsPosition(event))
    return;
  // The rim follows the pointer projected onto the figure's plane, also when
  // the pointer has left it.
  figure->GetPlaneGeometry()->Map(AsPosition(event)->GetPositionInWorld(), point);
  if (dynamic_cast<PlanarEllipse *>(figure) && figure->GetNumberOfControlPoints() >= 4)
  {
    // An ellipse is drawn as a circle: the second half axis at right angles to the first, as long.
    const Point2D centre = figure->GetControlPoint(0);
    // The first half axis turned by 90 degrees: with the centre at (10,10) and the pointer at
    // (13,14), the offset (3,4) becomes (-4,3) and the second end is (6,13), both 5 long.
    Point2D second = centre;
    second[0] -= point[1] - centre[1];
    second[1] += point[0] - centre[0];
    figure->SetControlPoint(1, point);
    figure->SetControlPoint(2, second);
  }
  else
    figure->SetControlPoint(1, point);
  this->RequestUpdate();
}

// Unlike the rim, a corner is not projected: a press off the figure's plane adds nothing.
void vorn::PlanarFigureInteractor::AddCorner(StateMachineAction *, InteractionEvent *event)
{
  Point2D point;
  if (this->GetFigurePoint(event, point))
    this->GetFigure()->AddControlPoint(point);
  this->RequestUpdate();
}

// Sets the flag only; no corner is added, and the redraw and the events are left to
// FinishPlacement.
void vorn::PlanarFigureInteractor::ClosePolygon(StateMachineAction *, InteractionEvent *)
{
  if (auto *polygon = dynamic_cast<PlanarPolygon *>(this->GetFigure()))
    polygon->SetClosed(true);
}

void vorn::PlanarFigureInteractor::FinishPlacement(StateMachineAction *, InteractionEvent *)
{
  // Holds a reference, so the figure outlives its observers' work even if one of them removes it
  // from the node.
  PlanarFigure::Pointer figure = this->GetFigure();
  if (!figure)
    return;
  this->RequestUpdate();
  figure->InvokeEvent(EndPlacementPlanarFigureEvent());
  figure->InvokeEvent(EndInteractionPlanarFigureEvent());
}

void vorn::PlanarFigureInteractor::SelectControlPoint(StateMachineAction *, InteractionEvent *event)
{
  Point2D point;
  PlanarFigure *figure = this->GetFigure();
  // Reset first, so that an event off the plane leaves no point of an earlier edit selected.
  m_SelectedPoint = -1;
  m_Changed = false;
  if (!this->GetFigurePoint(event, point))
    return;
  double best = this->GetTolerance(event);
  for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
  {
    const double d = Distance(figure->GetControlPoint(i), point);
    // The nearest point wins, and on a tie the later one. In a circle without size, centre and rim
    // coincide, so the rim is taken and the circle can still be enlarged.
    if (d <= best)
    {
      best = d;
      m_SelectedPoint = static_cast<int>(i);
    }
  }
  this->AnnouncePick();
}

void vorn::PlanarFigureInteractor::MoveControlPoint(StateMachineAction *, InteractionEvent *event)
{
  PlanarFigure *figure = this->GetFigure();
  Point2D point;
  // The sign is tested before the cast; -1 would turn into a huge index. The upper bound covers a
  // figure that has lost points since the press.
  if (!figure || m_SelectedPoint < 0 || static_cast<unsigned int>(m_SelectedPoint) >= figure->GetNumberOfControlPoints() ||
      !AsPosition(event))
    return;
  figure->GetPlaneGeometry()->Map(AsPosition(event)->GetPositionInWorld(), point);
  if (dynamic_cast<PlanarCircle *>(figure) && m_SelectedPoint == 0)
  {
    // Dragging the centre moves the whole circle.
    const Point2D centre = figure->GetControlPoint(0);
    // Done before the centre is overwritten, as the offset needs its old position. With the centre
    // at (0,0), the rim at (5,0) and the pointer at (2,1), the rim goes to (7,1) and the radius
    // stays 5.
    Point2D rim = figure->GetControlPoint(1);
    rim[0] += point[0] - centre[0];
    rim[1] += point[1] - centre[1];
    figure->SetControlPoint(1, rim);
  }
  figure->SetControlPoint(static_cast<unsigned int>(m_SelectedPoint), point);
  m_Changed = true;
  this->RequestUpdate();
}

// Remembers where the figure was grabbed; the first MoveFigure measures its step from this point.
void vorn::PlanarFigureInteractor::StartMove(StateMachineAction *, InteractionEvent *event)
{
  m_Changed = false;
  this->GetFigurePoint(event, m_LastPoint);
  this->AnnouncePick();
}

// Shared by both ways to start an edit. Selection is announced before the start of the
// interaction, and observers may depend on that order.
void vorn::PlanarFigureInteractor::AnnouncePick()
{
  PlanarFigure::Pointer figure = this->GetFigure();
  if (!figure)
    return;
  figure->InvokeEvent(SelectPlanarFigureEvent());
  figure->InvokeEvent(StartInteractionPlanarFigureEvent());
}

void vorn::PlanarFigureInteractor::MoveFigure(StateMachineAction *, InteractionEvent *event)
{
  PlanarFigure *figure = this->GetFigure();
  Point2D point;
  if (!figure || !AsPosition(event))
    return;
  figure->GetPlaneGeometry()->Map(AsPosition(event)->GetPositionInWorld(), point);
  // Every target first: a figure may move its other points with one of them (an ellipse with its centre).
  std::vector<Point2D> moved;
  for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
  {
    Point2D p = figure->GetControlPoint(i);
    p[0] += point[0] - m_LastPoint[0];
    p[1] += point[1] - m_LastPoint[1];
    moved.push_back(p);
  }
  // The targets are absolute, so a point that already followed the centre is not shifted twice:
  // for a step of 2 it ends 2 further, not 4.
  for (unsigned int i = 0; i < moved.size(); ++i)
    figure->SetControlPoint(i, moved[i]);
  // Each move adds only the step since the last one: a grab at x = 4 and moves to 6 and 9 give
  // steps of 2 and 3, 5 in all.
  m_LastPoint = point;
  m_Changed = true;
  this->RequestUpdate();
}

void vorn::PlanarFigureInteractor::FinishEdit(StateMachineAction *, InteractionEvent *)
{
  m_SelectedPoint = -1;
  PlanarFigure::Pointer figure = this->GetFigure();
  // A press and release without a move changed nothing: no end event.
  if (figure && m_Changed)
    figure->InvokeEvent(EndInteractionPlanarFigureEvent());
  // Cleared after the event, so the next edit starts unchanged.
  m_Changed = false;
}

// Asks all windows to redraw, since the figure may be visible in more than the one that sent the
// event.
void vorn::PlanarFigureInteractor::RequestUpdate() const
{
  RenderingManager::GetInstance()->RequestUpdateAll(RenderingManager::REQUEST_UPDATE_ALL);
}
