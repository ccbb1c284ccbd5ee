#ifndef QvornSimpleRegistrationView_h
#define QvornSimpleRegistrationView_h

#include "QvornAbstractView.h"
#include "QvornRegistrationJob.h"

#include "vornCVNRegistrationWrapper.h"
#include "vornNodePredicateBase.h"

#include <memory>
#include <string>

namespace Ui
{
  class QvornSimpleRegistrationViewControls;
}

/** The view "Registration": registers a moving image onto a fixed image,
 *  rigidly or affinely (one volume of a DWI stands for the whole DWI), in
 *  the application's thread pool, then maps the moving image with the result
 *  (a DWI volume by volume, its gradient directions turned) and files it as
 *  "<moving>_registered (rigid|affine)"; and transforms a copy of a
 *  tractogram with an earlier registration object.
 *
 *  One registration runs at a time: from the start until the job's result
 *  or failure has been handled the start button reads "Registration in
 *  progress ..." and stays disabled. Every way out of that state, a result
 *  that cannot be applied included, returns the view to idle. */
class QvornSimpleRegistrationView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;

  QvornSimpleRegistrationView();
  /** Disconnects from a job that still runs: it finishes and emits into nothing. */
  ~QvornSimpleRegistrationView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

protected slots:
  void MovingImageChanged();
  void FixedImageChanged();
  void TractoChanged();
  void StartRegistration();
  void StartTractoRegistration();
  /** Maps the moving image with the job's registration and files the
   *  results; runs in the GUI thread while the job waits. */
  void OnRegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer spResultRegistration,
                              const QvornRegistrationJob *pRegJob);
  /** The job determined no registration: warns and returns to idle. */
  void OnRegistrationFailed(QString reason);

private:
  void ImageChanged(bool fixed);
  void ApplyRegistration(vorn::DataNode *movingNode,
                         const vorn::CVNRegistrationWrapper *registration,
                         const QvornRegistrationJob *job);
  void ReturnToIdle();

  std::unique_ptr<Ui::QvornSimpleRegistrationViewControls> m_Controls;
  vorn::NodePredicateBase::Pointer m_ImagePredicate;
  vorn::NodePredicateBase::Pointer m_TractoPredicate;
  vorn::NodePredicateBase::Pointer m_RegistrationPredicate;
  /** The moving node of the running job; null while idle. */
  vorn::DataNode::Pointer m_MovingImageNode;
  /** 0 rigid, 1 affine: the type of the running or last job. */
  int m_RegistrationType = 0;
  /** The running job: alive until one of its signals was handled here (it
   *  waits for the slot), so the destructor can disconnect from it. */
  const QvornRegistrationJob *m_RunningJob = nullptr;
};

#endif
