/*
 * Sorts streamlines by mouse click between a bundle to label, a positive one and a negative one.
 * The state machine asks CheckSelection whether the pointer is over a streamline, and the click
 * actions hand their source, destination and colour to ClickMove, which picks one fiber and moves
 * it. The handlers share one set of pickers and first ask HasBundles about the three bundles,
 * doing nothing when it says no. The setters must therefore have run with nodes that hold fiber
 * bundles.
 */
#include "vornStreamlineInteractor.h"

#include "vornBaseRenderer.h"
#include "vornInteractionPositionEvent.h"
#include "vornLog.h"
#include "vornMessage.h"
#include "vornStreamlineLabelling.h"

namespace labelling = vorn::streamline_labelling;

vorn::StreamlineInteractor::StreamlineInteractor() = default;

vorn::StreamlineInteractor::~StreamlineInteractor() = default;

void vorn::StreamlineInteractor::SetNegativeNode(DataNode *node)
{
  // Node and bundle are stored together, the bundle as the node holds it now; if the node's data
  // is replaced later, the setter has to be called again. A null node clears both.
  m_NegativeNode = node;
  m_NegativeBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
  VORN_INFO << "Negative Node added";
}

void vorn::StreamlineInteractor::SetPositiveNode(DataNode *node)
{
  m_PositiveNode = node;
  m_PositiveBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
  VORN_INFO << "Positive Node added";
}

void vorn::StreamlineInteractor::SetToLabelNode(DataNode *node)
{
  m_ToLabelNode = node;
  // Hovering looks at the data node, so it starts on the bundle to label until a click move
  // changes it.
  this->SetDataNode(node);
  m_ToLabelBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
  VORN_INFO << "Label node added";
}

void vorn::StreamlineInteractor::LabelfromPrediction(bool flag)
{
  // The flag is passed on to the hover and selection helpers, and it also stops the rebuild after
  // a move out of the bundle to label.
  m_LabelFromPrediction = flag;
}

void vorn::StreamlineInteractor::ConnectActionsAndFunctions()
{
  // The condition and action names must match those of the state machine. Names with "tolabel"
  // stand for the moves back into the bundle to label.
  AddConditionFunction("isoverstreamline", MessageDelegate1<Self, const InteractionEvent *, bool>(this, &Self::CheckSelection));
  AddActionFunction("selectstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::SelectStreamline));
  AddActionFunction("addnegstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddStreamlineNegBundle));
  AddActionFunction("addposstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddStreamlinePosBundle));
  AddActionFunction(
    "addnegtolabelstreamline",
    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddNegStreamlinetolabelsBundle));
  AddActionFunction(
    "addpostolabelstreamline",
    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddPosStreamlinetolabelsBundle));
}

bool vorn::StreamlineInteractor::CheckSelection(const InteractionEvent *event)
{
  // A negative answer here keeps the pickers from being used before the bundles are set.
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return false;
  return labelling::CheckSelection(m_Pickers, this->GetDataNode(), m_LabelFromPrediction, event);
}

void vorn::StreamlineInteractor::SelectStreamline(StateMachineAction *, InteractionEvent *event)
{
  if (labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    labelling::SelectStreamline(m_Pickers, this->GetDataNode(), m_ToLabelBundle, m_LabelFromPrediction, event);
}

namespace
{
  /** The steps every click move shares; the pick node becomes the data node. */
  template <class Interactor>
  void ClickMove(Interactor *interactor,
                 vorn::StreamlinePicker::PickerMap &pickers,
                 const char *message,
                 vorn::DataNode *pickNode,
                 vorn::FiberBundle *source,
                 vorn::FiberBundle *destination,
                 const unsigned char *colour,
                 vorn::FiberBundle *rebuild,
                 vorn::InteractionEvent *event)
  {
    VORN_INFO << message;
    // Done before the event is examined, so even a click that hits nothing switches the data node,
    // and with it the bundle that hovering looks at.
    interactor->SetDataNode(pickNode);
    auto *position = dynamic_cast<vorn::InteractionPositionEvent *>(event);
    if (position == nullptr)
    {
      VORN_INFO << "no position";
      return;
    }
    if (position->GetSender() && position->GetSender()->GetMapperID() == vorn::BaseRenderer::Standard2D)
      VORN_INFO << "2D";
    // The index counts fibers of the bundle in pickNode, so pickNode and source must belong
    // together. Index 0 is a valid fiber; only a negative value means that nothing was hit.
    const vtkIdType fiber = vorn::StreamlinePicker::PickFiber(pickers, pickNode, event);
    if (fiber < 0)
    {
      VORN_INFO << "Nothing picked";
      labelling::RequestRedraw();
      return;
    }
    // The picked index is used at once, while the source bundle is still as it was when picked.
    labelling::Move(source, fiber, destination, colour);
    // A null pointer means that this move needs no rebuild.
    if (rebuild)
      labelling::Rebuild(rebuild);
    labelling::RequestRedraw();
  }
} // namespace

void vorn::StreamlineInteractor::AddStreamlinePosBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  // Takes the fiber out of the bundle to label and colours it green. That bundle is rebuilt
  // afterwards only while labels do not come from a prediction.
  ClickMove(this, m_Pickers, "PositiveBundle clicked", m_ToLabelNode, m_ToLabelBundle, m_PositiveBundle,
            labelling::Green, m_LabelFromPrediction ? nullptr : m_ToLabelBundle.GetPointer(), event);
}

void vorn::StreamlineInteractor::AddStreamlineNegBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  // The same move as for the positive bundle, with red and the negative bundle as destination.
  ClickMove(this, m_Pickers, "NegativeBundle clicked", m_ToLabelNode, m_ToLabelBundle, m_NegativeBundle,
            labelling::Red, m_LabelFromPrediction ? nullptr : m_ToLabelBundle.GetPointer(), event);
}

void vorn::StreamlineInteractor::AddPosStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  // The way back: the pick is made in the positive node, which becomes the data node, and the
  // fiber returns in white without a rebuild.
  ClickMove(this, m_Pickers, "TolabelBundle clicked", m_PositiveNode, m_PositiveBundle, m_ToLabelBundle,
            labelling::White, nullptr, event);
}

void vorn::StreamlineInteractor::AddNegStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  // The same way back, picked from the negative node.
  ClickMove(this, m_Pickers, "TolabelBundle clicked", m_NegativeNode, m_NegativeBundle, m_ToLabelBundle,
            labelling::White, nullptr, event);
}
