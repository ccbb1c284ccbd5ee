#ifndef vornStreamlineInteractorBrush_h
#define vornStreamlineInteractorBrush_h

#include "vornDataInteractor.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"
#include "vornStreamlinePicker.h"

namespace vorn
{
  class InteractionEvent;
  class StateMachineAction;

  /** The brush form of StreamlineInteractor: dragging with the right button
   *  and Shift moves every to-label streamline the pointer passes to the
   *  negative bundle, with Alt to the positive bundle, and with Ctrl moves
   *  negative and positive streamlines back to the to-label bundle; one
   *  streamline per event and bundle. With LabelfromPrediction the to-label
   *  bundle is a prediction: it is not rebuilt or recoloured, and a negative
   *  stroke only takes streamlines out of it.
   *
   *  Load "StreamlineBrush3DStates.xml" and "StreamlineBrush3DConfig.xml" of
   *  the module "VornFiberDissection", then set the negative, positive and
   *  to-label node (last: it becomes the data node). */
  class StreamlineInteractorBrush : public DataInteractor
  {
  public:
    vornClassMacro(StreamlineInteractorBrush, DataInteractor);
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
    void AddStreamlinetolabelsBundle(StateMachineAction *, InteractionEvent *event);

  protected:
    StreamlineInteractorBrush();
    ~StreamlineInteractorBrush() override;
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
