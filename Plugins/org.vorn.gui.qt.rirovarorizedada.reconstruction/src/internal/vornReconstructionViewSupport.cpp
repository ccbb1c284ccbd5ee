/*
 * Holds the steps the reconstruction views share: reading a node's image, running a filter as a
 * job, adding results, and showing the B0 threshold. The preview extracts a b0 image, thresholds
 * it and stores the mask in a child node of the DWI. Removal finds that node again by its name and
 * its "helper object" flag, so both functions have to agree on the two.
 */
#include "vornReconstructionViewSupport.h"

#include "QvornJobRunner.h"
#include "itkB0ImageExtractionImageFilter.h"
#include "vornImageToItk.h"
#include "vornRenderingManager.h"
#include "vornStringProperty.h"

#include <itkBinaryThresholdImageFilter.h>
#include <itkVectorImage.h>

#include <vector>

QString QStringFromCString(const char *text)
{
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

void vorn::BuildDisplayColours(Image *model)
{
  // Called only for its side effect; the returned VTK image is not used.
  model->GetVtkImageData(0, 0);
}

vorn::DataNode::Pointer vorn::AddResultNode(DataStorage *storage,
                                            BaseData *data,
                                            const std::string &name,
                                            DataNode *parent)
{
  DataNode::Pointer node = DataNode::New();
  node->SetData(data);
  node->SetName(name);
  storage->Add(node, parent);
  return node;
}

void vorn::RunFilter(QWidget *busy, const QString &text, itk::ProcessObject *filter)
{
  QvornJobRunner::Run(busy,
                      text,
                      [filter](const QvornJobRunner::ProgressFunction &progress)
                      {
                        QvornJobRunner::ObserveProgress(filter, progress);
                        filter->Update();
                      });
}

itk::SmartPointer<itk::VectorImage<short, 3>> vorn::ItkDwiOf(const Image *dwi)
{
  auto view = ImageToItk<itk::VectorImage<short, 3>>::New();
  view->SetInput(dwi);
  view->Update();
  // The smart pointer keeps the output alive after the local converter is gone.
  return view->GetOutput();
}

vorn::Image *vorn::GetImage(const DataNode *node)
{
  return node == nullptr ? nullptr : dynamic_cast<Image *>(node->GetData());
}

void vorn::PreviewB0Threshold(DataStorage *storage, DataNode *dwiNode, short threshold)
{
  Image *dwi = GetImage(dwiNode);
  if (dwi == nullptr)
    return;
  itk::VectorImage<short, 3>::Pointer itkDwi = ItkDwiOf(dwi);

  auto b0 = itk::B0ImageExtractionImageFilter<short, short>::New();
  b0->SetInput(itkDwi);
  b0->SetInputDirections(DiffusionPropertyHelper::GetGradientContainer(dwi));
  b0->SetReferenceBValue(DiffusionPropertyHelper::GetReferenceBValue(dwi));
  b0->Update();

  using ShortImage = itk::Image<short, 3>;
  auto threshold_ = itk::BinaryThresholdImageFilter<ShortImage, ShortImage>::New();
  threshold_->SetInput(b0->GetOutput());
  // The lower bound counts as inside, and the upper bound stays at its default, the largest short.
  // With a threshold of 30, a voxel of 29 is outside and becomes 1, while one of 30 is inside and
  // becomes 0.
  threshold_->SetLowerThreshold(threshold);
  threshold_->SetInsideValue(0);
  threshold_->SetOutsideValue(1);
  threshold_->Update();

  Image::Pointer overlay;
  CastToVornImage(threshold_->GetOutput(), overlay);

  DataNode::Pointer node = storage->GetNamedDerivedNode("ThresholdOverlay", dwiNode, true);
  if (node.IsNull())
  {
    node = DataNode::New();
    storage->Add(node, dwiNode);
    node->SetProperty("name", StringProperty::New("ThresholdOverlay"));
    // RemoveThresholdOverlays deletes only nodes with this flag; without it the overlay would stay
    // in the storage.
    node->SetBoolProperty("helper object", true);
  }
  // Replaces the mask of the previous threshold, so repeated previews do not pile up nodes.
  node->SetData(overlay);
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void vorn::RemoveThresholdOverlays(DataStorage *storage)
{
  DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
  // Overlays are collected first and removed after the loop, so the storage is not changed during
  // the walk.
  std::vector<DataNode::Pointer> overlays;
  for (auto it = all->Begin(); it != all->End(); ++it)
  {
    const DataNode *node = it->Value();
    if (!DiffusionPropertyHelper::IsDiffusionWeightedImage(node))
      continue;
    DataNode::Pointer overlay = storage->GetNamedDerivedNode("ThresholdOverlay", node, true);
    bool helper = false;
    // A node that merely has the same name but lacks the flag is kept.
    if (overlay.IsNotNull() && overlay->GetBoolProperty("helper object", helper) && helper)
      overlays.push_back(overlay);
  }
  for (const DataNode::Pointer &overlay : overlays)
    storage->Remove(overlay);
  RenderingManager::GetInstance()->RequestUpdateAll();
}
