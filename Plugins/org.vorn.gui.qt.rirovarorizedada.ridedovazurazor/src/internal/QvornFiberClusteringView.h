#ifndef QvornFiberClusteringView_h
#define QvornFiberClusteringView_h

#include "QvornAbstractView.h"

namespace Ui
{
  class QvornFiberClusteringViewControls;
}

/** Clusters the fibers of a tractogram around centroids. */
class QvornFiberClusteringView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornFiberClusteringView();
  ~QvornFiberClusteringView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;

private:
  Ui::QvornFiberClusteringViewControls *m_Controls = nullptr;
};

#endif
