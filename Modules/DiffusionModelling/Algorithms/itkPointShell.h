#ifndef itkPointShell_h
#define itkPointShell_h

#include <vnl/vnl_matrix_fixed.h>

namespace itk
{
  /** Hands out the fixed direction set of NPoints unit vectors (NPoints =
   *  10 n^2 + 2, a subdivided icosahedron of frequency n) as a 3 x NPoints
   *  matrix: row 0 x, row 1 y, row 2 z, column i = direction i. The set and
   *  its order are constants of the toolkit. Instances exist for 252 (the ODF
   *  directions) and 42 points. */
  template <unsigned int NPoints, class TMatrix>
  class PointShell
  {
  public:
    /** A newly allocated matrix of the directions; the caller owns it. */
    static TMatrix *DistributePointShell();
  };

  extern template class PointShell<252, vnl_matrix_fixed<double, 3, 252>>;
  extern template class PointShell<42, vnl_matrix_fixed<double, 3, 42>>;
} // namespace itk

#endif
