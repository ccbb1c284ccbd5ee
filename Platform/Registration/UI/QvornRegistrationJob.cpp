#include "QvornRegistrationJob.h"

#include "vornCVNAlgorithmHelper.h"
#include "vornLog.h"

#include <itkMacro.h>

#include <exception>

namespace
{
  void RegisterSignalTypes()
  {
    // Under the names moc normalises the signal's parameters to; a queued
    // connection made by signature text looks its argument types up by them.
    static const bool registered = []()
    {
      qRegisterMetaType<vorn::CVNRegistrationWrapper::Pointer>("vorn::CVNRegistrationWrapper::Pointer");
      qRegisterMetaType<const QvornRegistrationJob *>("const QvornRegistrationJob*");
      return true;
    }();
    (void)registered;
  }
} // namespace

QvornRegistrationJob::QvornRegistrationJob(cvn::algorithm::RegistrationAlgorithmBase *algorithm)
  : m_spLoadedAlgorithm(algorithm)
{
  RegisterSignalTypes();
}

QvornRegistrationJob::~QvornRegistrationJob() = default;

void QvornRegistrationJob::run()
{
  vorn::CVNRegistrationWrapper::Pointer result;
  QString failure;
  try
  {
    vorn::CVNAlgorithmHelper helper(m_spLoadedAlgorithm);
    helper.SetData(m_spMovingData, m_spTargetData);
    result = helper.GetVORNRegistrationWrapper();
  }
  catch (const itk::ExceptionObject &e)
  {
    failure = QString::fromStdString(e.GetDescription());
  }
  catch (const std::exception &e)
  {
    failure = QString::fromLocal8Bit(e.what());
  }
  catch (...)
  {
    failure = "An unknown error occurred while the registration was determined.";
  }

  if (result.IsNull())
  {
    if (failure.isEmpty())
      failure = "The algorithm determined no registration.";
    VORN_WARN << "Registration failed: " << failure.toStdString();
    emit RegistrationFailed(failure);
    return;
  }
  // Emitted outside the try block: what a receiver throws is its own affair.
  emit RegResultIsAvailable(result, this);
}
