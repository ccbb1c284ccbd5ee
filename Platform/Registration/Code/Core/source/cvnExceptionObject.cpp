/*
 * Builds the toolkit's exception on its ITK base and gives it a stream form, which
 * logThrownException uses to record the error. The entry goes to the Logbook at CRITICAL level,
 * which write() passes on as an error; nothing is thrown from here.
 */
#include "cvnExceptionObject.h"

namespace cvn
{
  namespace core
  {
    ExceptionObject::ExceptionObject(const std::string &file,
                                     unsigned int line,
                                     const std::string &description,
                                     const std::string &location)
      : Superclass(file, line, description, location)
    {
    }

    ExceptionObject::~ExceptionObject() = default;

    std::ostream &operator<<(std::ostream &os, const ExceptionObject &e)
    {
      e.Print(os);
      return os;
    }

    void logThrownException(const ExceptionObject &e)
    {
      std::ostringstream text;
      text << "Throw exception: " << e;
      Logbook::write(::itk::LoggerBaseEnums::PriorityLevel::CRITICAL, text.str());
    }
  } // namespace core
} // namespace cvn
