/*
 * Lets at most one data interactor take each event of a renderer and passes untaken events to
 * process-wide observers. ProcessEvent collects the enabled interactors from the data storage,
 * sorts them by layer and offers the event until one accepts it. The observer list is shared by
 * all dispatchers, while a static hook object supplies renderers with their dispatcher.
 */
#include "vornDispatcher.h"

#include "vornBaseRenderer.h"
#include "vornDataInteractor.h"
#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornInteractionEvent.h"
#include "vornInteractionEventObserver.h"

#include <algorithm>
#include <vector>

namespace
{
  // Built on the first call, so registration works in whatever order static objects are
  // constructed.
  std::vector<vorn::InteractionEventObserver *> &Observers()
  {
    static std::vector<vorn::InteractionEventObserver *> observers;
    return observers;
  }

  // Every renderer, also one made before this library was loaded, gets a
  // dispatcher; the hook goes with the library.
  void GiveDispatcher(vorn::BaseRenderer *renderer)
  {
    if (renderer && !renderer->GetDispatcher())
      renderer->SetDispatcher(vorn::Dispatcher::New(renderer).GetPointer());
  }

  // Loading the library constructs the static instance and unloading destroys it, so the hook
  // never points to a function that is gone.
  struct DispatcherHook
  {
    DispatcherHook() { vorn::BaseRenderer::SetRendererCreatedHook(&GiveDispatcher); }
    ~DispatcherHook() { vorn::BaseRenderer::SetRendererCreatedHook(nullptr); }
  } dispatcherHook;
} // namespace

vorn::Dispatcher::Pointer vorn::Dispatcher::New(BaseRenderer *renderer)
{
  // The new object starts with one reference and the smart pointer adds a second; UnRegister
  // leaves one, held by the returned pointer.
  Pointer dispatcher = new Dispatcher(renderer);
  dispatcher->UnRegister();
  return dispatcher;
}

vorn::Dispatcher::~Dispatcher() = default;

bool vorn::Dispatcher::ProcessEvent(InteractionEvent *event)
{
  if (!event)
    return false;
  InteractionEvent::Pointer keepEvent = event;
  struct Candidate
  {
    DataNode::Pointer node;
    DataInteractor::Pointer interactor;
    int layer;
  };
  std::vector<Candidate> candidates;
  if (DataStorage *storage = m_Renderer ? m_Renderer->GetDataStorage() : nullptr)
  {
    DataStorage::SetOfObjects::ConstPointer nodes = storage->GetAll();
    for (auto it = nodes->Begin(); it != nodes->End(); ++it)
    {
      DataNode *node = it->Value();
      auto *interactor = node ? dynamic_cast<DataInteractor *>(node->GetDataInteractor()) : nullptr;
      if (interactor && interactor->IsInteractionEnabled())
        candidates.push_back({node, interactor, interactor->GetLayer()});
    }
  }
  // Layers 0, 5, 5 in storage order are offered as 5, 5, 0, the equal ones keeping their order.
  std::stable_sort(candidates.begin(),
                   candidates.end(),
                   [](const Candidate &a, const Candidate &b) { return a.layer > b.layer; });
  bool handled = false;
  // The node is asked for at each offer, since condition functions of an earlier, refused offer
  // may have rebound the interactor.
  for (const Candidate &candidate : candidates)
  {
    // An earlier offer may have switched this one off.
    if (candidate.interactor->IsInteractionEnabled() &&
        candidate.interactor->HandleEvent(event, candidate.interactor->GetDataNode()))
    {
      handled = true;
      break;
    }
  }
  if (!handled)
  {
    // Iterates over a copy, because Notify may change the shared list. An observer added meanwhile
    // misses this event.
    const std::vector<InteractionEventObserver *> observers = Observers();
    for (InteractionEventObserver *observer : observers)
    {
      const auto &current = Observers();
      // Membership is checked before the pointer is used: an observer unregistered by an earlier
      // Notify may already be destroyed.
      if (std::find(current.begin(), current.end(), observer) != current.end() && observer->IsEnabled())
        observer->Notify(event, false);
    }
  }
  return handled;
}

void vorn::Dispatcher::RegisterInteractionEventObserver(InteractionEventObserver *observer)
{
  auto &observers = Observers();
  if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void vorn::Dispatcher::UnregisterInteractionEventObserver(InteractionEventObserver *observer)
{
  auto &observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}
