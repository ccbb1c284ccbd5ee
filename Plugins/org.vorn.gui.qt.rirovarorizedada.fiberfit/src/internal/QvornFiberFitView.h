#ifndef QvornFiberFitView_h
#define QvornFiberFitView_h

#include "QvornAbstractView.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornFiberFitViewControls;
}

/** The view "Fiber Fit": fits one weight per fiber of a tractogram to a peak
 *  image, a DWI or a scalar image, in the GUI thread. The weighted copy of the
 *  tractogram, coloured by weight, goes below the image as "Fitted" and the
 *  input tractogram is hidden; on request the fitted and residual images
 *  follow. The inputs come from the view's own two node boxes. */
class QvornFiberFitView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornFiberFitView();
  ~QvornFiberFitView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  /** The workbench's selection is not used. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void StartFit();
  void DataSelectionChanged();

private:
  std::unique_ptr<Ui::QvornFiberFitViewControls> m_Controls;
};

#endif
