#ifndef vornDataInteractor_h
#define vornDataInteractor_h

#include "vornEventStateMachine.h"

namespace vorn
{
  class DataNode;

  /** A state machine bound to one data node. The node holds its interactor
   *  (DataNode::GetDataInteractor) and the renderers' dispatchers offer
   *  events to the interactors of the nodes they show. The interactor does not
   *  keep its node alive; when the node goes, GetDataNode gives null. */
  class DataInteractor : public EventStateMachine
  {
  public:
    vornClassMacro(DataInteractor, EventStateMachine);
    itkFactorylessNewMacro(Self);

    /** Binds the interactor to the node (null unbinds): the previous node
     *  loses it, the interactor the new node held before is unbound, then
     *  DataNodeChanged runs. Interactors may switch their node from inside
     *  their own actions. */
    void SetDataNode(DataNode *node);
    DataNode *GetDataNode() const { return m_DataNode; }

    /** The node's int property "layer" (0 when absent or without node):
     *  dispatchers offer events to higher layers first. */
    int GetLayer() const;

  protected:
    DataInteractor();
    ~DataInteractor() override;

    /** Called after every SetDataNode. */
    virtual void DataNodeChanged();

  private:
    void Detach();
    void NodeDeleted();

    DataNode *m_DataNode = nullptr;
    unsigned long m_DeleteObserver = 0;
  };
} // namespace vorn

#endif
