#ifndef vornStreamlineInteractor_h
#define vornStreamlineInteractor_h

#include "vornDataInteractor.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornStreamlinePicker.h"

namespace vorn
{
  class InteractionEvent;
  class StateMachineAction;

  /** Labels single streamlines by hand: a right click with Shift moves the
   *  to-label streamline under the pointer to the negative bundle (red), with
   *  Alt to the positive bundle (green); with Ctrl+Shift or Ctrl+Alt a
   *  negative or positive streamline goes back to the to-label bundle. The
   *  hover draws the to-label streamline under the pointer green.
   *
   *  Load "Streamline3DStates.xml" and "Streamline3DConfig.xml" of the module
   *  "VornFiberDissection", then set the negative, positive and to-label
   *  node (last: it becomes the data node). Events before all three nodes
   *  hold fiber bundles change nothing. Reports through the log only. */
  class StreamlineInteractor : public DataInteractor
  {
  public:
    vornClassMacro(StreamlineInteractor, DataInteractor);
    itkFactorylessNewMacro(Self);

    void SetNegativeNode(DataNode *node);
    void SetPositiveNode(DataNode *node);
    void SetToLabelNode(DataNode *node);
    /** The to-label bundle is a classifier's prediction. */
    void LabelfromPrediction(bool flag);

    bool CheckSelection(const InteractionEvent *event);
    void SelectStreamline(StateMachineAction *, InteractionEvent *event);
    void AddStreamlinePosBundle(StateMachineAction *, InteractionEvent *event);
    void AddStreamlineNegBundle(StateMachineAction *, InteractionEvent *event);
    void AddPosStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event);
    void AddNegStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event);

  protected:
    StreamlineInteractor();
    ~StreamlineInteractor() override;
    void ConnectActionsAndFunctions() override;

  private:
    StreamlinePicker::PickerMap m_Pickers;
    FiberBundle::Pointer m_NegativeBundle;
    FiberBundle::Pointer m_PositiveBundle;
    FiberBundle::Pointer m_ToLabelBundle;
    bool m_LabelFromPrediction = false;
    DataNode::Pointer m_NegativeNode;
    DataNode::Pointer m_PositiveNode;
    DataNode::Pointer m_ToLabelNode;
  };
} // namespace vorn

#endif
