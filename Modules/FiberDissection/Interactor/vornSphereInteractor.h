#ifndef vornSphereInteractor_h
#define vornSphereInteractor_h

#include "vornDataInteractor.h"
#include "vornDataNode.h"
#include "vornFiberBundle.h"

namespace vorn
{
  class InteractionEvent;
  class StateMachineAction;

  /** Draws a start and an end sphere with the mouse (middle click places a
   *  centre, moving sets the radius, a middle click confirms, a right click
   *  drops the sphere being drawn) and then copies the streamlines of a
   *  tractogram that run from one sphere to the other, either way, into a
   *  subset bundle. A sphere node holds a vorn::Surface: a sphere of radius
   *  "zone.size" around (0, 0, 0) whose geometry origin is the centre.
   *
   *  Load "SphereInteractionsStates.xml" and "SphereInteractionsConfig.xml" of
   *  the module "VornFiberDissection", then call workingBundleNode and
   *  StartEndNodes. Reports through the log only. */
  class SphereInteractor : public DataInteractor
  {
  public:
    vornClassMacro(SphereInteractor, DataInteractor);
    itkFactorylessNewMacro(Self);

    /** Bool node property: false while a sphere is drawn, true once confirmed. */
    static const char *const DATANODE_PROPERTY_CREATED;
    /** Float node property: the sphere radius in mm. */
    static const char *const DATANODE_PROPERTY_SIZE;

    /** Keeps both sphere nodes and makes the start node the data node. */
    void StartEndNodes(DataNode::Pointer startNode, DataNode::Pointer endNode);
    /** The tractogram to select from and the node whose bundle receives the selection. */
    void workingBundleNode(DataNode::Pointer bundleNode, DataNode::Pointer subsetNode);

    void AddCenter(StateMachineAction *, InteractionEvent *event);
    void ChangeRadius(StateMachineAction *, InteractionEvent *event);
    void AbortCreation(StateMachineAction *, InteractionEvent *event);
    /** Confirms the sphere being drawn: after the start sphere the end node
     *  becomes the data node; after the end sphere the fibers are extracted. */
    virtual void EndCreationStart(StateMachineAction *, InteractionEvent *event);

    /** The subset bundle becomes the working bundle's streamlines with one end
     *  in each sphere (by the spheres' bounding boxes), in source order with
     *  their weights; spheres and tractogram are hidden. */
    void ExtractFibers();

    /** Replaces the node's data by a new surface: a sphere of the node's
     *  "zone.size" around (0, 0, 0), at the origin the old data had. */
    static void UpdateSurface(DataNode::Pointer node);

  protected:
    SphereInteractor();
    ~SphereInteractor() override;
    void ConnectActionsAndFunctions() override;
    /** A data node without data gets an empty surface. */
    void DataNodeChanged() override;

    /** The common part of confirming a sphere: marks it created and returns
     *  true when it was the end sphere (the names of the data node and the
     *  start node differ); otherwise the end node becomes the data node. */
    bool ConfirmSphere();

    DataNode::Pointer m_StartNode;
    DataNode::Pointer m_EndNode;
    DataNode::Pointer m_WorkingBundleNode;
    DataNode::Pointer m_SubsetNode;
    FiberBundle::Pointer m_WorkingBundle;
    FiberBundle::Pointer m_SubsetBundle;
  };
} // namespace vorn

#endif
