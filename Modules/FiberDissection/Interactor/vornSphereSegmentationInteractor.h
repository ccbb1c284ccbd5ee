#ifndef vornSphereSegmentationInteractor_h
#define vornSphereSegmentationInteractor_h

#include "vornImage.h"
#include "vornSphereInteractor.h"

namespace vorn
{
  /** The sphere interactor whose last step turns the two confirmed spheres
   *  into segmentations (label-set images on the grid of a reference image)
   *  in the start and end ROI nodes, named after the sphere nodes + "_ROI".
   *
   *  Load "SphereSegmentationInteractionsStates.xml" and
   *  "SphereSegmentationInteractionsConfig.xml" of the module
   *  "VornFiberDissection", then call SetImage, StartEndNodes and
   *  StartEndSurfaceNodes. Failures are logged at level Error. */
  class SphereSegmentationInteractor : public SphereInteractor
  {
  public:
    vornClassMacro(SphereSegmentationInteractor, SphereInteractor);
    itkFactorylessNewMacro(Self);

    void SetImage(Image::Pointer image);
    void StartEndSurfaceNodes(DataNode::Pointer startNode, DataNode::Pointer endNode);
    void CreateSegmentation();
    void EndCreationStart(StateMachineAction *, InteractionEvent *event) override;

  protected:
    SphereSegmentationInteractor();
    ~SphereSegmentationInteractor() override;

  private:
    DataNode::Pointer m_StartSurfaceNode;
    DataNode::Pointer m_EndSurfaceNode;
    Image::Pointer m_Image;
  };
} // namespace vorn

#endif
