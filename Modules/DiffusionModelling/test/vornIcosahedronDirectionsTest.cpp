/*
 * Checks the direction sets built by subdividing an icosahedron, mainly the one with 252 points
 * and more briefly those with 42 and 12. Fixed vertex coordinates and indices pin down both the
 * geometry and the column order, while angles between all pairs confirm the grid's structure
 * without a full reference table. Directions are the columns of a 3 x n matrix. The last tests
 * cover who owns the matrices and the smallest frequency accepted.
 */
#include "itkOrientationDistributionFunction.h"
#include "itkPointShell.h"
#include "vornException.h"
#include "vornIcosahedronDirections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
  using Matrix252 = vnl_matrix_fixed<double, 3, 252>;
  using Matrix42 = vnl_matrix_fixed<double, 3, 42>;

  // Degrees per radian, 180 / pi.
  constexpr double Degrees = 57.29577951308232;

  const double Vertices[12][3] = {
    {0.9756767550, -0.1778161376, -0.1282040992},  {0.6231965669, 0.4366423972, 0.6488215902},
    {0.5505632701, 0.7580253719, -0.3496821716},   {0.4375940377, -0.5980610515, 0.6714420578},
    {-0.3200730132, 0.0780540032, 0.9441720388},   {0.3200724178, -0.0780541019, -0.9441722325},
    {0.2502538949, -0.9161616154, -0.3130828686},  {-0.4375932291, 0.5980613132, -0.6714423516},
    {-0.6231952788, -0.4366431954, -0.6488222903}, {-0.2502532652, 0.9161619708, 0.3130823318},
    {-0.9756765815, 0.1778171060, 0.1282040764},   {-0.5505634949, -0.7580246815, 0.3496833144}};
  // Column of each vertex above, in the same order. The first face fills columns 0 to 20 in rows
  // of 6, 5, 4, 3, 2 and 1 points, which puts its corners at 0, 5 and 20.
  const unsigned int VertexIndices[12] = {0, 5, 20, 21, 26, 41, 56, 75, 90, 109, 124, 191};

  template <class M>
  double Distance(const M &m, unsigned int i, const double p[3])
  {
    return std::sqrt(std::pow(m(0, i) - p[0], 2) + std::pow(m(1, i) - p[1], 2) + std::pow(m(2, i) - p[2], 2));
  }

  template <class M>
  double Angle(const M &m, unsigned int i, unsigned int j)
  {
    const double dot = m(0, i) * m(0, j) + m(1, i) * m(1, j) + m(2, i) * m(2, j);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    return std::acos(std::max(-1.0, std::min(1.0, dot))) * Degrees;
  }

  std::unique_ptr<Matrix252> Shell252()
  {
    // The caller owns the returned matrix, so it goes straight into a unique_ptr.
    return std::unique_ptr<Matrix252>(itk::PointShell<252, Matrix252>::DistributePointShell());
  }
} // namespace

TEST(IcosahedronDirections, VerticesAndPrintedDirectionsSitAtTheirIndices)
{
  auto dirs = Shell252();
  for (unsigned int v = 0; v < 12; ++v)
    EXPECT_LT(Distance(*dirs, VertexIndices[v], Vertices[v]), 1e-9) << "vertex " << v;

  const struct
  {
    unsigned int index;
    double p[3];
  } printed[] = {{1, {0.9977154378, -0.0605392538, 0.0299817248}},
                 {2, {0.9738192119, 0.0792967939, 0.2130449739}},
                 {6, {0.9817040172, 0.0103082662, -0.1901340637}},
                 {251, {-0.7094341310, -0.4857712605, 0.5106167802}}};
  // These cover the first edge (1 and 2), the start of the second row (6) and the last column, so
  // a change of ordering shows up here.
  for (const auto &d : printed)
    EXPECT_LT(Distance(*dirs, d.index, d.p), 1e-6) << "direction " << d.index;
}

TEST(IcosahedronDirections, Form252UnitDirectionsOnATriangularGrid)
{
  auto dirs = Shell252();
  double sum[3] = {0, 0, 0};
  for (unsigned int i = 0; i < 252; ++i)
  {
    EXPECT_NEAR(dirs->get_column(i).magnitude(), 1.0, 1e-12) << i;
    for (int k = 0; k < 3; ++k)
      sum[k] += (*dirs)(k, i);
  }
  // Opposite directions cancel only to about the precision of the vertex table, hence a far wider
  // bound than for the lengths.
  for (int k = 0; k < 3; ++k)
    EXPECT_LT(std::fabs(sum[k]), 1e-4);

  // Grid neighbours are 11.37 to 15.03 degrees apart; the next ring lies far
  // beyond 16 degrees, so 16 separates the grid edges from the rest.
  std::vector<int> degree(252, 0);
  int edges = 0;
  double smallest = 180, largest = 0;
  for (unsigned int i = 0; i < 252; ++i)
    for (unsigned int j = i + 1; j < 252; ++j)
    {
      const double a = Angle(*dirs, i, j);
      if (a < 16.0)
      {
        ++edges;
        // Each pair is visited once, as j starts after i, so the edge is counted for both of its
        // ends.
        ++degree[i];
        ++degree[j];
        smallest = std::min(smallest, a);
        largest = std::max(largest, a);
      }
    }
  // Frequency 5 gives 10 * 25 + 2 = 252 points and 30 * 25 = 750 edges. The degrees below agree:
  // 12 * 5 + 240 * 6 = 1500, twice the edges.
  EXPECT_EQ(edges, 750);
  EXPECT_GE(smallest, 11.365); // 11.37 .. 15.03 to two decimals
  EXPECT_LT(largest, 15.035);
  for (unsigned int i = 0; i < 252; ++i)
  {
    const bool vertex = std::find(std::begin(VertexIndices), std::end(VertexIndices), i) != std::end(VertexIndices);
    EXPECT_EQ(degree[i], vertex ? 5 : 6) << "direction " << i;
  }
}

TEST(IcosahedronDirections, EveryDirectionHasItsAntipode)
{
  auto dirs = Shell252();
  for (unsigned int i = 0; i < 252; ++i)
  {
    const double opposite[3] = {-(*dirs)(0, i), -(*dirs)(1, i), -(*dirs)(2, i)};
    // No two unit vectors are further apart than 2, so this start value never hides a nearer
    // match.
    double nearest = 2.0;
    for (unsigned int j = 0; j < 252; ++j)
      nearest = std::min(nearest, Distance(*dirs, j, opposite));
    // The vertex table is not exactly symmetric: vertices 0 and 10 miss being opposite by about
    // 1e-6, so 1e-9 would fail here.
    EXPECT_LT(nearest, 1.8e-6) << "direction " << i;
  }
  const double v10[3] = {-(*dirs)(0, 0), -(*dirs)(1, 0), -(*dirs)(2, 0)};
  EXPECT_LT(Distance(*dirs, 124, v10), 1.8e-6);
}

TEST(IcosahedronDirections, The42SetIsTheCoarserGridInTheSameOrder)
{
  std::unique_ptr<Matrix42> dirs(itk::PointShell<42, Matrix42>::DistributePointShell());
  // At frequency 2 a face has rows of 3, 2 and 1 points, so the first three vertices move to
  // columns 0, 2 and 5.
  EXPECT_LT(Distance(*dirs, 0, Vertices[0]), 1e-9);
  EXPECT_LT(Distance(*dirs, 2, Vertices[1]), 1e-9);
  EXPECT_LT(Distance(*dirs, 5, Vertices[2]), 1e-9);
  double mid[3];
  for (int k = 0; k < 3; ++k)
    mid[k] = Vertices[0][k] + Vertices[1][k];
  const double length = std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]);
  for (double &c : mid)
    c /= length;
  // Column 1 lies halfway along the first edge: the sum of its two end vertices, scaled back to
  // unit length.
  EXPECT_LT(Distance(*dirs, 1, mid), 1e-9);

  double smallest = 180;
  for (unsigned int i = 0; i < 42; ++i)
  {
    EXPECT_NEAR(dirs->get_column(i).magnitude(), 1.0, 1e-12);
    for (unsigned int j = i + 1; j < 42; ++j)
      smallest = std::min(smallest, Angle(*dirs, i, j));
  }
  EXPECT_GE(smallest, 31.715); // 31.72 to two decimals
}

TEST(IcosahedronDirections, EachPointShellCallReturnsItsOwnCopyOfTheSharedTable)
{
  auto first = Shell252();
  auto second = Shell252();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(*first, *second);

  // Set while the library loaded, before any call of ours.
  using Odf = itk::OrientationDistributionFunction<float, 252>;
  // Read before InitializeDirections is called below, so that call cannot be what filled the
  // pointer.
  const auto *shared = Odf::m_Directions;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(*first, *shared);
  // A repeated call has to return the same table, not a replacement, or pointers already held
  // would no longer refer to the shared one.
  EXPECT_EQ(Odf::InitializeDirections(), shared);
}

TEST(IcosahedronDirections, FrequencyZeroIsRefused)
{
  EXPECT_THROW(vorn::IcosahedronDirections(0), vorn::Exception);
  // Frequency 1 leaves the faces undivided: 10 * 1 + 2 = 12, the bare vertices.
  EXPECT_EQ(vorn::IcosahedronDirections(1).cols(), 12u);
}
