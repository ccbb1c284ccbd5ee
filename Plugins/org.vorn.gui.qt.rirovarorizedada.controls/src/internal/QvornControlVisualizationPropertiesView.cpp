/*
 * Shows and edits how the selected fibre bundles, peak images and ODF-type images are drawn.
 * OnSelectionChanged stores the nodes in m_SelectedNodes, shows the frames that fit their data and
 * fills the controls; the slots then write the control values back as node properties and ask for
 * a redraw. Thick slices are set on the planes of the 2-D windows instead. 3-D clipping follows
 * the slices through m_SliceListener, and a colour observer carries a changed node colour into the
 * data. The slots rely on m_Controls, which CreateQtPartControl creates before it connects them.
 */
#include "QvornControlVisualizationPropertiesView.h"

#include "ui_QvornControlVisualizationPropertiesViewControls.h"

#include "itkFlipPeaksFilter.h"

#include "QvornDialogs.h"
#include "vornIRenderWindowPart.h"

#include "usModuleRegistry.h"
#include "vornBestMatchingWindow.h"
#include "vornBoolProperty.h"
#include "vornClippingProperty.h"
#include "vornColorProperty.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornIntProperty.h"
#include "vornLog.h"
#include "vornOdfImage.h"
#include "vornOdfNormalizationMethodProperty.h"
#include "vornOdfScaleByProperty.h"
#include "vornPeakImage.h"
#include "vornPlanarFigure.h"
#include "vornPlanarFigureInteractor.h"
#include "vornResliceMethodProperty.h"
#include "vornShImage.h"
#include "vornTensorImage.h"

#include "vornBaseRenderer.h"
#include "vornRenderWindow.h"
#include "vornSliceNavigationController.h"

#include <itkCommand.h>
#include <itkMultiThreaderBase.h>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidgetAction>

#include <algorithm>
#include <exception>

const std::string QvornControlVisualizationPropertiesView::VIEW_ID =
  "org.vorn.views.controlvisualizationpropertiesview";

QvornControlVisualizationPropertiesView::QvornControlVisualizationPropertiesView()
{
  // Process-wide on purpose: every ITK filter created from now on, in any
  // plug-in, starts with all the threads the machine offers.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(itk::MultiThreaderBase::GetGlobalMaximumNumberOfThreads());
}

QvornControlVisualizationPropertiesView::~QvornControlVisualizationPropertiesView()
{
  // The observer's command holds a plain pointer to this view. It must be taken off before the
  // view goes, or a later colour change would call into a destroyed object.
  this->StopWatchingColor();
  m_SelectedNodes.clear();
  m_NodeUsedForOdfVisualization = nullptr;
  delete m_Controls;
}

// Tells the drawing kind of a node's data. The results are used as bit flags: callers test them
// with & against one kind or a union such as OdfKinds, so every kind needs a bit of its own. A
// null node, a node without data and data of another type give 0, which matches no mask.
int QvornControlVisualizationPropertiesView::KindOf(const vorn::DataNode *node)
{
  const vorn::BaseData *data = node ? node->GetData() : nullptr;
  if (dynamic_cast<const vorn::PeakImage *>(data))
    return Peak;
  if (dynamic_cast<const vorn::FiberBundle *>(data))
    return Tractogram;
  if (dynamic_cast<const vorn::OdfImage *>(data))
    return Odf;
  if (dynamic_cast<const vorn::TensorImage *>(data))
    return Tensor;
  if (dynamic_cast<const vorn::ShImage *>(data))
    return Sh;
  return 0;
}

void QvornControlVisualizationPropertiesView::RequestUpdateAll()
{
  this->RequestRenderWindowUpdate(0);
}

// Common path of most slots: calls write for the selected nodes whose kind is in the mask, then
// asks for one redraw after the loop instead of one per node. Because the kind is checked first,
// write may cast the node's data statically to the type that belongs to a single-kind mask.
void QvornControlVisualizationPropertiesView::WriteOnSelected(int kinds,
                                                              const std::function<void(vorn::DataNode *)> &write)
{
  for (const auto &node : m_SelectedNodes)
    if (KindOf(node) & kinds)
      write(node);
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::SetFocus()
{
  if (m_Controls)
    m_Controls->m_TSMenu->setFocus();
}

void QvornControlVisualizationPropertiesView::CreateQtPartControl(QWidget *parent)
{
  // A second call would build another set of controls and connect the slots again, so the first
  // one stays.
  if (m_Controls)
    return;
  m_Controls = new Ui::QvornControlVisualizationPropertiesViewControls;
  m_Controls->setupUi(parent);
  this->CreateConnections();

  m_Controls->m_lblRotatedPlanesWarning->hide();
  m_ThickSliceMenu = new QMenu(parent);
  m_Controls->m_TSMenu->setMenu(m_ThickSliceMenu);
  m_Controls->m_FiberFading2D->setIcon(QIcon(":/QvornRirovarorIzedada/MapperEfx2D.png"));
  m_Controls->m_NormalizationFrame->hide();
  m_Controls->m_Crosshair->hide();
  // The render windows may not be open yet, in which case this does nothing; OnPartActivated and
  // OnPartVisible try again.
  this->ConnectSliceListener();
  connect(m_Controls->m_SetColor1, &QAbstractButton::clicked, this, &QvornControlVisualizationPropertiesView::SetColor);
  connect(m_Controls->m_SetColor2, &QAbstractButton::clicked, this, &QvornControlVisualizationPropertiesView::SetColor);
}

void QvornControlVisualizationPropertiesView::CreateConnections()
{
  if (!m_Controls)
    return;
  using V = QvornControlVisualizationPropertiesView;
  auto *c = m_Controls;
  connect(c->m_VisibleOdfsON_T, &QAbstractButton::clicked, this, &V::VisibleOdfsON_T);
  connect(c->m_VisibleOdfsON_S, &QAbstractButton::clicked, this, &V::VisibleOdfsON_S);
  connect(c->m_VisibleOdfsON_C, &QAbstractButton::clicked, this, &V::VisibleOdfsON_C);
  // editingFinished comes on Enter or when the focus leaves, so a number typed digit by digit is
  // written once. The scaling factor below uses valueChanged instead and is applied at each step.
  connect(c->m_ShowMaxNumber, &QAbstractSpinBox::editingFinished, this, &V::ShowMaxNumberChanged);
  connect(c->m_NormalizationDropdown, qOverload<int>(&QComboBox::currentIndexChanged), this, &V::NormalizationDropdownChanged);
  connect(c->m_ScalingFactor, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &V::ScalingFactorChanged);
  connect(c->m_AdditionalScaling, qOverload<int>(&QComboBox::currentIndexChanged), this, &V::AdditionalScaling);
  connect(c->m_ResetColoring, &QAbstractButton::clicked, this, &V::ResetColoring);
  connect(c->m_ResetColoring2, &QAbstractButton::clicked, this, &V::ResetColoring);
  connect(c->m_FiberFading2D, &QAbstractButton::clicked, this, &V::Fiber2DfadingEFX);
  connect(c->m_FiberClippingBox, &QAbstractSpinBox::editingFinished, this, &V::FiberSlicingThickness2D);
  connect(c->m_Crosshair, &QAbstractButton::clicked, this, &V::SetInteractor);
  connect(c->m_LineWidth, &QAbstractSpinBox::editingFinished, this, &V::LineWidthChanged);
  connect(c->m_TubeWidth, &QAbstractSpinBox::editingFinished, this, &V::TubeRadiusChanged);
  connect(c->m_RibbonWidth, &QAbstractSpinBox::editingFinished, this, &V::RibbonWidthChanged);
  connect(c->m_OdfColorBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &V::OnColourisationModeChanged);
  // These buttons exclude one another, so one choice emits toggled twice: false from the old
  // button and true from the new one. Toggle3DClipping ignores the false.
  for (QAbstractButton *clip : {static_cast<QAbstractButton *>(c->m_Clip0), static_cast<QAbstractButton *>(c->m_Clip1),
                                static_cast<QAbstractButton *>(c->m_Clip2), static_cast<QAbstractButton *>(c->m_Clip3)})
    connect(clip, &QAbstractButton::toggled, this, &V::Toggle3DClipping);
  // Passes true whatever the box's state is, since Toggle3DClipping returns at once on false. The
  // state itself is read there, so unticking also applies the clipping anew.
  connect(c->m_FlipClipBox, &QCheckBox::stateChanged, this, [this](int) { this->Toggle3DClipping(true); });
  connect(c->m_Enable3dPeaks, &QCheckBox::stateChanged, this, [this](int) { this->Toggle3DPeaks(); });
  connect(c->m_FlipPeaksButton, &QAbstractButton::clicked, this, &V::FlipPeaks);

  c->m_BundleControlsFrame->hide();
  c->m_ImageControlsFrame->hide();
  c->m_PeakImageFrame->hide();
  c->m_lblRotatedPlanesWarning->hide();
  c->m_3DClippingBox->hide();
}

// Attaches the slice listener to the current render window part. It is called again whenever the
// view is activated or shown, because the part can appear after the view was created.
void QvornControlVisualizationPropertiesView::ConnectSliceListener()
{
  vorn::IRenderWindowPart *part = this->GetRenderWindowPart();
  if (part == nullptr)
    return;
  m_SliceListener.RenderWindowPartActivated(part);
  // The signal is connected once, however often the part is handed over. A second connection would
  // run OnSliceChanged twice for each slice change.
  if (!m_SliceListenerConnected)
  {
    connect(&m_SliceListener,
            &QvornSliceNavigationListener::SliceChanged,
            this,
            &QvornControlVisualizationPropertiesView::OnSliceChanged);
    m_SliceListenerConnected = true;
  }
}

void QvornControlVisualizationPropertiesView::OnPartActivated()
{
  this->ConnectSliceListener();
}

void QvornControlVisualizationPropertiesView::OnPartDeactivated() {}

void QvornControlVisualizationPropertiesView::OnPartVisible()
{
  this->ConnectSliceListener();
}

void QvornControlVisualizationPropertiesView::OnPartHidden() {}

// Checks the button that matches the plane id stored on the node: 1, 2 and 3 select m_Clip1 to
// m_Clip3. A node without the property keeps the initial 0 and gets m_Clip0, as does an unknown
// id. OnSelectionChanged calls this with the buttons' signals blocked, so showing the state does
// not apply it.
void QvornControlVisualizationPropertiesView::CheckClippingButton(const vorn::DataNode *node)
{
  int id = 0;
  node->GetIntProperty("3DClippingPlaneId", id);
  QRadioButton *button = m_Controls->m_Clip0;
  if (id == 1)
    button = m_Controls->m_Clip1;
  else if (id == 2)
    button = m_Controls->m_Clip2;
  else if (id == 3)
    button = m_Controls->m_Clip3;
  button->setChecked(true);
}

// Rebuilds the view's state for a new selection: hides the type-dependent controls, then goes
// through the nodes, shows what fits each one and fills in its values. With several nodes the
// frames add up, while a control filled more than once ends with the value of the last node that
// has it.
void QvornControlVisualizationPropertiesView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                                 const QList<vorn::DataNode::Pointer> &nodes)
{
  if (!m_Controls)
    return;
  auto *c = m_Controls;
  for (QWidget *widget : std::initializer_list<QWidget *>{c->m_BundleControlsFrame,
                                                          c->m_ImageControlsFrame,
                                                          c->m_PeakImageFrame,
                                                          c->m_3DClippingBox,
                                                          c->m_FlipClipBox,
                                                          c->m_Enable3dPeaks,
                                                          c->m_NumberGlyphsFrame,
                                                          c->m_GlyphFrame,
                                                          c->m_TSMenu})
    widget->hide();
  m_SelectedNodes.clear();

  // Showing a node's values must not write them onto the nodes handled
  // before it: the controls are filled without their change signals.
  const QSignalBlocker b0(c->m_Clip0), b1(c->m_Clip1), b2(c->m_Clip2), b3(c->m_Clip3);
  const QSignalBlocker b4(c->m_NormalizationDropdown), b5(c->m_ScalingFactor), b6(c->m_AdditionalScaling);
  const QSignalBlocker b7(c->m_OdfColorBox), b8(c->m_ShowMaxNumber), b9(c->m_LineWidth), b10(c->m_TubeWidth);
  const QSignalBlocker b11(c->m_FiberClippingBox);

  for (const auto &node : nodes)
  {
    // Nodes without data never enter m_SelectedNodes, so the slots can look at the data of its
    // entries.
    if (node.IsNull() || node->GetData() == nullptr)
      continue;
    const int kind = KindOf(node);
    if (kind == Peak)
    {
      c->m_PeakImageFrame->show();
      this->WatchColor(node);
      this->CheckClippingButton(node);
      c->m_Enable3dPeaks->show();
      c->m_3DClippingBox->show();
    }
    else if (kind == Tractogram)
    {
      this->CheckClippingButton(node);
      this->WatchColor(node);
      c->m_FlipClipBox->show();
      c->m_3DClippingBox->show();
      c->m_BundleControlsFrame->show();
      c->m_Crosshair->setEnabled(true);
      int lineWidth = 0;
      float floatWidth = 0;
      // The width may be stored as an int or as a float property, so both are tried. A float is
      // cut to a whole number: 2.7 shows as 2.
      if (node->GetIntProperty("shape.linewidth", lineWidth))
        c->m_LineWidth->setValue(lineWidth);
      else if (node->GetFloatProperty("shape.linewidth", floatWidth))
        c->m_LineWidth->setValue(static_cast<int>(floatWidth));
      float radius = 0;
      if (node->GetFloatProperty("shape.tuberadius", radius))
        c->m_TubeWidth->setValue(radius);
      // The slice thickness is limited by the longest side of the bundle's bounding box: sides of
      // 120, 180 and 150 mm give a maximum of 180.
      if (const vorn::BaseGeometry *geometry = node->GetData()->GetGeometry(0))
      {
        double extent = 0;
        for (unsigned int axis = 0; axis < 3; ++axis)
          extent = std::max(extent, static_cast<double>(geometry->GetExtentInMM(axis)));
        // Must come before the setValue below, because a spin box cuts a value to its current
        // maximum: with an old maximum of 100, a stored thickness of 150 would show as 100.
        c->m_FiberClippingBox->setMaximum(extent);
      }
      float thickness = 0;
      if (node->GetFloatProperty("Fiber2DSliceThickness", thickness))
        c->m_FiberClippingBox->setValue(thickness);
    }
    else if (kind & OdfKinds)
    {
      c->m_ImageControlsFrame->show();
      c->m_NumberGlyphsFrame->show();
      c->m_GlyphFrame->show();
      c->m_NormalizationFrame->show();
      // One node at a time shows glyphs. The node that had them is switched off before this one
      // takes over, so with several such nodes selected the last one ends up with the glyphs. The
      // pointer is kept when the selection changes, which is how the earlier node is still found
      // here.
      if (m_NodeUsedForOdfVisualization.IsNotNull())
      {
        m_NodeUsedForOdfVisualization->SetBoolProperty("VisibleOdfs_S", false);
        m_NodeUsedForOdfVisualization->SetBoolProperty("VisibleOdfs_C", false);
        m_NodeUsedForOdfVisualization->SetBoolProperty("VisibleOdfs_T", false);
      }
      m_NodeUsedForOdfVisualization = node;
      // The three switches belong to the view and not to the node: the new node takes over the
      // planes that are on at the moment.
      node->SetBoolProperty("VisibleOdfs_S", m_GlyphsOn_S);
      node->SetBoolProperty("VisibleOdfs_C", m_GlyphsOn_C);
      node->SetBoolProperty("VisibleOdfs_T", m_GlyphsOn_T);
      c->m_NormalizationDropdown->setVisible(kind != Tensor);
      c->m_NormalizationLabel->setVisible(kind != Tensor);
      int maxNumber = 0;
      if (node->GetIntProperty("ShowMaxNumber", maxNumber))
        c->m_ShowMaxNumber->setValue(maxNumber);
      // The property's id is used directly as the row, so the rows of the dropdown, the ids and
      // the cases in NormalizationDropdownChanged must stay in step. The same holds for "ScaleBy"
      // and AdditionalScaling.
      if (auto *normalization = dynamic_cast<vorn::EnumerationProperty *>(node->GetProperty("Normalization")))
        c->m_NormalizationDropdown->setCurrentIndex(static_cast<int>(normalization->GetValueAsId()));
      float scaling = 0;
      if (node->GetFloatProperty("Scaling", scaling))
        c->m_ScalingFactor->setValue(scaling);
      if (auto *scaleBy = dynamic_cast<vorn::EnumerationProperty *>(node->GetProperty("ScaleBy")))
        c->m_AdditionalScaling->setCurrentIndex(static_cast<int>(scaleBy->GetValueAsId()));
      bool colourBit = false;
      node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", colourBit);
      c->m_OdfColorBox->setCurrentIndex(colourBit ? 1 : 0);
    }
    else if (dynamic_cast<vorn::PlanarFigure *>(node->GetData()))
    {
      // Stored before the call, since PlanarFigureFocus works on m_SelectedNodes; the continue
      // keeps the node from being added a second time below.
      m_SelectedNodes.push_back(node);
      this->PlanarFigureFocus();
      continue;
    }
    else if (dynamic_cast<vorn::Image *>(node->GetData()))
    {
      c->m_ImageControlsFrame->show();
      c->m_TSMenu->show();
    }
    m_SelectedNodes.push_back(node);
  }

  // The menu takes its starting values from the first node and its limit from all of them. If the
  // first entry is null, the old menu stays.
  if (!nodes.isEmpty() && nodes.front().IsNotNull())
    this->RebuildThickSliceMenu(nodes.front(), nodes);
}

// Chooses the volume that a newly added diffusion-weighted image shows first: the first one listed
// under b-value 0. If the map holds volumes 4 and 9 for b = 0, channel 4 is shown; without such an
// entry it is channel 0. Other nodes are left alone.
void QvornControlVisualizationPropertiesView::NodeAdded(const vorn::DataNode *node)
{
  const auto *image = node ? dynamic_cast<const vorn::Image *>(node->GetData()) : nullptr;
  if (image == nullptr || !vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
    return;
  const vorn::DiffusionPropertyHelper::BValueMapType map = vorn::DiffusionPropertyHelper::GetBValueMap(image);
  int channel = 0;
  const auto b0 = map.find(0);
  if (b0 != map.end() && !b0->second.empty())
    channel = static_cast<int>(b0->second.front());
  // The node arrives as const, but the display channel is a property of the node itself, hence the
  // cast.
  const_cast<vorn::DataNode *>(node)->SetIntProperty("DisplayChannel", channel);
}

void QvornControlVisualizationPropertiesView::NodeRemoved(const vorn::DataNode *) {}

// Stores one plane's switch and writes it to the node that shows the glyphs. The flag is a
// reference to one of the m_GlyphsOn members and is set before the null test, so a switch made
// while there is no such node still counts for the next one selected.
void QvornControlVisualizationPropertiesView::SetGlyphVisibility(bool &flag, bool checked, const char *key)
{
  flag = checked;
  if (m_NodeUsedForOdfVisualization.IsNull())
  {
    VORN_WARN << "ODF visualization activated but m_NodeUsedForOdfVisualization is nullptr";
    return;
  }
  m_NodeUsedForOdfVisualization->SetBoolProperty(key, flag);
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::VisibleOdfsON_S()
{
  this->SetGlyphVisibility(m_GlyphsOn_S, m_Controls->m_VisibleOdfsON_S->isChecked(), "VisibleOdfs_S");
}

void QvornControlVisualizationPropertiesView::VisibleOdfsON_T()
{
  this->SetGlyphVisibility(m_GlyphsOn_T, m_Controls->m_VisibleOdfsON_T->isChecked(), "VisibleOdfs_T");
}

void QvornControlVisualizationPropertiesView::VisibleOdfsON_C()
{
  this->SetGlyphVisibility(m_GlyphsOn_C, m_Controls->m_VisibleOdfsON_C->isChecked(), "VisibleOdfs_C");
}

void QvornControlVisualizationPropertiesView::ShowMaxNumberChanged()
{
  int maxNumber = m_Controls->m_ShowMaxNumber->value();
  // At least one maximum is drawn. A smaller entry is raised to 1 in the box as well, with its
  // signals blocked, so that the control and the nodes agree.
  if (maxNumber < 1)
  {
    maxNumber = 1;
    const QSignalBlocker blocker(m_Controls->m_ShowMaxNumber);
    m_Controls->m_ShowMaxNumber->setValue(1);
  }
  this->WriteOnSelected(OdfKinds, [maxNumber](vorn::DataNode *node) { node->SetIntProperty("ShowMaxNumber", maxNumber); });
}

// Turns the dropdown row into a normalization: 1 is the maximum, 2 none, 3 the global maximum. Row
// 0 and any other index, such as the -1 of an empty box, give min-max.
void QvornControlVisualizationPropertiesView::NormalizationDropdownChanged(int index)
{
  auto normalization = vorn::OdfNormalizationMethodProperty::New();
  if (index == 1)
    normalization->SetNormalizationToMax();
  else if (index == 2)
    normalization->SetNormalizationToNone();
  else if (index == 3)
    normalization->SetNormalizationToGlobalMax();
  else
    normalization->SetNormalizationToMinMax();
  this->WriteOnSelected(OdfKinds,
                        [&normalization](vorn::DataNode *node) { node->ReplaceProperty("Normalization", normalization); });
}

void QvornControlVisualizationPropertiesView::ScalingFactorChanged(double value)
{
  // Written without WriteOnSelected: the redraw goes straight to the render window part and is
  // left out when there is none.
  for (const auto &node : m_SelectedNodes)
    if (KindOf(node) & OdfKinds)
      node->SetFloatProperty("Scaling", static_cast<float>(value));
  if (vorn::IRenderWindowPart *part = this->GetRenderWindowPart())
    part->RequestUpdate(0);
}

// Row 1 scales the glyphs by GFA; any other row turns the extra scaling off.
void QvornControlVisualizationPropertiesView::AdditionalScaling(int index)
{
  auto scaleBy = vorn::OdfScaleByProperty::New();
  if (index == 1)
    scaleBy->SetScaleByGFA();
  else
    scaleBy->SetScaleByNothing();
  this->WriteOnSelected(OdfKinds, [&scaleBy](vorn::DataNode *node) { node->ReplaceProperty("ScaleBy", scaleBy); });
}

void QvornControlVisualizationPropertiesView::OnColourisationModeChanged()
{
  // Nothing is written until an ODF-type node has been selected once.
  if (m_NodeUsedForOdfVisualization.IsNull())
    return;
  // Row 0 writes false and any other row true; OnSelectionChanged reads it back the other way
  // round, with true as row 1.
  const bool principalDirection = m_Controls->m_OdfColorBox->currentIndex() != 0;
  for (const auto &node : m_SelectedNodes)
    node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", principalDirection);
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::Toggle3DPeaks()
{
  this->WriteOnSelected(Peak,
                        [](vorn::DataNode *node)
                        {
                          // Each node's own flag is inverted, so nodes that differed before still
                          // differ afterwards. A node without the property counts as off and is
                          // switched on.
                          bool enabled = false;
                          node->GetBoolProperty("Enable3DPeaks", enabled);
                          node->SetBoolProperty("Enable3DPeaks", !enabled);
                        });
}

void QvornControlVisualizationPropertiesView::Fiber2DfadingEFX()
{
  this->WriteOnSelected(Tractogram,
                        [](vorn::DataNode *node)
                        {
                          // Inverted per node in the same way; a missing property counts as off.
                          bool fading = false;
                          node->GetBoolProperty("Fiber2DfadeEFX", fading);
                          node->SetBoolProperty("Fiber2DfadeEFX", !fading);
                          // The flag lives on the node, so changing it leaves the bundle as it
                          // was. Touching the bundle's 2-D time stamp records that its 2-D drawing
                          // is out of date. The cast holds because the mask lets only Tractogram
                          // nodes through.
                          static_cast<vorn::FiberBundle *>(node->GetData())->GetUpdateTime2D().Modified();
                        });
}

void QvornControlVisualizationPropertiesView::FiberSlicingThickness2D()
{
  const auto thickness = static_cast<float>(m_Controls->m_FiberClippingBox->value());
  this->WriteOnSelected(Tractogram,
                        [thickness](vorn::DataNode *node)
                        {
                          float current = 0;
                          node->GetFloatProperty("Fiber2DSliceThickness", current);
                          // editingFinished also comes when the focus leaves an unchanged box. A
                          // difference below 0.001 is taken as no change, so the 2-D time stamp is
                          // not touched for nothing: 2.0 against 2.0004 returns here. A missing
                          // property counts as 0.
                          if (std::abs(current - thickness) < 0.001f)
                            return;
                          node->SetFloatProperty("Fiber2DSliceThickness", thickness);
                          static_cast<vorn::FiberBundle *>(node->GetData())->GetUpdateTime2D().Modified();
                        });
}

void QvornControlVisualizationPropertiesView::TubeRadiusChanged()
{
  const auto radius = static_cast<float>(m_Controls->m_TubeWidth->value());
  this->WriteOnSelected(Tractogram, [radius](vorn::DataNode *node) { node->SetFloatProperty("shape.tuberadius", radius); });
}

void QvornControlVisualizationPropertiesView::RibbonWidthChanged()
{
  const auto width = static_cast<float>(m_Controls->m_RibbonWidth->value());
  this->WriteOnSelected(Tractogram, [width](vorn::DataNode *node) { node->SetFloatProperty("shape.ribbonwidth", width); });
}

void QvornControlVisualizationPropertiesView::LineWidthChanged()
{
  const auto width = static_cast<float>(m_Controls->m_LineWidth->value());
  this->WriteOnSelected(Peak, [width](vorn::DataNode *node) { node->SetFloatProperty("shape.linewidth", width); });
}

void QvornControlVisualizationPropertiesView::SetInteractor()
{
  // The crosshair button stays hidden; nothing to do.
}

// Gives fibres and peaks their orientation colours back, in place of the single colour that
// OnColorPropertyModified sets. Selected nodes with other data are passed over.
void QvornControlVisualizationPropertiesView::ResetColoring()
{
  for (const auto &node : m_SelectedNodes)
  {
    if (auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData()))
      bundle->ColorFibersByOrientation();
    else if (auto *peaks = dynamic_cast<vorn::PeakImage *>(node->GetData()))
      peaks->ColorByOrientation();
  }
  this->RequestUpdateAll();
}

// Replaces the data of each selected peak image with a copy flipped along the ticked axes. The
// path is vorn image to ITK image, through the flip filter, and back into a new PeakImage. The
// node gets the new data only after every conversion step has succeeded, so an exception on the
// way leaves its old data in place. Since the result replaces the input, flipping the same axis
// again starts from the flipped peaks.
void QvornControlVisualizationPropertiesView::FlipPeaks()
{
  using ItkPeakImage = itk::Image<float, 4>;
  const bool flipX = m_Controls->m_FlipPeaksX->isChecked();
  const bool flipY = m_Controls->m_FlipPeaksY->isChecked();
  const bool flipZ = m_Controls->m_FlipPeaksZ->isChecked();
  for (const auto &node : m_SelectedNodes)
  {
    auto *peaks = dynamic_cast<vorn::PeakImage *>(node->GetData());
    if (peaks == nullptr)
      continue;
    // Read before the data is replaced and written back afterwards, so the node keeps its name
    // whatever the exchange does to it.
    std::string name;
    node->GetStringProperty("name", name);
    // One peak image that cannot be flipped keeps its data; the others go on.
    try
    {
      auto toItk = vorn::ImageToItk<ItkPeakImage>::New();
      toItk->SetInput(static_cast<const vorn::Image *>(peaks));
      toItk->Update();
      auto filter = itk::FlipPeaksFilter<float>::New();
      filter->SetInput(toItk->GetOutput());
      filter->SetFlipX(flipX);
      filter->SetFlipY(flipY);
      filter->SetFlipZ(flipZ);
      filter->Update();
      ItkPeakImage::Pointer flipped = filter->GetOutput();
      auto result = vorn::PeakImage::New();
      // A second pointer to the same object, typed as the base class that the cast function fills.
      // The voxels therefore land in result itself.
      itk::SmartPointer<vorn::Image> target = result.GetPointer();
      vorn::CastToVornImage(flipped.GetPointer(), target); // one channel, every volume copied
      // Has to follow the cast, because the lines are built from the voxels just copied.
      result->ConstructPolydata();
      node->SetData(result);
      node->SetName(name);
    }
    catch (const itk::ExceptionObject &e)
    {
      VORN_WARN << "Could not flip the peaks of '" << name << "': " << e.GetDescription();
    }
    catch (const std::exception &e)
    {
      VORN_WARN << "Could not flip the peaks of '" << name << "': " << e.what();
    }
  }
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::Welcome()
{
  // The workbench's intro is its help; nothing is shown from this view.
}

// ---------------------------------------------------------------------------
// Render-window controls
// ---------------------------------------------------------------------------

void QvornControlVisualizationPropertiesView::RebuildThickSliceMenu(vorn::DataNode *first,
                                                                   const QList<vorn::DataNode::Pointer> &nodes)
{
  // Deletes the old actions, and the widget action takes its slider and label with it;
  // m_ThickSliceLabel is set to the new label below.
  m_ThickSliceMenu->clear();
  int mode = 0;
  if (auto *method = dynamic_cast<vorn::ResliceMethodProperty *>(first->GetProperty("reslice.thickslices")))
    mode = static_cast<int>(method->GetValueAsId());
  // Starts at 30, so the limit does not fall below 15 for small images. An image of 256 x 200 x 60
  // gives largest = 256 and half = 128; one of 20 x 20 x 10 stays at 30 and 15.
  int largest = 30;
  bool anyImage = false;
  for (const auto &node : nodes)
  {
    const auto *image = node.IsNotNull() ? dynamic_cast<const vorn::Image *>(node->GetData()) : nullptr;
    if (image == nullptr)
      continue;
    anyImage = true;
    for (unsigned int axis = 0; axis < 3 && axis < image->GetDimension(); ++axis)
      largest = std::max(largest, static_cast<int>(image->GetDimension(axis)));
  }
  const int half = anyImage ? largest / 2 : 15;
  int number = 0;
  // A stored number counts only while a mode is on; with mode 0 the slider starts at 0, a single
  // slice.
  if (mode != 0 && first->GetIntProperty("reslice.thickslices.num", number))
    number = std::clamp(number, 0, half);
  else
    number = 0;

  auto *slider = new QSlider(Qt::Horizontal, m_ThickSliceMenu);
  slider->setMinimum(0);
  slider->setMaximum(half - 1);
  slider->setValue(number);
  // Connected after setValue, so showing the stored number does not apply it to the windows.
  connect(slider, &QSlider::valueChanged, this, &QvornControlVisualizationPropertiesView::OnTSNumChanged);
  // The slider counts the slices on one side: 3 means three before, three after and the current
  // one, shown as 7.
  m_ThickSliceLabel = new QLabel(QString::number(2 * number + 1), m_ThickSliceMenu);
  auto *widget = new QWidget();
  auto *layout = new QHBoxLayout(widget);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(slider);
  layout->addWidget(m_ThickSliceLabel);
  auto *sliderAction = new QWidgetAction(m_ThickSliceMenu);
  // The action takes ownership of the widget, which is why that was created without a parent.
  sliderAction->setDefaultWidget(widget);
  m_ThickSliceMenu->addAction(sliderAction);

  auto *group = new QActionGroup(m_ThickSliceMenu);
  group->setExclusive(true);
  const std::pair<const char *, int> modes[] = {
    {"MIP (max. intensity proj.)", 1}, {"SUM (sum intensity proj.)", 2}, {"WEIGHTED (gaussian proj.)", 3}};
  for (const auto &entry : modes)
  {
    QAction *action = m_ThickSliceMenu->addAction(entry.first);
    action->setCheckable(true);
    action->setData(entry.second);
    // setChecked does not make the group emit triggered, so marking the current mode here does not
    // apply it again.
    action->setChecked(entry.second == m_ThickSliceMode);
    group->addAction(action);
  }
  connect(group, &QActionGroup::triggered, this, &QvornControlVisualizationPropertiesView::OnThickSlicesModeSelected);
  this->RequestUpdateAll();
}

// Stores the chosen mode, shows it on the menu button and applies it to the three 2-D windows with
// the number last set by the slider. An action with an unknown mode leaves the windows alone.
void QvornControlVisualizationPropertiesView::OnThickSlicesModeSelected(QAction *action)
{
  m_ThickSliceMode = action->data().toInt();
  if (m_ThickSliceMode == 1)
    m_Controls->m_TSMenu->setText("MIP");
  else if (m_ThickSliceMode == 2)
    m_Controls->m_TSMenu->setText("SUM");
  else if (m_ThickSliceMode == 3)
    m_Controls->m_TSMenu->setText("WEIGH");
  else
    return;
  for (const char *window : {"axial", "sagittal", "coronal"})
    this->ApplyThickSlices(m_ThickSliceMode, m_ThickSliceNum, window);
}

void QvornControlVisualizationPropertiesView::OnTSNumChanged(int num)
{
  // Kept so that a later change of mode applies the same number.
  m_ThickSliceNum = num;
  for (const char *window : {"axial", "sagittal", "coronal"})
    this->ApplyThickSlices(m_ThickSliceMode, num, window);
  if (m_ThickSliceLabel)
    m_ThickSliceLabel->setText(QString::number(2 * num + 1));
}

// Writes the thick-slice settings to the plane node of one 2-D window, not to the selected images.
// With mode 2 and number 3 the plane gets number 3, method 2 and a visible area. Number 0 switches
// the method to 0 and hides the area whatever the mode is; the mode stays in m_ThickSliceMode and
// works again once the slider moves up.
void QvornControlVisualizationPropertiesView::ApplyThickSlices(int mode, int number, const QString &window)
{
  // OPEN brings up the render windows if none are shown. The part or the window can still be null,
  // and then nothing is set.
  vorn::IRenderWindowPart *part = this->GetRenderWindowPart(vorn::WorkbenchUtil::OPEN);
  vorn::RenderWindow *renderWindow = part ? part->GetRenderWindow(window) : nullptr;
  if (renderWindow == nullptr)
    return;
  vorn::BaseRenderer *renderer = renderWindow->GetRenderer();
  vorn::DataNode *plane = renderer->GetCurrentWorldPlaneGeometryNode();
  if (plane == nullptr)
    return;
  plane->SetProperty("reslice.thickslices.num", vorn::IntProperty::New(number));
  if (number > 0)
  {
    plane->SetProperty("reslice.thickslices", vorn::ResliceMethodProperty::New(mode));
    plane->SetProperty("reslice.thickslices.showarea", vorn::BoolProperty::New(true));
  }
  else
  {
    plane->SetProperty("reslice.thickslices", vorn::ResliceMethodProperty::New(0));
    plane->SetProperty("reslice.thickslices.showarea", vorn::BoolProperty::New(false));
  }
  renderer->RequestUpdate();
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::Toggle3DClipping(bool enabled)
{
  // Sent by the button that was just unchecked; the newly checked one does the work.
  if (!enabled)
    return;
  auto *c = m_Controls;
  for (const auto &node : m_SelectedNodes)
  {
    if (!(KindOf(node) & (Tractogram | Peak)))
      continue;
    // Set before Apply3DClipping runs, so the plane and its direction are both in place at the
    // redraw.
    node->SetBoolProperty("3DClippingPlaneFlip", c->m_FlipClipBox->isChecked());
    if (c->m_Clip0->isChecked())
    {
      // The id stays on the node: CheckClippingButton shows it when the node is selected again,
      // and OnSliceChanged uses it to move the plane along.
      node->SetIntProperty("3DClippingPlaneId", 0);
      this->Apply3DClipping(true, node, QString());
    }
    else if (c->m_Clip1->isChecked())
    {
      node->SetIntProperty("3DClippingPlaneId", 1);
      this->Apply3DClipping(false, node, "axial");
    }
    else if (c->m_Clip2->isChecked())
    {
      node->SetIntProperty("3DClippingPlaneId", 2);
      this->Apply3DClipping(false, node, "sagittal");
    }
    else if (c->m_Clip3->isChecked())
    {
      node->SetIntProperty("3DClippingPlaneId", 3);
      this->Apply3DClipping(false, node, "coronal");
    }
  }
  this->RequestUpdateAll();
}

// Puts a clipping plane on a fibre bundle or peak image. The direction is the normal of the
// window's current slice and the origin is the shared crosshair position. With noClipping the
// window is not asked, and origin and normal both stay zero. If the window or its plane is
// missing, the node keeps the clipping it had.
void QvornControlVisualizationPropertiesView::Apply3DClipping(bool noClipping, vorn::DataNode *node, const QString &window)
{
  vorn::IRenderWindowPart *part = this->GetRenderWindowPart();
  const int kind = KindOf(node);
  if (part == nullptr || !(kind & (Tractogram | Peak)))
    return;
  vorn::Point3D origin;
  origin.Fill(0);
  vorn::Vector3D normal;
  normal.Fill(0);
  if (!noClipping)
  {
    vorn::RenderWindow *renderWindow = part->GetRenderWindow(window);
    const vorn::PlaneGeometry *plane =
      renderWindow ? renderWindow->GetSliceNavigationController()->GetCurrentPlaneGeometry() : nullptr;
    if (plane == nullptr)
      return;
    origin = part->GetSelectedPosition();
    normal = plane->GetNormal();
  }
  node->SetProperty("3DClipping", vorn::ClippingProperty::New(origin, normal));
  if (kind == Tractogram)
  {
    auto *bundle = static_cast<vorn::FiberBundle *>(node->GetData());
    // The plane is a node property, so the bundle does not change by itself; both of its time
    // stamps are touched to mark the drawings as out of date. No redraw is requested for bundles
    // here, as both callers ask for one after their loops.
    bundle->GetUpdateTime2D().Modified();
    bundle->GetUpdateTime3D().Modified();
  }
  else
    this->RequestUpdateAll();
}

// Moves the clipping planes along with the slices. It goes through the whole storage and not just
// the selection, so that nodes clipped earlier keep following after they are deselected.
void QvornControlVisualizationPropertiesView::OnSliceChanged()
{
  const vorn::DataStorage::SetOfObjects::ConstPointer all = this->GetDataStorage()->GetAll();
  for (const auto &node : *all)
  {
    // Nodes without the property keep -1 and match no case. Id 0 matches none either, since no
    // clipping does not depend on a slice.
    int id = -1;
    node->GetIntProperty("3DClippingPlaneId", id);
    if (id == 1)
      this->Apply3DClipping(false, node, "axial");
    else if (id == 2)
      this->Apply3DClipping(false, node, "sagittal");
    else if (id == 3)
      this->Apply3DClipping(false, node, "coronal");
  }
  this->RequestUpdateAll();
}

// Turns the best-fitting 2-D window to the plane of each selected figure and makes the figure
// editable. The second part also happens when no window can be turned.
void QvornControlVisualizationPropertiesView::PlanarFigureFocus()
{
  for (const auto &node : m_SelectedNodes)
  {
    auto *figure = dynamic_cast<vorn::PlanarFigure *>(node->GetData());
    if (figure == nullptr)
      continue;
    vorn::IRenderWindowPart *part = this->GetRenderWindowPart(vorn::WorkbenchUtil::OPEN);
    const vorn::PlaneGeometry *figurePlane = figure->GetPlaneGeometry();
    if (part != nullptr && figurePlane != nullptr)
    {
      vorn::RenderWindow *windows[3] = {
        part->GetRenderWindow("axial"), part->GetRenderWindow("sagittal"), part->GetRenderWindow("coronal")};
      vorn::Vector3D normals[3];
      bool complete = true;
      for (int i = 0; i < 3; ++i)
      {
        const vorn::PlaneGeometry *plane = windows[i] ? windows[i]->GetRenderer()->GetCurrentWorldPlaneGeometry() : nullptr;
        // All three normals are needed for the comparison. If one plane is missing, chosen becomes
        // -1 and no window is turned.
        complete = complete && plane != nullptr;
        if (plane != nullptr)
          normals[i] = plane->GetNormal();
      }
      const int chosen =
        complete ? vorn::BestMatchingWindow(figurePlane->GetNormal(), normals[0], normals[1], normals[2]) : -1;
      if (chosen >= 0)
        windows[chosen]->GetSliceNavigationController()->ReorientSlices(figurePlane->GetOrigin(),
                                                                        figurePlane->GetNormal());
    }
    // A figure keeps the interactor it has; otherwise it gets one that edits it.
    if (dynamic_cast<vorn::PlanarFigureInteractor *>(node->GetDataInteractor()) == nullptr)
    {
      auto interactor = vorn::PlanarFigureInteractor::New();
      us::Module *module = us::ModuleRegistry::GetModule("VornPlanarFigure");
      interactor->LoadStateMachine("PlanarFigureInteraction.xml", module);
      interactor->SetEventConfig("PlanarFigureConfig.xml", module);
      // Ties the interactor to the node, where the test above finds it the next time the figure is
      // selected.
      interactor->SetDataNode(node);
    }
    node->SetBoolProperty("planarfigure.iseditable", true);
  }
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

void QvornControlVisualizationPropertiesView::StopWatchingColor()
{
  // m_ObservedColor tells whether an observer exists; the tag has a meaning only together with the
  // property that issued it.
  if (m_ObservedColor.IsNotNull())
    m_ObservedColor->RemoveObserver(m_ColorObserverTag);
  m_ObservedColor = nullptr;
  m_ColorObserverTag = 0;
}

// Observes the colour property of one node and lets go of the previous one first, so a single tag
// is enough. A node without a colour property leaves nothing observed.
void QvornControlVisualizationPropertiesView::WatchColor(vorn::DataNode *node)
{
  this->StopWatchingColor();
  auto *color = dynamic_cast<vorn::ColorProperty *>(node->GetProperty("color"));
  if (color == nullptr)
    return;
  auto command = itk::ReceptorMemberCommand<QvornControlVisualizationPropertiesView>::New();
  command->SetCallbackFunction(this, &QvornControlVisualizationPropertiesView::OnColorPropertyModified);
  m_ObservedColor = color;
  m_ColorObserverTag = color->AddObserver(itk::ModifiedEvent(), command);
}

// Carries the node colours into the data, as fibres and peaks hold colours of their own. Every
// selected node is handled with its own colour, not just the one observed. Node colours run from 0
// to 1 and the data takes 0 to 255, so 1.0 becomes 255; fibres also get 255 as the fourth value.
void QvornControlVisualizationPropertiesView::OnColorPropertyModified(const itk::EventObject &)
{
  for (const auto &node : m_SelectedNodes)
  {
    float rgb[3];
    if (!node->GetColor(rgb))
      continue;
    if (auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData()))
      bundle->SetFiberColors(255 * rgb[0], 255 * rgb[1], 255 * rgb[2], 255);
    else if (auto *peaks = dynamic_cast<vorn::PeakImage *>(node->GetData()))
      peaks->SetCustomColor(255 * rgb[0], 255 * rgb[1], 255 * rgb[2]);
  }
  this->RequestUpdateAll();
}

void QvornControlVisualizationPropertiesView::SetColor()
{
  for (const auto &node : m_SelectedNodes)
  {
    // Asked inside the loop, so each selected node can get a different colour.
    const QColor color = QvornDialogs::GetColor(Qt::white, nullptr, QString());
    if (!color.isValid())
      continue; // cancelled: this node keeps its colour
    // redF and its siblings give 0 to 1, the range that OnColorPropertyModified expects when it
    // multiplies by 255.
    node->SetColor(static_cast<float>(color.redF()), static_cast<float>(color.greenF()), static_cast<float>(color.blueF()));
    this->RequestUpdateAll();
  }
}
