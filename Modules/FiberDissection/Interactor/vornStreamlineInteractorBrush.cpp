/*
 * Turns brush events into edits of three fiber bundles, one picked streamline per event and
 * bundle. The setters fill the shared state: a node and the bundle taken from it for each role.
 * Every edit handler first checks that all three bundles exist, then picks in a node, changes the
 * bundles through the labelling functions and asks for a redraw. A picked index holds only until
 * its bundle is edited, so each handler uses it up before it returns.
 */
#include "vornStreamlineInteractorBrush.h"

#include "vornMessage.h"
#include "vornStreamlineLabelling.h"

namespace labelling = vorn::streamline_labelling;

vorn::StreamlineInteractorBrush::StreamlineInteractorBrush() = default;

vorn::StreamlineInteractorBrush::~StreamlineInteractorBrush() = default;

// The bundle is read from the node here and kept, so data put into the node later is used only
// after another call. A null node, or one without a fiber bundle, leaves the bundle null, and the
// handlers then ignore events.
void vorn::StreamlineInteractorBrush::SetNegativeNode(DataNode *node)
{
  m_NegativeNode = node;
  m_NegativeBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
}

void vorn::StreamlineInteractorBrush::SetPositiveNode(DataNode *node)
{
  m_PositiveNode = node;
  m_PositiveBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
}

void vorn::StreamlineInteractorBrush::SetToLabelNode(DataNode *node)
{
  m_ToLabelNode = node;
  // The hover condition and the hover action pick in this node.
  this->SetDataNode(node);
  m_ToLabelBundle = node ? dynamic_cast<FiberBundle *>(node->GetData()) : nullptr;
}

void vorn::StreamlineInteractorBrush::LabelfromPrediction(bool flag)
{
  m_LabelFromPrediction = flag;
}

void vorn::StreamlineInteractorBrush::ConnectActionsAndFunctions()
{
  // The strings are the names under which the state machine finds these methods, so they have to
  // agree with the loaded states.
  AddConditionFunction("isoverstreamline", MessageDelegate1<Self, const InteractionEvent *, bool>(this, &Self::CheckSelection));
  AddActionFunction("selectstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::SelectStreamline));
  AddActionFunction("addnegstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddStreamlineNegBundle));
  AddActionFunction("addposstreamline",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddStreamlinePosBundle));
  AddActionFunction(
    "addtolabelstreamline",
    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddStreamlinetolabelsBundle));
}

bool vorn::StreamlineInteractorBrush::CheckSelection(const InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return false;
  return labelling::CheckSelection(m_Pickers, this->GetDataNode(), m_LabelFromPrediction, event);
}

void vorn::StreamlineInteractorBrush::SelectStreamline(StateMachineAction *, InteractionEvent *event)
{
  if (labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    labelling::SelectStreamline(m_Pickers, this->GetDataNode(), m_ToLabelBundle, m_LabelFromPrediction, event);
}

void vorn::StreamlineInteractorBrush::AddStreamlinePosBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  // A move back to the to-label bundle leaves the positive node as data node; this makes the
  // to-label node current again for the hover.
  this->SetDataNode(m_ToLabelNode);
  const vtkIdType fiber = StreamlinePicker::PickFiber(m_Pickers, m_ToLabelNode, event);
  if (fiber >= 0)
  {
    labelling::Move(m_ToLabelBundle, fiber, m_PositiveBundle, labelling::Green);
    // Rebuilding paints the remaining to-label streamlines white, which also wipes the green of
    // the hover. A prediction skips this and keeps its own colours.
    if (!m_LabelFromPrediction)
      labelling::Rebuild(m_ToLabelBundle);
  }
  labelling::RequestRedraw();
}

void vorn::StreamlineInteractorBrush::AddStreamlineNegBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  this->SetDataNode(m_ToLabelNode);
  const vtkIdType fiber = StreamlinePicker::PickFiber(m_Pickers, m_ToLabelNode, event);
  if (fiber >= 0)
  {
    labelling::Fibers negatives;
    labelling::AppendAll(negatives, m_NegativeBundle);
    // The copy has to come before the removal: afterwards the same index names the next
    // streamline, or none if it was the last.
    labelling::AppendOne(negatives, m_ToLabelBundle, fiber);
    labelling::Remove(m_ToLabelBundle, fiber);
    // Correcting a prediction: the stroke only takes streamlines out of it.
    if (!m_LabelFromPrediction)
    {
      labelling::Assign(m_NegativeBundle, negatives, labelling::Red);
      labelling::Rebuild(m_ToLabelBundle);
    }
  }
  labelling::RequestRedraw();
}

void vorn::StreamlineInteractorBrush::AddStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event)
{
  if (!labelling::HasBundles(m_ToLabelBundle, m_PositiveBundle, m_NegativeBundle))
    return;
  const std::pair<DataNode *, FiberBundle *> passes[] = {{m_NegativeNode, m_NegativeBundle},
                                                         {m_PositiveNode, m_PositiveBundle}};
  // Both bundles are tried for one event, negative first, so a single event can bring back one
  // streamline from each.
  for (const auto &pass : passes)
  {
    this->SetDataNode(pass.first);
    const vtkIdType fiber = StreamlinePicker::PickFiber(m_Pickers, pass.first, event);
    if (fiber < 0)
      continue;
    labelling::Fibers toLabel;
    labelling::AppendAll(toLabel, m_ToLabelBundle);
    labelling::AppendOne(toLabel, pass.second, fiber);
    // With null the gathered colours stay, so a streamline returned to a prediction keeps the
    // colour it had in the bundle it leaves; otherwise the whole to-label bundle turns white.
    labelling::Assign(m_ToLabelBundle, toLabel, m_LabelFromPrediction ? nullptr : labelling::White);
    labelling::Remove(pass.second, fiber);
  }
  labelling::RequestRedraw();
}
