// The simulated signal of a bundle on an oblique, axis-permuted output grid:
// the fibers are world polylines, so the gradients the signal is simulated
// with (and that the DWI carries) must be world directions too.
#include "vornTractsToDwiTestFixtures.h"

#include "vornTestObliqueGeometry.h"

#include <itkSymmetricEigenAnalysis.h>
#include <vnl/algo/vnl_svd.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::testing;

namespace
{
  /** The principal axis of the tensor fitted (log-linear least squares) to
   *  one voxel's signal with the given world gradients at b = 1000. */
  vnl_vector_fixed<double, 3> PrincipalAxis(const ShortDwi::PixelType &signal, const std::vector<Vec3> &gradients)
  {
    double baseline = 0;
    unsigned int baselines = 0;
    for (unsigned int k = 0; k < gradients.size(); ++k)
      if (gradients[k].GetNorm() < 1e-4)
        baseline += signal[k], ++baselines;
    baseline /= baselines;
    vnl_matrix<double> a(static_cast<unsigned int>(gradients.size() - baselines), 6);
    vnl_vector<double> y(a.rows());
    unsigned int row = 0;
    for (unsigned int k = 0; k < gradients.size(); ++k)
    {
      const Vec3 &g = gradients[k];
      if (g.GetNorm() < 1e-4)
        continue;
      const double terms[6] = {g[0] * g[0], 2 * g[0] * g[1], 2 * g[0] * g[2], g[1] * g[1], 2 * g[1] * g[2], g[2] * g[2]};
      for (unsigned int c = 0; c < 6; ++c)
        a(row, c) = -1000 * terms[c];
      y[row++] = std::log(signal[k] / baseline);
    }
    const vnl_vector<double> t = vnl_svd<double>(a).solve(y);
    vnl_matrix_fixed<double, 3, 3> tensor;
    tensor(0, 0) = t[0], tensor(0, 1) = tensor(1, 0) = t[1], tensor(0, 2) = tensor(2, 0) = t[2];
    tensor(1, 1) = t[3], tensor(1, 2) = tensor(2, 1) = t[4], tensor(2, 2) = t[5];
    itk::SymmetricEigenAnalysis<vnl_matrix_fixed<double, 3, 3>, vnl_vector_fixed<double, 3>,
                                vnl_matrix_fixed<double, 3, 3>>
      eigen(3);
    eigen.SetOrderEigenValues(true);
    vnl_vector_fixed<double, 3> values;
    vnl_matrix_fixed<double, 3, 3> vectors;
    eigen.ComputeEigenValuesAndVectors(tensor, values, vectors);
    return vectors.get_row(2);
  }
} // namespace

TEST(TractsToDwiDirections, TheBundleIsFoundAlongItsWorldDirectionOnEveryOutputGrid)
{
  // RAS (0.80, 0.50, 0.33) as an LPS direction: along no axis of any grid.
  Vec3 d = Unit3(-0.80, -0.50, 0.33);
  for (const GridDirection &layout : TestGridDirections())
  {
    SCOPED_TRACE(layout.name);
    vorn::NerosimParameters p = TinyParameters(7, 2);
    p.m_SignalGen.m_ImageSpacing.Fill(2);
    p.m_SignalGen.m_SignalScale = 300; // a baseline of about 2400: far from the rounding to short and from its limit
    for (unsigned int r = 0; r < 3; ++r)
      p.m_SignalGen.m_ImageOrigin[r] = static_cast<float>(10.0 * r - 7.0);
    p.m_SignalGen.m_ImageDirection = AsItkDirection<itk::Matrix<double, 3, 3>>(layout);
    // The protocol's scheme, along the voxel axes; the run takes it to world space.
    std::vector<Vec3> scheme{V3(0, 0, 0)};
    for (const Vec3 &g : HemisphereDirections(30))
      scheme.push_back(g);
    p.SetGradienDirections(scheme);
    StickAndBall(p);
    p.ApplyDirectionMatrix();
    const std::vector<Vec3> world = p.m_SignalGen.GetGradientDirections();
    for (unsigned int k = 0; k < scheme.size(); ++k)
    {
      double along[3] = {scheme[k][0], scheme[k][1], scheme[k][2]}, expected[3];
      layout.ToWorld(along, expected);
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(world[k][c], expected[c], 1e-12);
    }

    // A dense straight bundle along d through the grid's centre voxel.
    Vec3 centre;
    for (unsigned int r = 0; r < 3; ++r)
    {
      centre[r] = p.m_SignalGen.m_ImageOrigin[r];
      for (unsigned int c = 0; c < 3; ++c)
        centre[r] += layout.m[r][c] * 2 * 3;
    }
    Vec3 u = Unit3(d[1], -d[0], 0);
    Vec3 v = itk::CrossProduct(d, u);
    std::vector<Fiber> fibers;
    for (double a = -4; a <= 4; a += 1)
      for (double b = -4; b <= 4; b += 1)
      {
        Fiber fiber;
        for (double t = -14; t <= 14; t += 1)
        {
          const Vec3 q = centre + a * u + b * v + t * d;
          fiber.push_back({q[0], q[1], q[2]});
        }
        fibers.push_back(fiber);
      }
    auto bundle = MakeBundle(fibers);
    auto filter = RunOnFibers(p, bundle);

    const auto axis = PrincipalAxis(filter->GetOutput()->GetPixel({{3, 3, 3}}), world);
    const double expected[3] = {d[0], d[1], d[2]};
    EXPECT_LT(AxisAngleDeg(axis.data_block(), expected), 1.0);
  }
}
