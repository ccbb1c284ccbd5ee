/*
 * Replaces the fiber extraction of the base class by a conversion of both spheres into label
 * images. The second confirmation leads to CreateSegmentation, which runs Segment for the start
 * and then the end sphere, each time through a binary image on the reference grid. The image, the
 * sphere nodes and the ROI nodes must be set by then; the tractogram of the base class is not
 * used.
 */
#include "vornSphereSegmentationInteractor.h"

#include "vornLabelSetImage.h"
#include "vornLog.h"
#include "vornSurface.h"
#include "vornSurfaceToImageFilter.h"

namespace
{
  /** The binary image of the surface on the reference grid, or null. */
  vorn::Image::Pointer ToBinaryImage(const vorn::Surface *surface, const vorn::Image *reference)
  {
    auto filter = vorn::SurfaceToImageFilter::New();
    filter->MakeOutputBinaryOn();
    filter->SetInput(surface);
    filter->SetImage(reference);
    try
    {
      // An ITK exception ends here as a null result, which Segment turns into an error message;
      // exceptions of other types pass on to the caller.
      filter->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      VORN_INFO << "Surface to image conversion: " << e.GetDescription();
      return nullptr;
    }
    // The returned smart pointer takes its reference before the local filter is released, which
    // keeps the image alive.
    return filter->GetOutput();
  }

  /** The sphere's segmentation into the ROI node, named after the sphere
   *  node + "_ROI"; false (logged) when the surface gives no image. */
  bool Segment(const vorn::Surface *sphere,
               const vorn::Image *reference,
               vorn::DataNode *roiNode,
               const vorn::DataNode *sphereNode,
               const char *failure)
  {
    vorn::Image::Pointer binary = ToBinaryImage(sphere, reference);
    if (binary.IsNull())
    {
      VORN_ERROR << failure;
      return false;
    }
    auto labels = vorn::LabelSetImage::New();
    labels->InitializeByLabeledImage(binary);
    roiNode->SetData(labels);
    std::string name;
    sphereNode->GetStringProperty("name", name);
    // A sphere node named "Start" gives "Start_ROI"; a name the ROI node had before is
    // overwritten.
    roiNode->SetStringProperty("name", name + "_ROI");
    return true;
  }
} // namespace

vorn::SphereSegmentationInteractor::SphereSegmentationInteractor() = default;

vorn::SphereSegmentationInteractor::~SphereSegmentationInteractor() = default;

void vorn::SphereSegmentationInteractor::SetImage(Image::Pointer image)
{
  m_Image = image;
}

void vorn::SphereSegmentationInteractor::StartEndSurfaceNodes(DataNode::Pointer startNode, DataNode::Pointer endNode)
{
  m_StartSurfaceNode = startNode;
  m_EndSurfaceNode = endNode;
}

void vorn::SphereSegmentationInteractor::EndCreationStart(StateMachineAction *, InteractionEvent *)
{
  // ConfirmSphere returns false for the start sphere, so nothing is converted until the end sphere
  // is confirmed too.
  if (this->ConfirmSphere())
    this->CreateSegmentation();
}

void vorn::SphereSegmentationInteractor::CreateSegmentation()
{
  VORN_INFO << "Start Create Segmentation";
  if (m_Image.IsNull() || m_StartNode.IsNull() || m_EndNode.IsNull() || m_StartSurfaceNode.IsNull() ||
      m_EndSurfaceNode.IsNull())
  {
    VORN_ERROR << "Required objects are missing.";
    return;
  }
  auto *start = dynamic_cast<Surface *>(m_StartNode->GetData());
  auto *end = dynamic_cast<Surface *>(m_EndNode->GetData());
  if (start == nullptr || end == nullptr)
  {
    VORN_ERROR << "Required surface data is missing.";
    return;
  }

  // The end sphere is converted only if the start sphere succeeded. A failure of either leaves
  // both spheres visible; if the end sphere fails, the start ROI node already holds its labels.
  if (!Segment(start, m_Image, m_StartSurfaceNode, m_StartNode, "Convert Start Surface to binary image failed") ||
      !Segment(end, m_Image, m_EndSurfaceNode, m_EndNode, "Convert End Surface to binary image failed"))
    return;
  m_StartNode->SetVisibility(false);
  m_EndNode->SetVisibility(false);
}
