/*
 * Turns the buttons of the preprocessing form into operations on the image selected in
 * m_SelctedImageComboBox. A handler typically reads the selected node, leaves quietly if the image
 * is missing or of the wrong kind, checks the form's values, computes through a job or filter
 * runner, and adds the result to the data storage as a new node. Diffusion-weighted images (DWIs)
 * are handled as vector images of short with gradient properties; crop, resample and flip send
 * scalar images to templated members that read the form again. CreateQtPartControl has to run
 * first, as the handlers use m_Form. DoAlignImages differs: it changes the selected image itself.
 */
#include "QvornPreprocessingView.h"

#include "QvornDialogs.h"
#include "QvornJobRunner.h"
#include "QvornSlotGuard.h"
#include "ui_QvornPreprocessingViewControls.h"
#include "vornPreprocessingOperations.h"
#include "vornReconstructionViewSupport.h"

#include "itkB0ImageExtractionImageFilter.h"
#include "itkB0ImageExtractionToSeparateImageFilter.h"
#include "vornRoundBValues.h"
#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.h"
#include "itkExtractDwiChannelFilter.h"
#include "itkMergeDiffusionImagesFilter.h"
#include "itkRemoveDwiChannelFilter.h"
#include "itkResampleDwiImageFilter.h"
#include "vornColorProperty.h"
#include "vornFloatProperty.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageAccessByItk.h"
#include "vornLog.h"
#include "vornPointSet.h"
#include "vornRenderingManager.h"
#include "vornTNodePredicateDataType.h"

#include <QFont>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <itkBSplineInterpolateImageFunction.h>
#include <itkCropImageFilter.h>
#include <itkFlipImageFilter.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <limits>

const std::string QvornPreprocessingView::VIEW_ID = "org.vorn.views.diffusionpreprocessing";

// Records written from guarded work name their operation explicitly.
#define PREPROCESSING_LOG(level, function)                                                                             \
  ::vorn::PseudoLogStream(level, __FILE__, __LINE__, function, VORN_LOG_MODULE_NAME)

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using GradientContainer = Helper::GradientDirectionsContainerType;
  using ItkDwiType = itk::VectorImage<short, 3>;
  namespace ops = vorn::Preprocessing;

  // Heading for a failure message, built from the button's current label. The handlers evaluate it
  // before their guarded work starts, so m_Form must already exist then.
  QString Failed(const QAbstractButton *button)
  {
    return button->text() + " failed:";
  }

  QString NameOf(const vorn::DataNode *node)
  {
    return QString::fromStdString(node->GetName());
  }

  // Fits the views to the data's time geometry as it is now, so callers finish spacing, origin and
  // direction first.
  void ReinitializeViews(const vorn::BaseData *data)
  {
    auto manager = vorn::RenderingManager::GetInstance();
    manager->InitializeViews(data->GetTimeGeometry(), vorn::RenderingManager::REQUEST_UPDATE_ALL, true);
    manager->RequestUpdateAll(vorn::RenderingManager::REQUEST_UPDATE_ALL);
  }

  /** The cell's number; an empty or missing cell gives `fallback`. */
  double CellValue(const QTableWidget *table, int row, int column, double fallback)
  {
    const QTableWidgetItem *item = table->item(row, column);
    if (item == nullptr)
      return fallback;
    return item->data(Qt::DisplayRole).toString().toDouble();
  }

  /** Finishes the three direction editors: the copy gets the input's
   *  properties without the original directions and the new working ones. */
  void SetNewDirections(vorn::Image *input, vorn::Image *copy, GradientContainer *directions)
  {
    // The order matters: the properties are copied first, since copying them later could replace
    // the new directions with the input's, and InitializeImage comes last because it works from
    // what the two calls before it have set. Input and copy may be the same image, as in
    // DoApplyHeader and DoClearRotationOfGradients.
    Helper::CopyProperties(input, copy, true);
    Helper::SetGradientContainer(copy, directions);
    Helper::InitializeImage(copy);
  }

  /** A DWI made from a filter's output: the buffer taken over, the input's
   *  properties (without the original directions) and the new directions. */
  vorn::Image::Pointer MakeDwi(ItkDwiType *output, vorn::Image *input, GradientContainer *directions)
  {
    vorn::Image::Pointer result = vorn::GrabItkImageMemory(output, nullptr, nullptr, false);
    // The original directions are left out because they describe the input's volumes. After a
    // volume is removed, for example, a list of 65 originals would no longer fit the 64 volumes
    // that remain.
    Helper::CopyProperties(input, result, true);
    Helper::SetGradientContainer(result, directions);
    Helper::InitializeImage(result);
    return result;
  }

  /** Runs the filter on a worker thread and returns a toolkit image with a copy of its output. */
  template <class TFilter>
  vorn::Image::Pointer CopyOfOutput(QWidget *busy, const QString &text, TFilter *filter)
  {
    // Filled by the job through a reference. This relies on Run returning after the job has ended,
    // because the lambda uses locals of this function and the result is returned right after it.
    vorn::Image::Pointer result;
    QvornJobRunner::Run(busy,
                        text,
                        [&](const QvornJobRunner::ProgressFunction &progress)
                        {
                          QvornJobRunner::ObserveProgress(filter, progress);
                          filter->Update();
                          vorn::CastToVornImage(filter->GetOutput(), result);
                        });
    return result;
  }

  using Form = Ui::QvornPreprocessingViewControls;

  ops::Size3 CropLower(const Form *f)
  {
    // The casts need box values of zero or more; -1 would turn into 4294967295 with a 32-bit
    // unsigned.
    return {{unsigned(f->m_XstartBox->value()), unsigned(f->m_YstartBox->value()), unsigned(f->m_ZstartBox->value())}};
  }

  ops::Size3 CropUpper(const Form *f)
  {
    return {{unsigned(f->m_XendBox->value()), unsigned(f->m_YendBox->value()), unsigned(f->m_ZendBox->value())}};
  }

  ops::Flags3 FlipAxes(const Form *f)
  {
    return {{f->m_FlipX->isChecked(), f->m_FlipY->isChecked(), f->m_FlipZ->isChecked()}};
  }

  ops::ResampleRequest ReadResampleRequest(const Form *f)
  {
    // Reads the decimal and the integer boxes whatever the type is. The type decides later which
    // of them count: 0 takes the values as a sampling factor, 1 takes them as a new spacing, and
    // the remaining choice uses the sizes.
    ops::ResampleRequest request;
    request.type = f->m_ResampleTypeBox->currentIndex();
    request.values = {{f->m_ResampleDoubleX->value(), f->m_ResampleDoubleY->value(), f->m_ResampleDoubleZ->value()}};
    request.sizes = {
      {unsigned(f->m_ResampleIntX->value()), unsigned(f->m_ResampleIntY->value()), unsigned(f->m_ResampleIntZ->value())}};
    request.interpolation = f->m_InterpolatorBox->currentIndex();
    return request;
  }
} // namespace

QvornPreprocessingView::QvornPreprocessingView() = default;

QvornPreprocessingView::~QvornPreprocessingView()
{
  // Frees just the structure of widget pointers; the widgets themselves belong to the parent
  // passed to setupUi. Before CreateQtPartControl the pointer is null and the delete does nothing.
  delete m_Form;
}

ambrel::Reflection::TypeInfo QvornPreprocessingView::GetTypeInfo() const
{
  return ambrel::Reflection::TypeInfo::New<ambrel::ViewPart>();
}

ambrel::Reflection::TypeInfoList QvornPreprocessingView::GetSuperclasses() const
{
  return {};
}

void QvornPreprocessingView::SetFocus()
{
  // The workbench may ask for focus before the controls exist, hence the check.
  if (m_Form)
    m_Form->m_MirrorGradientToHalfSphereButton->setFocus(Qt::OtherFocusReason);
}

void QvornPreprocessingView::CreateQtPartControl(QWidget *parent)
{
  // A second call must not build the form again, because its signals would then be connected twice
  // and one click would run an operation two times.
  if (m_Form)
    return;
  m_Parent = parent;
  m_Form = new Ui::QvornPreprocessingViewControls();
  m_Form->setupUi(parent);
  // Comes after setupUi, which creates the widgets that are connected here.
  this->CreateConnections();
  for (QTableWidget *table : {m_Form->m_MeasurementFrameTable, m_Form->m_DirectionMatrixTable})
  {
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  }
}

void QvornPreprocessingView::CreateConnections()
{
  if (!m_Form)
    return;
  auto *f = m_Form;
  // Storage and predicate are set before OnSelectionChanged is connected at the end of this
  // method, so a selection the box makes while it is being filled does not yet reach the view.
  for (QvornDataStorageComboBox *box : {f->m_SelctedImageComboBox, f->m_MergeDwiBox, f->m_AlignImageBox})
    box->SetDataStorage(this->GetDataStorage());
  // The predicate lets any image through, not just DWIs. That is why the handlers test the kind of
  // image themselves instead of relying on the box.
  auto isImage = vorn::TNodePredicateDataType<vorn::Image>::New();
  for (QvornDataStorageComboBox *box : {f->m_SelctedImageComboBox, f->m_MergeDwiBox, f->m_AlignImageBox})
    box->SetPredicate(isImage);
  // Starts in the state that DoUpdateInterpolationGui gives type 0: decimal boxes visible, integer
  // boxes hidden.
  f->m_ResampleIntFrame->hide();

  using V = QvornPreprocessingView;
  connect(f->m_ButtonAverageGradients, &QAbstractButton::clicked, this, &V::AverageGradients);
  connect(f->m_ButtonExtractB0, &QAbstractButton::clicked, this, &V::ExtractB0);
  connect(f->m_ReduceGradientsButton, &QAbstractButton::clicked, this, &V::DoReduceGradientDirections);
  connect(f->m_ShowGradientsButton, &QAbstractButton::clicked, this, &V::DoShowGradientDirections);
  connect(f->m_MirrorGradientToHalfSphereButton, &QAbstractButton::clicked, this, &V::DoHalfSphereGradientDirections);
  connect(f->m_SwapGradientsButton, &QAbstractButton::clicked, this, &V::DoSwapGradientDimensions);
  connect(f->m_MergeDwisButton, &QAbstractButton::clicked, this, &V::MergeDwis);
  // valueChanged can be overloaded, so qOverload names the int variant; the same is done for
  // currentIndexChanged below.
  connect(f->m_B_ValueMap_Rounder_SpinBox, qOverload<int>(&QSpinBox::valueChanged), this, &V::UpdateDwiBValueMapRounder);
  connect(f->m_CreateLengthCorrectedDwi, &QAbstractButton::clicked, this, &V::DoLengthCorrection);
  connect(f->m_ResampleImageButton, &QAbstractButton::clicked, this, &V::DoResampleImage);
  connect(f->m_ResampleTypeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &V::DoUpdateInterpolationGui);
  connect(f->m_CropImageButton, &QAbstractButton::clicked, this, &V::DoCropImage);
  connect(f->m_RemoveGradientButton, &QAbstractButton::clicked, this, &V::DoRemoveGradient);
  connect(f->m_ExtractGradientButton, &QAbstractButton::clicked, this, &V::DoExtractGradient);
  connect(f->m_FlipAxis, &QAbstractButton::clicked, this, &V::DoFlipAxis);
  connect(f->m_FlipGradientsButton, &QAbstractButton::clicked, this, &V::DoFlipGradientDirections);
  connect(f->m_ClearRotationButton, &QAbstractButton::clicked, this, &V::DoClearRotationOfGradients);
  connect(f->m_ModifyHeader, &QAbstractButton::clicked, this, &V::DoApplyHeader);
  connect(f->m_AlignImageButton, &QAbstractButton::clicked, this, &V::DoAlignImages);
  connect(f->m_SelctedImageComboBox, &QvornDataStorageComboBox::OnSelectionChanged, this, &V::OnImageSelectionChanged);

  QFont font("monospace");
  // If no family called "monospace" is installed, the hint makes Qt choose another fixed-width
  // font, which keeps the columns of the gradient lists aligned.
  font.setStyleHint(QFont::Monospace, QFont::PreferDevice);
  f->m_OriginalGradientsText->setFont(font);
  f->m_WorkingGradientsText->setFont(font);
}

void QvornPreprocessingView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                const QList<vorn::DataNode::Pointer> &)
{
  // The workbench selection itself is ignored. What the view works on is decided by its own combo
  // box, so a change elsewhere just triggers a refresh.
  this->OnImageSelectionChanged();
}

// ---------------------------------------------------------------- the frame

void QvornPreprocessingView::OnImageSelectionChanged()
{
  if (!m_Form)
    return;
  QvornSlotGuard::Run("OnImageSelectionChanged",
                      "Preprocessing view update failed:",
                      [this]()
                      {
                        auto *f = m_Form;
                        // Both matrix tables get fresh empty items before anything can return, so
                        // numbers of the previous image do not stay when the new selection has
                        // none. The table owns its items and deletes the one that setItem
                        // replaces.
                        for (int r = 0; r < 3; ++r)
                          for (int c = 0; c < 3; ++c)
                          {
                            f->m_MeasurementFrameTable->setItem(r, c, new QTableWidgetItem());
                            f->m_DirectionMatrixTable->setItem(r, c, new QTableWidgetItem());
                          }
                        vorn::DataNode::Pointer node = f->m_SelctedImageComboBox->GetSelectedNode();
                        // Without a node or an image the rest of the form keeps its state,
                        // including which buttons are enabled.
                        if (node.IsNull())
                          return;
                        const bool isDwi = Helper::IsDiffusionWeightedImage(node);
                        vorn::Image *image = vorn::GetImage(node);
                        if (image == nullptr)
                          return;
                        const unsigned int components = image->GetPixelType(0).GetNumberOfComponents();
                        const unsigned int timeSteps = image->GetTimeGeometry()->CountTimeSteps();

                        // These controls need gradient directions or b-values, so they follow
                        // isDwi alone.
                        for (QWidget *w : std::initializer_list<QWidget *>{
                               f->m_ButtonAverageGradients,    f->m_ButtonExtractB0,
                               f->m_CheckExtractAll,           f->m_MeasurementFrameTable,
                               f->m_ReduceGradientsButton,     f->m_ShowGradientsButton,
                               f->m_MirrorGradientToHalfSphereButton, f->m_SwapGradientsButton,
                               f->m_MergeDwisButton,           f->m_B_ValueMap_Rounder_SpinBox,
                               f->m_CreateLengthCorrectedDwi,  f->m_RemoveGradientButton,
                               f->m_ExtractGradientButton,     f->m_FlipGradientsButton,
                               f->m_ClearRotationButton})
                          w->setEnabled(isDwi);
                        // Spacing, origin and direction exist for any image, so the header
                        // controls do not depend on the kind.
                        for (QWidget *w : std::initializer_list<QWidget *>{
                               f->m_DirectionMatrixTable, f->m_ModifyHeader, f->m_AlignImageBox})
                          w->setEnabled(true);
                        // A DWI has many components but its own code path, so it is always
                        // allowed. Other images need a single component and a single time step: an
                        // RGB image (3 components) or a series of 10 time steps gets these three
                        // buttons disabled.
                        const bool geometryOps = isDwi || (components <= 1 && timeSteps <= 1);
                        for (QWidget *w :
                             std::initializer_list<QWidget *>{f->m_FlipAxis, f->m_CropImageButton, f->m_ResampleImageButton})
                          w->setEnabled(geometryOps);

                        // If the box held another value, this emits valueChanged and
                        // UpdateDwiBValueMapRounder already refreshes table and texts. If it held
                        // 1, no signal is sent, so the explicit calls below are needed.
                        f->m_B_ValueMap_Rounder_SpinBox->setValue(1);
                        this->FillBValueTable();
                        // The type stays as it was, but the numbers offered for it must come from
                        // the newly selected image, so the slot is called by hand.
                        this->DoUpdateInterpolationGui(f->m_ResampleTypeBox->currentIndex());
                        this->FillGradientTexts();

                        const vorn::BaseGeometry *geometry = image->GetGeometry();
                        const vorn::Vector3D spacing = geometry->GetSpacing();
                        const vorn::Point3D origin = geometry->GetOrigin();
                        f->m_HeaderSpacingX->setValue(spacing[0]);
                        f->m_HeaderSpacingY->setValue(spacing[1]);
                        f->m_HeaderSpacingZ->setValue(spacing[2]);
                        f->m_HeaderOriginX->setValue(origin[0]);
                        f->m_HeaderOriginY->setValue(origin[1]);
                        f->m_HeaderOriginZ->setValue(origin[2]);
                        QSpinBox *boxes[3][2] = {{f->m_XstartBox, f->m_XendBox},
                                                 {f->m_YstartBox, f->m_YendBox},
                                                 {f->m_ZstartBox, f->m_ZendBox}};
                        for (unsigned int axis = 0; axis < 3; ++axis)
                        {
                          // At least one voxel has to remain along the axis: with 40 voxels,
                          // neither box goes beyond 39. The limit applies to each box by itself;
                          // the pair is checked by ops::CheckCrop when cropping starts. Lowering
                          // the maximum also pulls down a larger value left from the previous
                          // image.
                          const int maximum = static_cast<int>(geometry->GetExtent(axis) - 1);
                          boxes[axis][0]->setMaximum(maximum);
                          boxes[axis][1]->setMaximum(maximum);
                        }
                        const auto &matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
                        for (int r = 0; r < 3; ++r)
                          for (int c = 0; c < 3; ++c)
                          {
                            // The transform's columns hold the axis direction times the voxel
                            // size, so dividing column c by spacing[c] leaves the pure direction.
                            // With 2 mm voxels, an entry of 2 is shown as 1. DoApplyHeader expects
                            // such columns of length 1 when it reads the table back.
                            auto *item = new QTableWidgetItem(ops::CellText(matrix(r, c) / spacing[c]));
                            item->setTextAlignment(Qt::AlignCenter);
                            f->m_DirectionMatrixTable->setItem(r, c, item);
                          }
                        // For other images the measurement frame table stays as emptied above.
                        if (!isDwi)
                          return;
                        f->m_InputData->setTitle("Input Data");
                        const Helper::MeasurementFrameType frame = Helper::GetMeasurementFrame(image);
                        for (int r = 0; r < 3; ++r)
                          for (int c = 0; c < 3; ++c)
                          {
                            auto *item = new QTableWidgetItem(ops::CellText(frame(r, c)));
                            item->setTextAlignment(Qt::AlignCenter);
                            f->m_MeasurementFrameTable->setItem(r, c, item);
                          }
                        // Volumes are counted from zero, so with 65 directions the highest index
                        // that can be chosen is 64. DoRemoveGradient and DoExtractGradient use
                        // these values directly as channel indices.
                        const int directions = static_cast<int>(Helper::GetGradientContainer(image)->Size());
                        f->m_RemoveGradientBox->setMaximum(directions - 1);
                        f->m_ExtractGradientBox->setMaximum(directions - 1);
                      });
}

void QvornPreprocessingView::FillGradientTexts()
{
  vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
  vorn::Image *image = vorn::GetImage(node);
  if (image == nullptr)
    return;
  // Another kind of image clears both texts, while a selection without an image, handled above,
  // leaves them as they are.
  if (!Helper::IsDiffusionWeightedImage(image))
  {
    m_Form->m_WorkingGradientsText->clear();
    m_Form->m_OriginalGradientsText->clear();
    return;
  }
  // The working directions are those the operations of this view use; the original ones are kept
  // beside them and are shown for comparison.
  m_Form->m_WorkingGradientsText->setPlainText(ops::GradientText(Helper::GetGradientContainer(image)));
  m_Form->m_OriginalGradientsText->setPlainText(ops::GradientText(Helper::GetOriginalGradientContainer(image)));
}

void QvornPreprocessingView::FillBValueTable()
{
  vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
  // No selection and a non-DWI both show the placeholder row; a node that holds no image leaves
  // the table untouched.
  if (node.IsNull())
  {
    this->ClearBValueTable();
    return;
  }
  vorn::Image *image = vorn::GetImage(node);
  if (image == nullptr)
    return;
  if (!Helper::IsDiffusionWeightedImage(image))
  {
    this->ClearBValueTable();
    return;
  }
  const Helper::BValueMapType map = Helper::GetBValueMap(image);
  QTableWidget *table = m_Form->m_B_ValueMap_TableWidget;
  // clear() removes the header labels together with the cells, so the labels have to be set again
  // for each refill.
  table->clear();
  table->setRowCount(static_cast<int>(map.size()));
  table->setHorizontalHeaderLabels({"b-Value", "Number of gradients"});
  int row = 0;
  for (const auto &shell : map)
  {
    // The b-value identifies the shell and is made read-only. The count beside it stays editable
    // on purpose of use: DoReduceGradientDirections reads this column back as the number of
    // directions wanted per shell.
    auto *b = new QTableWidgetItem(QString::number(shell.first));
    b->setFlags(b->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, 0, b);
    table->setItem(row, 1, new QTableWidgetItem(QString::number(shell.second.size())));
    ++row;
  }
}

void QvornPreprocessingView::ClearBValueTable()
{
  QTableWidget *table = m_Form->m_B_ValueMap_TableWidget;
  table->clear();
  // A single row of dashes stands for "no shells", so the table never appears without content.
  table->setRowCount(1);
  table->setHorizontalHeaderLabels({"b-Value", "Number of gradients"});
  table->setItem(0, 0, new QTableWidgetItem("-"));
  table->setItem(0, 1, new QTableWidgetItem("-"));
}

void QvornPreprocessingView::DoUpdateInterpolationGui(int type)
{
  if (!m_Form)
    return;
  vorn::Image *image = vorn::GetImage(m_Form->m_SelctedImageComboBox->GetSelectedNode());
  // With no image there is nothing to take defaults from, and the frames stay as they are.
  if (image == nullptr)
    return;
  const vorn::BaseGeometry *geometry = image->GetGeometry();
  switch (type)
  {
    // The same three decimal boxes serve as sampling factor (type 0) and as voxel size (type 1).
    // For type 1 they start from the image's current spacing, so that leaving an axis alone keeps
    // its voxel size.
    case 1:
    {
      m_Form->m_ResampleIntFrame->hide();
      m_Form->m_ResampleDoubleFrame->show();
      const vorn::Vector3D spacing = geometry->GetSpacing();
      m_Form->m_ResampleDoubleX->setValue(spacing[0]);
      m_Form->m_ResampleDoubleY->setValue(spacing[1]);
      m_Form->m_ResampleDoubleZ->setValue(spacing[2]);
      break;
    }
    case 2:
      m_Form->m_ResampleIntFrame->show();
      m_Form->m_ResampleDoubleFrame->hide();
      // The integer boxes start from the current voxel counts, so an axis the user does not touch
      // keeps its size.
      m_Form->m_ResampleIntX->setValue(static_cast<int>(geometry->GetExtent(0)));
      m_Form->m_ResampleIntY->setValue(static_cast<int>(geometry->GetExtent(1)));
      m_Form->m_ResampleIntZ->setValue(static_cast<int>(geometry->GetExtent(2)));
      break;
    default:
      m_Form->m_ResampleIntFrame->hide();
      m_Form->m_ResampleDoubleFrame->show();
      break;
  }
}

void QvornPreprocessingView::UpdateDwiBValueMapRounder(int)
{
  // The new box value is not used here; table and texts are rebuilt from what the image stores.
  // The value takes effect in DoLengthCorrection, which reads the box when its button is pressed.
  if (!Helper::IsDiffusionWeightedImage(m_Form->m_SelctedImageComboBox->GetSelectedNode()))
    return;
  this->FillBValueTable();
  this->FillGradientTexts();
}

// ---------------------------------------------------- gradient and header operations

void QvornPreprocessingView::DoApplyHeader()
{
  // Writes the edited header to a clone and leaves the selected image alone. All entries are
  // checked before the clone is made, so a rejected form costs no copy and adds no node.
  QvornSlotGuard::Run(
    "DoApplyHeader",
    Failed(m_Form->m_ModifyHeader),
    [this]()
    {
      auto *f = m_Form;
      vorn::DataNode::Pointer node = f->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      const bool isDwi = Helper::IsDiffusionWeightedImage(image);
      vorn::Vector3D spacing;
      spacing[0] = f->m_HeaderSpacingX->value();
      spacing[1] = f->m_HeaderSpacingY->value();
      spacing[2] = f->m_HeaderSpacingZ->value();
      for (unsigned int axis = 0; axis < 3; ++axis)
        if (!(spacing[axis] > 0))
        {
          QvornDialogs::Warning("Warning",
                                QString("The voxel size along %1 must be greater than 0.").arg(ops::AxisName(axis)));
          return;
        }
      vorn::Point3D origin;
      origin[0] = f->m_HeaderOriginX->value();
      origin[1] = f->m_HeaderOriginY->value();
      origin[2] = f->m_HeaderOriginZ->value();

      ops::RotationMatrix direction;
      // The identity supplies the fallback for a missing cell: 1 on the diagonal, 0 elsewhere.
      direction.set_identity();
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          direction(i, j) = CellValue(f->m_DirectionMatrixTable, i, j, direction(i, j));
      // Columns of another length would mix scaling into the direction, although the voxel size is
      // set separately from the spacing boxes.
      if (!ops::IsRotation(direction))
      {
        QvornDialogs::Warning("Warning",
                              "The direction matrix must be a rotation (possibly mirrored): columns of length 1 at "
                              "right angles to each other.");
        return;
      }

      vorn::Image::Pointer copy = image->Clone();
      // The rotation has to be taken now, before the geometry changes, because the gradients are
      // later turned from this one to the new one. For other images the value is a filler that is
      // not used.
      const ops::RotationMatrix before = isDwi ? Helper::GetImageRotation(copy) : direction;
      if (isDwi)
      {
        // The stored directions read under the new frame, by the file's own rule, on the old grid.
        Helper::MeasurementFrameType frame;
        frame.set_identity();
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            frame(i, j) = CellValue(f->m_MeasurementFrameTable, i, j, frame(i, j));
        Helper::SetMeasurementFrame(copy, frame);
        // Must run while the clone still has its old geometry; after the new matrix is set, the
        // turn of the grid would already enter here and then be applied again further down.
        Helper::InitializeImage(copy);
      }
      vorn::BaseGeometry *geometry = copy->GetGeometry();
      // The spacing is set before the matrix because the transform call below keeps the spacing it
      // finds and takes just direction and offset from the matrix.
      geometry->SetSpacing(spacing);
      geometry->SetOrigin(origin);
      auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
      // The fourth column is the offset of the transform. A new vtkMatrix4x4 is the identity, so
      // without this the origin set above would be replaced by zero; the last row already is 0 0 0
      // 1.
      for (int i = 0; i < 3; ++i)
        matrix->SetElement(i, 3, geometry->GetOrigin()[i]);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          matrix->SetElement(i, j, direction(i, j));
      geometry->SetIndexToWorldTransformByVtkMatrixWithoutChangingSpacing(matrix);
      if (isDwi)
      {
        // Then, whatever the file's format, the gradients keep their place
        // relative to the voxels as the grid turns; the original directions
        // are derived anew for the new header, so that a save writes these.
        auto turned = ops::TurnedWithGrid(Helper::GetGradientContainer(copy), before, Helper::GetImageRotation(copy));
        SetNewDirections(copy, copy, turned);
      }
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_newheader", node);
      ReinitializeViews(copy);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoClearRotationOfGradients()
{
  // Adds a copy whose gradients no longer contain the image rotation. The geometry of the copy is
  // not changed.
  QvornSlotGuard::Run(
    "DoClearRotationOfGradients",
    Failed(m_Form->m_ClearRotationButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      // The image rotation taken off the world gradients at once, for every
      // file format: their components along the voxel axes become the world
      // components. With the flag off and the original directions derived
      // anew, a later InitializeImage (a save) keeps them.
      vorn::Image::Pointer copy = image->Clone();
      const ops::RotationMatrix rotation = Helper::GetImageRotation(copy);
      ops::RotationMatrix identity;
      identity.set_identity();
      // Turning from the image's rotation to the identity gives the components along the voxel
      // axes. In an image turned a quarter about z, a world gradient (0, 1, 0) lies along voxel
      // axis x and becomes (1, 0, 0).
      auto cleared = ops::TurnedWithGrid(Helper::GetGradientContainer(copy), rotation, identity);
      // Has to precede SetNewDirections, which ends in InitializeImage; that step must already see
      // the flag switched off.
      Helper::SetApplyMatrixToGradients(copy, false);
      SetNewDirections(copy, copy, cleared);
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_OriginalGradients", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::AverageGradients()
{
  QvornSlotGuard::Run(
    "AverageGradients",
    Failed(m_Form->m_ButtonAverageGradients),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      // Read before the job starts, because widgets may be used in the GUI thread alone and the
      // work runs on another one.
      const double radius = m_Form->m_Blur->value();
      // The job averages in place, so it gets a clone and the selected image keeps all its
      // repetitions.
      vorn::Image::Pointer copy = image->Clone();
      QvornJobRunner::Run(m_Parent,
                          QString("Averaging the repetitions of %1").arg(NameOf(node)),
                          [&](const QvornJobRunner::ProgressFunction &)
                          {
                            Helper::AverageRedundantGradients(copy, radius);
                            // Averaging changes the set of volumes and directions, so the image is
                            // initialized again before it becomes a node.
                            Helper::InitializeImage(copy);
                          });
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_averaged", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoLengthCorrection()
{
  QvornSlotGuard::Run(
    "DoLengthCorrection",
    Failed(m_Form->m_CreateLengthCorrectedDwi),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      // The voxels are first copied into an image of the result's own, which then receives the
      // properties, so the rounding does not touch the selected image.
      ItkDwiType::Pointer itkDwi = vorn::ItkDwiOf(image);
      vorn::Image::Pointer result;
      QvornJobRunner::Run(m_Parent,
                          QString("Copying %1").arg(NameOf(node)),
                          [&](const QvornJobRunner::ProgressFunction &) { vorn::CastToVornImage(itkDwi.GetPointer(), result); });
      // The copy is rounded as the apps round: one rule for what becomes a baseline and a shell.
      Helper::CopyProperties(image, result, false);
      vorn::RoundBValues(result, m_Form->m_B_ValueMap_Rounder_SpinBox->value());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_rounded", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoShowGradientDirections()
{
  QvornSlotGuard::Run(
    "DoShowGradientDirections",
    Failed(m_Form->m_ShowGradientsButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      // Each shell becomes a point set with a colour of its own and one more set marks the origin.
      // For an image without shells, the origin is the single node added.
      const ops::GradientPointSets sets = ops::MakeGradientPointSets(image);
      const float pointSize = static_cast<float>(sets.pointSize);
      // The nodes are built by hand rather than with AddResultNode because point size and colour
      // are set before the node enters the storage and becomes visible to its listeners.
      auto add = [&](vorn::PointSet *points, const std::string &suffix, const std::array<float, 3> &color)
      {
        vorn::DataNode::Pointer result = vorn::DataNode::New();
        result->SetData(points);
        result->SetName(node->GetName() + suffix);
        result->SetProperty("pointsize", vorn::FloatProperty::New(pointSize));
        result->SetProperty("color", vorn::ColorProperty::New(color[0], color[1], color[2]));
        this->GetDataStorage()->Add(result, node);
      };
      for (const auto &shell : sets.shells)
        add(shell.points, "_Shell_" + std::to_string(shell.bValue), shell.color);
      add(sets.origin, "_Origin", {{1.0f, 1.0f, 1.0f}});
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoHalfSphereGradientDirections()
{
  QvornSlotGuard::Run(
    "DoHalfSphereGradientDirections",
    Failed(m_Form->m_MirrorGradientToHalfSphereButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      // The test is for a gradient container rather than for a DWI, because the directions are all
      // this handler and the next two change; the voxels are carried over by the clone.
      if (image == nullptr || Helper::GetGradientContainer(image) == nullptr)
        return;
      vorn::Image::Pointer copy = image->Clone();
      // Diffusion is the same along g and -g, so a direction can be replaced by its opposite
      // without a change to the measured volumes.
      GradientContainer::Pointer directions = ops::HalfSphere(Helper::GetGradientContainer(copy));
      SetNewDirections(image, copy, directions);
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_halfsphere", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoFlipGradientDirections()
{
  QvornSlotGuard::Run(
    "DoFlipGradientDirections",
    Failed(m_Form->m_FlipGradientsButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || Helper::GetGradientContainer(image) == nullptr)
        return;
      vorn::Image::Pointer copy = image->Clone();
      // A checked axis changes the sign of that component in all directions: with X alone, (0.6,
      // 0.8, 0) becomes (-0.6, 0.8, 0). The voxels are not mirrored, which is what DoFlipAxis does
      // in addition.
      const std::array<bool, 3> flip{
        {m_Form->m_FlipGradBoxX->isChecked(), m_Form->m_FlipGradBoxY->isChecked(), m_Form->m_FlipGradBoxZ->isChecked()}};
      GradientContainer::Pointer directions = ops::NegateComponents(Helper::GetGradientContainer(copy), flip);
      SetNewDirections(image, copy, directions);
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_GradientFlip", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoSwapGradientDimensions()
{
  QvornSlotGuard::Run(
    "DoSwapGradientDimensions",
    Failed(m_Form->m_SwapGradientsButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || Helper::GetGradientContainer(image) == nullptr)
        return;
      // Left uninitialized, since it is read just after ParseAxisOrder has succeeded and filled
      // it.
      std::array<unsigned int, 3> order;
      if (!ops::ParseAxisOrder(m_Form->m_SwapGradientsEdit->text(), order))
      {
        QvornDialogs::Warning("Warning", "String should contain x, y and z in arbitrary order separated by a space.");
        return;
      }
      vorn::Image::Pointer copy = image->Clone();
      // With the entry "y x z", a direction (0.6, 0.8, 0) becomes (0.8, 0.6, 0). The order is the
      // same for all volumes.
      GradientContainer::Pointer directions = ops::ReorderComponents(Helper::GetGradientContainer(copy), order);
      SetNewDirections(image, copy, directions);
      vorn::AddResultNode(this->GetDataStorage(), copy, node->GetName() + "_GradientDimSwapped", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoAlignImages()
{
  QvornSlotGuard::Run(
    "DoAlignImages",
    Failed(m_Form->m_AlignImageButton),
    [this]()
    {
      vorn::Image *image = vorn::GetImage(m_Form->m_SelctedImageComboBox->GetSelectedNode());
      if (image == nullptr)
        return;
      vorn::Image *reference = vorn::GetImage(m_Form->m_AlignImageBox->GetSelectedNode());
      if (reference == nullptr)
        return;
      // Changes the selected image in place: no copy and no new node are made, so the former
      // origin is gone afterwards. Just the origin is taken from the reference; spacing and
      // direction of the image stay, so two grids that differ in these still do not coincide.
      image->SetOrigin(reference->GetGeometry()->GetOrigin());
      ReinitializeViews(image);
    });
}

// ------------------------------------------------ volume extraction, removal, merging

void QvornPreprocessingView::DoExtractGradient()
{
  QvornSlotGuard::Run(
    "DoExtractGradient",
    Failed(m_Form->m_ExtractGradientButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      // Counted from zero; OnImageSelectionChanged has limited the box to the last volume of the
      // image.
      const unsigned int index = static_cast<unsigned int>(m_Form->m_ExtractGradientBox->value());
      auto filter = itk::ExtractDwiChannelFilter<short>::New();
      filter->SetInput(vorn::ItkDwiOf(image));
      filter->SetChannelIndex(index);
      // The result is one scalar volume, so no gradient properties are copied to it and it is no
      // longer treated as a DWI.
      vorn::Image::Pointer result = CopyOfOutput(m_Parent, QString("Extracting volume %1 of %2").arg(index).arg(NameOf(node)), filter.GetPointer());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_direction-" + std::to_string(index), node);
      ReinitializeViews(result);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::ExtractB0()
{
  // The check box chooses between two results of the same button: all baseline volumes kept apart,
  // or their average as one volume.
  if (m_Form->m_CheckExtractAll->isChecked())
  {
    this->ExtractAllBaselines();
    return;
  }
  QvornSlotGuard::Run(
    "ExtractB0",
    Failed(m_Form->m_ButtonExtractB0),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      auto filter = itk::B0ImageExtractionImageFilter<short, short>::New();
      filter->SetInput(vorn::ItkDwiOf(image));
      // Directions and reference b-value are passed along because the voxel data alone do not tell
      // which volumes are baselines.
      filter->SetInputDirections(Helper::GetGradientContainer(image));
      filter->SetReferenceBValue(Helper::GetReferenceBValue(image));
      vorn::Image::Pointer result = CopyOfOutput(m_Parent, QString("Averaging the baseline volumes of %1").arg(NameOf(node)), filter.GetPointer());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_B0", node);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::ExtractAllBaselines()
{
  // Reached from ExtractB0, hence the same button in the failure heading. It opens its own guard,
  // as ExtractB0 calls it before entering one.
  QvornSlotGuard::Run(
    "ExtractAllBaselines",
    Failed(m_Form->m_ButtonExtractB0),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      auto filter = itk::B0ImageExtractionToSeparateImageFilter<short, short>::New();
      filter->SetInput(vorn::ItkDwiOf(image));
      filter->SetInputDirections(Helper::GetGradientContainer(image));
      filter->SetReferenceBValue(Helper::GetReferenceBValue(image));
      vorn::Image::Pointer result = CopyOfOutput(m_Parent, QString("Extracting the baseline volumes of %1").arg(NameOf(node)), filter.GetPointer());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_B0_ALL", node);
      ReinitializeViews(result);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoRemoveGradient()
{
  QvornSlotGuard::Run(
    "DoRemoveGradient",
    Failed(m_Form->m_RemoveGradientButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      const unsigned int index = static_cast<unsigned int>(m_Form->m_RemoveGradientBox->value());
      auto filter = itk::RemoveDwiChannelFilter<short>::New();
      filter->SetInput(vorn::ItkDwiOf(image));
      // The filter accepts a list of channels; this handler passes a list of one.
      filter->SetChannelsToRemove({index});
      filter->SetInputDirections(Helper::GetGradientContainer(image));
      vorn::RunFilter(m_Parent, QString("Removing volume %1 of %2").arg(index).arg(NameOf(node)), filter);
      // The directions must come from the filter and not from the input, because volumes and
      // directions have to match one to one: taking 1 of 65 volumes away leaves 64 of both.
      vorn::Image::Pointer result = MakeDwi(filter->GetOutput(), image, filter->GetOutputDirections());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_removedgradients", node);
      ReinitializeViews(result);
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::DoReduceGradientDirections()
{
  QvornSlotGuard::Run(
    "DoReduceGradientDirections",
    Failed(m_Form->m_ReduceGradientsButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr || !Helper::IsDiffusionWeightedImage(image))
        return;
      QTableWidget *table = m_Form->m_B_ValueMap_TableWidget;
      // The table is read as text, since the user may have typed anything into the count column. A
      // missing cell is passed on as an empty string, and PlanReduction judges the rows against
      // the image's actual shells.
      std::vector<std::pair<QString, QString>> rows;
      for (int i = 0; i < table->rowCount(); ++i)
      {
        const QTableWidgetItem *b = table->item(i, 0);
        const QTableWidgetItem *count = table->item(i, 1);
        rows.emplace_back(b ? b->text() : QString(), count ? count->text() : QString());
      }
      const ops::ReductionPlan plan = ops::PlanReduction(Helper::GetBValueMap(image), rows);
      if (!plan.error.isEmpty())
      {
        QvornDialogs::Warning("Warning", plan.error);
        return;
      }
      // A plan without counts leaves nothing to reduce, so the handler ends without a message and
      // without a node.
      if (plan.counts.empty())
        return;
      using Filter = itk::ElectrostaticRepulsionDiffusionGradientReductionFilter<short, short>;
      auto filter = Filter::New();
      filter->SetInput(vorn::ItkDwiOf(image));
      filter->SetInputGradientDirectionContainer(Helper::GetGradientContainer(image));
      // Counts, input shells and chosen shells come from the same plan and belong together; they
      // must not be taken from different sources.
      filter->SetDesiredDirectionCounts(plan.counts);
      filter->SetInputBValueMap(plan.original);
      filter->SetTargetBValueMap(plan.selection);
      filter->SetKeepFirstN(m_Form->m_KeepFirstNBox->isChecked());
      vorn::RunFilter(m_Parent, QString("Reducing the gradient directions of %1").arg(NameOf(node)), filter);
      vorn::Image::Pointer result = MakeDwi(filter->GetOutput(), image, filter->GetOutputGradientDirectionContainer());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + plan.nameSuffix, node);
      // Rebuilds the table from the selected image, so the counts typed in as a wish give way to
      // the numbers that image really has.
      this->ClearBValueTable();
      this->FillBValueTable();
      this->FillGradientTexts();
    },
    this->GetDataStorage());
}

void QvornPreprocessingView::MergeDwis()
{
  QvornSlotGuard::Run(
    "MergeDwis",
    Failed(m_Form->m_MergeDwisButton),
    [this]()
    {
      vorn::DataNode::Pointer nodeA = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *a = vorn::GetImage(nodeA);
      if (a == nullptr || !Helper::IsDiffusionWeightedImage(a))
        return;
      vorn::DataNode::Pointer nodeB = m_Form->m_MergeDwiBox->GetSelectedNode();
      vorn::Image *b = vorn::GetImage(nodeB);
      if (b == nullptr)
        return;
      // A second image of the wrong kind is reported in the log and not in a dialog, and no node
      // is added.
      if (!Helper::IsDiffusionWeightedImage(b))
      {
        PREPROCESSING_LOG(vorn::Warn, "MergeDwis")
          << "Cannot merge " << nodeA->GetName() << " with " << nodeB->GetName() << ": it is not a DWI.";
        return;
      }
      using Filter = itk::MergeDiffusionImagesFilter<short>;
      auto filter = Filter::New();
      // The three lists run in parallel: entry 0 belongs to the first image and entry 1 to the
      // second, so their order must stay the same in all of them.
      filter->SetInputImages({vorn::ItkDwiOf(a), vorn::ItkDwiOf(b)});
      filter->SetInputGradientContainers({Helper::GetGradientContainer(a), Helper::GetGradientContainer(b)});
      filter->SetInputBValues({Helper::GetReferenceBValue(a), Helper::GetReferenceBValue(b)});
      // Both names go into one arg() call. With two calls in a row, a "%2" inside the first name
      // would be taken for the place of the second.
      vorn::RunFilter(m_Parent, QString("Merging %1 and %2").arg(NameOf(nodeA), NameOf(nodeB)), filter);
      vorn::Image::Pointer result = vorn::GrabItkImageMemory(filter->GetOutput(), nullptr, nullptr, false);
      Helper::SetGradientContainer(result, filter->GetOutputGradientContainer());
      // Nothing is copied from either input, because their frames and b-values may differ.
      // Directions, an identity frame and the filter's reference b-value are therefore set one by
      // one, and InitializeImage comes after them.
      Helper::MeasurementFrameType identity;
      identity.set_identity();
      Helper::SetMeasurementFrame(result, identity);
      Helper::SetReferenceBValue(result, static_cast<float>(filter->GetReferenceBValue()));
      Helper::InitializeImage(result);
      // The result has two sources, so it gets no parent and stands at the top level of the
      // storage.
      vorn::AddResultNode(this->GetDataStorage(), result, nodeA->GetName() + "+" + nodeB->GetName(), nullptr);
    },
    this->GetDataStorage());
}

// ------------------------------------------------------------ crop, resample, flip

void QvornPreprocessingView::DoCropImage()
{
  QvornSlotGuard::Run(
    "DoCropImage",
    Failed(m_Form->m_CropImageButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      const ops::Size3 lower = CropLower(m_Form), upper = CropUpper(m_Form);
      // Checked here for both kinds of image, before any copy or job starts.
      const QString problem = ops::CheckCrop(image, lower, upper);
      if (!problem.isEmpty())
      {
        QvornDialogs::Warning("Warning", problem);
        return;
      }
      if (Helper::IsDiffusionWeightedImage(image))
      {
        ItkDwiType::Pointer cropped;
        QvornJobRunner::Run(m_Parent,
                            QString("Cropping %1").arg(NameOf(node)),
                            [&](const QvornJobRunner::ProgressFunction &)
                            { cropped = ops::Crop(vorn::ItkDwiOf(image).GetPointer(), lower, upper); });
        vorn::Image::Pointer result = vorn::GrabItkImageMemory(cropped.GetPointer(), nullptr, nullptr, false);
        // Cropping leaves volumes and directions as they are, so the original directions are
        // copied too, unlike in MakeDwi.
        Helper::CopyProperties(image, result, false);
        Helper::InitializeImage(result);
        vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_cropped", node);
        ReinitializeViews(result);
        return;
      }
      if (image->GetPixelType(0).GetNumberOfComponents() != 1)
      {
        QvornDialogs::Warning("Warning", "Operation not supported in multi-component images");
        return;
      }
      // AccessByItk finds the pixel type at run time and calls the generic lambda with the
      // matching ITK image, which fixes T of the templated member.
      vorn::AccessByItk(image, [this](auto *itkImage) { this->TemplatedImageCrop(itkImage); });
    },
    this->GetDataStorage());
}

// Receives just the typed voxels, so it looks up the node and the crop boxes again. It runs inside
// DoCropImage's call, so these are the values CheckCrop has already accepted.
template <typename T>
void QvornPreprocessingView::TemplatedImageCrop(itk::Image<T, 3> *itkImage)
{
  vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
  if (node.IsNull())
    return;
  const ops::Size3 lower = CropLower(m_Form), upper = CropUpper(m_Form);
  vorn::Image::Pointer result;
  QvornJobRunner::Run(m_Parent,
                      QString("Cropping %1").arg(NameOf(node)),
                      [&](const QvornJobRunner::ProgressFunction &)
                      {
                        // The cropped ITK image lives inside the job alone, so it is converted
                        // there, before its smart pointer goes out of scope.
                        auto cropped = ops::Crop(itkImage, lower, upper);
                        vorn::CastToVornImage(cropped.GetPointer(), result);
                      });
  vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_cropped", node);
  ReinitializeViews(result);
}

void QvornPreprocessingView::DoResampleImage()
{
  QvornSlotGuard::Run(
    "DoResampleImage",
    Failed(m_Form->m_ResampleImageButton),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      if (!Helper::IsDiffusionWeightedImage(image))
      {
        if (image->GetPixelType(0).GetNumberOfComponents() != 1)
        {
          QvornDialogs::Warning("Warning", "Operation not supported in multi-component images");
          return;
        }
        vorn::AccessByItk(image, [this](auto *itkImage) { this->TemplatedResampleImage(itkImage); });
        return;
      }
      ItkDwiType::Pointer itkDwi = vorn::ItkDwiOf(image);
      const ops::ResampleRequest request = ReadResampleRequest(m_Form);
      ops::ResampleGrid grid;
      // The grid is computed before the filter is set up, so that an impossible request ends here
      // or at CheckGrid instead of after a long run.
      if (!ops::ComputeResampleGrid(itkDwi, request, grid))
      {
        PREPROCESSING_LOG(vorn::Warn, "DoResampleImage") << "Unknown resampling parameters!";
        return;
      }
      const QString problem = ops::CheckGrid(grid);
      if (!problem.isEmpty())
      {
        QvornDialogs::Warning("Warning", problem);
        return;
      }
      auto filter = itk::ResampleDwiImageFilter<short>::New();
      filter->SetInput(itkDwi);
      using Vector = itk::ResampleDwiImageFilter<short>::DoubleVectorType;
      const Vector a(request.values.data());
      // The filter takes one of three descriptions of the new grid. Factor and spacing use the
      // decimal boxes directly, while the last case passes the voxel counts already worked out in
      // grid.size, as a region that starts at index 0.
      switch (request.type)
      {
        case 0: filter->SetSamplingFactor(a); break;
        case 1: filter->SetNewSpacing(a); break;
        default:
        {
          itk::ImageRegion<3> region;
          region.SetIndex({{0, 0, 0}});
          region.SetSize(grid.size);
          filter->SetNewImageSize(region);
        }
      }
      // The index in the combo box is not the filter's own enumeration value, so InterpolationCode
      // translates it before the cast.
      filter->SetInterpolation(
        static_cast<itk::ResampleDwiImageFilter<short>::InterpolationMode>(ops::InterpolationCode(request.interpolation)));
      vorn::RunFilter(m_Parent, QString("Resampling %1").arg(NameOf(node)), filter);
      vorn::Image::Pointer result = vorn::GrabItkImageMemory(filter->GetOutput(), nullptr, nullptr, false);
      // Resampling changes the grid and not the set of volumes, so all gradient properties are
      // kept, the original directions included.
      Helper::CopyProperties(image, result, false);
      Helper::InitializeImage(result);
      vorn::DataNode::Pointer resultNode = vorn::AddResultNode(
        this->GetDataStorage(),
        result,
        node->GetName() + "_resampled_" + ops::InterpolationText(request.interpolation),
        node);
      resultNode->SetVisibility(true);
    },
    this->GetDataStorage());
}

// Scalar counterpart of the DWI branch. It repeats the grid check, because DoResampleImage hands
// scalar images over before computing a grid, and it gives the finished grid to ops::Resample
// instead of describing it to a filter.
template <typename T>
void QvornPreprocessingView::TemplatedResampleImage(itk::Image<T, 3> *itkImage)
{
  vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
  if (node.IsNull())
    return;
  const ops::ResampleRequest request = ReadResampleRequest(m_Form);
  ops::ResampleGrid grid;
  if (!ops::ComputeResampleGrid(itkImage, request, grid))
  {
    PREPROCESSING_LOG(vorn::Warn, "TemplatedResampleImage") << "Unknown resampling parameters!";
    return;
  }
  const QString problem = ops::CheckGrid(grid);
  if (!problem.isEmpty())
  {
    QvornDialogs::Warning("Warning", problem);
    return;
  }
  vorn::Image::Pointer result;
  QvornJobRunner::Run(m_Parent,
                      QString("Resampling %1").arg(NameOf(node)),
                      [&](const QvornJobRunner::ProgressFunction &progress)
                      {
                        // The progress function is passed down so that the busy display can follow
                        // the work.
                        auto resampled = ops::Resample(itkImage, grid, request.interpolation, progress);
                        vorn::CastToVornImage(resampled.GetPointer(), result);
                      });
  vorn::AddResultNode(this->GetDataStorage(),
                      result,
                      node->GetName() + "_resampled_" + ops::InterpolationText(request.interpolation),
                      node);
}

void QvornPreprocessingView::DoFlipAxis()
{
  QvornSlotGuard::Run(
    "DoFlipAxis",
    Failed(m_Form->m_FlipAxis),
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      if (!Helper::IsDiffusionWeightedImage(node))
      {
        if (image->GetPixelType(0).GetNumberOfComponents() != 1)
        {
          QvornDialogs::Warning("Warning", "Operation not supported in multi-component images");
          return;
        }
        vorn::AccessByItk(image, [this](auto *itkImage) { this->TemplatedAxisFlip(itkImage); });
        return;
      }
      const std::array<bool, 3> flip = FlipAxes(m_Form);
      ItkDwiType::Pointer itkDwi = vorn::ItkDwiOf(image);
      ItkDwiType::Pointer flipped;
      QvornJobRunner::Run(m_Parent,
                          QString("Flipping %1").arg(NameOf(node)),
                          [&](const QvornJobRunner::ProgressFunction &) { flipped = ops::Flip(itkDwi.GetPointer(), flip); });
      // Starts as true and the return value of the lookup is not used, so an image without this
      // property counts as having the matrix applied.
      bool applyMatrix = true;
      image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MATRIX_TO_GRADIENTS, applyMatrix);
      // With the matrix applied, gradients are in world coordinates and must be mirrored along the
      // voxel axis as it lies in the world; otherwise they follow the voxel axes and a change of
      // sign is enough. Example: flip x in an image turned a quarter about z. Voxel x lies along
      // world y, so (0.6, 0.8, 0) becomes (0.6, -0.8, 0) in the first case and (-0.6, 0.8, 0) in
      // the second.
      GradientContainer::Pointer directions =
        applyMatrix ? ops::ReflectDirections(Helper::GetGradientContainer(image), itkDwi->GetDirection(), flip)
                    : ops::NegateComponents(Helper::GetGradientContainer(image), flip);
      vorn::Image::Pointer result = MakeDwi(flipped, image, directions);
      // Gives the result the input's origin, whatever origin the flip left on the ITK image. It
      // has to happen before the views are fitted to the result.
      result->GetGeometry()->SetOrigin(image->GetGeometry()->GetOrigin());
      vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_flipped", node);
      ReinitializeViews(result);
    },
    this->GetDataStorage());
}

// Flips a scalar image; there are no directions to adjust. The toolkit image is looked up again
// because its origin is needed below, and the typed ITK image passed in serves for the voxels.
template <typename T>
void QvornPreprocessingView::TemplatedAxisFlip(itk::Image<T, 3> *itkImage)
{
  vorn::DataNode::Pointer node = m_Form->m_SelctedImageComboBox->GetSelectedNode();
  vorn::Image *image = vorn::GetImage(node);
  if (image == nullptr)
    return;
  const std::array<bool, 3> flip = FlipAxes(m_Form);
  typename itk::Image<T, 3>::Pointer flipped;
  QvornJobRunner::Run(m_Parent,
                      QString("Flipping %1").arg(NameOf(node)),
                      [&](const QvornJobRunner::ProgressFunction &) { flipped = ops::Flip(itkImage, flip); });
  // Takes over the buffer of the flipped image instead of copying it, which is possible because
  // that image was made here and is not used afterwards.
  vorn::Image::Pointer result = vorn::GrabItkImageMemory(flipped.GetPointer(), nullptr, nullptr, false);
  result->GetGeometry()->SetOrigin(image->GetGeometry()->GetOrigin());
  vorn::AddResultNode(this->GetDataStorage(), result, node->GetName() + "_flipped", node);
  ReinitializeViews(result);
}
