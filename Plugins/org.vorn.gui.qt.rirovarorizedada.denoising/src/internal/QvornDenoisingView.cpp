/*
 * Connects the denoising form to the Qt-free denoising code and puts the result into the data
 * storage. Changes of the filter or the input go through UpdateGui, which derives the visible
 * parameters and the state of the button from the two boxes. A click on the button runs
 * StartDenoising, which checks the chosen node again, copies the form into a Parameters value and
 * calls Denoise on the calling thread. Both slots use the form without a null check, so
 * CreateQtPartControl must have run first.
 */
#include "QvornDenoisingView.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "ui_QvornDenoisingViewControls.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiDenoising.h"
#include "vornNodePredicateIsDWI.h"

const std::string QvornDenoisingView::VIEW_ID = "org.vorn.views.denoisingview";

QvornDenoisingView::QvornDenoisingView() = default;
QvornDenoisingView::~QvornDenoisingView() = default;

void QvornDenoisingView::CreateQtPartControl(QWidget *parent)
{
  // A second call would build another form and connect it too, so the first one is kept.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornDenoisingViewControls>();
  m_Controls->setupUi(parent);
  connect(m_Controls->m_ApplyButton, &QAbstractButton::clicked, this, &QvornDenoisingView::StartDenoising);
  // The activated signal comes from a user's choice only; code that calls setCurrentIndex has to
  // emit it or call UpdateGui itself.
  connect(m_Controls->m_SelectFilterComboBox, qOverload<int>(&QComboBox::activated), this, &QvornDenoisingView::UpdateGui);
  connect(m_Controls->m_InputImageBox,
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          &QvornDenoisingView::UpdateGui);
  // The connections are already in place here, so an index change caused by filling the box
  // reaches UpdateGui.
  m_Controls->m_InputImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_InputImageBox->SetPredicate(vorn::NodePredicateIsDWI::New());
  UpdateGui();
}

void QvornDenoisingView::SetFocus()
{
  if (m_Controls)
    m_Controls->m_SelectFilterComboBox->setFocus(Qt::OtherFocusReason);
}

void QvornDenoisingView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                            const QList<vorn::DataNode::Pointer> &)
{
}

void QvornDenoisingView::UpdateGui()
{
  // Everything is hidden and disabled first, so a filter index of -1 leaves no parameter frame
  // visible, and a missing input leaves the button disabled.
  m_Controls->m_ApplyButton->setEnabled(false);
  m_Controls->m_TvFrame->hide();
  m_Controls->m_NlmFrame->hide();
  m_Controls->m_GaussFrame->hide();
  switch (m_Controls->m_SelectFilterComboBox->currentIndex())
  {
    case vorn::DwiDenoising::TotalVariation:
      m_Controls->m_TvFrame->show();
      break;
    case vorn::DwiDenoising::DiscreteGaussian:
      m_Controls->m_GaussFrame->show();
      break;
    case vorn::DwiDenoising::NonLocalMeans:
      m_Controls->m_NlmFrame->show();
      break;
    default:
      break;
  }
  if (m_Controls->m_InputImageBox->GetSelectedNode().IsNotNull())
    m_Controls->m_ApplyButton->setEnabled(true);
}

void QvornDenoisingView::StartDenoising()
{
  m_InputImageNode = m_Controls->m_InputImageBox->GetSelectedNode();
  vorn::Image::Pointer image =
    m_InputImageNode.IsNotNull() ? dynamic_cast<vorn::Image *>(m_InputImageNode->GetData()) : nullptr;
  if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image.GetPointer()))
  {
    QvornDialogs::Warning("Image not processed", "Input is not a diffusion-weighted image!");
    return;
  }

  vorn::DwiDenoising::Parameters parameters;
  const int index = m_Controls->m_SelectFilterComboBox->currentIndex();
  // The index must be checked before the cast to Method: an empty selection gives -1, which is no
  // enumerator. The method then ends without a dialog.
  if (index < vorn::DwiDenoising::TotalVariation || index > vorn::DwiDenoising::NonLocalMeans)
    return;
  parameters.method = static_cast<vorn::DwiDenoising::Method>(index);
  parameters.tvLambda = m_Controls->m_TvLambdaBox->value();
  parameters.tvIterations = m_Controls->m_TvIterationsBox->value();
  parameters.gaussVariance = m_Controls->m_GaussVarianceBox->value();
  parameters.nlmSearchRadius = static_cast<unsigned int>(m_Controls->m_NlmSearchRadiusBox->value());
  parameters.nlmNumPatches = static_cast<unsigned int>(m_Controls->m_NlmNumPatchesBox->value());
  parameters.nlmPatchSize = static_cast<unsigned int>(m_Controls->m_NlmPatchSizeBox->value());
  parameters.nlmIterations = static_cast<unsigned int>(m_Controls->m_NlmIterationsBox->value());

  // A filter that refuses a volume (non-local means refuses a constant or a
  // negative one) must not end the workbench: the reason is logged and shown
  // and the data storage stays as it was.
  vorn::DataNode::Pointer parent = m_InputImageNode;
  QvornSlotGuard::Run(
    "StartDenoising",
    "Denoising failed",
    [&]()
    {
      vorn::Image::Pointer result = vorn::DwiDenoising::Denoise(image, parameters);
      auto node = vorn::DataNode::New();
      // The name depends on the method alone, so two Gaussian runs on one input give two children
      // both called "Gauss".
      node->SetName(vorn::DwiDenoising::ResultName(parameters.method));
      node->SetData(result);
      // Adding is the last step, so an exception from Denoise leaves no half-filled node behind.
      this->GetDataStorage()->Add(node, parent);
    },
    this->GetDataStorage());
}
