#ifndef QvornFiberClusteringView_h
#define QvornFiberClusteringView_h

#include "QvornAbstractView.h"

namespace Ui
{
  class QvornFiberClusteringViewControls;
}

/** Clusters the fibers of the tractogram chosen in the form around
 *  centroids with the checked, weighted distance metrics, optionally around
 *  given centroids; one node per cluster (and its centroid) is added below
 *  the tractogram, or below the given centroids. */
class QvornFiberClusteringView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornFiberClusteringView();
  ~QvornFiberClusteringView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  /** The view works on the nodes of its own combo boxes only. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void StartClustering();
  void FiberSelectionChanged();

private:
  void RunClustering();

  Ui::QvornFiberClusteringViewControls *m_Controls = nullptr;
};

#endif
