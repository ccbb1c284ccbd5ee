/*
 * Turns a selected image into peak images or, for a 4-D float image, into an SH image. Which
 * button the form shows decides the route: OnImageSelectionChanged offers the import for 4-D
 * images and the extraction otherwise. StartPeakExtraction sends tensor images to
 * StartTensorPeakExtraction and picks the StartMaximaExtraction instance for other images from
 * their component count, while ConvertShCoeffs picks the ImportShCoefficients instance from the
 * volume count. The workers take their options straight from the form, so CreateQtPartControl must
 * have built it before they run. Results go into the data storage under the input's name plus a
 * suffix.
 */
#include "QvornOdfMaximaExtractionView.h"

#include <stdexcept>

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "QvornViewSite.h"
#include "ui_QvornOdfMaximaExtractionViewControls.h"
#include "vornReconstructionViewSupport.h"

#include "itkDiffusionTensorPrincipalDirectionImageFilter.h"
#include "itkOdfMaximaExtractionFilter.h"
#include "itkShCoefficientImageImporter.h"
#include "vornBoolProperty.h"
#include "vornImageToItk.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDataType.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateOr.h"
#include "vornNodePredicateProperty.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorImage.h"

#include <cmath>

const std::string QvornOdfMaximaExtractionView::VIEW_ID = "org.vorn.views.odfmaximaextraction";

namespace
{
  const char *const FailureTitle = "Reconstruction not possible:";
  // Shown where OrderOf yields 0, both for the extraction and for the import.
  const char *const OrderError = "Only spherical harmonics orders 2-12 are supported.";
  using MaskImage = itk::Image<unsigned char, 3>;

  /** The SH order of a coefficient count, or 0. */
  int OrderOf(unsigned int coefficients)
  {
    // A symmetric SH series of even order L has (L+1)(L+2)/2 coefficients, so orders 2, 4, 6, 8,
    // 10 and 12 give 6, 15, 28, 45, 66 and 91. For 15 the loop passes order 2 (3*4/2 = 6) and
    // stops at order 4 (5*6/2 = 15).
    for (int order = 2; order <= 12; order += 2)
      if (static_cast<unsigned int>((order + 1) * (order + 2) / 2) == coefficients)
        return order;
    // Zero is no order in this range, so the switches of the callers take it to their default
    // branch and warn.
    return 0;
  }

  // Progress text for RunFilter, shared by the SH and the tensor extraction.
  QString PeakText(const vorn::DataNode *node)
  {
    return QString("Extracting the peaks of %1").arg(QString::fromStdString(node->GetName()));
  }
} // namespace

// Constructor and destructor are defined here because the header just forward-declares the Ui
// class: the unique_ptr needs the complete type to delete the form.
QvornOdfMaximaExtractionView::QvornOdfMaximaExtractionView() = default;
QvornOdfMaximaExtractionView::~QvornOdfMaximaExtractionView() = default;

void QvornOdfMaximaExtractionView::SetFocus() {}

void QvornOdfMaximaExtractionView::CreateQtPartControl(QWidget *parent)
{
  // A second call leaves the existing form and its connections alone; connecting again would make
  // one click start two runs.
  if (m_Form)
    return;
  m_Parent = parent;
  m_Form = std::make_unique<Ui::QvornOdfMaximaExtractionViewControls>();
  m_Form->setupUi(parent);
  connect(m_Form->m_StartPeakExtractionButton,
          &QAbstractButton::clicked,
          this,
          &QvornOdfMaximaExtractionView::StartPeakExtraction);
  connect(m_Form->m_ImportShCoeffs, &QAbstractButton::clicked, this, &QvornOdfMaximaExtractionView::ConvertShCoeffs);
  m_Form->m_MaskBox->SetDataStorage(this->GetDataStorage());
  // A DWI's tensors and SH coefficients share its name: the entries say which is which.
  m_Form->m_ImageBox->SetShowKinds(true);
  m_Form->m_ImageBox->SetDataStorage(this->GetDataStorage());

  // Masks are 3-D images flagged by a true "binary" property. ODF images and DWIs are ruled out
  // separately, by data type and by their own predicate.
  auto isMask = vorn::NodePredicateAnd::New(
    vorn::NodePredicateNot::New(vorn::NodePredicateDataType::New("OdfImage")),
    vorn::NodePredicateNot::New(vorn::NodePredicateIsDWI::New()),
    vorn::NodePredicateAnd::New(vorn::NodePredicateDimension::New(3),
                                vorn::NodePredicateProperty::New("binary", vorn::BoolProperty::New(true))));
  // Besides the tensor and SH images, 4-D images (not peak images) for the
  // coefficient import.
  auto isImportable = vorn::NodePredicateAnd::New(vorn::NodePredicateDimension::New(4),
                                                  vorn::NodePredicateNot::New(vorn::NodePredicateDataType::New("PeakImage")));
  // One match is enough here: tensor and SH images are listed by type, further images by having
  // four dimensions without being peak images. The box thus mixes inputs for two operations, which
  // OnImageSelectionChanged tells apart again.
  auto isInput = vorn::NodePredicateOr::New(vorn::TNodePredicateDataType<vorn::TensorImage>::New(),
                                            vorn::TNodePredicateDataType<vorn::ShImage>::New(),
                                            isImportable);
  m_Form->m_MaskBox->SetPredicate(isMask);
  m_Form->m_ImageBox->SetPredicate(isInput);
  // The extra entry lets the user run without a mask; the extraction methods set one just where
  // the selected node yields an image.
  m_Form->m_MaskBox->SetZeroEntryText("--");
  connect(m_Form->m_ImageBox,
          &QvornDataStorageComboBox::OnSelectionChanged,
          this,
          &QvornOdfMaximaExtractionView::OnImageSelectionChanged);
  // Both start hidden; OnImageSelectionChanged then reveals the one that fits the selection.
  m_Form->m_StartPeakExtractionButton->setVisible(false);
  m_Form->m_ImportShCoeffs->setVisible(false);
  // The box was filled before it was connected: the buttons start as it shows.
  this->OnImageSelectionChanged();
}

void QvornOdfMaximaExtractionView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                      const QList<vorn::DataNode::Pointer> &nodes)
{
  // The input follows the data manager where it selects a node the box lists.
  if (m_Form)
    m_Form->m_ImageBox->SelectFirstListed(nodes);
  // Called even when the box did not change, so that the buttons and the view's inputs are brought
  // up to date. Before the form exists it returns at once.
  this->OnImageSelectionChanged();
}

// Runs when the box changes, when the data manager's selection changes and once at the end of
// CreateQtPartControl. It rebuilds the button state from scratch, so repeated calls do no harm.
void QvornOdfMaximaExtractionView::OnImageSelectionChanged()
{
  if (!m_Form)
    return;
  // Hiding both first means that the early return for an empty selection leaves neither button,
  // and that the two are not shown together.
  m_Form->m_StartPeakExtractionButton->setVisible(false);
  m_Form->m_ImportShCoeffs->setVisible(false);
  const vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  // Where the selection holds no image the box lists, the box keeps (or
  // takes) one itself: the data manager marks it as this view's own.
  if (QvornViewSite *site = this->GetSite())
    site->SetViewInputs(this, node.IsNotNull() ? QList<vorn::DataNode::Pointer>{node} : QList<vorn::DataNode::Pointer>{});
  // The site has been told about the empty input list by now, so an earlier input does not stay
  // marked after the box runs empty.
  if (node.IsNull())
    return;
  // The dimension separates the two routes: coefficients stored as volumes make a 4-D image and
  // need the import first, while images holding them as pixel components go to the extraction. A
  // node without an image also gets the extraction button, and StartPeakExtraction returns if it
  // finds neither a tensor image nor another image there.
  vorn::Image *image = vorn::GetImage(node);
  if (image != nullptr && image->GetDimension() == 4)
    m_Form->m_ImportShCoeffs->setVisible(true);
  else
    m_Form->m_StartPeakExtractionButton->setVisible(true);
}

void QvornOdfMaximaExtractionView::StartPeakExtraction()
{
  QvornSlotGuard::Run(
    "StartPeakExtraction",
    FailureTitle,
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      if (node.IsNull())
        return;
      // The tensor test has to come before the component count: a symmetric 3x3 tensor has six
      // distinct values, and OrderOf(6) is 2, so by count alone a tensor image could pass for an
      // SH image of order 2.
      if (auto *tensors = dynamic_cast<vorn::TensorImage *>(node->GetData()))
      {
        this->StartTensorPeakExtraction(tensors);
        return;
      }
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      // The order is a template argument of the filter, so the run-time count has to be mapped to
      // one of six compiled instances. An image with 45 components, for example, runs
      // StartMaximaExtraction<8>.
      switch (OrderOf(image->GetPixelType().GetNumberOfComponents()))
      {
        case 2: this->StartMaximaExtraction<2>(image); break;
        case 4: this->StartMaximaExtraction<4>(image); break;
        case 6: this->StartMaximaExtraction<6>(image); break;
        case 8: this->StartMaximaExtraction<8>(image); break;
        case 10: this->StartMaximaExtraction<10>(image); break;
        case 12: this->StartMaximaExtraction<12>(image); break;
        default: QvornDialogs::Warning("Error", OrderError); break;
      }
    },
    this->GetDataStorage());
}

// L must match the component count of the image, which StartPeakExtraction ensures by choosing L
// from OrderOf. The steps are: wrap the image, copy the options from the form, run the filter,
// then store the peaks and, on request, their count.
template <int L>
void QvornOdfMaximaExtractionView::StartMaximaExtraction(vorn::Image *image)
{
  using Filter = itk::OdfMaximaExtractionFilter<float, L, 252>;
  auto filter = Filter::New();
  // Tells the filter which SH convention the coefficients follow. Entry 1 is FSL; any other index,
  // including -1 for no selection, means MRtrix.
  filter->SetToolkit(m_Form->m_ToolkitBox->currentIndex() == 1 ? vorn::ShConvention::FSL : vorn::ShConvention::MRTRIX);
  try
  {
    // The wrapper presents the image as the filter's input type, which depends on L. Updating it
    // inside the try block brings a pixel type mismatch to light here, where it ends in a warning,
    // before the options are read and the long run starts.
    auto wrapper = vorn::ImageToItk<typename Filter::InputImageType>::New();
    wrapper->SetInput(image);
    wrapper->Update();
    filter->SetInput(wrapper->GetOutput());
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << "wrong image type: " << e.GetDescription();
    QvornDialogs::Warning("Wrong pixel type",
                          "Could not perform Finite Differences Extraction due to Image has wrong pixel type.");
    return;
  }
  const float degrees = static_cast<float>(m_Form->m_AngularThreshold->value());
  // The filter takes the cosine of the angle, not the angle itself: 0 degrees gives 1, 60 gives
  // 0.5 and 90 about 0. A larger angle in the form therefore becomes a smaller number here, which
  // matters when comparing or changing limits.
  filter->SetAngularThreshold(std::cos(degrees * 3.141592653589793 / 180.0));
  filter->SetMaxNumPeaks(static_cast<unsigned int>(m_Form->m_MaxNumPeaksBox->value()));
  filter->SetPeakThreshold(m_Form->m_PeakThresholdBox->value());
  filter->SetAbsolutePeakThreshold(m_Form->m_AbsoluteThresholdBox->value());
  filter->SetScaleByGfa(m_Form->m_ScaleByGfaBox->isChecked());
  // The mask is optional: without a mask image SetMaskImage is not called. CastToItkImage gives
  // the unsigned char voxels the filter is handed.
  if (vorn::Image *mask = vorn::GetImage(m_Form->m_MaskBox->GetSelectedNode()))
  {
    MaskImage::Pointer itkMask;
    vorn::CastToItkImage(mask, itkMask);
    filter->SetMaskImage(itkMask);
  }
  // The cases follow the order of the entries in the form's box. An index outside 0 to 2 leaves
  // the filter's own default in place.
  switch (m_Form->m_NormalizationBox->currentIndex())
  {
    case 0: filter->SetNormalizationMethod(Filter::NO_NORM); break;
    case 1: filter->SetNormalizationMethod(Filter::MAX_VEC_NORM); break;
    case 2: filter->SetNormalizationMethod(Filter::SINGLE_VEC_NORM); break;
    default: break;
  }
  // Fetched before the run and held by a smart pointer, so the result gets its name and its source
  // from this node even if the selection in the box changes meanwhile.
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  vorn::RunFilter(m_Parent, PeakText(node), filter);

  // The input image is passed along as the reference for the new peak image. The peaks are read
  // after RunFilter, since the filter fills them during the run.
  auto peaks = vorn::MakeModelImage<vorn::PeakImage>(filter->GetPeakImage().GetPointer(), image);
  vorn::AddResultNode(this->GetDataStorage(), peaks, node->GetName() + "_PEAKS", node);
  // The number of peaks found in a voxel becomes a second, ordinary image. An input named "brain"
  // then yields "brain_PEAKS" and "brain_NUM_DIRECTIONS".
  if (m_Form->m_OutputNumDirectionsBox->isChecked())
  {
    vorn::Image::Pointer count;
    vorn::CastToVornImage(filter->GetNumDirectionsImage().GetPointer(), count);
    vorn::AddResultNode(this->GetDataStorage(), count, node->GetName() + "_NUM_DIRECTIONS", node);
  }
}

// The tensor counterpart of StartMaximaExtraction. From the form it uses the mask, the
// normalization, the absolute threshold and the direction count option; the angular and relative
// thresholds, the peak limit, the GFA scaling and the toolkit play no part here.
void QvornOdfMaximaExtractionView::StartTensorPeakExtraction(vorn::TensorImage *image)
{
  auto filter = itk::DiffusionTensorPrincipalDirectionImageFilter<float>::New();
  filter->SetUsePolarCoordinates(false);
  try
  {
    itk::Image<itk::DiffusionTensor3D<float>, 3>::Pointer tensors;
    // Done inside the try block so that an image which cannot be cast to float tensors ends in a
    // warning, before the mask is converted or the filter runs.
    vorn::CastToItkImage(image, tensors);
    filter->SetInput(tensors);
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << "wrong image type: " << e.GetDescription();
    QvornDialogs::Warning("Wrong pixel type",
                          "Could not perform Tensor Principal Direction Extraction due to Image has wrong pixel type.");
    return;
  }
  if (vorn::Image *mask = vorn::GetImage(m_Form->m_MaskBox->GetSelectedNode()))
  {
    MaskImage::Pointer itkMask;
    vorn::CastToItkImage(mask, itkMask);
    filter->SetMaskImage(itkMask);
  }
  // Entry 0 is the one StartMaximaExtraction maps to NO_NORM. With the other entries the filter
  // keeps its default, so the two kinds of vector normalization make no difference for tensors.
  if (m_Form->m_NormalizationBox->currentIndex() == 0)
    filter->SetNormalizeVectors(false);
  // The box for the absolute peak threshold doubles as the FA threshold: 0.2 there means an FA of
  // 0.2 in this method, not a peak length.
  filter->SetFaThreshold(static_cast<float>(m_Form->m_AbsoluteThresholdBox->value()));
  // Taken before the run for the same reason as in StartMaximaExtraction: name and source must
  // belong to the image being processed.
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  vorn::RunFilter(m_Parent, PeakText(node), filter);

  auto peaks = vorn::MakeModelImage<vorn::PeakImage>(filter->GetPeakImage().GetPointer(), image);
  vorn::AddResultNode(this->GetDataStorage(), peaks, node->GetName() + "_PrincipalDirection", node);
  if (m_Form->m_OutputNumDirectionsBox->isChecked())
  {
    vorn::Image::Pointer count;
    // The main output of this filter is the direction count; the peaks come from GetPeakImage. In
    // the SH filter both have accessors of their own.
    vorn::CastToVornImage(filter->GetOutput(), count);
    vorn::AddResultNode(this->GetDataStorage(), count, node->GetName() + "_NumDirections", node);
  }
}

void QvornOdfMaximaExtractionView::ConvertShCoeffs()
{
  QvornSlotGuard::Run(
    "ConvertShCoeffs",
    FailureTitle,
    [this]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      vorn::Image *image = vorn::GetImage(node);
      if (image == nullptr)
        return;
      const unsigned int dimension = image->GetDimension();
      // The fourth axis counts the coefficients. Images with fewer axes count as one volume, which
      // avoids asking for an extent they do not have.
      const unsigned int volumes = dimension >= 4 ? image->GetDimension(3) : 1;
      // A 3-D image has volumes = 1 and ends here with a log line and no dialog. A 4-D image
      // passes whatever its size; with 5 volumes, say, it gets the order warning below.
      if (dimension != 4 && volumes <= 5)
      {
        VORN_INFO << "wrong image type (need 4 dimensions)";
        return;
      }
      // Same mapping as in StartPeakExtraction, but from volumes instead of pixel components: 28
      // volumes select order 6.
      switch (OrderOf(volumes))
      {
        case 2: this->ImportShCoefficients<2>(image); break;
        case 4: this->ImportShCoefficients<4>(image); break;
        case 6: this->ImportShCoefficients<6>(image); break;
        case 8: this->ImportShCoefficients<8>(image); break;
        case 10: this->ImportShCoefficients<10>(image); break;
        case 12: this->ImportShCoefficients<12>(image); break;
        default: QvornDialogs::Warning("Error", OrderError); break;
      }
    },
    this->GetDataStorage());
}

template <int L>
void QvornOdfMaximaExtractionView::ImportShCoefficients(vorn::Image *image)
{
  // The coefficients are read as one float a voxel and volume.
  const vorn::PixelType pixelType = image->GetPixelType();
  // Checked before wrapping, because the wrapper below is fixed to single floats. The exception
  // leaves the lambda that ConvertShCoeffs hands to QvornSlotGuard::Run, so nothing has been added
  // to the storage by then.
  if (pixelType.GetComponentType() != itk::IOComponentEnum::FLOAT || pixelType.GetNumberOfComponents() != 1)
    throw std::runtime_error("Image \"" + m_Form->m_ImageBox->GetSelectedNode()->GetName() +
                             "\": spherical-harmonic coefficients are imported from a 4-D image of 32-bit "
                             "floats, one coefficient a volume; convert the image to float first.");
  auto wrapper = vorn::ImageToItk<itk::Image<float, 4>>::New();
  wrapper->SetInput(image);
  wrapper->Update();
  auto importer = itk::ShCoefficientImageImporter<float, L>::New();
  importer->SetInputImage(wrapper->GetOutput());
  // The importer is run by a direct call, without RunFilter and its progress text. Its coefficient
  // image may be fetched only after this call.
  importer->GenerateData();
  // The 4-D input serves as the reference for the new SH image, which can afterwards be chosen in
  // the same box for the peak extraction.
  auto sh = vorn::MakeModelImage<vorn::ShImage>(importer->GetCoefficientImage().GetPointer(), image);
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  vorn::AddResultNode(this->GetDataStorage(), sh, node->GetName() + "_ShImage_Imported", node);
}
