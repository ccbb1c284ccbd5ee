/*
 * Lets the user choose a tractogram and an image, fits fiber weights to the image and adds the
 * results to the data storage. The start button is enabled only while both boxes hold a node.
 * StartFit works on a deep copy of the fibers, picks the filter input by the kind of image, runs
 * the filter and prepares the optional result images. Only then does it touch the storage, inside
 * a guard that reports errors. Everything runs synchronously in the slot, so the window does not
 * respond during a fit.
 */
#include "QvornFiberFitView.h"

#include "QvornDataStorageComboBox.h"
#include "QvornFiberFitViewControls.h"
#include "QvornDialogs.h"
#include "QvornSlotGuard.h"

#include "itkFitFibersToImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateOr.h"
#include "vornPeakImage.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDoubleSpinBox>

#include <utility>
#include <vector>

const std::string QvornFiberFitView::VIEW_ID = "org.vorn.views.fiberfit";

namespace
{
  using FitFilter = itk::FitFibersToImageFilter;
  using Helper = vorn::DiffusionPropertyHelper;

  /** The regularization of an item of the form's list: the index is not the value. */
  bool RegularizationOfIndex(int index, VnlCostFunction::REGU &regularization)
  {
    // The cases follow the order of the entries in the form's list, so reordering that list means
    // changing them too. Index 3, for example, gives LASSO.
    switch (index)
    {
    case 0:
      regularization = VnlCostFunction::VOXEL_VARIANCE;
      return true;
    case 1:
      regularization = VnlCostFunction::VARIANCE;
      return true;
    case 2:
      regularization = VnlCostFunction::MSM;
      return true;
    case 3:
      regularization = VnlCostFunction::LASSO;
      return true;
    case 4:
      regularization = VnlCostFunction::NONE;
      return true;
    // Reached for -1, which a combo box reports when nothing is selected, and for entries without
    // a case. The output argument is then left unassigned, so callers must check the return value.
    default:
      return false;
    }
  }

  vorn::DataNode::Pointer NewNode(vorn::BaseData *data, const std::string &name)
  {
    auto node = vorn::DataNode::New();
    node->SetData(data);
    node->SetName(name);
    return node;
  }

  /** A new peak image holding its own copy of the ITK image's voxels. */
  vorn::Image::Pointer PeakResult(FitFilter::PeakImgType *itkImage)
  {
    auto result = vorn::PeakImage::New();
    // A second pointer to the same object, typed as the base image for the cast. The cast thus
    // fills the peak image itself, and returning this pointer keeps it alive.
    itk::SmartPointer<vorn::Image> target = result.GetPointer();
    vorn::CastToVornImage(itkImage, target); // one channel, every volume copied
    result->ConstructPolydata();             // its peaks show in the render windows
    return target;
  }
} // namespace

QvornFiberFitView::QvornFiberFitView() = default;

QvornFiberFitView::~QvornFiberFitView() = default;

void QvornFiberFitView::SetFocus()
{
  this->DataSelectionChanged();
}

void QvornFiberFitView::CreateQtPartControl(QWidget *parent)
{
  // A second call must not build the form again or connect the signals twice.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornFiberFitViewControls>();
  m_Controls->setupUi(parent);

  connect(m_Controls->m_StartButton, SIGNAL(clicked()), this, SLOT(StartFit()));
  connect(m_Controls->m_ImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(DataSelectionChanged()));
  connect(m_Controls->m_TractBox, SIGNAL(currentIndexChanged(int)), this, SLOT(DataSelectionChanged()));

  m_Controls->m_TractBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_TractBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());

  auto isImage = vorn::TNodePredicateDataType<vorn::Image>::New();
  auto is3d = vorn::NodePredicateDimension::New(3);
  auto isPeakImage = vorn::TNodePredicateDataType<vorn::PeakImage>::New();
  m_Controls->m_ImageBox->SetDataStorage(this->GetDataStorage());
  // Ordinary images must be three-dimensional, while peak images are accepted whatever their
  // dimension.
  m_Controls->m_ImageBox->SetPredicate(
      vorn::NodePredicateOr::New(vorn::NodePredicateAnd::New(isImage, is3d), isPeakImage));

  // Sets the button's initial state even if filling the boxes emitted no index change.
  this->DataSelectionChanged();
}

void QvornFiberFitView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                           const QList<vorn::DataNode::Pointer> &)
{
}

void QvornFiberFitView::DataSelectionChanged()
{
  // The form does not exist before CreateQtPartControl, and SetFocus calls this without checking.
  if (!m_Controls)
    return;
  m_Controls->m_StartButton->setEnabled(m_Controls->m_TractBox->GetSelectedNode().IsNotNull() &&
                                        m_Controls->m_ImageBox->GetSelectedNode().IsNotNull());
}

void QvornFiberFitView::StartFit()
{
  const vorn::DataNode::Pointer tractNode = m_Controls->m_TractBox->GetSelectedNode();
  if (tractNode.IsNull())
    return;
  const vorn::DataNode::Pointer imageNode = m_Controls->m_ImageBox->GetSelectedNode();
  if (imageNode.IsNull())
    return;

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // Every error arises before a node is added or hidden; the guard shows it
  // and leaves the storage as it was.
  QvornSlotGuard::Run(
      "StartFit",
      "Fiber fit failed",
      [&]()
      {
        // The casts also give null for a node without data; the slot then ends without a message.
        auto *input = dynamic_cast<vorn::FiberBundle *>(tractNode->GetData());
        auto *image = dynamic_cast<vorn::Image *>(imageNode->GetData());
        if (input == nullptr || image == nullptr)
          return;
        // Without fibers there is nothing to fit: say so and change nothing.
        if (input->GetNumFibers() == 0)
        {
          QvornDialogs::Information("Fiber fit", "No fibers in tractogram.");
          return;
        }
        // Weights and colours are written to this copy, so the user's tractogram keeps its own.
        vorn::FiberBundle::Pointer fibers = input->GetDeepCopy();

        auto filter = FitFilter::New();
        // The model must outlive the fit: it is released with this scope.
        std::unique_ptr<vorn::TensorModel<double>> model;
        // A peak image is also a vorn::Image, so the special kinds are tested first and whatever
        // remains is treated as scalar.
        if (dynamic_cast<vorn::PeakImage *>(image) != nullptr)
        {
          auto toItk = vorn::ImageToItk<FitFilter::PeakImgType>::New();
          toItk->SetInput(image);
          toItk->Update();
          filter->SetPeakImage(toItk->GetOutput());
        }
        else if (Helper::IsDiffusionWeightedImage(image))
        {
          filter->SetDwi(Helper::GetItkVectorImage(image));
          model = std::make_unique<vorn::TensorModel<double>>();
          // The gradient lengths are relative to the DWI's reference b-value.
          model->SetBValue(Helper::GetReferenceBValue(image));
          const auto *directions = Helper::GetGradientContainer(image);
          vorn::TensorModel<double>::GradientListType gradients;
          for (unsigned int i = 0; i < directions->Size(); ++i)
          {
            vorn::TensorModel<double>::GradientType gradient;
            for (unsigned int d = 0; d < 3; ++d)
              gradient[d] = directions->ElementAt(i)[d];
            gradients.push_back(gradient);
          }
          model->SetGradientList(gradients);
          filter->SetSignalModel(model.get());
        }
        else
        {
          FitFilter::DoubleImgType::Pointer scalar;
          vorn::CastToItkImage(image, scalar);
          filter->SetScalarImage(scalar);
        }

        VnlCostFunction::REGU regularization;
        // The variable is uninitialized until the lookup succeeds. For an unknown index the filter
        // keeps its own default regularization.
        if (RegularizationOfIndex(m_Controls->m_ReguTypeBox->currentIndex(), regularization))
          filter->SetRegularization(regularization);
        filter->SetTractograms({fibers});
        filter->SetFitPerFiber(true);
        filter->SetMaxIter(20);
        filter->SetOptimizerTrace(true);
        filter->SetMinGradient(0.00001);
        filter->SetLambda(m_Controls->m_ReguBox->value());
        filter->SetFilterOutliers(m_Controls->m_OutliersBox->isChecked());
        filter->Update();

        // The result images are made before anything is added, so a failure
        // leaves the storage as it was.
        std::vector<std::pair<vorn::Image::Pointer, std::string>> images;
        if (m_Controls->m_ResidualsBox->isChecked())
        {
          // A tractogram without fibers leaves the filter without result images.
          if (filter->GetFittedPeakImage().IsNotNull())
          {
            images = {{PeakResult(filter->GetFittedPeakImage()), "Fitted"},
                      {PeakResult(filter->GetResidualPeakImage()), "Residual"},
                      {PeakResult(filter->GetUnderexplainedPeakImage()), "Underexplained"},
                      {PeakResult(filter->GetOverexplainedPeakImage()), "Overexplained"}};
          }
          else if (filter->GetFittedDwi().IsNotNull())
          {
            for (auto &[dwi, name] : std::vector<std::pair<FitFilter::VectorImgType::Pointer, std::string>>{
                     {filter->GetFittedDwi(), "Fitted"}, {filter->GetResidualDwi(), "Residual"}})
            {
              vorn::Image::Pointer result = vorn::GrabItkImageMemory(dwi.GetPointer());
              // The fitted voxels come without diffusion properties. They are copied from the
              // input DWI first, so that InitializeImage works on an image that already has them.
              Helper::CopyProperties(image, result, true);
              Helper::InitializeImage(result);
              images.emplace_back(result, name);
            }
          }
          else if (filter->GetFittedScalarImage().IsNotNull())
          {
            images = {{vorn::GrabItkImageMemory(filter->GetFittedScalarImage().GetPointer()), "Fitted"},
                      {vorn::GrabItkImageMemory(filter->GetResidualScalarImage().GetPointer()), "Residual"}};
          }
        }

        // Exactly one tractogram was passed in, so the front element is the weighted copy.
        vorn::FiberBundle::Pointer fitted = filter->GetTractograms().front();
        fitted->ColorFibersByFiberWeights(false, vorn::LookupTable::JET);
        // From here on the storage changes. Passing imageNode as parent places the results below
        // the image, and the input is hidden only once its fitted copy has been added.
        storage->Add(NewNode(fitted, "Fitted"), imageNode);
        tractNode->SetVisibility(false, nullptr, "visible");
        // Empty when the residuals box is unchecked, so only the tractogram is added then.
        for (const auto &[result, name] : images)
          storage->Add(NewNode(result, name), imageNode);
      },
      storage);
}
