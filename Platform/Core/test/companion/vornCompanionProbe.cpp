// A library that only says it was loaded, for the companion library loader test.
extern "C" int vornCompanionProbeLoads = 0;

namespace
{
  const bool counted = (++vornCompanionProbeLoads, true);
} // namespace
