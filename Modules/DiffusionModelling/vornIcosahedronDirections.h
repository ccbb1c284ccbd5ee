#ifndef vornIcosahedronDirections_h
#define vornIcosahedronDirections_h

#include <vnl/vnl_matrix.h>

namespace vorn
{
  /** The fixed, ordered direction sets on which every ODF of the toolkit is
   *  sampled: the faces of one icosahedron, each cut into a triangular grid of
   *  the given frequency, the grid points projected onto the unit sphere.
   *  Frequency 5 gives the 252 ODF directions, frequency 2 the 42 directions of
   *  the astrosticks model. The order is that of the construction and is part
   *  of every ODF file: do not change it.
   *
   *  Returns a 3 x (10 n^2 + 2) matrix, rows x, y, z, one direction per column.
   *  Frequency 0 is refused with vorn::Exception. */
  vnl_matrix<double> IcosahedronDirections(unsigned int frequency);
} // namespace vorn

#endif
