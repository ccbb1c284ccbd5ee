#include "vornDisplayInteraction.h"

#include "vornDisplayActionEventBroadcast.h"

void vorn::EnsureDisplayInteraction()
{
  // Kept to the end of the process: the dispatchers' observer list may be
  // gone before static objects are destroyed.
  static DisplayActionEventBroadcast *const display = []()
  {
    DisplayActionEventBroadcast::Pointer broadcast = DisplayActionEventBroadcast::New();
    broadcast->LoadStateMachine("DisplayInteraction.xml");
    broadcast->SetEventConfig("DisplayConfigVornBase.xml");
    broadcast->AddEventConfig("DisplayConfigCrosshair.xml");
    broadcast->Register();
    return broadcast.GetPointer();
  }();
  (void)display;
}
