#include "itkPointShell.h"

#include "vornIcosahedronDirections.h"

namespace itk
{
  namespace
  {
    constexpr unsigned int Frequency(unsigned int points)
    {
      unsigned int n = 1;
      while (10 * n * n + 2 < points)
        ++n;
      return n;
    }
  } // namespace

  template <unsigned int NPoints, class TMatrix>
  TMatrix *PointShell<NPoints, TMatrix>::DistributePointShell()
  {
    constexpr unsigned int n = Frequency(NPoints);
    static_assert(10 * n * n + 2 == NPoints, "a subdivided icosahedron has 10 n^2 + 2 points");
    // Built once, on first use; every caller gets its own copy.
    static const TMatrix directions(vorn::IcosahedronDirections(n).data_block());
    return new TMatrix(directions);
  }

  template class PointShell<252, vnl_matrix_fixed<double, 3, 252>>;
  template class PointShell<42, vnl_matrix_fixed<double, 3, 42>>;
} // namespace itk
