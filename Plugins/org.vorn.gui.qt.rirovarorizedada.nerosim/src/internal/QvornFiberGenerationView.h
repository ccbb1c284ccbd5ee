#ifndef QvornFiberGenerationView_h
#define QvornFiberGenerationView_h

#include "QvornAbstractView.h"
#include "vornDataNode.h"
#include "vornNerosimParameters.h"
#include "vornPlanarFigure.h"

#include <QList>
#include <QString>

#include <map>
#include <vector>

namespace Ui
{
  class QvornFiberGenerationViewControls;
}

/** Designs fiber phantoms: elliptical fiducials drawn below a bundle node
 *  (below an image) are chained by their "layer" and turned into fibers;
 *  random phantoms; copying, joining, transforming and grid-aligning
 *  bundles; the fiber settings saved to and loaded from ".nsx" files.
 *
 *  Every slot runs guarded: an exception is shown with its reason and the
 *  nodes the slot added are taken out again. An ellipse with fewer than four
 *  control points (drawn but not yet placed) counts as not placed: it is
 *  left out of its chain and cannot be edited through the attribute boxes. */
class QvornFiberGenerationView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornFiberGenerationView();
  ~QvornFiberGenerationView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;

  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  void NodeAdded(const vorn::DataNode *node) override;
  void NodeRemoved(const vorn::DataNode *node) override;

public slots:
  void LoadParameters();
  void SaveParameters();
  void OnDrawROI();
  void OnAddBundle();
  void OnFlipButton();
  void GenerateFibers();
  void JoinBundles();
  void CopyBundles();
  void ApplyTransform();
  void AlignOnGrid();
  void RandomPhantom();
  void ShowAdvancedOptions(int state);
  void OnFiberDensityChanged(int value);
  void OnFiberSamplingChanged(double value);
  void OnTensionChanged(double value);
  void OnContinuityChanged(double value);
  void OnBiasChanged(double value);
  void OnVarianceChanged(double value);
  void OnDistributionChanged(int index);
  void OnConstantRadius(int state);
  void UpdateFiducialPosition();

private:
  struct FiducialRecord
  {
    /** Held, so that the observers can be taken off when the view goes. */
    vorn::PlanarFigure::Pointer figure;
    unsigned long selectTag = 0;
    unsigned long startTag = 0;
    unsigned long endTag = 0;
    unsigned int flip = 0;
  };

  void RefreshControls();
  void ReadParametersFromForm();
  void GenerateFibersNow();
  void OnFigureSelected(itk::Object *caller, const itk::EventObject &);
  void OnFigureInteractionStart();
  void OnFigureInteractionEnd();
  void AttachInteractor(vorn::DataNode *node);
  void RemoveObservers(FiducialRecord &record);
  /** Runs the work guarded under the slot's name. */
  void Guarded(const char *slot, const std::function<void()> &work);

  Ui::QvornFiberGenerationViewControls *m_Form = nullptr;
  std::map<const vorn::DataNode *, FiducialRecord> m_FiducialRecords;
  vorn::DataNode::Pointer m_CurrentFiducial;
  vorn::DataNode::Pointer m_CurrentImage;
  std::vector<vorn::DataNode::Pointer> m_BundleSelection;
  std::vector<vorn::DataNode::Pointer> m_SelectedBundleNodes;
  std::vector<vorn::DataNode::Pointer> m_SelectedFiducialNodes;
  std::vector<vorn::DataNode::Pointer> m_SelectedImageNodes;
  QString m_LastParameterPath;
  vorn::NerosimParameters m_GenerationParameters;
};

#endif
