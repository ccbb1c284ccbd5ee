// A library that only says it was loaded, for the companion library loader test.
extern "C" int vornCompanionProbeLoads = 0;

/** What the test finds by name: the number of loads. */
extern "C" int vornCompanionProbeCount()
{
  return vornCompanionProbeLoads;
}

namespace
{
  const bool counted = (++vornCompanionProbeLoads, true);
} // namespace
