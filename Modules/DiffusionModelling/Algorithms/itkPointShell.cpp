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
    if constexpr (NPoints == 12)
    {
      // The 12-point shell lists the corners in their own table order (x
      // descending, then the antipodes), with six decimals, not in the
      // order in which the subdivision meets them.
      static const double corners[12][3] = {
        {0.250254, -0.916162, -0.313083}, {0.320072, -0.078054, -0.944171},  {0.437594, -0.598061, 0.671442},
        {0.550563, 0.758025, -0.349682},  {0.623196, 0.436642, 0.648821},    {0.975676, -0.177816, -0.128204},
        {-0.250253, 0.916161, 0.313082},  {-0.320073, 0.078054, 0.944172},   {-0.437593, 0.598061, -0.671442},
        {-0.550563, -0.758024, 0.349683}, {-0.623195, -0.436643, -0.648822}, {-0.975676, 0.177817, 0.128204}};
      auto *matrix = new TMatrix();
      for (unsigned int i = 0; i < 12; ++i)
        for (unsigned int k = 0; k < 3; ++k)
          (*matrix)(k, i) = corners[i][k];
      return matrix;
    }
    else
    {
      constexpr unsigned int n = Frequency(NPoints);
      static_assert(10 * n * n + 2 == NPoints, "a subdivided icosahedron has 10 n^2 + 2 points");
      // Built once, on first use; every caller gets its own copy.
      static const TMatrix directions(vorn::IcosahedronDirections(n).data_block());
      return new TMatrix(directions);
    }
  }

  template class PointShell<252, vnl_matrix_fixed<double, 3, 252>>;
  template class PointShell<42, vnl_matrix_fixed<double, 3, 42>>;
  // The shells DWIs are synthesised on.
  template class PointShell<12, vnl_matrix_fixed<double, 3, 12>>;
  template class PointShell<92, vnl_matrix_fixed<double, 3, 92>>;
  template class PointShell<162, vnl_matrix_fixed<double, 3, 162>>;
  template class PointShell<362, vnl_matrix_fixed<double, 3, 362>>;
  template class PointShell<492, vnl_matrix_fixed<double, 3, 492>>;
  template class PointShell<642, vnl_matrix_fixed<double, 3, 642>>;
  template class PointShell<812, vnl_matrix_fixed<double, 3, 812>>;
  template class PointShell<1002, vnl_matrix_fixed<double, 3, 1002>>;
} // namespace itk
