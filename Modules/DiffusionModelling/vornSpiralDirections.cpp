#include "vornSpiralDirections.h"

#include "vornException.h"

#include <cmath>

vnl_matrix<double> vorn::SpiralDirections(unsigned int count)
{
  if (count < 2)
    vornThrow() << "A spiral direction set needs at least 2 directions, not " << count;

  vnl_matrix<double> directions(3, count);
  const double step = std::sqrt(4.0 * M_PI);
  double azimuth = 0.0;
  for (unsigned int i = 0; i < count; ++i)
  {
    const double u = 2.0 * i / (count - 1) - 1.0;
    const double radius = std::sqrt(1.0 - u * u);
    // The poles keep azimuth 0: the step is infinite there and the radius 0.
    if (i == 0 || i == count - 1)
      azimuth = 0.0;
    else
      azimuth += step / std::sqrt(count * (1.0 - u * u));
    directions(0, i) = radius * std::cos(azimuth);
    directions(1, i) = radius * std::sin(azimuth);
    directions(2, i) = -u;
  }
  return directions;
}

template <>
vnl_matrix_fixed<double, 3, 20242> *itk::PointShell<20242, vnl_matrix_fixed<double, 3, 20242>>::DistributePointShell()
{
  const vnl_matrix<double> spiral = vorn::SpiralDirections(20242);
  // Both store row by row. (vnl compiles few members for this size: use only inline ones.)
  return new vnl_matrix_fixed<double, 3, 20242>(spiral.data_block());
}
