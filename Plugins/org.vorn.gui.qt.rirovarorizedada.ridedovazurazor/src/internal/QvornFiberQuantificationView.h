#ifndef QvornFiberQuantificationView_h
#define QvornFiberQuantificationView_h

#include "QvornAbstractView.h"

namespace Ui
{
  class QvornFiberQuantificationViewControls;
}

/** Derives images, point sets and principal directions from tractograms. */
class QvornFiberQuantificationView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornFiberQuantificationView();
  ~QvornFiberQuantificationView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;

private:
  Ui::QvornFiberQuantificationViewControls *m_Controls = nullptr;
};

#endif
