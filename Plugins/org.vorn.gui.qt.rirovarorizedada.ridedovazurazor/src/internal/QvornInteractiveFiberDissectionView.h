#ifndef QvornInteractiveFiberDissectionView_h
#define QvornInteractiveFiberDissectionView_h

#include "QvornAbstractView.h"

#include "vornDataNode.h"
#include "vornFiberBundle.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;

namespace Ui
{
  class QvornInteractiveFiberDissectionViewControls;
}

namespace vorn
{
  class SphereInteractor;
  class SphereSegmentationInteractor;
  class StreamlineFeatureExtractor;
  class StreamlineInteractorBrush;
} // namespace vorn

/** Dissects one tract out of a tractogram by active learning: samples of
 *  streamlines are labelled with a brush as part of the tract ("+Bundle") or
 *  not ("-Bundle"), a streamline classifier trained on both labelled bundles
 *  predicts the tract, and the streamlines it is least sure about (or that lie
 *  far apart in feature space) are offered for labelling next.
 *
 *  Every slot runs inside QvornSlotGuard: an error of the classifier or the
 *  interactors is logged and shown, the nodes the slot added are removed and
 *  the view keeps its state from before the failing step. */
class QvornInteractiveFiberDissectionView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornInteractiveFiberDissectionView();
  ~QvornInteractiveFiberDissectionView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

  /** Replaces where the random draws of the view take their seeds from (an
   *  empty function: the system's random device). Virtual, so that a test
   *  reaches the plug-in's own draws. */
  virtual void SetRandomSeedSource(std::function<unsigned int()> source);

  /** The brush that handles labelling strokes now (null before the first). */
  vorn::StreamlineInteractorBrush *GetStreamlineBrush() const { return m_StreamlineBrush.GetPointer(); }
  /** The classifier of the last successful training run (null after a reset). */
  const std::shared_ptr<vorn::StreamlineFeatureExtractor> &GetClassifier() const { return m_Classifier; }
  vorn::DataNode *GetReducedTestNode() const { return m_ReducedTestNode; }
  vorn::DataNode *GetPrototypesNode() const { return m_PrototypesNode; }
  vorn::DataNode *GetPredictionNode() const { return m_PredictionNode; }
  int GetActiveCycleCounter() const { return m_ActiveCycleCounter; }

protected slots:
  void UpdateGui();
  void RemovefromBundleBrush(bool checked);
  void CreateSubset();
  void CreateSphereSegmentation();
  void ExtractRandomFibersFromTractogram();
  void StartAlgorithm();
  void CreatePredictionNode();
  void CreateUncertaintySampleNode();
  void CreateDistanceSampleNode();
  void RemovefromUncertaintyBrush(bool checked);
  void RemovefromDistanceBrush(bool checked);
  void RemovefromPredictionBrush(bool checked);
  void ResampleTractogram();
  void SFFPrototypes();
  void CreateUncertantyMap();
  void ResetClassifier();

private:
  void Guarded(const char *function, const QString &title, const std::function<void()> &work);
  void Help(const char *text) const;

  void DoUpdateGui();
  void DoCreateSubset();
  void DoCreateSphereSegmentation();
  void DoExtractRandomFibers();
  void DoStartAlgorithm();
  void DoCreatePredictionNode();
  void DoCreateUncertaintySample();
  void DoCreateDistanceSample();
  void DoResampleTractogram();
  /** False when no prototypes could be made (reason logged, warned where the user must act). */
  bool DoSFFPrototypes();
  void DoCreateUncertantyMap();
  void DoResetClassifier();

  /** Switches the held brush off and installs a new one for `owner` on `toLabel`. */
  void InstallBrush(QAbstractButton *owner, bool fromPrediction, vorn::DataNode *toLabel);
  /** Switches the held brush off when `owner` installed it. */
  void SwitchBrushOff(QAbstractButton *owner);
  /** The uncertainty and distance brush buttons: the sample turns white and gets the brush, or its brush goes off. */
  void SwitchSampleBrush(QAbstractButton *button, bool checked, vorn::FiberBundle *sample, vorn::DataNode *node);
  /** True when a classifier with a finished run is there; else an Info line naming the action. */
  bool HasClassifier(const char *action) const;
  /** A sample node of the test fibers listed, named and added at the top (thickness 5). */
  vorn::DataNode::Pointer AddSampleNode(std::vector<unsigned int> sample,
                                        const std::string &name,
                                        vorn::FiberBundle::Pointer &bundle);

  Ui::QvornInteractiveFiberDissectionViewControls *m_Controls = nullptr;
  int m_ActiveCycleCounter = 0;
  int m_UncertaintySampleOffset = 0;
  int m_PrototypesCreated = 0;
  int m_PositiveFiberOffset = 0;
  int m_SubsetCreated = 0;
  std::vector<vorn::DataNode::Pointer> m_SelectedBundleNodes;
  vorn::DataNode::Pointer m_TestNode;
  vorn::FiberBundle::Pointer m_PositiveBundle;
  vorn::FiberBundle::Pointer m_ToLabelBundle;
  vorn::FiberBundle::Pointer m_NegativeBundle;
  vorn::FiberBundle::Pointer m_PredictionBundle;
  vorn::FiberBundle::Pointer m_UncertaintySampleBundle;
  vorn::FiberBundle::Pointer m_DistanceSampleBundle;
  vorn::DataNode::Pointer m_PositiveNode;
  vorn::DataNode::Pointer m_ToLabelNode;
  vorn::DataNode::Pointer m_NegativeNode;
  vorn::DataNode::Pointer m_PredictionNode;
  vorn::DataNode::Pointer m_UncertaintySampleNode;
  vorn::DataNode::Pointer m_DistanceSampleNode;
  vorn::DataNode::Pointer m_SubsetNode;
  vorn::DataNode::Pointer m_PrototypesNode;
  vorn::DataNode::Pointer m_ReducedTestNode;
  itk::SmartPointer<vorn::StreamlineInteractorBrush> m_StreamlineBrush;
  itk::SmartPointer<vorn::SphereInteractor> m_SphereInteractor;
  itk::SmartPointer<vorn::SphereSegmentationInteractor> m_SphereSegmentationInteractor;
  std::shared_ptr<vorn::StreamlineFeatureExtractor> m_Classifier;
  std::vector<std::vector<unsigned int>> m_PredictionIndices;
  /** The brush button whose switch-on installed m_StreamlineBrush. */
  QAbstractButton *m_BrushOwner = nullptr;
};

#endif
