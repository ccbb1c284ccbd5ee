/*
 * Recomputes the spiral direction set step by step and compares it with SpiralDirections, then
 * with the static table of the dense ODF type. The table must match to the last bit, while the
 * recomputed set is allowed a small rounding difference.
 */
#include "vornSpiralDirections.h"

#include "itkOrientationDistributionFunction.h"
#include "vornException.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SpiralDirections, FollowTheSpiralFromPlusZToMinusZ)
{
  const unsigned int n = 20242;
  const vnl_matrix<double> d = vorn::SpiralDirections(n);
  ASSERT_EQ(d.rows(), 3u);
  ASSERT_EQ(d.cols(), n);

  // Elevation arccos(u) - pi/2 and azimuth lambda, as the set is defined.
  double lambda = 0.0;
  // u runs from -1 to 1, so the elevation falls from +pi/2 to -pi/2. At both ends 1 - u * u is
  // zero and the step would divide by zero, so the azimuth is set to 0 there. Between them it is a
  // running sum, and each direction depends on those before it.
  for (unsigned int i = 0; i < n; ++i)
  {
    const double u = 2.0 * i / (n - 1) - 1.0;
    const double elevation = std::acos(u) - M_PI / 2;
    if (i > 0 && i < n - 1)
      lambda += std::sqrt(4 * M_PI) / std::sqrt(n * (1 - u * u));
    else
      lambda = 0.0;
    const double expected[3] = {
      std::cos(elevation) * std::cos(lambda), std::cos(elevation) * std::sin(lambda), std::sin(elevation)};
    for (unsigned int k = 0; k < 3; ++k)
      ASSERT_NEAR(d(k, i), expected[k], 1e-9) << "direction " << i << " component " << k;
    ASSERT_NEAR(d.get_column(i).magnitude(), 1.0, 1e-14) << "direction " << i;
  }
  EXPECT_EQ(d.get_column(0), vnl_vector<double>(vnl_vector_fixed<double, 3>(0.0, 0.0, 1.0).as_vector()));
  EXPECT_EQ(d.get_column(n - 1), vnl_vector<double>(vnl_vector_fixed<double, 3>(0.0, 0.0, -1.0).as_vector()));

  // The dense ODF type samples exactly this set, set up before main.
  const auto *table = itk::OrientationDistributionFunction<float, 20242>::m_Directions;
  ASSERT_NE(table, nullptr);
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int k = 0; k < 3; ++k)
      ASSERT_EQ((*table)(k, i), d(k, i));
}

TEST(SpiralDirections, FewerThanTwoAreRefused)
{
  EXPECT_THROW(vorn::SpiralDirections(0), vorn::Exception);
  EXPECT_THROW(vorn::SpiralDirections(1), vorn::Exception);
  // Two is the smallest usable count and gives just the poles; with one direction the divisor n -
  // 1 would be zero.
  const vnl_matrix<double> two = vorn::SpiralDirections(2);
  EXPECT_EQ(two(2, 0), 1.0);
  EXPECT_EQ(two(2, 1), -1.0);
}
