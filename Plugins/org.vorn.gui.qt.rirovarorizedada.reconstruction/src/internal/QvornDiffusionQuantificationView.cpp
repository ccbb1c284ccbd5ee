/*
 * Computes scalar maps from the image picked in the view and adds each one as a child node of its
 * source. The button slots pass a method number or flag to one of three routines, for ODF, tensor
 * or diffusion-weighted input. Each routine converts the image, runs an ITK filter, multiplies by
 * the value of the scale box and hands the result to AddIndexNode. UpdateGui enables only the
 * buttons that fit the selected image, while the routines read the selection again when they run.
 */
#include "QvornDiffusionQuantificationView.h"

#include "QvornSlotGuard.h"
#include "ui_QvornDiffusionQuantificationViewControls.h"
#include "vornReconstructionViewSupport.h"

#include "itkAdcImageFilter.h"
#include "itkDiffusionOdfGeneralizedFaImageFilter.h"
#include "itkTensorDerivedMeasurementsFilter.h"
#include "vornConvert.h"
#include "vornIRenderWindowPart.h"
#include "vornLevelWindowProperty.h"
#include "vornLookupTableProperty.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateOr.h"
#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornStatusBar.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorImage.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkShiftScaleImageFilter.h>

const std::string QvornDiffusionQuantificationView::VIEW_ID = "org.vorn.views.diffusionquantification";

namespace
{
  const char *const FailureTitle = "Reconstruction not possible:";
  using FloatImage = itk::Image<float, 3>;
  using DoubleImage = itk::Image<double, 3>;

  /** The result node: the image, "LookupTable" of type 4 and the fixed level window. */
  template <class TItkImage>
  void AddIndexNode(vorn::DataStorage *storage,
                    const TItkImage *result,
                    const std::string &name,
                    vorn::DataNode *parent,
                    double level,
                    double window)
  {
    vorn::Image::Pointer image;
    vorn::CastToVornImage(result, image);
    vorn::DataNode::Pointer node = vorn::DataNode::New();
    node->SetData(image);
    node->SetName(name);
    auto table = vorn::LookupTable::New();
    table->SetType(vorn::LookupTable::LookupTableType(4));
    node->SetProperty("LookupTable", vorn::LookupTableProperty::New(table));
    vorn::LevelWindow levelWindow(127.5, 255);
    // Replaces the constructor's values with the caller's. Level is the centre and window the
    // width, so 0.5 and 1 display 0 to 1, and 0.0015 and 0.003 display 0 to 0.003.
    levelWindow.SetLevelWindow(level, window, true);
    node->SetProperty("levelwindow", vorn::LevelWindowProperty::New(levelWindow));
    storage->Add(node, parent);
  }

  // Pairs the number the ODF filter expects with the text appended to the result's name.
  struct OdfMethod
  {
    int filterMethod;
    const char *suffix;
  };
  OdfMethod OdfMethodOf(int method)
  {
    // Indexed by the view's method number, which is not always the filter's: methods 8, 9 and 10
    // select filter methods 10, 8 and 9. The suffix follows the view's number, so method 8 yields
    // "08".
    static const OdfMethod methods[12] = {{0, "GFA"}, {1, "01"}, {2, "02"}, {3, "03"}, {4, "04"},  {5, "05"},
                                          {6, "06"},  {7, "07"}, {10, "08"}, {8, "09"}, {9, "10"}, {11, "11"}};
    // An unknown method computes the same as method 0 but is named "0" instead of "GFA", which
    // keeps the two apart in the node list.
    return method >= 0 && method < 12 ? methods[method] : OdfMethod{0, "0"};
  }

  // One tensor result: the filter's measure number, the name suffix, and the display range suited
  // to the measure's unscaled values.
  struct TensorMeasure
  {
    int measure;
    const char *suffix;
    double level;
    double window;
  };
  // The position in this table is the method number the slots pass. It equals the filter's measure
  // number up to row 4, but row 5 selects measure 7. A new row also needs the range check in
  // TensorQuantification widened.
  const TensorMeasure TensorMeasures[6] = {{0, "_FA", 0.5, 1},         {1, "_RA", 0.015, 0.03},
                                           {2, "_AD", 0.0015, 0.003}, {3, "_RD", 0.0015, 0.003},
                                           {4, "_CA", 0.5, 1},         {7, "_MD", 0.0015, 0.003}};
} // namespace

QvornDiffusionQuantificationView::QvornDiffusionQuantificationView() = default;
// Defined here, where the included ui header makes the form type complete, as deleting the form
// requires.
QvornDiffusionQuantificationView::~QvornDiffusionQuantificationView() = default;

void QvornDiffusionQuantificationView::SetFocus()
{
  // The form does not exist until CreateQtPartControl has run.
  if (m_Form)
    m_Form->m_ScaleImageValuesBox->setFocus(Qt::OtherFocusReason);
}

void QvornDiffusionQuantificationView::CreateQtPartControl(QWidget *parent)
{
  // A second call must not connect the signals again, or one click would run a computation twice.
  if (m_Form)
    return;
  m_Parent = parent;
  m_Form = std::make_unique<Ui::QvornDiffusionQuantificationViewControls>();
  m_Form->setupUi(parent);
  using View = QvornDiffusionQuantificationView;
  connect(m_Form->m_GFAButton, &QAbstractButton::clicked, this, &View::GFA);
  connect(m_Form->m_FAButton, &QAbstractButton::clicked, this, &View::FA);
  connect(m_Form->m_RAButton, &QAbstractButton::clicked, this, &View::RA);
  connect(m_Form->m_ADButton, &QAbstractButton::clicked, this, &View::AD);
  connect(m_Form->m_RDButton, &QAbstractButton::clicked, this, &View::RD);
  connect(m_Form->m_MDButton, &QAbstractButton::clicked, this, &View::MD);
  connect(m_Form->m_MdDwiButton, &QAbstractButton::clicked, this, &View::MD_DWI);
  connect(m_Form->m_AdcDwiButton, &QAbstractButton::clicked, this, &View::ADC_DWI);
  connect(m_Form->m_ClusteringAnisotropy, &QAbstractButton::clicked, this, &View::ClusterAnisotropy);
  m_Form->m_ImageBox->SetDataStorage(this->GetDataStorage());
  // The nested predicates let four kinds into the box: ODF, diffusion-weighted, tensor and SH
  // images. UpdateGui finds the diffusion-weighted ones by elimination, so a further kind added
  // here needs its own test there.
  auto isDwiOrOdf = vorn::NodePredicateOr::New(vorn::TNodePredicateDataType<vorn::OdfImage>::New(),
                                               vorn::NodePredicateIsDWI::New());
  auto isTensorOrMore = vorn::NodePredicateOr::New(vorn::TNodePredicateDataType<vorn::TensorImage>::New(), isDwiOrOdf);
  m_Form->m_ImageBox->SetPredicate(
    vorn::NodePredicateOr::New(vorn::TNodePredicateDataType<vorn::ShImage>::New(), isTensorOrMore));
  // Connected after the storage and predicate are set, so filling the box does not trigger the
  // slot; the direct call below sets the initial button state instead.
  connect(m_Form->m_ImageBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &View::UpdateGui);
  this->UpdateGui();
}

void QvornDiffusionQuantificationView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                          const QList<vorn::DataNode::Pointer> &nodes)
{
  // The input follows the data manager where it selects a node the box lists.
  if (m_Form)
    m_Form->m_ImageBox->SelectFirstListed(nodes);
  // Called directly as well, since the box sends no signal when its index stays the same.
  this->UpdateGui();
}

void QvornDiffusionQuantificationView::UpdateGui()
{
  if (!m_Form)
    return;
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  const vorn::BaseData *data = node.IsNotNull() ? node->GetData() : nullptr;
  const bool any = node.IsNotNull();
  // The three flags exclude one another, so one group of buttons at most is enabled. With no node
  // selected all of them are false and every button here is disabled.
  const bool odf = any && (dynamic_cast<const vorn::OdfImage *>(data) || dynamic_cast<const vorn::ShImage *>(data));
  const bool tensor = any && !odf && dynamic_cast<const vorn::TensorImage *>(data);
  const bool dwi = any && !odf && !tensor;
  m_Form->m_GFAButton->setEnabled(odf);
  for (QWidget *button : {static_cast<QWidget *>(m_Form->m_FAButton),
                          static_cast<QWidget *>(m_Form->m_RAButton),
                          static_cast<QWidget *>(m_Form->m_ADButton),
                          static_cast<QWidget *>(m_Form->m_RDButton),
                          static_cast<QWidget *>(m_Form->m_MDButton),
                          static_cast<QWidget *>(m_Form->m_ClusteringAnisotropy)})
    button->setEnabled(tensor);
  m_Form->m_AdcDwiButton->setEnabled(dwi);
  m_Form->m_MdDwiButton->setEnabled(dwi);
}

void QvornDiffusionQuantificationView::GFA() { this->OdfQuantification(0); }
// The numbers passed by the tensor slots are rows of TensorMeasures, not measure numbers of the
// filter; MD passes 5 to reach measure 7.
void QvornDiffusionQuantificationView::FA() { this->TensorQuantification(0); }
void QvornDiffusionQuantificationView::RA() { this->TensorQuantification(1); }
void QvornDiffusionQuantificationView::AD() { this->TensorQuantification(2); }
void QvornDiffusionQuantificationView::RD() { this->TensorQuantification(3); }
void QvornDiffusionQuantificationView::ClusterAnisotropy() { this->TensorQuantification(4); }
void QvornDiffusionQuantificationView::MD() { this->TensorQuantification(5); }
void QvornDiffusionQuantificationView::ADC_DWI() { this->DwiQuantification(true); }
void QvornDiffusionQuantificationView::MD_DWI() { this->DwiQuantification(false); }
// Reaches all twelve rows of the ODF table, whereas the GFA button uses only the first.
void QvornDiffusionQuantificationView::OdfQuantify(int method) { this->OdfQuantification(method); }
// Accepts 0 to 5; other values raise an exception inside TensorQuantification.
void QvornDiffusionQuantificationView::TensorQuantify(int method) { this->TensorQuantification(method); }

void QvornDiffusionQuantificationView::RequestUpdate()
{
  if (this->GetRenderWindowPart() != nullptr)
    this->RequestRenderWindowUpdate(0);
}

// Computes one ODF index, scales it and adds it under the source node. The method number selects a
// row through OdfMethodOf, so no value of it is rejected.
void QvornDiffusionQuantificationView::OdfQuantification(int method)
{
  QvornSlotGuard::Run(
    "OdfQuantification",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      vorn::Image::Pointer image = vorn::GetImage(node);
      // This leaves only the lambda; the RequestUpdate after the guarded call is still reached.
      if (image.IsNull())
        return;
      // Both branches end in the same ITK type, so the steps below are shared. Whatever is not an
      // SH image is taken as an ODF image, which matches the two types that enable the GFA button.
      vorn::convert::ItkOdfImageType::Pointer odfs = dynamic_cast<vorn::ShImage *>(image.GetPointer())
                                                       ? vorn::convert::GetItkOdfFromShImage(image)
                                                       : vorn::convert::GetItkOdfFromOdfImage(image);
      const QString name = QString::fromStdString(node->GetName());
      const QString status = QString("Computing GFA for %1").arg(name);
      vorn::StatusBar::GetInstance()->DisplayText(status.toLatin1().constData());

      const OdfMethod row = OdfMethodOf(method);
      auto filter = itk::DiffusionOdfGeneralizedFaImageFilter<float, float, 252>::New();
      filter->SetInput(odfs);
      filter->SetComputationMethod(row.filterMethod);
      // Has to run before the output is read, because the copy below takes its region and voxels
      // from the computed result.
      vorn::RunFilter(m_Parent, status, filter);

      // The factor multiplies in double precision, stored as float.
      const FloatImage *gfa = filter->GetOutput();
      auto scaled = FloatImage::New();
      // Copies spacing, origin and direction so the result overlays its source. It provides no
      // voxel buffer, hence the separate Allocate.
      scaled->CopyInformation(gfa);
      scaled->SetRegions(gfa->GetLargestPossibleRegion());
      scaled->Allocate();
      const double scale = m_Form->m_ScaleImageValuesBox->value();
      // Both iterators cover the same region in the same order, so they advance together and
      // testing one for the end is enough.
      itk::ImageRegionConstIterator<FloatImage> in(gfa, gfa->GetLargestPossibleRegion());
      itk::ImageRegionIterator<FloatImage> out(scaled, scaled->GetLargestPossibleRegion());
      for (; !in.IsAtEnd(); ++in, ++out)
        out.Set(static_cast<float>(scale * in.Get()));

      // The suffix is appended as it stands: a node "brain" gives "brainGFA", whereas the tensor
      // suffixes bring their own underscore. The level and window are not multiplied by the scale.
      AddIndexNode(this->GetDataStorage(), scaled.GetPointer(), node->GetName() + row.suffix, node, 0.5, 1);
      vorn::StatusBar::GetInstance()->DisplayText("Computation complete.");
    },
    this->GetDataStorage());
  this->RequestUpdate();
}

// Computes one tensor measure, with the filter number, name and display range all taken from the
// same table row.
void QvornDiffusionQuantificationView::TensorQuantification(int method)
{
  QvornSlotGuard::Run(
    "TensorQuantification",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      if (node.IsNull())
        return;
      itk::Image<itk::DiffusionTensor3D<float>, 3>::Pointer tensors;
      vorn::CastToItkImage(vorn::GetImage(node), tensors);
      const QString status = QString("Computing FA for %1").arg(QString::fromStdString(node->GetName()));
      vorn::StatusBar::GetInstance()->DisplayText(status.toLatin1().constData());
      // Protects the table lookup below, since -1 or 6 would read outside the six rows. Unlike the
      // ODF routine, this one has no fallback method.
      if (method < 0 || method > 5)
        throw std::invalid_argument("Unknown tensor measure " + std::to_string(method) + ".");

      const TensorMeasure &row = TensorMeasures[method];
      auto measure = itk::TensorDerivedMeasurementsFilter<float>::New();
      measure->SetInput(tensors);
      measure->SetMeasure(static_cast<itk::TensorDerivedMeasurementsFilter<float>::Measure>(row.measure));
      // The filter computes (value + shift) * scale, so a shift of 0 leaves a plain multiplication
      // by the scale box.
      auto scale = itk::ShiftScaleImageFilter<FloatImage, FloatImage>::New();
      scale->SetInput(measure->GetOutput());
      scale->SetShift(0);
      scale->SetScale(m_Form->m_ScaleImageValuesBox->value());
      // Running the last filter is enough: the ITK pipeline brings the measure filter up to date
      // first.
      vorn::RunFilter(m_Parent, status, scale);

      // Method 5 on a node "brain" adds "brain_MD" with level 0.0015 and window 0.003.
      AddIndexNode(
        this->GetDataStorage(), scale->GetOutput(), node->GetName() + row.suffix, node, row.level, row.window);
      vorn::StatusBar::GetInstance()->DisplayText("Computation complete.");
    },
    this->GetDataStorage());
  this->RequestUpdate();
}

// Computes a diffusion coefficient straight from the weighted signal, without a tensor image. The
// flag is passed to the filter and also chooses the progress text and the suffix, so the name
// tells which way the values were obtained.
void QvornDiffusionQuantificationView::DwiQuantification(bool fit)
{
  QvornSlotGuard::Run(
    "DwiQuantification",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      vorn::Image::Pointer dwi = vorn::GetImage(node);
      if (dwi.IsNull())
        return;
      itk::VectorImage<short, 3>::Pointer itkDwi = vorn::ItkDwiOf(dwi.GetPointer());
      auto adc = itk::AdcImageFilter<short, double>::New();
      adc->SetInput(itkDwi);
      // Directions and reference b-value must come from the same image: a volume's b-value is the
      // squared length of its direction times the reference, so neither has meaning alone.
      adc->SetGradientDirections(vorn::DiffusionPropertyHelper::GetGradientContainer(dwi));
      adc->SetBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
      adc->SetFitSignal(fit);
      // Stays in double precision from the filter to the node, unlike the float results of the
      // other two routines.
      auto scale = itk::ShiftScaleImageFilter<DoubleImage, DoubleImage>::New();
      scale->SetInput(adc->GetOutput());
      scale->SetShift(0);
      scale->SetScale(m_Form->m_ScaleImageValuesBox->value());
      vorn::RunFilter(m_Parent,
                QString(fit ? "Fitting the ADC of %1" : "Computing the MD of %1").arg(QString::fromStdString(node->GetName())),
                scale);
      // Without the fit the suffix and display range equal those of the tensor MD, so both kinds
      // of MD map appear on the same scale.
      AddIndexNode(this->GetDataStorage(), scale->GetOutput(), node->GetName() + (fit ? "_ADC" : "_MD"), node, 0.0015, 0.003);
    },
    this->GetDataStorage());
}
