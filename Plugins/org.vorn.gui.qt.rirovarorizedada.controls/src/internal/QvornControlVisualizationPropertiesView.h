/*
 * Declares a workbench view that keeps its own copy of the selection and exposes slots for the
 * form's controls. Private helpers work on nodes by kind, with a bit mask choosing which kinds a
 * write reaches, so one slot can serve several sorts of data. Thick-slice mode and number, the
 * three glyph flags and the observed colour property are members, so they persist between slot
 * calls. The form, menu, label and selection are also readable from outside through plain getters.
 */
#ifndef QvornControlVisualizationPropertiesView_h
#define QvornControlVisualizationPropertiesView_h

#include "QvornAbstractView.h"
#include "QvornSliceNavigationListener.h"
#include "vornILifecycleAwarePart.h"

#include "vornBaseProperty.h"
#include "vornDataNode.h"

#include <itkEventObject.h>

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace Ui
{
  /* A forward declaration is enough because this header only handles pointers to the form; code
     that reaches into its widgets needs the full generated type. */
  class QvornControlVisualizationPropertiesViewControls;
}

/** Tunes how diffusion data are drawn: writes the display properties of the
 *  selected ODF, tensor, SH and peak images and tractograms, flips peak
 *  images, sets thick slices and 3-D clipping of the render windows, and
 *  brings a selected planar figure's plane into the best-matching window. */
class QvornControlVisualizationPropertiesView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  QvornControlVisualizationPropertiesView();
  ~QvornControlVisualizationPropertiesView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  void NodeAdded(const vorn::DataNode *node) override;
  void NodeRemoved(const vorn::DataNode *node) override;
  virtual void CreateConnections();

  void OnPartActivated() override;
  void OnPartDeactivated() override;
  void OnPartVisible() override;
  void OnPartHidden() override;

  /** The form, for tests; null before CreateQtPartControl. */
  Ui::QvornControlVisualizationPropertiesViewControls *GetControls() const { return m_Controls; }
  QMenu *GetThickSliceMenu() const { return m_ThickSliceMenu; }
  QLabel *GetThickSliceLabel() const { return m_ThickSliceLabel; }
  const std::vector<vorn::DataNode::Pointer> &GetSelectedNodes() const { return m_SelectedNodes; }

protected slots:
  void VisibleOdfsON_S();
  void VisibleOdfsON_T();
  void VisibleOdfsON_C();
  void ShowMaxNumberChanged();
  void NormalizationDropdownChanged(int);
  void ScalingFactorChanged(double);
  void AdditionalScaling(int);
  void OnThickSlicesModeSelected(QAction *action);
  void OnTSNumChanged(int num);
  void ResetColoring();
  void PlanarFigureFocus();
  void Fiber2DfadingEFX();
  void FiberSlicingThickness2D();
  void LineWidthChanged();
  void TubeRadiusChanged();
  void RibbonWidthChanged();
  void SetInteractor();
  /* A direct call without an argument counts as enabled = true. */
  void Toggle3DClipping(bool enabled = true);
  void FlipPeaks();
  void Welcome();
  void OnSliceChanged();
  void SetColor();
  void Toggle3DPeaks();
  void OnColourisationModeChanged();

private:
  /* Each single kind is its own bit, so kinds can be joined with | and tested with &. OdfKinds is
     1 | 2 | 4 = 7: a Tensor node matches (2 & 7 = 2), a Peak node does not (8 & 7 = 0). A new kind
     needs an unused bit, the next being 32. */
  enum Kind
  {
    Odf = 1,
    Tensor = 2,
    Sh = 4,
    Peak = 8,
    Tractogram = 16,
    OdfKinds = Odf | Tensor | Sh
  };
  /* Static, so the answer can depend on the node but not on the state of a view. */
  static int KindOf(const vorn::DataNode *node);
  /** Calls write for every selected node of the kinds, then asks for one render update. */
  void WriteOnSelected(int kinds, const std::function<void(vorn::DataNode *)> &write);
  void RequestUpdateAll();
  void RebuildThickSliceMenu(vorn::DataNode *first, const QList<vorn::DataNode::Pointer> &nodes);
  void ApplyThickSlices(int mode, int number, const QString &window);
  void Apply3DClipping(bool noClipping, vorn::DataNode *node, const QString &window);
  void CheckClippingButton(const vorn::DataNode *node);
  void WatchColor(vorn::DataNode *node);
  void StopWatchingColor();
  void OnColorPropertyModified(const itk::EventObject &);
  void ConnectSliceListener();
  /* Takes the flag by reference, so the same helper can update whichever of the m_GlyphsOn members
     the caller passes. */
  void SetGlyphVisibility(bool &flag, bool checked, const char *key);

  Ui::QvornControlVisualizationPropertiesViewControls *m_Controls = nullptr;
  vorn::DataNode::Pointer m_NodeUsedForOdfVisualization;
  bool m_GlyphsOn_T = false;
  bool m_GlyphsOn_C = false;
  bool m_GlyphsOn_S = false;
  int m_ThickSliceMode = 1;
  int m_ThickSliceNum = 0;
  QMenu *m_ThickSliceMenu = nullptr;
  QLabel *m_ThickSliceLabel = nullptr;
  /* Smart pointers keep these nodes alive while they are listed here, even if the data storage has
     dropped them. */
  std::vector<vorn::DataNode::Pointer> m_SelectedNodes;
  vorn::BaseProperty::Pointer m_ObservedColor;
  /* An ITK observer tag means something only to the object that issued it, so it belongs with
     m_ObservedColor and the two must change together. */
  unsigned long m_ColorObserverTag = 0;
  QvornSliceNavigationListener m_SliceListener;
  bool m_SliceListenerConnected = false;
};

#endif
