// A library that says it was loaded, for the companion library loader test.
// Its initialiser reaches the loader again while the library loads: it loads
// itself (already being loaded) and another companion, and calls that one.
#include "vornCompanionProbe.h"

#include "vornCompanionLibrary.h"

int vornCompanionProbeLoads = 0;

namespace
{
  int nestedSeen = -1;

  int Loads()
  {
    return vornCompanionProbeLoads;
  }

  const CompanionProbeInterface probeInterface{&Loads};

  struct CountLoad
  {
    CountLoad()
    {
      ++vornCompanionProbeLoads;
      vorn::LoadCompanionLibrary("VornCompanionProbe");
      nestedSeen = VORN_COMPANION_FUNCTION("VornCompanionProbeNested", vornCompanionProbeNestedCount)();
    }
  };
  const CountLoad countLoad;
} // namespace

int vornCompanionProbeCount()
{
  return vornCompanionProbeLoads;
}

const CompanionProbeInterface *vornCompanionProbeInterface()
{
  return &probeInterface;
}

int vornCompanionProbeNestedSeen()
{
  return nestedSeen;
}
