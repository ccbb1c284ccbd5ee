#ifndef cvnLogbook_h
#define cvnLogbook_h

#include <sstream>
#include <string>

#include "itkLoggerBase.h"

namespace cvn
{
  namespace core
  {
    /** The framework's log book. Entries are finished texts; they go to the
     *  project's logging library (CRITICAL as error, WARNING as warning, INFO as
     *  info, DEBUG as debug).
     *
     *  The current priority level is process-wide and lives in libVornCVN, so
     *  that every library sees the same one. It starts at CRITICAL: INFO and
     *  WARNING entries are then held back (and DEBUG entries too), and only the
     *  "Throw exception: " entries written before a framework exception reach
     *  the log. */
    class Logbook
    {
    public:
      using PriorityLevelType = ::itk::LoggerBaseEnums::PriorityLevel;

      static void write(PriorityLevelType level, const std::string &text);

      static PriorityLevelType getCurrentPriorityLevel();
      static void setCurrentPriorityLevel(PriorityLevelType level);

      /** INFO and WARNING entries are written unless the level is CRITICAL. */
      static bool isInfoEnabled();
      /** DEBUG entries are written only while the level is DEBUG. */
      static bool isDebugEnabled();
    };

    namespace logbook
    {
      /** The text that names a source file in entries and exceptions: the path
       *  below the framework's source folder, without extension, for example
       *  "Code/Core/include/cvnRegistrationKernel". */
      std::string sourceFileText(const char *file);

      /** "In <file>, line <n>\n<class> (<address>): <text>\n" */
      std::string composeObjectEntry(
        const char *file, unsigned int line, const char *className, const void *address, const std::string &text);

      /** "In <file>, line <n>, sig unkown\n (& <address>): <text>\n" */
      std::string composeStaticEntry(const char *file, unsigned int line, const void *address, const std::string &text);
    } // namespace logbook
  } // namespace core
} // namespace cvn

/** Entries for an object (this): INFO and WARNING unless the log book's level is
 *  CRITICAL; DEBUG only with the object's debug flag on and the level DEBUG. */
#define cvnLogObjectEntryMacro_(level, x)                                                                             \
  {                                                                                                                    \
    std::ostringstream cvnEntryStream_;                                                                                \
    cvnEntryStream_ << x;                                                                                              \
    ::cvn::core::Logbook::write(level,                                                                                 \
                                ::cvn::core::logbook::composeObjectEntry(                                             \
                                  __FILE__, __LINE__, this->GetNameOfClass(), this, cvnEntryStream_.str()));          \
  }

#define cvnLogInfoObjMacro(x)                                                                                          \
  if (::cvn::core::Logbook::isInfoEnabled())                                                                           \
  cvnLogObjectEntryMacro_(::itk::LoggerBaseEnums::PriorityLevel::INFO, x)

#define cvnLogWarnObjMacro(x)                                                                                          \
  if (::cvn::core::Logbook::isInfoEnabled())                                                                           \
  cvnLogObjectEntryMacro_(::itk::LoggerBaseEnums::PriorityLevel::WARNING, x)

#define cvnLogDebugObjMacro(x)                                                                                         \
  if (this->GetDebug() && ::cvn::core::Logbook::isDebugEnabled())                                                      \
  cvnLogObjectEntryMacro_(::itk::LoggerBaseEnums::PriorityLevel::DEBUG, x)

/** INFO entry of the static form (no class name), for the object at this. */
#define cvnLogInfoStaticMacro(x)                                                                                       \
  if (::cvn::core::Logbook::isInfoEnabled())                                                                           \
  {                                                                                                                    \
    std::ostringstream cvnEntryStream_;                                                                                \
    cvnEntryStream_ << x;                                                                                              \
    ::cvn::core::Logbook::write(                                                                                       \
      ::itk::LoggerBaseEnums::PriorityLevel::INFO,                                                                     \
      ::cvn::core::logbook::composeStaticEntry(__FILE__, __LINE__, this, cvnEntryStream_.str()));                     \
  }

#endif
