#ifndef cvnAlgorithmException_h
#define cvnAlgorithmException_h

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace algorithm
  {
    /** The error an algorithm raises about its own setup or run (thrown with
     *  cvnExceptionInstanceMacro, so its description names the class and the
     *  object). */
    class AlgorithmException : public ::cvn::core::ExceptionObject
    {
    public:
      using Superclass = ::cvn::core::ExceptionObject;

      AlgorithmException() noexcept = default;
      AlgorithmException(const std::string &file,
                         unsigned int line,
                         const std::string &description = "None",
                         const std::string &location = "Unknown");
      AlgorithmException(const AlgorithmException &) noexcept = default;
      AlgorithmException &operator=(const AlgorithmException &) noexcept = default;
      ~AlgorithmException() override;

      const char *GetNameOfClass() const override { return "AlgorithmException"; }
    };
  } // namespace algorithm
} // namespace cvn

#endif
