/*
 * Passes the source position, description and location of a toolkit failure on to
 * itk::ExceptionObject unchanged, with defaulted copies; the message that a throw site appends
 * through operator<< goes into the base class's description.
 */
#include "vornException.h"

vorn::Exception::Exception(const char *file, unsigned int lineNumber, const char *desc, const char *loc)
  : itk::ExceptionObject(file, lineNumber, desc, loc)
{
}

vorn::Exception::Exception(const std::string &file,
                           unsigned int lineNumber,
                           const std::string &desc,
                           const std::string &loc)
  : itk::ExceptionObject(file, lineNumber, desc, loc)
{
}

vorn::Exception::Exception(const Exception &other) = default;

vorn::Exception &vorn::Exception::operator=(const Exception &other) = default;

vorn::Exception::~Exception() noexcept = default;

const char *vorn::Exception::GetNameOfClass() const
{
  return "Exception";
}
