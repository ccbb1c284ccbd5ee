/*
 * Pins down the conversions between Cartesian and spherical coordinates and the matrix built from
 * them. Cart2Sph writes azimuth, polar angle and radius, while Sph2Cart takes the polar angle
 * first, so a round trip has to swap the two angles. Vectors too short to have a direction get
 * pi/2 for both angles.
 */
#include "vornDiffusionImageHelperFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SphericalCoordinates, Cart2SphWritesAzimuthPolarRadius)
{
  struct Case
  {
    double x, y, z;
    double phi, theta, r;
  };
  // For (0, -3, 4) the radius is 5, the polar angle acos(4 / 5) and the azimuth atan2(-3, 0) =
  // -pi/2.
  const Case cases[] = {
    {0, 0, 0, M_PI / 2, M_PI / 2, 0}, // no direction
    {0, 0, -4e-7, M_PI / 2, M_PI / 2, 4e-7}, // below the toolkit's tolerance: no direction either
    {0, 0, -4e-6, 0, M_PI, 4e-6},
    {0, 1, 0, M_PI / 2, M_PI / 2, 1},
    {0, 0, -2, 0, M_PI, 2},
    {1, 0, 0, 0, M_PI / 2, 1},
    {-1, 0, 0, M_PI, M_PI / 2, 1}, // azimuth in (-pi, pi]
    {0, -3, 4, -M_PI / 2, std::acos(0.8), 5},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
    // No case expects -7, so an element left unwritten shows up.
    double out[3] = {-7, -7, -7};
    vorn::gradients::Cart2Sph(c.x, c.y, c.z, out);
    EXPECT_NEAR(out[0], c.phi, 1e-15);
    EXPECT_NEAR(out[1], c.theta, 1e-15);
    EXPECT_NEAR(out[2], c.r, 1e-15);
  }
}

TEST(SphericalCoordinates, Sph2CartTakesPolarAngleFirstAndInvertsCart2Sph)
{
  const vnl_vector_fixed<double, 3> x = vorn::gradients::Sph2Cart(M_PI / 2, 0, 1);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], std::cos(M_PI / 2)); // about 6.1e-17, not 0

  const double directions[][3] = {{0.3, -0.4, 0.5}, {-2, 1, -0.5}, {0, 0, 1}, {1e-3, 2e-3, -3e-3}};
  for (const auto &d : directions)
  {
    double s[3];
    vorn::gradients::Cart2Sph(d[0], d[1], d[2], s);
    // s holds azimuth, polar angle, radius; hence s[1] before s[0].
    const vnl_vector_fixed<double, 3> back = vorn::gradients::Sph2Cart(s[1], s[0], s[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(back[i], d[i], 1e-14);
  }
}

TEST(SphericalCoordinates, MatrixOfSelectedDirectionsIsNormalised)
{
  auto directions = vorn::GradientDirectionsContainerType::New();
  directions->push_back(vorn::GradientDirectionType(0, 0, 0));
  directions->push_back(vorn::GradientDirectionType(0, 0, -2));
  directions->push_back(vorn::GradientDirectionType(0, 3, 0));

  // One column per index, in the order given and with repeats kept: index 1 fills columns 0 and 3.
  // Its vector (0, 0, -2) is scaled to unit length first, so the radius row holds 1 and not 2; the
  // zero vector keeps radius 0.
  const vnl_matrix<double> m = vorn::gradients::ComputeSphericalFromCartesian({1, 0, 2, 1}, directions);
  ASSERT_EQ(m.rows(), 3u);
  ASSERT_EQ(m.cols(), 4u);
  const double expected[3][4] = {{0, M_PI / 2, M_PI / 2, 0}, {M_PI, M_PI / 2, M_PI / 2, M_PI}, {1, 0, 1, 1}};
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 4; ++c)
      EXPECT_NEAR(m(r, c), expected[r][c], 1e-15) << r << ", " << c;
  EXPECT_EQ(vorn::gradients::ComputeSphericalFromCartesian({}, directions).cols(), 0u);
}
