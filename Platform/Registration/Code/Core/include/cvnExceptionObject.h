#ifndef cvnExceptionObject_h
#define cvnExceptionObject_h

#include <ostream>
#include <sstream>
#include <string>

#include "itkMacro.h"

#include "cvnLogbook.h"

namespace cvn
{
  namespace core
  {
    /** The framework's error: an ITK exception that keeps the source file (the
     *  framework's file text), the line, the description and the location. */
    class ExceptionObject : public ::itk::ExceptionObject
    {
    public:
      using Superclass = ::itk::ExceptionObject;

      ExceptionObject() noexcept = default;
      ExceptionObject(const std::string &file,
                      unsigned int line,
                      const std::string &description = "None",
                      const std::string &location = "Unknown");
      ExceptionObject(const ExceptionObject &) noexcept = default;
      ExceptionObject &operator=(const ExceptionObject &) noexcept = default;
      ~ExceptionObject() override;

      const char *GetNameOfClass() const override { return "ExceptionObject"; }
    };

    /** Writes the exception as ITK prints it (class, location, file, line,
     *  description). */
    std::ostream &operator<<(std::ostream &os, const ExceptionObject &e);

    /** Writes "Throw exception: " and the printed exception to the log book at
     *  CRITICAL, whatever the log book's level. */
    void logThrownException(const ExceptionObject &e);
  } // namespace core
} // namespace cvn

/** Throws a framework exception for the object at this: the description is
 *  "Exception: " + class name + "(" + address + "): " + the message. */
#define cvnExceptionInstanceMacro(ExceptionType, x)                                                                    \
  {                                                                                                                    \
    std::ostringstream cvnMessage_;                                                                                    \
    cvnMessage_ << "Exception: " << this->GetNameOfClass() << "(" << static_cast<const void *>(this) << "): " << x;    \
    ExceptionType cvnException_(                                                                                       \
      ::cvn::core::logbook::sourceFileText(__FILE__), __LINE__, cvnMessage_.str(), "unkown");                         \
    ::cvn::core::logThrownException(cvnException_);                                                                    \
    throw cvnException_;                                                                                               \
  }

/** Throws a framework exception without an object: "Exception: " + the message. */
#define cvnExceptionStaticMacro(ExceptionType, x)                                                                      \
  {                                                                                                                    \
    std::ostringstream cvnMessage_;                                                                                    \
    cvnMessage_ << "Exception: " << x;                                                                                 \
    ExceptionType cvnException_(                                                                                       \
      ::cvn::core::logbook::sourceFileText(__FILE__), __LINE__, cvnMessage_.str(), "unkown");                         \
    ::cvn::core::logThrownException(cvnException_);                                                                    \
    throw cvnException_;                                                                                               \
  }

#endif
