#ifndef vornPlanarFigureInteractor_h
#define vornPlanarFigureInteractor_h

#include "vornDataInteractor.h"
#include "vornPlanarFigure.h"

namespace vorn
{
  class InteractionPositionEvent;

  /** Places and edits the planar figure of its node in 2-D windows, with the
   *  state machine "PlanarFigureInteraction.xml" and the configuration
   *  "PlanarFigureConfig.xml" of the module "VornPlanarFigure".
   *
   *  A figure that is not placed takes the plane of the window it is placed
   *  in: a circle by a press (centre), a drag and the release (rim), an
   *  ellipse likewise (drawn as a circle: the first half axis ends at the
   *  pointer, the second at right angles to it, the twist reference 1 mm
   *  along the plane's first axis), a polygon by a press per corner and a
   *  double click that closes it. A
   *  placed figure whose node's "planarfigure.iseditable" is not false moves
   *  when its inside is dragged and changes shape when a control point is
   *  dragged, in a window that shows its plane; the press that picks it
   *  sends SelectPlanarFigureEvent and StartInteractionPlanarFigureEvent.
   *  After each placement, move or
   *  reshape the figure sends EndInteractionPlanarFigureEvent (placements
   *  also Start/EndPlacementPlanarFigureEvent). */
  class PlanarFigureInteractor : public DataInteractor
  {
  public:
    vornClassMacro(PlanarFigureInteractor, DataInteractor);
    itkFactorylessNewMacro(Self);

    /** An interactor with the state machine "PlanarFigureInteraction.xml"
     *  and the configuration "PlanarFigureConfig.xml" of the module
     *  "VornPlanarFigure", bound to the node; null when they cannot be loaded. */
    static Pointer CreateFor(DataNode *node);

  protected:
    PlanarFigureInteractor();
    ~PlanarFigureInteractor() override;

    void ConnectActionsAndFunctions() override;

  private:
    PlanarFigure *GetFigure() const;
    /** The event's point in the figure's 2-D frame; false when the event is
     *  no position event, the figure has no plane or the point lies off it. */
    bool GetFigurePoint(const InteractionEvent *event, PlanarFigure::Point2D &point) const;
    /** The pick tolerance in mm: a few display pixels of the sender's window. */
    double GetTolerance(const InteractionEvent *event) const;

    bool IsCircle(const InteractionEvent *event);
    bool IsPolygon(const InteractionEvent *event);
    bool IsEllipse(const InteractionEvent *event);
    bool CanPlace(const InteractionEvent *event);
    bool IsPlaced(const InteractionEvent *event);
    bool IsEditable(const InteractionEvent *event);
    bool IsOnFigurePlane(const InteractionEvent *event);
    bool IsOverControlPoint(const InteractionEvent *event);
    bool IsInsideFigure(const InteractionEvent *event);

    void PlaceFigure(StateMachineAction *, InteractionEvent *event);
    void SetRim(StateMachineAction *, InteractionEvent *event);
    void AddCorner(StateMachineAction *, InteractionEvent *event);
    void ClosePolygon(StateMachineAction *, InteractionEvent *event);
    void FinishPlacement(StateMachineAction *, InteractionEvent *event);
    void SelectControlPoint(StateMachineAction *, InteractionEvent *event);
    void MoveControlPoint(StateMachineAction *, InteractionEvent *event);
    void StartMove(StateMachineAction *, InteractionEvent *event);
    void MoveFigure(StateMachineAction *, InteractionEvent *event);
    void FinishEdit(StateMachineAction *, InteractionEvent *event);

    /** Tells observers that a press picked the placed figure. */
    void AnnouncePick();
    void RequestUpdate() const;

    int m_SelectedPoint = -1;
    PlanarFigure::Point2D m_LastPoint;
    bool m_Changed = false;
  };
} // namespace vorn

#endif
