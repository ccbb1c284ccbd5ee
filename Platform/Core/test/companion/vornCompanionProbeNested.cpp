// The companion that libVornCompanionProbe loads while it loads.
#include "vornCompanionProbe.h"

int vornCompanionProbeNestedLoads = 0;

namespace
{
  const bool counted = (++vornCompanionProbeNestedLoads, true);
} // namespace

int vornCompanionProbeNestedCount()
{
  return vornCompanionProbeNestedLoads;
}
