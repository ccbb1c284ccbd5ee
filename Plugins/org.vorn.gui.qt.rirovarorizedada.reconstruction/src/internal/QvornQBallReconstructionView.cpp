/*
 * Reconstructs ODFs from diffusion-weighted images by numerical, analytical and multi-shell q-ball
 * methods, and samples ODFs from existing SH images. The method box indexes the Methods table,
 * which governs both what the form shows and the codes ReconstructStandard passes to Reconstruct.
 * From there a member function guards the run and, for the SH methods, turns the order box into a
 * template argument of a free function that sets up the filter, runs it and stores the results.
 * The shell check boxes belong to the selected DWI: UpdateGui creates or keeps them, and the
 * multi-shell run reads them through GetShellSelection.
 */
#include "QvornQBallReconstructionView.h"

#include "QbrShellSelection.h"
#include "QvornDialogs.h"
#include "QvornJobRunner.h"
#include "QvornSlotGuard.h"
#include "ui_QvornQBallReconstructionViewControls.h"
#include "vornReconstructionViewSupport.h"

#include "itkAnalyticalDiffusionQballReconstructionImageFilter.h"
#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"
#include "itkDiffusionQballReconstructionImageFilter.h"
#include "vornBValueShells.h"
#include "vornConvert.h"
#include "vornIRenderWindowPart.h"
#include "vornNodePredicateIsDWI.h"
#include "vornOdfImage.h"
#include "vornProgressBar.h"
#include "vornShImage.h"
#include "vornTNodePredicateDataType.h"

#include <QCheckBox>

const std::string QvornQBallReconstructionView::VIEW_ID = "org.vorn.views.qballreconstruction";

namespace
{
  const char *const FailureTitle = "Reconstruction not possible:";

  // One entry of the method box: what the form shows for it and which reconstruction it starts.
  struct Method
  {
    const char *description;
    // Whether the frame with the SH settings is shown.
    bool shFrame;
    // Whether the user may ask for a sampled ODF image besides the SH image. It is false for the
    // numerical method, whose result is itself an ODF image.
    bool outputOdf;
    // Whether the shell check boxes are shown, which the multi-shell method depends on.
    bool shellSelection;
    // Code for the switch in Reconstruct: 0 numerical, 1 analytical, 2 multi-shell.
    int method;
    // Normalization code handed to the filter; it also selects the name suffix. The multi-shell
    // branch does not use it.
    int normalization;
  };
  // Indexed directly by the method box, so the rows must keep the order of the box's entries.
  // Index 2, for example, gives method 1 with normalization 6: the analytical filter runs and its
  // results carry "_CSA_Qball". The range checks in MethodChoosen and ReconstructStandard repeat
  // the row count as 0 to 5 and have to grow with the table.
  const Method Methods[6] = {{"Numerical recon.", false, false, false, 0, 0},
                             {"Spherical harmonics recon.", true, true, false, 1, 0},
                             {"SH recon. with solid angle consideration", true, true, false, 1, 6},
                             {"SH recon. of the plain ADC-profiles", true, true, false, 1, 4},
                             {"SH recon. of the raw diffusion signal", true, true, false, 1, 5},
                             {"SH recon. of the multi shell diffusion signal", true, true, true, 2, 0}};

  // Name part for the analytical results, so that runs with different normalizations of one DWI
  // can be told apart. The Methods table uses the codes 0, 4, 5 and 6.
  std::string AnalyticalSuffix(unsigned int normalization)
  {
    switch (normalization)
    {
      case 0: return "_Qball";
      case 1: return "_1_Qball";
      case 2: return "_2_Qball";
      case 3: return "_3_Qball";
      case 4: return "_AdcProfile";
      case 5: return "_RawSignal";
      case 6: return "_CSA_Qball";
      case 7: return "_NonNegCSA_Qball";
      default: return "";
    }
  }

  // The numerical counterpart of AnalyticalSuffix. The same code means something different here,
  // so the two cannot be swapped. The Methods table passes 0.
  std::string NumericalSuffix(int normalization)
  {
    switch (normalization)
    {
      case 0: return "_Numerical_Qball";
      case 1: return "_Numerical_ZeroBvalueNormalization_Qball";
      case 2: return "_NumericalQball_ZeroNormalization_Qball";
      case 3: return "_NumericalQball_NoNormalization_Qball";
      default: return "_NumericalQball_Qball";
    }
  }

  /** Runs the filter on a worker thread with the view disabled and its progress shown. */

  QString RunText(const vorn::DataNode *node)
  {
    return QString("Reconstructing ODFs of %1").arg(QString::fromStdString(node->GetName()));
  }

  /** The name of the ODF node sampled from the SH node of that name. */
  std::string OdfNameOf(const std::string &shName)
  {
    // The ODF sampled from an SH image is told apart from it by its name
    // (both sit in the data manager and in the exit prompt): "_SH" at the end
    // becomes "_ODF", any other name gets "_ODF" appended.
    const std::string suffix = "_SH";
    // The length must exceed the suffix so that a name is left after cutting: "brain_Qball_SH"
    // becomes "brain_Qball_ODF", "brain" becomes "brain_ODF", and a bare "_SH" becomes "_SH_ODF".
    if (shName.size() > suffix.size() && shName.compare(shName.size() - suffix.size(), suffix.size(), suffix) == 0)
      return shName.substr(0, shName.size() - suffix.size()) + "_ODF";
    return shName + "_ODF";
  }
} // namespace

// Runs the analytical filter for SH order L and stores the coefficients, plus the sampled ODFs on
// request. Being a free function, it reaches the form, the parent widget and the storage through
// the view's accessors. The 252 in the filter type is the number of ODF directions.
template <int L>
void ReconstructAnalyticalQBall(QvornQBallReconstructionView *view,
                                vorn::DataNode *node,
                                unsigned int normalization,
                                double lambda)
{
  using Filter = itk::AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, L, 252>;
  auto filter = Filter::New();
  vorn::Image *dwi = vorn::GetImage(node);
  itk::VectorImage<short, 3>::Pointer itkDwi = vorn::ItkDwiOf(dwi);
  // The filter refuses a gradient image while its b-value is unset.
  filter->SetBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
  filter->SetGradientImage(vorn::DiffusionPropertyHelper::GetGradientContainer(dwi), itkDwi);
  // Cast to the filter's voxel type, since the threshold is compared with signal values stored as
  // short.
  filter->SetThreshold(static_cast<short>(view->GetForm()->m_QBallReconstructionThreasholdEdit->value()));
  filter->SetLambda(lambda);
  // Codes above 7 fall back to 0 before the cast to the enumeration. A negative int has become a
  // very large unsigned value on its way here and so ends at 0 too.
  filter->SetNormalizationMethod(static_cast<typename Filter::Normalization>(normalization <= 7 ? normalization : 0));
  const std::string suffix = AnalyticalSuffix(normalization);
  vorn::RunFilter(view->GetParentWidget(), RunText(node), filter);

  auto storage = view->GetDataStorage();
  // The SH image is stored whether or not ODFs are wanted. Its node is kept because the ODF image
  // below is attached to it rather than to the DWI.
  auto sh = vorn::MakeModelImage<vorn::ShImage>(filter->GetCoefficientImage().GetPointer(), dwi);
  vorn::DataNode::Pointer shNode = vorn::AddResultNode(storage, sh, node->GetName() + suffix + "_SH", node);
  if (view->GetForm()->m_OutputOdfImage->isChecked())
  {
    // The main output holds the sampled ODFs and comes from the same run, so ticking the option
    // does not start a second reconstruction.
    auto odf = vorn::MakeModelImage<vorn::OdfImage>(filter->GetOutput(), dwi);
    vorn::AddResultNode(storage, odf, node->GetName() + suffix + "_Sampeld", shNode);
  }
}

// Runs the multi-shell filter for SH order L. It accepts just a selection of b0 plus three
// equidistant shells and otherwise tells the user why and returns before anything is stored.
template <int L>
void ReconstructMultiShellQBall(QvornQBallReconstructionView *view, vorn::DataNode *node, double lambda)
{
  using Filter = itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, L, 252>;
  auto filter = Filter::New();
  std::string name;
  node->GetStringProperty("name", name);
  vorn::Image *dwi = vorn::GetImage(node);

  // Owned by the view, not by this function. It is null when the node has no check boxes, which
  // leaves the map empty and leads to the message below.
  QbrShellSelection *selection = view->GetShellSelection(node);
  typename Filter::BValueMap map;
  if (selection != nullptr)
    map = selection->GetBValueSelctionMap();
  // Four entries are the unweighted group and three shells. This check also protects the code
  // after it: four keys can be read from the map, and the selection is known to be non-null where
  // it is used again.
  if (map.size() != 4)
  {
    QvornDialogs::Information(
      FailureTitle,
      QString("Only three equidistant shells are supported. (ImageName: %1)").arg(QString::fromStdString(name)));
    return;
  }
  auto it = map.rbegin();
  // The map is read from its back, so the keys 0, 1000, 2000 and 3000 give b3 = 3000, b2 = 2000,
  // b1 = 1000 and b0 = 0. The order is well defined because one declarator is finished before the
  // next begins. The last read does not advance the iterator.
  const unsigned int b3 = (it++)->first, b2 = (it++)->first, b1 = (it++)->first, b0 = it->first;
  // Each within the shell tolerance: scanners jitter their shells.
  if (!vorn::AreEquidistantShells(b0, b1, b2, b3))
  {
    QvornDialogs::Information(
      FailureTitle,
      QString("Selected Shells are not in a equidistant configuration. (ImageName: %1)").arg(QString::fromStdString(name)));
    return;
  }

  itk::VectorImage<short, 3>::Pointer itkDwi = vorn::ItkDwiOf(dwi);
  // The map comes before the gradient image, which the filter splits by it.
  filter->SetBValueMap(selection->GetBValueSelctionMap());
  // Unlike the analytical filter, this one takes the reference b-value together with the
  // gradients.
  filter->SetGradientImage(vorn::DiffusionPropertyHelper::GetGradientContainer(dwi),
                           itkDwi,
                           vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
  filter->SetThreshold(static_cast<short>(view->GetForm()->m_QBallReconstructionThreasholdEdit->value()));
  filter->SetLambda(lambda);
  vorn::RunFilter(view->GetParentWidget(), RunText(node), filter);

  auto storage = view->GetDataStorage();
  // Results are stored as in ReconstructAnalyticalQBall: the SH image goes with the DWI node, and
  // the optional ODF image with the SH node.
  auto sh = vorn::MakeModelImage<vorn::ShImage>(filter->GetCoefficientImage().GetPointer(), dwi);
  vorn::DataNode::Pointer shNode =
    vorn::AddResultNode(storage, sh, node->GetName() + "_SH_MultiShell_Qball_SH", node);
  if (view->GetForm()->m_OutputOdfImage->isChecked())
  {
    auto odf = vorn::MakeModelImage<vorn::OdfImage>(filter->GetOutput(), dwi);
    vorn::AddResultNode(storage, odf, node->GetName() + "_SH_MultiShell_Qball_Sampled", shNode);
  }
}

// The multi-shell filter is a header template; this is its one instance in the plug-in.
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 2, 252>;
// The orders 2 to 12 match the cases in MultiQBallReconstruction.
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 4, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 8, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 10, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 12, 252>;

QvornQBallReconstructionView::QvornQBallReconstructionView() = default;

QvornQBallReconstructionView::~QvornQBallReconstructionView()
{
  // The destructor body runs before the members are destroyed, so the check boxes go while the
  // form is still there.
  m_ShellSelections.clear();
}

void QvornQBallReconstructionView::SetFocus() {}

void QvornQBallReconstructionView::CreateQtPartControl(QWidget *parent)
{
  // Keeps a repeated call from building a second form and connecting the signals twice.
  if (m_Form)
    return;
  m_Parent = parent;
  m_Form = std::make_unique<Ui::QvornQBallReconstructionViewControls>();
  m_Form->setupUi(parent);
  this->CreateConnections();
  // The position in this list is what the reconstruction methods switch on: index i stands for
  // order 2 * (i + 1), so index 3 is order 8. Changing the list means changing both switches.
  for (const char *order : {"2", "4", "6", "8", "10", "12"})
    m_Form->m_QBallReconstructionMaxLLevelComboBox->addItem(order);
  // Index 1 preselects order 4.
  m_Form->m_QBallReconstructionMaxLLevelComboBox->setCurrentIndex(1);
  // Called by hand because the box signals changes only: without it the form would show all frames
  // until the user picks another method.
  this->MethodChoosen(m_Form->m_QBallReconstructionMethodComboBox->currentIndex());
}

void QvornQBallReconstructionView::CreateConnections()
{
  if (!m_Form)
    return;
  connect(m_Form->m_ButtonStandard, &QAbstractButton::clicked, this, &QvornQBallReconstructionView::ReconstructStandard);
  connect(m_Form->m_QBallReconstructionMethodComboBox,
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          &QvornQBallReconstructionView::MethodChoosen);
  connect(m_Form->m_ConvertButton, &QAbstractButton::clicked, this, &QvornQBallReconstructionView::ConvertShImage);
  // Storage and predicate are set before the change signals are connected, so filling the boxes
  // does not call UpdateGui repeatedly. The single call at the end accounts for what they hold by
  // then.
  m_Form->m_ImageBox->SetDataStorage(this->GetDataStorage());
  m_Form->m_ImageBox->SetPredicate(vorn::NodePredicateIsDWI::New());
  m_Form->m_ShImageBox->SetDataStorage(this->GetDataStorage());
  m_Form->m_ShImageBox->SetPredicate(vorn::TNodePredicateDataType<vorn::ShImage>::New());
  connect(m_Form->m_ImageBox,
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          &QvornQBallReconstructionView::UpdateGui);
  connect(m_Form->m_ShImageBox,
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          &QvornQBallReconstructionView::UpdateGui);
  this->UpdateGui();
}

void QvornQBallReconstructionView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                      const QList<vorn::DataNode::Pointer> &nodes)
{
  // The boxes follow the data manager where it selects a node they list.
  if (m_Form)
    for (QvornDataStorageComboBox *box : {m_Form->m_ImageBox, m_Form->m_ShImageBox})
      box->SelectFirstListed(nodes);
  // Runs even if neither box moved. It returns at once while there is no form.
  this->UpdateGui();
}

void QvornQBallReconstructionView::NodeRemoved(const vorn::DataNode *node)
{
  // A node that leaves the storage takes its check boxes with it.
  m_ShellSelections.erase(vorn::DataNode::Pointer(const_cast<vorn::DataNode *>(node)));
}

// Looks up the check boxes of a node without creating them. The caller gets a borrowed pointer,
// valid until UpdateGui moves on to another DWI or NodeRemoved drops the entry, so it should not
// be kept.
QbrShellSelection *QvornQBallReconstructionView::GetShellSelection(const vorn::DataNode *node) const
{
  // The map is keyed by smart pointers to non-const nodes; the cast serves to form such a key, and
  // the node is not changed.
  const auto it = m_ShellSelections.find(vorn::DataNode::Pointer(const_cast<vorn::DataNode *>(node)));
  return it != m_ShellSelections.end() ? it->second.get() : nullptr;
}

// Brings the buttons and the shell check boxes in line with the two image boxes. After a call with
// a DWI selected, the map holds exactly one entry, the one for that DWI.
void QvornQBallReconstructionView::UpdateGui()
{
  if (!m_Form)
    return;
  m_Form->m_ButtonStandard->setEnabled(false);
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  if (node.IsNotNull())
  {
    m_Form->m_ButtonStandard->setEnabled(true);
    std::unique_ptr<QbrShellSelection> selection;
    auto it = m_ShellSelections.find(node);
    // An existing selection is moved out before the map is cleared, so the user's ticks survive
    // calls that leave the DWI unchanged, such as a change of the SH image.
    if (it != m_ShellSelections.end())
    {
      selection = std::move(it->second);
      m_ShellSelections.erase(it);
    }
    else
    {
      // A newly selected DWI gets fresh check boxes, made visible one by one.
      selection = std::make_unique<QbrShellSelection>(this, node);
      for (QCheckBox *box : selection->GetCheckBoxes())
        box->setVisible(true);
    }
    // Destroys the selections of other nodes, so the form does not show the shells of several DWIs
    // at once. Going back to an earlier DWI therefore starts with new check boxes.
    m_ShellSelections.clear();
    m_ShellSelections[node] = std::move(selection);
  }
  // Depends on the SH box alone, so a conversion is possible without a DWI.
  m_Form->m_ConvertButton->setEnabled(m_Form->m_ShImageBox->GetSelectedNode().IsNotNull());
}

// Adapts the form to the chosen method. The form must exist: the callers are CreateQtPartControl,
// after building it, and the box's own signal.
void QvornQBallReconstructionView::MethodChoosen(int method)
{
  // Both optional parts are hidden first, then shown again where the table row asks for them, so
  // nothing remains from the previous method.
  m_Form->m_QBallSelectionBox->setHidden(true);
  m_Form->m_OutputOdfImage->setHidden(true);
  // Guards the table access. A combo box without a selection reports -1, for instance; the SH
  // frame is then shown and the description stays as it was.
  if (method < 0 || method > 5)
  {
    m_Form->m_ShFrame->setVisible(true);
    return;
  }
  const Method &row = Methods[method];
  m_Form->m_ShFrame->setVisible(row.shFrame);
  m_Form->m_Description->setText(row.description);
  if (row.outputOdf)
    m_Form->m_OutputOdfImage->setVisible(true);
  if (row.shellSelection)
    m_Form->m_QBallSelectionBox->setVisible(true);
}

void QvornQBallReconstructionView::ReconstructStandard()
{
  const int index = m_Form->m_QBallReconstructionMethodComboBox->currentIndex();
  // The same bounds as in MethodChoosen; without them an index of -1 would read before the table.
  if (index < 0 || index > 5)
    return;
  this->Reconstruct(Methods[index].method, Methods[index].normalization);
}

// Leads the method code to its reconstruction. A missing DWI ends the call silently here, so the
// methods below can rely on a node.
void QvornQBallReconstructionView::Reconstruct(int method, int normalization)
{
  vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
  if (node.IsNull())
    return;
  switch (method)
  {
    case 0: this->NumericalQBallReconstruction(node, normalization); break;
    case 1: this->AnalyticalQBallReconstruction(node, normalization); break;
    case 2: this->MultiQBallReconstruction(node); break;
    default: break;
  }
}

// The node is passed by value: this smart pointer keeps it alive for the run, while the lambda
// refers to it by reference.
void QvornQBallReconstructionView::NumericalQBallReconstruction(vorn::DataNode::Pointer node, int normalization)
{
  QvornSlotGuard::Run(
    "NumericalQBallReconstruction",
    FailureTitle,
    [&]()
    {
      vorn::Image *dwi = vorn::GetImage(node);
      itk::VectorImage<short, 3>::Pointer itkDwi = vorn::ItkDwiOf(dwi);
      using Filter = itk::DiffusionQballReconstructionImageFilter<short, short, float, 252, 252>;
      auto filter = Filter::New();
      // The b-value is set before the gradient image, in the same order as in
      // ReconstructAnalyticalQBall.
      filter->SetBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(dwi));
      filter->SetGradientImage(vorn::DiffusionPropertyHelper::GetGradientContainer(dwi), itkDwi);
      filter->SetThreshold(static_cast<short>(m_Form->m_QBallReconstructionThreasholdEdit->value()));
      // This filter accepts the codes 0 to 3; others run as 0. The method table passes 0, which
      // gives the suffix "_Numerical_Qball".
      filter->SetNormalizationMethod(normalization >= 0 && normalization <= 3 ? normalization : 0);
      vorn::RunFilter(m_Parent, RunText(node), filter);

      // This method yields ODFs directly, without SH coefficients, so the ODF image is attached to
      // the DWI node.
      auto odf = vorn::MakeModelImage<vorn::OdfImage>(filter->GetOutput(), dwi);
      vorn::ProgressBar::GetInstance()->Progress();
      vorn::AddResultNode(this->GetDataStorage(), odf, node->GetName() + NumericalSuffix(normalization), node);
      if (this->GetRenderWindowPart() != nullptr)
        this->RequestRenderWindowUpdate();
    },
    this->GetDataStorage());
}

// Reads the settings shared by the orders and picks the template instance. The real work and the
// storing of results happen in ReconstructAnalyticalQBall.
void QvornQBallReconstructionView::AnalyticalQBallReconstruction(vorn::DataNode::Pointer node, int normalization)
{
  QvornSlotGuard::Run(
    "AnalyticalQBallReconstruction",
    FailureTitle,
    [&]()
    {
      const double lambda = m_Form->m_QBallReconstructionLambdaLineEdit->value();
      const unsigned int n = static_cast<unsigned int>(normalization);
      // The index follows the list filled in CreateQtPartControl: 0 is order 2, 1 is order 4, up
      // to 5 for order 12. No selection (-1) runs nothing.
      switch (m_Form->m_QBallReconstructionMaxLLevelComboBox->currentIndex())
      {
        case 0: ReconstructAnalyticalQBall<2>(this, node, n, lambda); break;
        case 1: ReconstructAnalyticalQBall<4>(this, node, n, lambda); break;
        case 2: ReconstructAnalyticalQBall<6>(this, node, n, lambda); break;
        case 3: ReconstructAnalyticalQBall<8>(this, node, n, lambda); break;
        case 4: ReconstructAnalyticalQBall<10>(this, node, n, lambda); break;
        case 5: ReconstructAnalyticalQBall<12>(this, node, n, lambda); break;
        default: break;
      }
      // An update is requested only if a render window part exists; without one there is nothing
      // to redraw.
      if (this->GetRenderWindowPart() != nullptr)
        this->RequestRenderWindowUpdate();
    },
    this->GetDataStorage());
}

// Like AnalyticalQBallReconstruction, but without a normalization code. The shells are checked
// later, in ReconstructMultiShellQBall.
void QvornQBallReconstructionView::MultiQBallReconstruction(vorn::DataNode::Pointer node)
{
  QvornSlotGuard::Run(
    "MultiQBallReconstruction",
    FailureTitle,
    [&]()
    {
      const double lambda = m_Form->m_QBallReconstructionLambdaLineEdit->value();
      // Same index-to-order mapping as for the analytical method; index 2, for example, runs order
      // 6.
      switch (m_Form->m_QBallReconstructionMaxLLevelComboBox->currentIndex())
      {
        case 0: ReconstructMultiShellQBall<2>(this, node, lambda); break;
        case 1: ReconstructMultiShellQBall<4>(this, node, lambda); break;
        case 2: ReconstructMultiShellQBall<6>(this, node, lambda); break;
        case 3: ReconstructMultiShellQBall<8>(this, node, lambda); break;
        case 4: ReconstructMultiShellQBall<10>(this, node, lambda); break;
        case 5: ReconstructMultiShellQBall<12>(this, node, lambda); break;
        default: break;
      }
    },
    this->GetDataStorage());
}

void QvornQBallReconstructionView::ConvertShImage()
{
  QvornSlotGuard::Run(
    "ConvertShImage",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ShImageBox->GetSelectedNode();
      vorn::Image::Pointer sh = vorn::GetImage(node);
      // With no SH image selected there is nothing to sample, so the method ends before a job is
      // started.
      if (sh.IsNull())
        return;
      // Declared outside the job, which fills it through the reference capture. It may be read
      // only once Run has returned.
      vorn::OdfImage::Pointer odf;
      QvornJobRunner::Run(m_Parent,
                          QString("Sampling the ODFs of %1").arg(QString::fromStdString(node->GetName())),
                          [&](const QvornJobRunner::ProgressFunction &)
                          { odf = vorn::convert::GetOdfFromShImage(sh); });
      // The sampled image is new, so the DICOM properties are copied over from the SH image before
      // the result is stored.
      vorn::DiffusionPropertyHelper::CopyDICOMProperties(sh, odf);
      vorn::AddResultNode(this->GetDataStorage(), odf, OdfNameOf(node->GetName()), node);
    },
    this->GetDataStorage());
}

// Hands a candidate threshold to PreviewB0Threshold for the selected DWI, without running a
// reconstruction. With no DWI selected nothing happens. The value comes from the caller, not from
// the threshold field of the form.
void QvornQBallReconstructionView::PreviewThreshold(short threshold)
{
  QvornSlotGuard::Run(
    "PreviewThreshold",
    FailureTitle,
    [&]()
    {
      vorn::DataNode::Pointer node = m_Form->m_ImageBox->GetSelectedNode();
      if (node.IsNotNull())
        vorn::PreviewB0Threshold(this->GetDataStorage(), node, threshold);
    },
    this->GetDataStorage());
}
