#ifndef usActivationScope_h
#define usActivationScope_h

namespace us
{
  /** Serialises the starting and stopping of modules. While a thread holds a
   *  scope, its own registry queries start no module (a Load that looks up
   *  services must not start the modules queued after it); other threads
   *  wait for the scope to end. */
  class ActivationScope
  {
  public:
    ActivationScope();
    ~ActivationScope();

    ActivationScope(const ActivationScope &) = delete;
    ActivationScope &operator=(const ActivationScope &) = delete;

    /** Whether the calling thread holds a scope. */
    static bool IsActive();

  private:
    bool m_WasActive;
  };
} // namespace us

#endif
