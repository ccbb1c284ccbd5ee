/*
 * Fits tensors to a DWI in two ways, turns tensor images into DWIs or ODFs, and previews the B0
 * threshold as an overlay. Three combo boxes choose the inputs, and UpdateGui enables each start
 * button only while its box holds a node. A conversion reads the controls on the GUI thread, runs
 * its filter as a job, and adds the result below the input node once the job is over.
 * CreateQtPartControl has to run first, because the conversion slots use m_Form without checking
 * it.
 */
#include "QvornTensorReconstructionView.h"

#include "QvornJobRunner.h"
#include "QvornSlotGuard.h"
#include "ui_QvornTensorReconstructionViewControls.h"
#include "vornReconstructionViewSupport.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "itkPointShell.h"
#include "itkTensorImageToDiffusionImageFilter.h"
#include "itkTensorImageToOdfImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "vornDynamicRowsFilter.h"
#include "vornImageVtkMapper2D.h"
#include "vornLog.h"
#include "vornNodePredicateIsDWI.h"
#include "vornOdfImage.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorImage.h"

#include <itkImageRegionIterator.h>

#include <memory>

const std::string QvornTensorReconstructionView::VIEW_ID = "org.vorn.views.tensorreconstruction";

namespace
{
  const char *const FailureTitle = "Reconstruction not possible:";
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  using ItkDwiType = itk::VectorImage<short, 3>;

  /** Zeroes every tensor with an eigenvalue below 0 (NaN is not below 0); returns how many. */
  int ZeroNegativeTensors(TensorImageType *tensors)
  {
    int count = 0;
    itk::ImageRegionIterator<TensorImageType> it(tensors, tensors->GetRequestedRegion());
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      TensorImageType::PixelType tensor = it.Get();
      TensorImageType::PixelType::EigenValuesArrayType eigenvalues;
      tensor.ComputeEigenValues(eigenvalues);
      // One negative value is enough: eigenvalues of -0.1, 0.5 and 1.2 count once and leave six
      // zero components. Set writes into the image passed in, so the caller's tensors change in
      // place.
      if (eigenvalues[0] < 0 || eigenvalues[1] < 0 || eigenvalues[2] < 0)
      {
        ++count;
        tensor.Fill(0);
        it.Set(tensor);
      }
    }
    return count;
  }

  /** A copy of the DWI's directions, for filters that keep the container. */
  QvornTensorReconstructionView::GradientContainer::Pointer CopyGradients(const vorn::Image *dwi)
  {
    auto copy = QvornTensorReconstructionView::GradientContainer::New();
    const auto *directions = vorn::DiffusionPropertyHelper::GetGradientContainer(dwi);
    // Indices are copied with the values, so direction i still belongs to volume i. A DWI without
    // directions gives an empty container, not null.
    if (directions != nullptr)
      for (auto it = directions->Begin(); it != directions->End(); ++it)
        copy->InsertElement(it->Index(), it->Value());
    return copy;
  }

  QString NameOf(const vorn::DataNode *node)
  {
    return QString::fromStdString(node->GetName());
  }
} // namespace

// Column i of the 3 x N matrix becomes element i, and the zero vector goes last, at index N. For N
// = 12, elements 0 to 11 are directions and element 12 is zero, 13 in all. The zero vector stands
// for a volume without diffusion weighting.
template <int N>
QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients()
{
  using Matrix = vnl_matrix_fixed<double, 3, N>;
  // The caller owns the returned matrix, so the unique_ptr frees it after the copy.
  const std::unique_ptr<Matrix> shell(itk::PointShell<N, Matrix>::DistributePointShell());
  auto gradients = GradientContainer::New();
  for (unsigned int i = 0; i < N; ++i)
    gradients->InsertElement(i, vorn::GradientDirectionType((*shell)(0, i), (*shell)(1, i), (*shell)(2, i)));
  gradients->InsertElement(N, vorn::GradientDirectionType(0.0, 0.0, 0.0));
  return gradients;
}

// The template's body is visible only in this source file, so other files can link only the sizes
// instantiated here. A new case in DoTensorsToDWI that other code also uses needs its line in this
// list.
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<12>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<42>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<92>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<162>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<252>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<362>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<492>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<642>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<812>();
template QvornTensorReconstructionView::GradientContainer::Pointer QvornTensorReconstructionView::PointShellGradients<1002>();

QvornTensorReconstructionView::QvornTensorReconstructionView() = default;
// Defined here, where the Ui class is complete: the unique_ptr in the header sees only a forward
// declaration and could not delete it.
QvornTensorReconstructionView::~QvornTensorReconstructionView() = default;

void QvornTensorReconstructionView::SetFocus()
{
  if (m_Form)
    m_Form->m_Advanced1->setFocus(Qt::OtherFocusReason);
}

void QvornTensorReconstructionView::CreateQtPartControl(QWidget *parent)
{
  // A second call would build the controls and connect the slots again, so one click would run its
  // slot twice.
  if (m_Form)
    return;
  m_Parent = parent;
  m_Form = std::make_unique<Ui::QvornTensorReconstructionViewControls>();
  m_Form->setupUi(parent);
  this->CreateConnections();
  // The clicked signal does not report the initial state, so the frame is matched to the check box
  // once here.
  m_Form->frame->setVisible(m_Form->m_Advanced1->isChecked());
}

void QvornTensorReconstructionView::CreateConnections()
{
  if (!m_Form)
    return;
  connect(m_Form->m_StartReconstruction, &QAbstractButton::clicked, this, &QvornTensorReconstructionView::Reconstruct);
  connect(m_Form->m_Advanced1, &QAbstractButton::clicked, this, &QvornTensorReconstructionView::Advanced1CheckboxClicked);
  connect(m_Form->m_TensorsToDWIButton, &QAbstractButton::clicked, this, &QvornTensorReconstructionView::TensorsToDWI);
  connect(m_Form->m_TensorsToOdfButton, &QAbstractButton::clicked, this, &QvornTensorReconstructionView::TensorsToOdf);
  connect(m_Form->m_TensorReconstructionThreshold,
          qOverload<int>(&QSpinBox::valueChanged),
          this,
          &QvornTensorReconstructionView::PreviewThreshold);

  m_Form->m_DwiBox->SetDataStorage(this->GetDataStorage());
  m_Form->m_DwiBox->SetPredicate(vorn::NodePredicateIsDWI::New());
  connect(m_Form->m_DwiBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvornTensorReconstructionView::UpdateGui);
  // Both tensor boxes share this predicate but keep their own selections, so the DWI and the ODFs
  // can be made from different tensor images.
  auto isTensor = vorn::TNodePredicateDataType<vorn::TensorImage>::New();
  m_Form->m_OdfBox->SetDataStorage(this->GetDataStorage());
  m_Form->m_OdfBox->SetPredicate(isTensor);
  connect(m_Form->m_OdfBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvornTensorReconstructionView::UpdateGui);
  m_Form->m_DtiBox->SetDataStorage(this->GetDataStorage());
  m_Form->m_DtiBox->SetPredicate(isTensor);
  connect(m_Form->m_DtiBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvornTensorReconstructionView::UpdateGui);
  // The boxes were filled before they were connected: the buttons start as the boxes show.
  this->UpdateGui();
}

void QvornTensorReconstructionView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                       const QList<vorn::DataNode::Pointer> &nodes)
{
  // The boxes follow the data manager where it selects a node they list.
  if (m_Form)
    for (QvornDataStorageComboBox *box : {m_Form->m_DwiBox, m_Form->m_DtiBox, m_Form->m_OdfBox})
      box->SelectFirstListed(nodes);
  this->UpdateGui();
}

// Overlays are cleared for every DWI, not just the selected one, because previews made before a
// change of selection leave an overlay below each DWI.
void QvornTensorReconstructionView::OnPartDeactivated()
{
  QvornSlotGuard::Run("OnPartDeactivated",
                      FailureTitle,
                      [this]() { vorn::RemoveThresholdOverlays(this->GetDataStorage()); });
}

// Sets each button from its own box alone, so an empty tensor box does not block a fit of a DWI.
void QvornTensorReconstructionView::UpdateGui()
{
  if (!m_Form)
    return;
  m_Form->m_StartReconstruction->setEnabled(m_Form->m_DwiBox->GetSelectedNode().IsNotNull());
  m_Form->m_TensorsToDWIButton->setEnabled(m_Form->m_DtiBox->GetSelectedNode().IsNotNull());
  m_Form->m_TensorsToOdfButton->setEnabled(m_Form->m_OdfBox->GetSelectedNode().IsNotNull());
}

void QvornTensorReconstructionView::Advanced1CheckboxClicked()
{
  m_Form->frame->setVisible(m_Form->m_Advanced1->isChecked());
}

void QvornTensorReconstructionView::Reconstruct()
{
  // Index 1 is the fit with eigenvalue correction; every other index, including the -1 of an empty
  // box, takes the linear least-squares fit.
  if (m_Form->m_ReconctructionMethodBox->currentIndex() == 1)
    this->TensorReconstructionWithCorr();
  else
    this->ItkTensorReconstruction();
}

// Fits with the correction filter, then zeroes the tensors that still have a negative eigenvalue
// and logs their number. Unlike ItkTensorReconstruction, it does this whatever the state of the
// negative eigenvalue check box.
void QvornTensorReconstructionView::TensorReconstructionWithCorr()
{
  QvornSlotGuard::Run(
    "TensorReconstructionWithCorr",
    FailureTitle,
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_DwiBox->GetSelectedNode();
      // GetImage gives null for a missing node as well as for a node without an image; the slot
      // then ends without a message.
      vorn::Image::Pointer dwi = vorn::GetImage(node);
      if (dwi.IsNull())
        return;
      const int threshold = m_Form->m_TensorReconstructionThreshold->value();
      auto gradients = CopyGradients(dwi);
      auto filter = itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>::New();
      // The job fills this count and the image below through reference captures, so both are read
      // only after Run has returned.
      int negative = 0;
      vorn::TensorImage::Pointer image;
      // The conversions run beside the filter, off the GUI thread.
      QvornJobRunner::Run(m_Parent,
                          QString("Fitting tensors to %1").arg(NameOf(node)),
                          [&](const QvornJobRunner::ProgressFunction &progress)
                          {
                            filter->SetReferenceBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
                            filter->SetGradientImage(gradients, vorn::ItkDwiOf(dwi));
                            filter->SetB0Threshold(static_cast<double>(threshold));
                            QvornJobRunner::ObserveProgress(filter, progress);
                            filter->Update();
                            TensorImageType::Pointer tensors = filter->GetOutput();
                            // Zeroing comes before the colours are built, so that they show the
                            // tensors as they are stored.
                            negative = ZeroNegativeTensors(tensors);
                            // The model image takes the voxels over without a copy, so the tensors
                            // must not be written, nor the filter run again, after this.
                            image = vorn::TakeModelImage<vorn::TensorImage>(tensors.GetPointer(), dwi);
                            vorn::BuildDisplayColours(image);
                          });
      // Named explicitly: the record is written from inside the guarded work.
      vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, "TensorReconstructionWithCorr", VORN_LOG_MODULE_NAME)
        << negative << " tensors with negative eigenvalues" << std::endl;
      // Added after the job, so the storage tells its listeners on the slot's thread and not on
      // the worker.
      vorn::AddResultNode(this->GetDataStorage(), image, node->GetName() + "_EigenvalueCorrected_DT", node);
      if (this->GetRenderWindowPart() != nullptr)
        this->RequestRenderWindowUpdate();
    },
    this->GetDataStorage());
}

// Fits by linear least squares. Tensors with a negative eigenvalue stay in the result unless the
// check box asks for them to be zeroed, and their number is not logged.
void QvornTensorReconstructionView::ItkTensorReconstruction()
{
  QvornSlotGuard::Run(
    "ItkTensorReconstruction",
    FailureTitle,
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_DwiBox->GetSelectedNode();
      vorn::Image::Pointer dwi = vorn::GetImage(node);
      if (dwi.IsNull())
        return;
      auto gradients = CopyGradients(dwi);
      const auto threshold = static_cast<short>(m_Form->m_TensorReconstructionThreshold->value());
      // Read before the job starts, because widgets may be used only on the GUI thread.
      const bool zeroNegative = m_Form->m_CheckNegativeEigenvalues->isChecked();
      // Every volume at its own b-value, as the tensor app fits; its rows
      // handed to idle threads as there (the background may fill most slices).
      auto filter = vorn::DynamicRowsFilter<itk::DiffusionTensorFitImageFilter<short, float>>::New();
      vorn::TensorImage::Pointer image;
      QvornJobRunner::Run(m_Parent,
                          QString("Fitting tensors to %1").arg(NameOf(node)),
                          [&](const QvornJobRunner::ProgressFunction &progress)
                          {
                            // This view shares the DWI's voxels; the dwi pointer outside the
                            // lambda keeps them alive until the fit has ended.
                            ItkDwiType::Pointer itkDwi = vorn::ItkDwiOf(dwi);
                            filter->SetBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
                            filter->SetGradientImage(gradients, itkDwi);
                            filter->SetThreshold(threshold);
                            QvornJobRunner::ObserveProgress(filter, progress);
                            filter->Update();
                            TensorImageType::Pointer tensors = filter->GetOutput();
                            if (zeroNegative)
                              ZeroNegativeTensors(tensors);
                            // The tensors get the DWI's axis directions before the model image is
                            // made from them, so the result is oriented like its source.
                            tensors->SetDirection(itkDwi->GetDirection());
                            image = vorn::TakeModelImage<vorn::TensorImage>(tensors.GetPointer(), dwi);
                            vorn::BuildDisplayColours(image);
                          });
      vorn::AddResultNode(this->GetDataStorage(), image, node->GetName() + "_LinearLeastSquares_DT", node);
      if (this->GetRenderWindowPart() != nullptr)
        this->RequestRenderWindowUpdate();
    },
    this->GetDataStorage());
}

void QvornTensorReconstructionView::TensorsToDWI()
{
  this->DoTensorsToDWI();
}

// Predicts a DWI from the tensors for a chosen point shell and b-value. The container of
// directions goes both to the filter and to the new image, which keeps the gradient table in step
// with the volumes.
void QvornTensorReconstructionView::DoTensorsToDWI()
{
  QvornSlotGuard::Run(
    "DoTensorsToDWI",
    "DWI estimation failed:",
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_DtiBox->GetSelectedNode();
      vorn::Image::Pointer tensorImage = vorn::GetImage(node);
      if (tensorImage.IsNull())
        return;
      TensorImageType::Pointer tensors;
      vorn::CastToItkImage(tensorImage.GetPointer(), tensors);

      GradientContainer::Pointer gradients;
      // The order of the box's entries has to match these cases: index 0 gives 12 directions and
      // index 9 gives 1002, each plus the zero vector. With no entry selected (-1) the slot ends
      // without a result.
      switch (m_Form->m_TensorsToDWINumDirsSelect->currentIndex())
      {
        case 0: gradients = PointShellGradients<12>(); break;
        case 1: gradients = PointShellGradients<42>(); break;
        case 2: gradients = PointShellGradients<92>(); break;
        case 3: gradients = PointShellGradients<162>(); break;
        case 4: gradients = PointShellGradients<252>(); break;
        case 5: gradients = PointShellGradients<362>(); break;
        case 6: gradients = PointShellGradients<492>(); break;
        case 7: gradients = PointShellGradients<642>(); break;
        case 8: gradients = PointShellGradients<812>(); break;
        case 9: gradients = PointShellGradients<1002>(); break;
        default: return;
      }
      // The value, not the displayed text: a group separator would read as 0.
      const double bValue = m_Form->m_TensorsToDWIBValueEdit->value();

      auto filter = itk::TensorImageToDiffusionImageFilter<float, short>::New();
      filter->SetInput(tensors);
      filter->SetReferenceBValue(bValue);
      filter->SetGradientList(gradients);
      // Returns once the filter has finished. If the filter throws, the exception comes out here
      // and the steps below are skipped, so no node is added.
      vorn::RunFilter(m_Parent, QString("Estimating a DWI from %1").arg(NameOf(node)), filter);

      vorn::Image::Pointer dwi;
      vorn::CastToVornImage(filter->GetOutput(), dwi);
      // Directions and b-value are the ones the filter has just used, and are stored before
      // InitializeImage is called on the image.
      vorn::DiffusionPropertyHelper::SetGradientContainer(dwi, gradients.GetPointer());
      vorn::DiffusionPropertyHelper::SetReferenceBValue(dwi, static_cast<float>(bValue));
      vorn::DiffusionPropertyHelper::InitializeImage(dwi);
      vorn::DiffusionPropertyHelper::CopyDICOMProperties(tensorImage, dwi);

      // Built by hand rather than with AddResultNode, so that the 2-D mapper's defaults are set
      // before the storage sees the node.
      vorn::DataNode::Pointer result = vorn::DataNode::New();
      result->SetData(dwi);
      vorn::ImageVtkMapper2D::SetDefaultProperties(result);
      result->SetName(node->GetName() + "_DWI");
      this->GetDataStorage()->Add(result, node);
      if (this->GetRenderWindowPart() != nullptr)
        this->RequestRenderWindowUpdate();
    },
    this->GetDataStorage());
}

void QvornTensorReconstructionView::TensorsToOdf()
{
  QvornSlotGuard::Run(
    "TensorsToOdf",
    FailureTitle,
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_OdfBox->GetSelectedNode();
      vorn::Image::Pointer tensorImage = vorn::GetImage(node);
      if (tensorImage.IsNull())
        return;
      TensorImageType::Pointer tensors;
      vorn::CastToItkImage(tensorImage.GetPointer(), tensors);
      auto filter = itk::TensorImageToOdfImageFilter<float, float>::New();
      filter->SetInput(tensors);
      vorn::RunFilter(m_Parent, QString("Sampling the tensors of %1 as ODFs").arg(NameOf(node)), filter);
      // Copies the voxels, unlike the tensor fits, so the result does not depend on the filter's
      // output.
      auto odf = vorn::MakeModelImage<vorn::OdfImage>(filter->GetOutput(), tensorImage);
      vorn::AddResultNode(this->GetDataStorage(), odf, node->GetName() + "_Odf", node);
    },
    this->GetDataStorage());
}

// Runs at each change of the spin box, directly on the GUI thread and without a job. With no DWI
// selected it does nothing.
void QvornTensorReconstructionView::PreviewThreshold(int threshold)
{
  QvornSlotGuard::Run(
    "PreviewThreshold",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_DwiBox->GetSelectedNode();
      if (node.IsNotNull())
        vorn::PreviewB0Threshold(this->GetDataStorage(), node, static_cast<short>(threshold));
    },
    this->GetDataStorage());
}
