#ifndef vornStatusBarImplementation_h
#define vornStatusBarImplementation_h

namespace vorn
{
  /** A back end of vorn::StatusBar. Called in the GUI thread only. */
  class StatusBarImplementation
  {
  public:
    virtual ~StatusBarImplementation() = default;
    /** Shows the text; a timeout of 0 keeps it until the next text. */
    virtual void DisplayText(const char *text, int timeoutMilliseconds) = 0;
    /** Shows an error text until the next text; plain text unless the back end marks errors. */
    virtual void DisplayErrorText(const char *text) { this->DisplayText(text, 0); }
    virtual void Clear() = 0;
  };
} // namespace vorn

#endif
