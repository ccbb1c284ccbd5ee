/*
 * Runs a piece of work and turns an exception into a log record, a message and a rollback. While
 * the work runs, a storage listener collects the nodes it adds; the listener goes first, then a
 * failure removes those nodes, and the log and the dialog come last.
 */
#include "QvornSlotGuard.h"

#include "QvornDialogs.h"

#include "vornDataStorage.h"
#include "vornLog.h"

#include <itkMacro.h>

#include <QRegularExpression>

#include <sstream>
#include <vector>

QString QvornSlotGuard::Description(const std::exception &e)
{
  const auto *itkError = dynamic_cast<const itk::ExceptionObject *>(&e);
  QString text = itkError != nullptr ? QString::fromStdString(itkError->GetDescription()) : QString::fromLocal8Bit(e.what());
  // ITK's macros put "ITK ERROR: <class>(<address>): " before the reason;
  // the user wants the reason (the log keeps the whole record).
  static const QRegularExpression prefix(R"(^ITK ERROR: (?:[\w:]+\(0x[0-9a-fA-F]+\): )?)");
  // "ITK ERROR: Foo(0x1f): Bad size" becomes "Bad size"; without the class and address part only
  // "ITK ERROR: " is cut.
  text.remove(prefix);
  return text;
}

bool QvornSlotGuard::Run(const char *function,
                         const QString &title,
                         const std::function<void()> &work,
                         vorn::DataStorage *storage,
                         const char *moduleName)
{
  // Smart pointers keep the collected nodes alive until the rollback is done.
  std::vector<vorn::DataNode::Pointer> added;
  unsigned long tag = 0;
  if (storage != nullptr)
    tag = storage->AddNodeAddedListener([&added](const vorn::DataNode *node)
                                        { added.emplace_back(const_cast<vorn::DataNode *>(node)); });
  std::string record;
  QString description;
  bool failed = true;
  // itk::ExceptionObject derives from std::exception, so its handler has to come first or its full
  // printed record would be lost.
  try
  {
    work();
    failed = false;
  }
  catch (const itk::ExceptionObject &e)
  {
    std::ostringstream text;
    text << e;
    record = text.str();
    description = Description(e);
  }
  catch (const std::exception &e)
  {
    record = e.what();
    description = Description(e);
  }
  catch (...)
  {
    record = "Unknown exception";
    description = "An unknown error occurred.";
  }
  // The listener refers to the local vector, so it has to go on success and on failure alike.
  if (storage != nullptr)
    storage->RemoveNodeListener(tag);
  if (!failed)
    return true;

  // Last added goes first, so a node added on top of an earlier one is removed before it.
  if (storage != nullptr)
    for (auto it = added.rbegin(); it != added.rend(); ++it)
      storage->Remove(*it);
  ::vorn::PseudoLogStream(::vorn::Info, __FILE__, __LINE__, function ? function : "", moduleName ? moduleName : VORN_LOG_MODULE_NAME) << record;
  QvornDialogs::Information(title, description);
  return false;
}
