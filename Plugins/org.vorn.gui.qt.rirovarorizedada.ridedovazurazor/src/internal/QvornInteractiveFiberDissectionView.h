#ifndef QvornInteractiveFiberDissectionView_h
#define QvornInteractiveFiberDissectionView_h

#include "QvornAbstractView.h"

namespace Ui
{
  class QvornInteractiveFiberDissectionViewControls;
}

/** Dissects a tract by active learning on labelled streamlines. */
class QvornInteractiveFiberDissectionView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornInteractiveFiberDissectionView();
  ~QvornInteractiveFiberDissectionView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;

private:
  Ui::QvornInteractiveFiberDissectionViewControls *m_Controls = nullptr;
};

#endif
