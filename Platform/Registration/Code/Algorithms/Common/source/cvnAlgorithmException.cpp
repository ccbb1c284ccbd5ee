/*
 * Builds the algorithm module's exception by handing file, line, description and location
 * unchanged to its superclass; the bodies here add no state or behaviour.
 */
#include "cvnAlgorithmException.h"

namespace cvn
{
  namespace algorithm
  {
    AlgorithmException::AlgorithmException(const std::string &file,
                                           unsigned int line,
                                           const std::string &description,
                                           const std::string &location)
      : Superclass(file, line, description, location)
    {
    }

    AlgorithmException::~AlgorithmException() = default;
  } // namespace algorithm
} // namespace cvn
