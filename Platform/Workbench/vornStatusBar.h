#ifndef vornStatusBar_h
#define vornStatusBar_h

namespace vorn
{
  class StatusBarImplementation;

  /** The workbench's status line. Callable from any thread, like vorn::ProgressBar. */
  class StatusBar
  {
  public:
    static StatusBar *GetInstance();

    /** One back end at a time; null removes it. */
    void SetImplementation(StatusBarImplementation *implementation);
    StatusBarImplementation *GetImplementation() const { return m_Implementation; }

    void DisplayText(const char *text);
    void DisplayText(const char *text, int timeoutMilliseconds);
    /** An error text, kept until the next text. */
    void DisplayErrorText(const char *text);
    void Clear();

  private:
    StatusBar() = default;
    StatusBarImplementation *m_Implementation = nullptr;
  };
} // namespace vorn

#endif
