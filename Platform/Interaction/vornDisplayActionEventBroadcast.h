#ifndef vornDisplayActionEventBroadcast_h
#define vornDisplayActionEventBroadcast_h

#include "vornEventStateMachine.h"
#include "vornInteractionEventObserver.h"
#include "vornInteractionPositionEvent.h"

namespace vorn
{
  /** What the render windows do with the events no data interactor takes,
   *  after LoadStateMachine("DisplayInteraction.xml"),
   *  SetEventConfig("DisplayConfigVornBase.xml") and
   *  AddEventConfig("DisplayConfigCrosshair.xml") (this library's own
   *  resources): a left press or drag in a 2-D window selects that world point
   *  in the slice navigation controller of every 2-D window (the crosshair);
   *  the wheel steps one slice in the window it turns in; a middle drag pans
   *  and a right drag zooms a 2-D window. It hears every dispatcher from its
   *  construction to its destruction. */
  class DisplayActionEventBroadcast : public EventStateMachine, public InteractionEventObserver
  {
  public:
    vornClassMacro(DisplayActionEventBroadcast, EventStateMachine);
    itkFactorylessNewMacro(Self);

    void Notify(InteractionEvent *event, bool isHandled) override;

  protected:
    DisplayActionEventBroadcast();
    ~DisplayActionEventBroadcast() override;

    void ConnectActionsAndFunctions() override;

  private:
    void SetCrosshair(StateMachineAction *, InteractionEvent *event);
    void ScrollOneSlice(StateMachineAction *, InteractionEvent *event);
    void InitMove(StateMachineAction *, InteractionEvent *event);
    void Move(StateMachineAction *, InteractionEvent *event);
    void Zoom(StateMachineAction *, InteractionEvent *event);

    InteractionPositionEvent::Point2D m_LastDisplayPoint;
    InteractionPositionEvent::Point2D m_ZoomCenter;
  };
} // namespace vorn

#endif
