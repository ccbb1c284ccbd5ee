#ifndef QvornHeadMotionCorrectionView_h
#define QvornHeadMotionCorrectionView_h

#include "QvornAbstractView.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornHeadMotionCorrectionViewControls;
}

/** The view "Head-Motion Correction": corrects a DWI for head motion and
 *  eddy currents and files the result below it as "<name>_Corrected". The
 *  image box lists every image; the DWI test happens at start. */
class QvornHeadMotionCorrectionView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornHeadMotionCorrectionView();
  ~QvornHeadMotionCorrectionView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  /** The selection is not used. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  /** Runs the correction on a worker thread; the window stays responsive
   *  and the slot returns once the result is filed (or the failure shown). */
  void StartCorrection();
  void UpdateGUI();

private:
  std::unique_ptr<Ui::QvornHeadMotionCorrectionViewControls> m_Controls;
  QWidget *m_Parent = nullptr;
};

#endif
