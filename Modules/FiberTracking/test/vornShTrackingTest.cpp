// SH images as the streamline app tracks them: coefficients of world-space
// ODFs, sampled on the 252 directions and followed by the ODF handler, on
// grids stored any way round.
#include "vornConvert.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornImageCast.hxx"
#include "vornShImage.h"
#include "vornTestObliqueGeometry.h"
#include "vornTrackingTestHelpers.h"

#include <vnl/algo/vnl_svd.h>

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  using ShItkImage = itk::Image<itk::Vector<float, 28>, 3>;

  /** Order-6 coefficients (MRtrix convention) of the lobe exp(-10 (1 - (u.d)^2)). */
  itk::Vector<float, 28> LobeCoefficients(const Vec3 &d)
  {
    const auto &table = vorn::TrackingOdfDirections();
    vnl_matrix<double> directions(3, 252);
    vnl_vector<double> values(252);
    for (unsigned int i = 0; i < 252; ++i)
    {
      for (unsigned int c = 0; c < 3; ++c)
        directions(c, i) = table[i][c];
      const double cosine = table[i][0] * d[0] + table[i][1] * d[1] + table[i][2] * d[2];
      values[i] = std::exp(-10 * (1 - cosine * cosine));
    }
    const vnl_matrix<float> floatBasis = vorn::sh::CalcShBasisForDirections(6, directions, true);
    vnl_matrix<double> basis(floatBasis.rows(), floatBasis.cols());
    for (unsigned int r = 0; r < basis.rows(); ++r)
      for (unsigned int c = 0; c < basis.cols(); ++c)
        basis(r, c) = floatBasis(r, c);
    const vnl_vector<double> fit = vnl_svd<double>(basis).solve(values);
    itk::Vector<float, 28> coefficients;
    for (unsigned int j = 0; j < 28; ++j)
      coefficients[j] = static_cast<float>(fit[j]);
    return coefficients;
  }
} // namespace

TEST(ShTracking, StreamlinesFollowTheWorldDirectionOfShOdfsOnEveryVoxelLayout)
{
  const Vec3 d = ObliqueFibreDirection();
  const itk::Vector<float, 28> lobe = LobeCoefficients(d);
  for (const GridDirection &layout : TestGridDirections())
  {
    SCOPED_TRACE(layout.name);
    const Phantom phantom = ObliqueTubePhantom(layout.m, d);
    auto coefficients = MakeImage<ShItkImage>(phantom);
    ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
      if (phantom.tubes.front().inside(p))
        coefficients->SetPixel(i, lobe);
    });
    auto sh = vorn::ShImage::New();
    itk::SmartPointer<vorn::Image> target = sh.GetPointer();
    vorn::CastToVornImage(coefficients.GetPointer(), target);
    sh->SetShConvention(vorn::ShImage::MRTRIX);

    vorn::TrackingHandlerOdf handler;
    handler.SetOdfImage(vorn::convert::GetItkOdfFromShImage(sh.GetPointer()).GetPointer());
    auto parameters = FixedSeedParameters();
    parameters->m_MinTractLength = 0;
    auto tracker = MakeTracker(handler, parameters, nullptr);
    itk::StreamlineTrackingFilter::PointType seed;
    for (unsigned int c = 0; c < 3; ++c)
      seed[c] = static_cast<float>(phantom.Centre()[c]);
    tracker->SetSeedPoints({seed});
    tracker->Update();
    ASSERT_EQ(tracker->GetTractogram().size(), 1u);
    const Fiber &fiber = tracker->GetTractogram().front();
    const Vec3 chord = ToVec(fiber.back()) - ToVec(fiber.front());
    EXPECT_GT(chord.magnitude(), 14.0);
    EXPECT_LT(AxisAngleDeg(chord.data_block(), d.data_block()), 1.0);
  }
}
