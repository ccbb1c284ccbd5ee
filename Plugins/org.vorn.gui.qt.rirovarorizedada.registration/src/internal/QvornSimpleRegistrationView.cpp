/*
 * Registers a moving image onto a fixed one in a thread pool job, maps the moving image with the
 * result and can apply a stored registration to a tractogram. StartRegistration prepares the job
 * and records its node, type and pointer; the job answers through OnRegResultIsAvailable, which
 * calls ApplyRegistration, or through OnRegistrationFailed, and both lead back to ReturnToIdle. A
 * non-null m_MovingImageNode marks a run in progress and blocks a second start. The tractogram
 * path is separate: it works directly on the two selected nodes, without a job.
 */
#include "QvornSimpleRegistrationView.h"

#include "QvornDataStorageComboBox.h"
#include "QvornDialogs.h"
#include "QvornSimpleRegistrationViewControls.h"
#include "QvornSlotGuard.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornDwiRegistrationMapping.h"
#include "vornDwiVolumeExtraction.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornImageMappingHelper.h"
#include "vornMultiModalAffineDefaultRegistrationAlgorithm.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithm.h"
#include "vornRenderingManager.h"
#include "vornTNodePredicateDataType.h"
#include "vornUIDHelper.h"
#include "vornVORNRegistrationHelper.h"

#include "cvnRegistrationKernel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QSpinBox>
#include <QThreadPool>

#include <itkImage.h>

const std::string QvornSimpleRegistrationView::VIEW_ID = "org.vorn.views.simpleregistrationview";

namespace
{
  using AlgorithmImageType = itk::Image<float, 3>;
  const char *const IdleText = "Start Registration";
  const char *const RunningText = "Registration in progress ...";
  const char *const NotAppliedTitle = "Registration not applied";

  // Takes the values of m_RegistrationType: 0 gives "rigid", any other value "affine". The text
  // ends up in node names.
  const char *TypeName(int registrationType) { return registrationType == 0 ? "rigid" : "affine"; }

  /** The data of the job: a DWI is represented by one of its volumes (a
   *  copy), any other image by itself. */
  vorn::BaseData::Pointer JobData(vorn::Image *image, int channel)
  {
    if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      return image;
    // The returned smart pointer takes its own reference to the volume before the temporary
    // extraction result is destroyed, so the caller can hold it on its own.
    return vorn::ExtractDwiVolume(vorn::DiffusionPropertyHelper::GetItkVectorImage(image),
                                  static_cast<unsigned int>(channel))
      .image.GetPointer();
  }

  /** Whether the registration has an inverse kernel with a transform, which
   *  resampling needs (without one the mapping would only fill a grid). */
  bool HasInverseMapping(const vorn::CVNRegistrationWrapper *registration)
  {
    // Both the wrapper and the registration inside it may be null; either case counts as no
    // inverse mapping.
    if (registration == nullptr || registration->GetRegistration() == nullptr)
      return false;
    const auto *kernel = dynamic_cast<const cvn::core::RegistrationKernel<3, 3> *>(
      registration->GetRegistration()->getInverseMapping());
    // The order matters: the cast yields null for a missing kernel or one of another type, and the
    // transform model is asked for only after the kernel has prepared it.
    return kernel != nullptr && kernel->checkAndPrepareTransform() && kernel->getTransformModel() != nullptr;
  }
} // namespace

QvornSimpleRegistrationView::QvornSimpleRegistrationView() = default;

QvornSimpleRegistrationView::~QvornSimpleRegistrationView()
{
  // The job is alive: it either still runs or waits for this view's slot,
  // and neither signal has been handled yet. Disconnected, it finishes and
  // emits into nothing; a call it posted already is dropped (and the job
  // released) when this object goes.
  if (m_RunningJob != nullptr)
    QObject::disconnect(m_RunningJob, nullptr, this, nullptr);
}

void QvornSimpleRegistrationView::CreateQtPartControl(QWidget *parent)
{
  // The form, predicates and connections are set up once; a further call changes nothing.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornSimpleRegistrationViewControls>();
  m_Controls->setupUi(parent);

  m_ImagePredicate = vorn::TNodePredicateDataType<vorn::Image>::New();
  m_TractoPredicate = vorn::TNodePredicateDataType<vorn::FiberBundle>::New();
  m_RegistrationPredicate = vorn::TNodePredicateDataType<vorn::CVNRegistrationWrapper>::New();
  m_Controls->m_FixedImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_MovingImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_FixedImageBox->SetPredicate(m_ImagePredicate);
  m_Controls->m_MovingImageBox->SetPredicate(m_ImagePredicate);
  m_Controls->m_TractoBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_RegObjectBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_TractoBox->SetPredicate(m_TractoPredicate);
  m_Controls->m_RegObjectBox->SetPredicate(m_RegistrationPredicate);

  connect(m_Controls->m_FixedImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(FixedImageChanged()));
  connect(m_Controls->m_MovingImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(MovingImageChanged()));
  // Both tractogram boxes share one slot, because their button depends on the two selections
  // together.
  connect(m_Controls->m_TractoBox, SIGNAL(currentIndexChanged(int)), this, SLOT(TractoChanged()));
  connect(m_Controls->m_RegObjectBox, SIGNAL(currentIndexChanged(int)), this, SLOT(TractoChanged()));
  connect(m_Controls->m_RegistrationStartButton, SIGNAL(clicked()), this, SLOT(StartRegistration()));
  connect(m_Controls->m_TractoRegistrationStartButton, SIGNAL(clicked()), this, SLOT(StartTractoRegistration()));

  // Sets the channel boxes and buttons for the present selections; the connections above react
  // only to later changes.
  this->FixedImageChanged();
  this->MovingImageChanged();
  this->TractoChanged();
}

void QvornSimpleRegistrationView::SetFocus()
{
  if (!m_Controls)
    return;
  m_Controls->m_RegistrationStartButton->setFocus(Qt::OtherFocusReason);
  this->FixedImageChanged();
  this->MovingImageChanged();
}

void QvornSimpleRegistrationView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                     const QList<vorn::DataNode::Pointer> &)
{
  // The selection can change before the form exists, and the slots below use the controls
  // unchecked.
  if (!m_Controls)
    return;
  this->FixedImageChanged();
  this->MovingImageChanged();
  this->TractoChanged();
}

void QvornSimpleRegistrationView::FixedImageChanged()
{
  this->ImageChanged(true);
}

void QvornSimpleRegistrationView::MovingImageChanged()
{
  this->ImageChanged(false);
}

// Shared by both image boxes: updates the channel box that belongs to the changed image and the
// common start button. The channel box is enabled just for a DWI, because JobData uses the channel
// for nothing else.
void QvornSimpleRegistrationView::ImageChanged(bool fixed)
{
  QvornDataStorageComboBox *box = fixed ? m_Controls->m_FixedImageBox : m_Controls->m_MovingImageBox;
  QSpinBox *channel = fixed ? m_Controls->m_FixedChannelBox : m_Controls->m_MovingChannelBox;
  QCommandLinkButton *start = m_Controls->m_RegistrationStartButton;
  const vorn::DataNode::Pointer node = box->GetSelectedNode();
  if (node.IsNull())
  {
    channel->setEnabled(false);
    start->setEnabled(false);
    return;
  }
  auto *image = dynamic_cast<vorn::Image *>(node->GetData());
  if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
  {
    channel->setEnabled(true);
    const unsigned int timeSteps = image->GetTimeSteps();
    const auto volumes = static_cast<int>(vorn::DiffusionPropertyHelper::GetGradientContainer(image)->Size());
    // Channels count from 0, so the maximum is one less than the count. With 5 time steps it is 4;
    // with a single time step and 31 entries in the gradient container it is 30.
    channel->setMaximum(timeSteps > 1 ? static_cast<int>(timeSteps) - 1 : volumes - 1);
  }
  else
    channel->setEnabled(false);
  // During a run m_MovingImageNode is set, so changing a selection cannot enable the button again.
  // StartRegistration checks both nodes itself before it starts anything.
  start->setEnabled(m_MovingImageNode.IsNull());
}

void QvornSimpleRegistrationView::TractoChanged()
{
  m_Controls->m_TractoRegistrationStartButton->setEnabled(m_Controls->m_RegObjectBox->GetSelectedNode().IsNotNull() &&
                                                          m_Controls->m_TractoBox->GetSelectedNode().IsNotNull());
}

void QvornSimpleRegistrationView::StartRegistration()
{
  const vorn::DataNode::Pointer movingNode = m_Controls->m_MovingImageBox->GetSelectedNode();
  const vorn::DataNode::Pointer fixedNode = m_Controls->m_FixedImageBox->GetSelectedNode();
  // Refuses a second start while a job runs, as the members describe a single job, and a start
  // without both images.
  if (m_MovingImageNode.IsNotNull() || movingNode.IsNull() || fixedNode.IsNull())
    return;

  QvornSlotGuard::Run(
    "StartRegistration",
    "Registration not started",
    [&]()
    {
      // A new default algorithm for every run: its state belongs to one job.
      const int type = m_Controls->m_RegBox->currentIndex() != 0 ? 1 : 0;
      cvn::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
      if (type == 1)
        algorithm = vorn::MultiModalAffineDefaultRegistrationAlgorithm<AlgorithmImageType>::New().GetPointer();
      else
        algorithm = vorn::MultiModalRigidDefaultRegistrationAlgorithm<AlgorithmImageType>::New().GetPointer();

      auto *movingImage = dynamic_cast<vorn::Image *>(movingNode->GetData());
      auto *fixedImage = dynamic_cast<vorn::Image *>(fixedNode->GetData());
      // The channel values are read here, in the GUI thread; the job receives the finished data
      // and does not need the widgets.
      const vorn::BaseData::Pointer movingData = JobData(movingImage, m_Controls->m_MovingChannelBox->value());
      const vorn::BaseData::Pointer targetData = JobData(fixedImage, m_Controls->m_FixedChannelBox->value());

      // The unique_ptr owns the job during the preparation, so an exception before the start frees
      // it. After release() the pool owns it and deletes it once it has run, because auto-delete
      // is on.
      auto job = std::make_unique<QvornRegistrationJob>(algorithm);
      job->setAutoDelete(true);
      job->SetMovingData(movingData);
      job->SetTargetData(targetData);
      // Of the whole DWI, not of the volume that stands for it.
      job->SetMovingDataUID(vorn::EnsureUID(movingNode->GetData()));
      job->SetTargetDataUID(vorn::EnsureUID(fixedNode->GetData()));
      // The slot runs in the GUI thread while the emitting pool thread waits. This keeps the raw
      // job pointer passed as an argument valid for the whole slot, including the target data that
      // ApplyRegistration reads from it.
      connect(job.get(),
              SIGNAL(RegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer, const QvornRegistrationJob *)),
              this,
              SLOT(OnRegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer, const QvornRegistrationJob *)),
              Qt::BlockingQueuedConnection);
      // Blocking too: the job stays alive until the view has handled it.
      connect(job.get(),
              SIGNAL(RegistrationFailed(QString)),
              this,
              SLOT(OnRegistrationFailed(QString)),
              Qt::BlockingQueuedConnection);

      // The running state is complete before the job starts, so either slot finds the node, type
      // and pointer of its own job.
      m_MovingImageNode = movingNode;
      m_RegistrationType = type;
      m_RunningJob = job.get();
      m_Controls->m_RegistrationStartButton->setEnabled(false);
      m_Controls->m_RegistrationStartButton->setText(RunningText);
      QThreadPool::globalInstance()->start(job.release());
    });
}

void QvornSimpleRegistrationView::OnRegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer spResultRegistration,
                                                         const QvornRegistrationJob *pRegJob)
{
  // Cleared first: once this slot returns the job may be deleted, and the destructor must not
  // disconnect from a dangling pointer.
  m_RunningJob = nullptr;
  if (m_MovingImageNode.IsNull())
    return;
  // A local reference keeps the node usable to the end of the slot, although ReturnToIdle clears
  // the member.
  const vorn::DataNode::Pointer movingNode = m_MovingImageNode;
  bool visible = true;
  // The node may have no "visible" property at all, so its presence is remembered along with its
  // value. ApplyRegistration hides the node part of the way through, and a later failure has to
  // undo that.
  const bool hadVisibility = movingNode->GetBoolProperty("visible", visible);

  const bool applied = QvornSlotGuard::Run(
    "OnRegResultIsAvailable",
    NotAppliedTitle,
    [&]() { this->ApplyRegistration(movingNode, spResultRegistration, pRegJob); },
    this->GetDataStorage());
  // Puts back the state from before the attempt: a node that was visible is shown again, one that
  // was hidden stays hidden, and one without the property loses the one that was added.
  if (!applied && hadVisibility)
    movingNode->SetVisibility(visible);
  else if (!applied)
    movingNode->GetPropertyList()->RemoveProperty("visible");
  // Reached after success and failure alike, because the guard reports a failure through its
  // return value.
  this->ReturnToIdle();
}

// Checks what the chosen kind of mapping needs, computes the result and only then changes the
// scene: it hides the moving node, adds the result and, if asked for, adds the registration below
// it. Keeping this order means that a refusal or an exception during the mapping leaves the
// storage as it was.
void QvornSimpleRegistrationView::ApplyRegistration(vorn::DataNode *movingNode,
                                                    const vorn::CVNRegistrationWrapper *registration,
                                                    const QvornRegistrationJob *job)
{
  vorn::Image::Pointer moving = dynamic_cast<vorn::Image *>(movingNode->GetData());
  // The data of the node can have been replaced while the job ran, so the cast is repeated here
  // and its outcome checked.
  if (moving.IsNull())
    vornThrow() << "The moving node " << movingNode->GetName() << " holds no image any more.";
  const bool turnsVectors = vorn::HoldsWorldVectors(moving);
  // Just the rigid type with the resample box unchecked keeps the voxels and moves the grid. An
  // affine registration is resampled even if the box is unchecked, since its type is 1 and
  // refineOnly is then false.
  const bool refineOnly = m_RegistrationType == 0 && !m_Controls->m_ResampleBox->isChecked();

  // What cannot be applied is refused before anything changes.
  if ((refineOnly || turnsVectors) && vorn::VORNRegistrationHelper::getAffineMatrix(registration, false).IsNull())
  {
    QvornDialogs::Warning(NotAppliedTitle,
                          "The registration has no affine form (matrix and offset): the moving image was not "
                          "mapped and no gradient direction was turned.");
    return;
  }
  // Resampling looks up a moving position for each target voxel, which takes the inverse
  // direction; moving the grid does not.
  if (!refineOnly && !HasInverseMapping(registration))
  {
    QvornDialogs::Warning(NotAppliedTitle, "The registration has no inverse mapping: the moving image was not mapped.");
    return;
  }

  // The fixed image's grid at time step 0.
  const vorn::BaseData *target = job != nullptr ? job->GetTargetData() : nullptr;
  // Stays null if there is no job, no target data or no time geometry. For a fixed DWI the target
  // data is the extracted volume, not the DWI itself.
  const vorn::BaseGeometry *reference =
    target != nullptr && target->GetTimeGeometry() != nullptr ? target->GetGeometry(0) : nullptr;

  // The grid moves and the world vectors of a DWI, tensor, SH or peak image turn with it.
  vorn::Image::Pointer result = refineOnly ? vorn::RefineImageGeometry(moving, registration, "Registration")
                                           : vorn::MapImage(moving, registration, reference, "Registration");
  vorn::DiffusionPropertyHelper::CopyDICOMProperties(moving, result);

  auto resultNode = vorn::DataNode::New();
  resultNode->SetData(result);
  // Hidden after the mapping has succeeded, so the moving image and its result do not cover each
  // other.
  movingNode->SetVisibility(false);
  // A node "brain" registered rigidly gives "brain_registered (rigid)".
  resultNode->SetName(movingNode->GetName() + "_registered (" + TypeName(m_RegistrationType) + ")");
  this->GetDataStorage()->Add(resultNode);

  vorn::RenderingManager::GetInstance()->InitializeViews(
    result->GetTimeGeometry(), vorn::RenderingManager::REQUEST_UPDATE_ALL, true);

  if (m_Controls->m_RegOutputBox->isChecked())
  {
    auto registrationNode = vorn::DataNode::New();
    // SetData takes a non-const pointer, hence the cast; this method does not change the
    // registration.
    registrationNode->SetData(const_cast<vorn::CVNRegistrationWrapper *>(registration));
    registrationNode->SetName(std::string("Registration Object (") + TypeName(m_RegistrationType) + ")");
    // Once in the storage, the node matches the predicate of the registration object box and can
    // be chosen for StartTractoRegistration.
    this->GetDataStorage()->Add(registrationNode, resultNode);
  }

  // Without a render window part there is nothing to redraw.
  if (this->GetRenderWindowPart() != nullptr)
    this->RequestRenderWindowUpdate();
}

void QvornSimpleRegistrationView::OnRegistrationFailed(QString reason)
{
  m_RunningJob = nullptr;
  if (m_MovingImageNode.IsNull())
    return;
  // The view is idle again before the warning opens, so the message does not hold back the reset.
  this->ReturnToIdle();
  QvornDialogs::Warning("Registration failed", reason);
}

// Ends the running state for both outcomes. Clearing m_MovingImageNode is the decisive step:
// ImageChanged and StartRegistration test it, and while it is set no new run can begin.
void QvornSimpleRegistrationView::ReturnToIdle()
{
  m_Controls->m_RegistrationStartButton->setEnabled(true);
  m_Controls->m_RegistrationStartButton->setText(IdleText);
  m_MovingImageNode = nullptr;
  this->TractoChanged();
}

// Runs entirely in the calling thread. It transforms a deep copy with the affine matrix of the
// chosen registration, so the selected tractogram keeps its fibers, and files the copy below it as
// "<name>_registered".
void QvornSimpleRegistrationView::StartTractoRegistration()
{
  const vorn::DataNode::Pointer tractoNode = m_Controls->m_TractoBox->GetSelectedNode();
  const vorn::DataNode::Pointer registrationNode = m_Controls->m_RegObjectBox->GetSelectedNode();
  if (tractoNode.IsNull() || registrationNode.IsNull())
    return;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  QvornSlotGuard::Run(
    "StartTractoRegistration",
    "Tractogram not registered",
    [&]()
    {
      auto *tractogram = dynamic_cast<vorn::FiberBundle *>(tractoNode->GetData());
      const auto *registration = dynamic_cast<const vorn::CVNRegistrationWrapper *>(registrationNode->GetData());
      // The nodes may hold other data than the boxes' predicates selected, so both casts are
      // checked before use.
      if (tractogram == nullptr || registration == nullptr)
        return;
      const auto transform = vorn::VORNRegistrationHelper::getAffineMatrix(registration, false);
      // A registration that cannot be written as matrix and offset ends here, before anything is
      // copied or added.
      if (transform.IsNull())
      {
        QvornDialogs::Warning("Tractogram not registered",
                              "The registration object has no affine form (matrix and offset): the tractogram was "
                              "not transformed.");
        return;
      }
      vorn::FiberBundle::Pointer copy = tractogram->GetDeepCopy();
      copy->TransformFibers(transform);
      vorn::DiffusionPropertyHelper::CopyProperties(tractogram, copy, false);
      auto node = vorn::DataNode::New();
      node->SetData(copy);
      node->SetName(tractoNode->GetName() + "_registered");
      storage->Add(node, tractoNode);
    },
    storage);
}
