#ifndef vornDispatcher_h
#define vornDispatcher_h

#include "vornCommon.h"

#include <itkObject.h>

namespace vorn
{
  class BaseRenderer;
  class InteractionEvent;
  class InteractionEventObserver;

  /** Hands the events of one renderer to the data interactors of the nodes
   *  it shows. Every renderer gets one when the interaction library is
   *  loaded (BaseRenderer::GetDispatcher).
   *
   *  ProcessEvent offers the event to the enabled interactors of the nodes in
   *  the renderer's data storage, highest "layer" first (storage order among
   *  equal layers); the first whose state machine fires a transition takes
   *  it. An event nobody takes goes to the registered observers. The
   *  dispatcher works on counted references taken before the first offer, so
   *  an action may rebind its interactor, remove its node or unregister an
   *  observer. */
  class Dispatcher : public itk::Object
  {
  public:
    vornClassMacroItkParent(Dispatcher, itk::Object);

    static Pointer New(BaseRenderer *renderer);

    /** The renderer the dispatcher serves (it owns the dispatcher). */
    BaseRenderer *GetRenderer() const { return m_Renderer; }

    /** True when an interactor took the event. */
    bool ProcessEvent(InteractionEvent *event);

    /** Observers of unhandled events, process-wide; the caller keeps them
     *  alive while registered. Registering twice has no further effect. */
    static void RegisterInteractionEventObserver(InteractionEventObserver *observer);
    static void UnregisterInteractionEventObserver(InteractionEventObserver *observer);

  protected:
    explicit Dispatcher(BaseRenderer *renderer) : m_Renderer(renderer) {}
    ~Dispatcher() override;

  private:
    BaseRenderer *m_Renderer;
  };
} // namespace vorn

#endif
