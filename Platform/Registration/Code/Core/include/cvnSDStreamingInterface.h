#ifndef cvnSDStreamingInterface_h
#define cvnSDStreamingInterface_h

#include "cvnSDElement.h"

namespace cvn
{
  namespace structuredData
  {
    /** Objects that convert themselves to and from a structured-data tree. */
    class StreamingInterface
    {
    public:
      virtual Element::Pointer streamToSDInternal() const = 0;
      virtual void streamFromSDInternal(const Element *pElement) = 0;

      virtual ~StreamingInterface() = default;
    };
  } // namespace structuredData
} // namespace cvn

#endif
