#ifndef vornAntiAliasing_h
#define vornAntiAliasing_h

namespace vorn
{
  /** Anti-aliasing of every render window of the process (RenderingManager). */
  enum class AntiAliasing
  {
    None = 0,
    FastApproximate = 1
  };
} // namespace vorn

#endif
