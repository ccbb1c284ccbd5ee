/*
 * Answers class tests by searching the event's class hierarchy for an exactly equal name.
 */
#include "vornInteractionEvent.h"

#include <algorithm>

bool vorn::InteractionEvent::IsOfClass(const std::string &className) const
{
  const std::vector<std::string> hierarchy = this->GetClassHierarchy();
  return std::find(hierarchy.begin(), hierarchy.end(), className) != hierarchy.end();
}
