#ifndef vornWorkbenchUtil_h
#define vornWorkbenchUtil_h

namespace vorn
{
  namespace WorkbenchUtil
  {
    /** What asking for the render window part may do besides returning it
     *  (flags). OPEN brings up the render windows when none are shown. */
    enum IRenderWindowPartStrategy
    {
      NONE = 0x00000000,
      BRING_TO_FRONT = 0x00000001,
      ACTIVATE = 0x00000002,
      OPEN = 0x00000004
    };
  } // namespace WorkbenchUtil
} // namespace vorn

#endif
