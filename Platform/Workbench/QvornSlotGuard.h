#ifndef QvornSlotGuard_h
#define QvornSlotGuard_h

#include <QString>

#include <exception>
#include <functional>

namespace vorn
{
  class DataStorage;
}

/** Runs a slot's work so that no exception leaves it. A caught
 *  itk::ExceptionObject, std::exception or anything else becomes one Info
 *  log record holding the exception, with `function` as its function name,
 *  and a message (QvornDialogs::Information) with `title` and the
 *  exception's description; the nodes the work added to `storage` (when
 *  given) are removed again, so the storage is left as it was. */
class QvornSlotGuard
{
public:
  /** Returns true when the work finished without an exception. The record
   *  carries `moduleName`: by default the module of the calling code. */
  static bool Run(const char *function,
                  const QString &title,
                  const std::function<void()> &work,
                  vorn::DataStorage *storage = nullptr,
                  const char *moduleName = VORN_LOG_MODULE_NAME);

  /** The text of a failure for the user: an ITK exception's description
   *  (its what() adds the source file and line), else what(). */
  static QString Description(const std::exception &e);
};

#endif
