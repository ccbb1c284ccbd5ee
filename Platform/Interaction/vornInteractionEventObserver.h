#ifndef vornInteractionEventObserver_h
#define vornInteractionEventObserver_h

namespace vorn
{
  class InteractionEvent;

  /** Hears the events that no data interactor took, from every renderer's
   *  dispatcher (the display interaction: crosshair, scrolling, pan, zoom).
   *  Dispatcher::RegisterInteractionEventObserver adds one. */
  class InteractionEventObserver
  {
  public:
    virtual ~InteractionEventObserver() = default;

    virtual void Notify(InteractionEvent *event, bool isHandled) = 0;

    void Enable() { m_Enabled = true; }
    void Disable() { m_Enabled = false; }
    bool IsEnabled() const { return m_Enabled; }

  private:
    bool m_Enabled = true;
  };
} // namespace vorn

#endif
