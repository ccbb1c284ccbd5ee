#ifndef cvnDefaultNullPoint_h
#define cvnDefaultNullPoint_h

#include <limits>

#include "itkPoint.h"

namespace cvn
{
  namespace core
  {
    /** The framework's default null point, the mark of a point without a
     *  mapping: the lowest finite double in every coordinate. */
    template <unsigned int VDimensions>
    ::itk::Point<double, VDimensions> getDefaultNullPoint()
    {
      ::itk::Point<double, VDimensions> point;
      point.Fill(std::numeric_limits<double>::lowest());
      return point;
    }

    /** Exact equality in every coordinate (a NaN coordinate never equals). */
    template <unsigned int VDimensions>
    bool isSamePoint(const ::itk::Point<double, VDimensions> &a, const ::itk::Point<double, VDimensions> &b)
    {
      for (unsigned int i = 0; i < VDimensions; ++i)
        if (!(a[i] == b[i]))
          return false;
      return true;
    }
  } // namespace core
} // namespace cvn

#endif
