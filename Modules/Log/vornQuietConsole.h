#ifndef vornQuietConsole_h
#define vornQuietConsole_h

namespace vorn
{
  /** Quiets the console log back-ends for the records of the thread that
   *  holds it, while it lives (scopes nest): records of level Info and Debug,
   *  the chatter of loaders and writers, are not printed, and warnings,
   *  errors and fatal records go to standard error instead of standard
   *  output. An app that loads quietly thus still shows what a reader warns
   *  about. Other back-ends get every record as before, other threads'
   *  records are printed as before, and no stream is redirected. */
  class QuietConsole
  {
  public:
    QuietConsole();
    ~QuietConsole();
    QuietConsole(const QuietConsole &) = delete;
    QuietConsole &operator=(const QuietConsole &) = delete;

    /** Whether a QuietConsole lives on the calling thread. */
    static bool IsActive();
  };
} // namespace vorn

#endif
