#ifndef vornUserMessageScan_h
#define vornUserMessageScan_h

#include <QString>

namespace vorn
{
  /** Messages shown to users speak of inputs and choices, not of the code:
   *  no source file and line, no ITK error prefix, class or object address,
   *  no ITK pixel-type name ("vector (short)"). */
  namespace UserMessageScan
  {
    /** What in the text shows internals ("" when nothing does). */
    QString FindInternals(const QString &text);

    /** Makes the test program check, when its tests are done, every message
     *  the dialog recorders recorded; each offending one fails the program.
     *  Call once, before the tests run (a static initialiser will do). */
    bool Install();
  } // namespace UserMessageScan
} // namespace vorn

#endif
