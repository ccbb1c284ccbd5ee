#ifndef QvornRegistrationJob_h
#define QvornRegistrationJob_h

#include "vornBaseData.h"
#include "vornCVNRegistrationWrapper.h"

#include "cvnRegistrationAlgorithmBase.h"

#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <string>

/** Determines one registration in a thread pool: run() hands the moving and
 *  the target data to the algorithm (converted to its image type), asks it
 *  for the registration and emits RegResultIsAvailable with the registration
 *  wrapped as data, or RegistrationFailed with the reason when no
 *  registration could be determined.
 *
 *  The job keeps a reference to the algorithm and to both data objects for
 *  its whole life. A receiver that connects RegResultIsAvailable with a
 *  blocking queued connection may read the job (GetTargetData) in its slot,
 *  as the job waits meanwhile. Both signal argument types are registered
 *  with Qt's meta-type system when the first job is constructed, so
 *  string-based queued connections deliver them. */
class QvornRegistrationJob : public QObject, public QRunnable
{
  Q_OBJECT

public:
  explicit QvornRegistrationJob(cvn::algorithm::RegistrationAlgorithmBase *algorithm);
  ~QvornRegistrationJob() override;

  void run() override;

  void SetTargetData(const vorn::BaseData *data) { m_spTargetData = data; }
  void SetMovingData(const vorn::BaseData *data) { m_spMovingData = data; }
  void SetTargetDataUID(const std::string &uid) { m_TargetDataUID = uid; }
  void SetMovingDataUID(const std::string &uid) { m_MovingDataUID = uid; }

  const vorn::BaseData *GetTargetData() const { return m_spTargetData; }
  const vorn::BaseData *GetMovingData() const { return m_spMovingData; }
  const std::string &GetTargetDataUID() const { return m_TargetDataUID; }
  const std::string &GetMovingDataUID() const { return m_MovingDataUID; }
  cvn::algorithm::RegistrationAlgorithmBase *GetLoadedAlgorithm() const { return m_spLoadedAlgorithm; }

signals:
  void RegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer spResultRegistration,
                            const QvornRegistrationJob *pJob);
  /** No registration was determined; `reason` says why. */
  void RegistrationFailed(QString reason);

private:
  cvn::algorithm::RegistrationAlgorithmBase::Pointer m_spLoadedAlgorithm;
  vorn::BaseData::ConstPointer m_spTargetData;
  vorn::BaseData::ConstPointer m_spMovingData;
  std::string m_TargetDataUID;
  std::string m_MovingDataUID;
};

Q_DECLARE_METATYPE(vorn::CVNRegistrationWrapper::Pointer)
Q_DECLARE_METATYPE(const QvornRegistrationJob *)

#endif
