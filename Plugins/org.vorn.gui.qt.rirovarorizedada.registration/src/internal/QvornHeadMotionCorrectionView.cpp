/*
 * Lets the user pick an image, corrects it for head motion and adds the corrected image to the
 * data storage as a child of the input. A change in the image box leads to UpdateGUI, which
 * decides whether the start button can be clicked; a click leads to StartCorrection, which tests
 * the data, runs the filter through the job runner and files the result. CreateQtPartControl has
 * to come first: UpdateGUI and StartCorrection use the controls it creates without checking for
 * them, while SetFocus returns early if they do not exist yet.
 */
#include "QvornHeadMotionCorrectionView.h"

#include "QvornDataStorageComboBox.h"
#include "QvornDialogs.h"
#include "QvornHeadMotionCorrectionViewControls.h"
#include "QvornJobRunner.h"
#include "QvornSlotGuard.h"

#include "vornDWIHeadMotionCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"
#include "vornTNodePredicateDataType.h"

#include <QCommandLinkButton>

const std::string QvornHeadMotionCorrectionView::VIEW_ID = "org.vorn.views.headmotioncorrectionview";

namespace
{
  const char *const NotProcessedTitle = "Image not processed";
}

QvornHeadMotionCorrectionView::QvornHeadMotionCorrectionView() = default;

QvornHeadMotionCorrectionView::~QvornHeadMotionCorrectionView() = default;

void QvornHeadMotionCorrectionView::CreateQtPartControl(QWidget *parent)
{
  // The form is built once; a later call leaves the existing widgets and connections as they are.
  if (m_Controls)
    return;
  m_Parent = parent;
  m_Controls = std::make_unique<Ui::QvornHeadMotionCorrectionViewControls>();
  m_Controls->setupUi(parent);
  connect(m_Controls->m_ImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGUI()));
  connect(m_Controls->m_RegistrationStartButton, SIGNAL(clicked()), this, SLOT(StartCorrection()));
  m_Controls->m_ImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_ImageBox->SetPredicate(vorn::TNodePredicateDataType<vorn::Image>::New());
  // Brings the button in line with the box at once, since the connection above reacts only to
  // later index changes.
  this->UpdateGUI();
}

void QvornHeadMotionCorrectionView::SetFocus()
{
  if (!m_Controls)
    return;
  this->UpdateGUI();
  m_Controls->m_RegistrationStartButton->setFocus(Qt::OtherFocusReason);
}

void QvornHeadMotionCorrectionView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                       const QList<vorn::DataNode::Pointer> &)
{
}

void QvornHeadMotionCorrectionView::UpdateGUI()
{
  QCommandLinkButton *button = m_Controls->m_RegistrationStartButton;
  // A selected node is enough to enable the button; StartCorrection tests whether it holds a DWI.
  if (m_Controls->m_ImageBox->GetSelectedNode().IsNotNull())
  {
    button->setEnabled(true);
    button->setToolTip("Start Registration");
  }
  else
  {
    button->setEnabled(false);
    button->setToolTip("No Diffusion image selected.");
  }
}

void QvornHeadMotionCorrectionView::StartCorrection()
{
  const vorn::DataNode::Pointer node = m_Controls->m_ImageBox->GetSelectedNode();
  // The selection can be empty by the time the slot runs, so the button state is not relied on.
  if (node.IsNull())
    return;
  const vorn::Image::Pointer image = dynamic_cast<vorn::Image *>(node->GetData());
  if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
  {
    QvornDialogs::Warning(NotProcessedTitle, "Input is not a diffusion-weighted image!");
    return;
  }

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  QvornSlotGuard::Run(
    "StartCorrection",
    NotProcessedTitle,
    [&]()
    {
      // The lambdas capture by reference; node, image and storage are smart pointers of the
      // enclosing function, which keep their objects alive until the guard returns.
      auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
      filter->SetInput(image);
      // The work only reads the input DWI; the storage is touched afterwards.
      QvornJobRunner::Run(m_Parent,
                          QString("Correcting head motion of %1").arg(QString::fromStdString(node->GetName())),
                          [&](const QvornJobRunner::ProgressFunction &progress)
                          {
                            QvornJobRunner::ObserveProgress(filter, progress);
                            filter->Update();
                          });
      // Read after the runner has returned, because Update on the worker produces the corrected
      // image.
      vorn::Image::Pointer corrected = filter->GetCorrectedImage();
      vorn::DiffusionPropertyHelper::CopyDICOMProperties(image, corrected);
      auto result = vorn::DataNode::New();
      result->SetData(corrected);
      result->SetName(node->GetName() + "_Corrected");
      storage->Add(result, node);
    },
    storage);
}
