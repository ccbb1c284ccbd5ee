#ifndef vornPoint_h
#define vornPoint_h

#include <itkPoint.h>

namespace vorn
{
  /** A point of any dimension and number type: an ITK point. */
  template <typename T, unsigned int N>
  using Point = itk::Point<T, N>;
} // namespace vorn

#endif
