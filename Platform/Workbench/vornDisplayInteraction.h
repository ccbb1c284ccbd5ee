#ifndef vornDisplayInteraction_h
#define vornDisplayInteraction_h

namespace vorn
{
  /** Starts the one display interaction of the process (crosshair by a left
   *  press or drag in a 2-D window, the wheel steps one slice, a middle drag
   *  pans, a right drag zooms) for the events of every renderer's
   *  dispatcher. Later calls do nothing; it lasts until the process ends. */
  void EnsureDisplayInteraction();
} // namespace vorn

#endif
