#include "vornBestMatchingWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
  vorn::Vector3D V(double x, double y, double z)
  {
    vorn::Vector3D v;
    v[0] = x, v[1] = y, v[2] = z;
    return v;
  }
} // namespace

TEST(BestMatchingWindow, AnglesTiesAndRounding)
{
  // Window normals carry the slice thickness as length.
  const vorn::Vector3D axial = V(0, 0, 3), sagittal = V(2, 0, 0), coronal = V(0, 1, 0);
  struct Case
  {
    vorn::Vector3D figure;
    int window;
  };
  const std::vector<Case> cases{
    {V(0, 0, 1), 0},       // in the axial plane
    {V(0, 0, -5), 0},      // signs do not count
    {V(1, 0, 0.1), 1},     // nearly sagittal
    {V(0.1, 1, 0), 2},     // nearly coronal
    {V(1, 0, 1), 1},       // axial and sagittal tie: never axial
    {V(0, 1, 1), 2},       // axial and coronal tie: coronal
    {V(1, 1, 0.1), 2},     // sagittal and coronal tie, nearer than axial: coronal
    {V(0, 0, 0), -1}};     // no plane normal: no window
  for (const Case &c : cases)
    EXPECT_EQ(c.window, vorn::BestMatchingWindow(c.figure, axial, sagittal, coronal))
      << c.figure[0] << " " << c.figure[1] << " " << c.figure[2];

  // An oblique axial window whose cosine with the figure's normal rounds to
  // 1.0000000000000002: still axial (an unclamped arc cosine gives NaN and
  // picks coronal).
  const vorn::Vector3D figure = V(0.9570200097620744, 0.9338559614072794, 0.47456194500491156);
  const vorn::Vector3D obliqueAxial = V(figure[0] * 0.1, figure[1] * 0.1, figure[2] * 0.1);
  EXPECT_EQ(0, vorn::BestMatchingWindow(figure, obliqueAxial, V(1, -1, 0), V(-0.4, -0.4, 1.6)));
}
