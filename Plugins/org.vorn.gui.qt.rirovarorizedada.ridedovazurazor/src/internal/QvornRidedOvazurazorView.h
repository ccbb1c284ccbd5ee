#ifndef QvornRidedOvazurazorView_h
#define QvornRidedOvazurazorView_h

#include "QvornAbstractView.h"

#include "vornDataNode.h"
#include "vornImage.h"
#include "vornPlanarFigure.h"
#include "vornPlanarFigureRasteriser.h"
#include "vornSurface.h"

#include <itkImage.h>

namespace vorn
{
  class FiberBundle;
}

#include <QString>

#include <functional>
#include <vector>

namespace Ui
{
  class QvornRidedOvazurazorViewControls;
}

/** Works on tractograms with the help of ROI figures and images: draws
 *  circles and polygons, combines them into AND/OR/NOT composites, extracts
 *  fibers by figures, composites, ROI images and label maps, removes and
 *  modifies fibers, and copies, subtracts and joins tractograms. The
 *  selection is sorted into tractograms, figures, surfaces and images; when
 *  nothing fits, the top-level tractogram and figure of the highest layer
 *  are taken. */
class QvornRidedOvazurazorView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornRidedOvazurazorView();
  ~QvornRidedOvazurazorView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  void NodeAdded(const vorn::DataNode *node) override;
  void NodeRemoved(const vorn::DataNode *node) override;

  /** The form; null before CreateQtPartControl. */
  Ui::QvornRidedOvazurazorViewControls *GetControls() const { return m_Controls; }
  const std::vector<vorn::DataNode::Pointer> &GetSelectedFB() const { return m_SelectedFB; }
  const std::vector<vorn::DataNode::Pointer> &GetSelectedPF() const { return m_SelectedPF; }
  const std::vector<vorn::Surface::Pointer> &GetSelectedSurfaces() const { return m_SelectedSurfaces; }
  vorn::Image::Pointer GetSelectedImage() const { return m_SelectedImage; }
  vorn::DataNode::Pointer GetSelectedImageNode() const { return m_SelectedImageNode; }
  vorn::DataNode::Pointer GetInteractiveNode() const { return m_InteractiveNode; }
  /** The working state of the last ROI image: its volume, the last figure, its plane grid and mask. */
  const vorn::PlanarFigureRasteriser &GetRasteriser() const { return m_Rasteriser; }

protected slots:
  void OnDrawCircle();
  void OnDrawPolygon();
  void GenerateAndComposite();
  void GenerateOrComposite();
  void GenerateNotComposite();
  void CopyBundles();
  void JoinBundles();
  void SubtractBundles();
  void GenerateRoiImage();
  void Remove();
  void Extract();
  void Modify();
  void UpdateGui();
  void OnMaskExtractionChanged();
  virtual void AddFigureToDataStorage(vorn::PlanarFigure *figure, const QString &name);

protected:
  void ExtractWithPlanarFigure(bool interactive);
  void ExtractWithRoiImage(bool endpoints, bool invert, bool labels);
  /** One end-of-interaction observer on each selected circle and polygon. */
  void AddInteractionObservers();
  /** Removes every observer of the selected figures. */
  void RemoveInteractionObservers();
  void OnInteractionEnd();

  // Removal; each works on every selected tractogram.
  void RemoveByDirection();
  void RemoveByLength();
  void RemoveByCurvature();
  void RemoveWithMask(bool inside);
  void RemoveByWeight();
  void RemoveByDensity();
  /** Makes the filtered tractogram the node's data, or shows that it holds no fibers. */
  void ReplaceBundle(vorn::DataNode *node, vorn::FiberBundle *filtered);

  // Modification
  /** Runs the work on the tractogram of each selected tractogram node, in selection order. */
  void ForEachSelectedBundle(const std::function<void(vorn::FiberBundle *)> &work);
  void SplineResampleBundles();
  void LinearResampleBundles();
  void CompressBundles();
  void MirrorBundles();
  void WeightBundles();
  void ColorByWeights();
  void ColorByCurvature();
  void ColorByLength();
  void ColorByScalarMap();
  /** Redraws the windows of the active render window part, if there is one. */
  void UpdateRenderWindowPart();

  /** Writes every planar figure the ROI node stands for (below a composite: all of them) into the ROI volume. */
  void RasteriseRoiNode(const vorn::DataNode::Pointer &node, vorn::Image *target);
  void GenerateComposite(int operation, const char *name);
  void AddCompositeToDataStorage(vorn::DataNode::Pointer compositeNode,
                                 std::vector<vorn::DataNode::Pointer> operands,
                                 vorn::DataNode::Pointer parent);

  /** Runs a slot's work so that a failure is shown and the storage keeps its nodes. */
  bool Guarded(const char *function, const QString &title, const std::function<void()> &work);
  /** Shows and logs the hint when fewer tractograms are selected. */
  bool EnoughBundles(const char *function, std::size_t minimum) const;
  /** The top-level node of the highest "layer" (0 when absent; later wins a tie) whose data matches. */
  vorn::DataNode::Pointer FindDefaultNode(const std::function<bool(const vorn::BaseData *)> &matches) const;
  /** Runs the work, which adds nodes (figures, composites, results), and
   *  keeps the tractograms, image and surfaces chosen before it: each node
   *  added re-runs the selection logic, which would put the defaults (the
   *  newest node) in their place. */
  void KeepingInputs(const std::function<void()> &work);
  /** The selected tractograms the storage still holds: an operation runs on these only. */
  std::vector<vorn::DataNode::Pointer> LiveBundles() const;
  /** The work of Extract, by the chosen method. */
  void ExtractFibers();
  /** The input's name for the form; with its kind when the view took it
   *  itself (not in the data manager's selection). */
  QString InputLabel(const vorn::DataNode *node) const;
  /** Tells the site the tractograms and figures the form names, so that
   *  the data manager marks those the view took itself apart from the
   *  selection (a mark only where the form names the node). */
  void ShowOwnInputs();
  /** Whether the ROI node's figure, or every figure below its composite, has been placed. */
  bool IsPlaced(const vorn::DataNode *roi) const;

  Ui::QvornRidedOvazurazorViewControls *m_Controls = nullptr;

  int m_CircleCounter = 0;
  int m_PolygonCounter = 0;

  std::vector<vorn::DataNode::Pointer> m_SelectedFB;
  std::vector<vorn::DataNode::Pointer> m_SelectedPF;
  std::vector<vorn::Surface::Pointer> m_SelectedSurfaces;
  vorn::Image::Pointer m_SelectedImage;
  /** The ROI volume, the current figure, its plane image and plane mask. */
  vorn::PlanarFigureRasteriser m_Rasteriser;
  float m_UpsamplingFactor = 1.0f;
  vorn::DataNode::Pointer m_SelectedImageNode;
  vorn::DataNode::Pointer m_InteractiveNode;
};

#endif
