/*
 * Checks the 252-direction ODF class: its static base mesh, the curvature around an extreme value,
 * and the radii computed from a diffusion tensor. Expected curvatures come from small ODFs whose
 * ratios can be worked out by hand, or from DirectCurvatureAroundMaximum, which repeats the
 * computation with neighbours found by Window. Expected radii come from tensors assembled from a
 * known rotation and known eigenvalues.
 */
#include "itkOrientationDistributionFunction.h"

#include <itkDiffusionTensor3D.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace
{
  using Odf = itk::OrientationDistributionFunction<float, 252>;

  const Odf::DirectionsType &Dirs() { return *Odf::m_Directions; }

  // Needs two different directions: for i equal to j, rounding could lift the dot product above 1
  // and acos would return NaN. Window therefore handles that case itself.
  double AngleDeg(unsigned int i, unsigned int j)
  {
    const auto &d = Dirs();
    return std::acos(d(0, i) * d(0, j) + d(1, i) * d(1, j) + d(2, i) * d(2, j)) * 57.29577951308232;
  }

  // Both bounds are strict. With minAngle 0 the direction i itself is left out, since its angle of
  // 0 is not greater than 0, and equal or reversed bounds give an empty list.
  std::vector<unsigned int> Window(unsigned int i, double minAngle, double maxAngle)
  {
    std::vector<unsigned int> found;
    for (unsigned int j = 0; j < 252; ++j)
    {
      const double a = i == j ? 0.0 : AngleDeg(i, j);
      if (maxAngle > a && a > minAngle)
        found.push_back(j);
    }
    return found;
  }

  Odf Filled(float value)
  {
    Odf odf;
    odf.Fill(value);
    return odf;
  }

  /** The curvature as the test computes it: around the maximum, against the
   *  smallest value in the window. */
  float DirectCurvatureAroundMaximum(const Odf &odf, double minAngle, double maxAngle)
  {
    unsigned int n = 0;
    // The >= lets a later equal value replace an earlier one, so the last maximum wins.
    for (unsigned int i = 0; i < 252; ++i)
      if (odf[i] >= odf[n])
        n = i;
    float b = std::numeric_limits<float>::max();
    for (unsigned int j : Window(n, minAngle, maxAngle))
      b = std::min(b, odf[j]);
    const float c = odf[n];
    // The larger value is divided by the smaller, so the result is not negative for positive
    // values: 2 against 1 gives 2/1 - 1 = 1, and 1 against 3 gives 3/1 - 1 = 2.
    return c > b ? c / b - 1.0f : b / c - 1.0f;
  }
} // namespace

TEST(OrientationDistributionFunction, BaseMeshIsBuiltOnceOnTheDirections)
{
  Odf::ComputeBaseMesh();
  vtkPolyData *mesh = Odf::m_BaseMesh;
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetNumberOfPoints(), 252);
  for (vtkIdType d = 0; d < 252; ++d)
  {
    double p[3];
    mesh->GetPoint(d, p);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(p[k], static_cast<float>(Dirs()(k, d))); // VTK keeps float points
  }

  // A triangle kept by both projections is listed twice; count distinct ones.
  std::set<std::array<vtkIdType, 3>> triangles;
  std::set<vtkIdType> used;
  vtkIdType count;
  const vtkIdType *ids;
  vtkCellArray *polys = mesh->GetPolys();
  const vtkIdType cells = polys->GetNumberOfCells();
  for (polys->InitTraversal(); polys->GetNextCell(count, ids);)
  {
    ASSERT_EQ(count, 3);
    std::array<vtkIdType, 3> t = {ids[0], ids[1], ids[2]};
    for (vtkIdType id : t)
    {
      EXPECT_GE(id, 0);
      EXPECT_LT(id, 252);
      used.insert(id);
    }
    // Sorting the corners makes the key independent of the starting corner and the winding: (5, 3,
    // 9) and (9, 5, 3) both become (3, 5, 9).
    std::sort(t.begin(), t.end());
    triangles.insert(t);
  }
  EXPECT_EQ(used.size(), 252u);
  // A closed triangulation of 252 points has 2 * 252 - 4 faces.
  EXPECT_EQ(triangles.size(), 500u);

  // A second call must leave the mesh alone: same object, and no triangles or points appended.
  Odf::ComputeBaseMesh();
  EXPECT_EQ(Odf::m_BaseMesh, mesh);
  EXPECT_EQ(mesh->GetPolys()->GetNumberOfCells(), cells);
  EXPECT_EQ(mesh->GetNumberOfPoints(), 252);
}

TEST(OrientationDistributionFunction, CurvatureAroundTheMaximumAndTheMinimum)
{
  const unsigned int n = 100;
  const auto neighbours = Window(n, 0.0, 16.0);
  ASSERT_EQ(neighbours.size(), 6u);

  Odf odf = Filled(1.5f);
  odf[n] = 2.0f;
  // The smallest neighbour decides: 2/1 - 1 = 1, whereas the neighbours at 1.5 would give 1/3.
  odf[neighbours[3]] = 1.0f;
  EXPECT_FLOAT_EQ(odf.GetPrincipleCurvature(0.0, 16.0, 0), 1.0f);

  Odf low = Filled(5.0f);
  low[n] = 1.0f;
  for (unsigned int j : neighbours)
    low[j] = 4.0f;
  // Around a minimum the smallest neighbour counts as well: 3/1 - 1 = 2, while the neighbours at 4
  // would give 3. The last argument selects the extreme, 0 for the maximum and 1 for the minimum.
  low[neighbours[0]] = 3.0f;
  EXPECT_FLOAT_EQ(low.GetPrincipleCurvature(0.0, 16.0, 1), 2.0f);

  // A neighbour of 0 next to a positive maximum.
  odf[neighbours[3]] = 0.0f;
  // 2/0 is positive infinity in IEEE arithmetic and is returned as such.
  const float inf = odf.GetPrincipleCurvature(0.0, 16.0, 0);
  EXPECT_TRUE(std::isinf(inf) && inf > 0);
}

TEST(OrientationDistributionFunction, NoDirectionIsItsOwnNeighbour)
{
  // Were a direction in its own list, the curvature around a minimum would be 0.
  for (unsigned int i = 0; i < 252; ++i)
  {
    Odf odf = Filled(3.0f);
    odf[i] = 1.0f;
    ASSERT_FLOAT_EQ(odf.GetPrincipleCurvature(0.0, 16.0, 1), 2.0f) << "direction " << i;
    // The widest window takes in directions from all over the sphere, and the result must still be
    // 3/1 - 1 = 2.
    ASSERT_FLOAT_EQ(odf.GetPrincipleCurvature(0.0, 180.0, 1), 2.0f) << "direction " << i;
  }
}

TEST(OrientationDistributionFunction, TiesGoToTheLastMaximumAndTheFirstMinimum)
{
  // Two extremes far apart, each with its own neighbourhood.
  const unsigned int first = 0, last = 124;
  Odf odf = Filled(1.0f);
  odf[first] = odf[last] = 4.0f;
  for (unsigned int j : Window(first, 0.0, 16.0))
    odf[j] = 2.0f; // 4/2 - 1 = 1 around the first
  for (unsigned int j : Window(last, 0.0, 16.0))
    odf[j] = 1.0f; // 4/1 - 1 = 3 around the last
  EXPECT_FLOAT_EQ(odf.GetPrincipleCurvature(0.0, 16.0, 0), 3.0f);

  Odf low = Filled(8.0f);
  low[first] = low[last] = 1.0f;
  for (unsigned int j : Window(first, 0.0, 16.0))
    low[j] = 2.0f; // 2/1 - 1 = 1 around the first
  // 4/1 - 1 = 3 around the last minimum, so a result of 1 can only come from the first.
  for (unsigned int j : Window(last, 0.0, 16.0))
    low[j] = 4.0f;
  EXPECT_FLOAT_EQ(low.GetPrincipleCurvature(0.0, 16.0, 1), 1.0f);
}

TEST(OrientationDistributionFunction, EachAngleWindowHasItsOwnNeighbourLists)
{
  std::mt19937 random(7);
  // The lower limit of 0.1 keeps the divisor in the curvature away from zero.
  std::uniform_real_distribution<float> value(0.1f, 1.0f);
  Odf odf;
  for (unsigned int i = 0; i < 252; ++i)
    odf[i] = value(random);

  // The first window comes back after another one, so neighbour lists kept from the wrong window
  // would show up.
  const double windows[][2] = {{0.0, 16.0}, {20.0, 40.0}, {0.0, 16.0}, {5.0, 90.0}};
  for (const auto &w : windows)
    EXPECT_FLOAT_EQ(odf.GetPrincipleCurvature(w[0], w[1], 0), DirectCurvatureAroundMaximum(odf, w[0], w[1]))
      << "window " << w[0] << " .. " << w[1];
}

TEST(OrientationDistributionFunction, EmptyWindowGivesZeroAndAllNanThrows)
{
  Odf odf = Filled(1.0f);
  odf[7] = 2.0f;
  EXPECT_EQ(odf.GetPrincipleCurvature(2.0, 1.0, 0), 0.0f); // the glyph defaults
  EXPECT_EQ(odf.GetPrincipleCurvature(16.0, 16.0, 1), 0.0f);


  // NaN compares false with everything, so neither a maximum nor a minimum can be found.
  Odf nan = Filled(std::numeric_limits<float>::quiet_NaN());
  EXPECT_THROW(nan.GetPrincipleCurvature(0.0, 16.0, 0), itk::RangeError);
  EXPECT_THROW(nan.GetPrincipleCurvature(0.0, 16.0, 1), itk::RangeError);
}

TEST(OrientationDistributionFunction, EllipsoidRadiiOfARotatedTensor)
{
  std::mt19937 random(11);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 5; ++trial)
  {
    // A random rotation from a normalised quaternion.
    double q[4];
    double norm = 0;
    // Four independent normal draws scaled to unit length give a uniformly distributed rotation.
    for (double &c : q)
    {
      c = normal(random);
      norm += c * c;
    }
    for (double &c : q)
      c /= std::sqrt(norm);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    vnl_matrix_fixed<double, 3, 3> r;
    r(0, 0) = 1 - 2 * (y * y + z * z), r(0, 1) = 2 * (x * y - z * w), r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w), r(1, 1) = 1 - 2 * (x * x + z * z), r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w), r(2, 1) = 2 * (y * z + x * w), r(2, 2) = 1 - 2 * (x * x + y * y);
    const double lambda[3] = {2e-3, 1e-3, 0.5e-3};
    vnl_matrix_fixed<double, 3, 3> diag(0.0);
    for (int k = 0; k < 3; ++k)
      diag(k, k) = lambda[k];
    // The columns of r are the eigenvectors, in the order of lambda.
    const vnl_matrix_fixed<double, 3, 3> d = r * diag * r.transpose();

    itk::DiffusionTensor3D<float> tensor;
    // The tensor stores the upper triangle row by row: xx, xy, xz, yy, yz, zz.
    tensor[0] = d(0, 0), tensor[1] = d(0, 1), tensor[2] = d(0, 2), tensor[3] = d(1, 1), tensor[4] = d(1, 2),
    tensor[5] = d(2, 2);
    Odf odf;
    odf.InitFromEllipsoid(tensor);
    EXPECT_TRUE(odf.GetEigenAnalysisDone());
    // The eigenvalues come back in ascending order, although lambda lists the largest first.
    EXPECT_NEAR(odf.GetEigenValues()[0], 0.5e-3, 1e-8);
    EXPECT_NEAR(odf.GetEigenValues()[2], 2e-3, 1e-8);

    for (unsigned int i = 0; i < 252; ++i)
    {
      const vnl_vector_fixed<double, 3> u = Dirs().get_column(i);
      double k = 0;
      for (int e = 0; e < 3; ++e)
        k += std::pow(dot_product(r.get_column(e), u) / lambda[e], 2);
      EXPECT_NEAR(odf[i], 1.0 / std::sqrt(k), 1e-5 * 1.0 / std::sqrt(k)) << "trial " << trial << " direction " << i;
    }
  }
}

TEST(OrientationDistributionFunction, EllipsoidOfDegenerateTensorsIsZero)
{
  itk::DiffusionTensor3D<float> large;
  large.Fill(0);
  large[0] = large[3] = large[5] = 2.0f; // every radius 2 > 1
  // Starting from ones shows that the zeros are written by the call and not left over.
  Odf odf = Filled(1.0f);
  odf.InitFromEllipsoid(large);
  EXPECT_TRUE(odf.GetEigenAnalysisDone());
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_EQ(odf[i], 0.0f);

  itk::DiffusionTensor3D<float> negative;
  negative.Fill(0);
  // One negative eigenvalue is enough to zero the whole ODF, yet the eigen analysis still counts
  // as done.
  negative[0] = 1e-3f, negative[3] = 1e-3f, negative[5] = -1e-3f;
  odf.Fill(1.0f);
  odf.InitFromEllipsoid(negative);
  EXPECT_TRUE(odf.GetEigenAnalysisDone());
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_EQ(odf[i], 0.0f);

  itk::DiffusionTensor3D<float> zero;
  zero.Fill(0);
  odf.Fill(1.0f);
  odf.InitFromEllipsoid(zero);
  // The same object reported true after the two calls before, so the flag has to be reset on every
  // call.
  EXPECT_FALSE(odf.GetEigenAnalysisDone());
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_EQ(odf[i], 0.0f);
}
