#ifndef vornSpiralDirections_h
#define vornSpiralDirections_h

#include "itkPointShell.h"

#include <vnl/vnl_matrix.h>
#include <vnl/vnl_matrix_fixed.h>

namespace vorn
{
  /** A near-uniform spiral of count unit directions from +z to -z, for the
   *  dense sampling of the peak search. With u_i = 2i/(count-1) - 1, direction
   *  i has z = -u_i, horizontal radius sqrt(1 - u_i^2) and an azimuth that
   *  grows by sqrt(4 pi) / sqrt(count (1 - u_i^2)) at each step; the azimuth of
   *  the two poles is 0, so direction 0 is exactly (0, 0, 1) and the last
   *  exactly (0, 0, -1). The order is part of the sampling: do not change it.
   *
   *  Returns a 3 x count matrix, rows x, y, z, one direction per column.
   *  A count below 2 is refused with vorn::Exception. */
  vnl_matrix<double> SpiralDirections(unsigned int count);
} // namespace vorn

namespace itk
{
  /** The 20242 sampling directions of the peak extraction are the spiral. */
  template <>
  vnl_matrix_fixed<double, 3, 20242> *PointShell<20242, vnl_matrix_fixed<double, 3, 20242>>::DistributePointShell();
} // namespace itk

#endif
