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
    // Samples the lobe on the tracking directions and solves for the coefficients that reproduce
    // it best. d must have unit length, or the dot product below is no cosine.
    const auto &table = vorn::TrackingOdfDirections();
    vnl_matrix<double> directions(3, 252);
    vnl_vector<double> values(252);
    for (unsigned int i = 0; i < 252; ++i)
    {
      for (unsigned int c = 0; c < 3; ++c)
        directions(c, i) = table[i][c];
      const double cosine = table[i][0] * d[0] + table[i][1] * d[1] + table[i][2] * d[2];
      // The square makes the lobe equal along d and -d, as the even orders of the basis need. It
      // is 1 along d and exp(-10), about 0.00005, across it.
      values[i] = std::exp(-10 * (1 - cosine * cosine));
    }
    // The basis convention has to agree with the MRTRIX setting the tests give the SH image, or
    // the same coefficients would describe another shape.
    const vnl_matrix<float> floatBasis = vorn::sh::CalcShBasisForDirections(6, directions, true);
    vnl_matrix<double> basis(floatBasis.rows(), floatBasis.cols());
    for (unsigned int r = 0; r < basis.rows(); ++r)
      for (unsigned int c = 0; c < basis.cols(); ++c)
        basis(r, c) = floatBasis(r, c);
    // 252 equations for 28 unknowns: the SVD gives the least-squares solution.
    const vnl_vector<double> fit = vnl_svd<double>(basis).solve(values);
    itk::Vector<float, 28> coefficients;
    for (unsigned int j = 0; j < 28; ++j)
      coefficients[j] = static_cast<float>(fit[j]);
    return coefficients;
  }
} // namespace

// One seed in the middle of the tube gives one streamline per voxel layout, and its end-to-end
// direction is compared with the bundle's.
TEST(ShTracking, StreamlinesFollowTheWorldDirectionOfShOdfsOnEveryVoxelLayout)
{
  const Vec3 d = ObliqueFibreDirection();
  // Computed once for all layouts: the coefficients describe world directions, so turning,
  // permuting or mirroring the grid must not change them.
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
    // A base-class handle to the same object as sh; the cast has to fill that object for sh to
    // carry the coefficients.
    itk::SmartPointer<vorn::Image> target = sh.GetPointer();
    vorn::CastToVornImage(coefficients.GetPointer(), target);
    sh->SetShConvention(vorn::ShImage::MRTRIX);

    vorn::TrackingHandlerOdf handler;
    handler.SetOdfImage(vorn::convert::GetItkOdfFromShImage(sh.GetPointer()).GetPointer());
    auto parameters = FixedSeedParameters();
    // No minimum length, so a streamline that stops early reaches the checks below and fails there
    // with its length.
    parameters->m_MinTractLength = 0;
    // No seed image; the single seed point set below takes its place.
    auto tracker = MakeTracker(handler, parameters, nullptr);
    itk::StreamlineTrackingFilter::PointType seed;
    for (unsigned int c = 0; c < 3; ++c)
      seed[c] = static_cast<float>(phantom.Centre()[c]);
    tracker->SetSeedPoints({seed});
    tracker->Update();
    ASSERT_EQ(tracker->GetTractogram().size(), 1u);
    const Fiber &fiber = tracker->GetTractogram().front();
    const Vec3 chord = ToVec(fiber.back()) - ToVec(fiber.front());
    // The length is checked too, because a stub of a few steps could point the right way without
    // following the tube.
    EXPECT_GT(chord.magnitude(), 14.0);
    EXPECT_LT(AxisAngleDeg(chord.data_block(), d.data_block()), 1.0);
  }
}

TEST(ShTracking, OdfsComputedOnlyWhereTheMaskLetsStreamlinesReadTrackAsTheWholeImage)
{
  // Two crossing tubes of lobes in an isotropic background; the tracking mask
  // is the tubes. The ODFs computed for the mask's readable voxels alone must
  // equal the whole image's there and give the same streamlines, bit for bit.
  const Phantom phantom = CrossingPhantom();
  auto coefficients = MakeImage<ShItkImage>(phantom);
  ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
    itk::Vector<float, 28> c(0.0f);
    // Without this constant term the background would be zero in both ODF images, and leaving
    // voxels out would make no difference to see.
    c[0] = 0.1f;
    // No break after a hit: where the tubes cross, both lobes add up in the voxel.
    for (const Tube &tube : phantom.tubes)
      if (tube.inside(p))
        c += LobeCoefficients(tube.tangent(p));
    coefficients->SetPixel(i, c);
  });
  auto sh = vorn::ShImage::New();
  itk::SmartPointer<vorn::Image> target = sh.GetPointer();
  vorn::CastToVornImage(coefficients.GetPointer(), target);
  sh->SetShConvention(vorn::ShImage::MRTRIX);
  auto mask = MakeTubeMask(phantom);

  // The result can be null, as the last check of this test shows, so it is asserted before use.
  const auto readable = vorn::TrackingHandlerOdf::ReadableVoxels(mask.GetPointer(), coefficients.GetPointer());
  ASSERT_TRUE(readable);
  const auto whole = vorn::convert::GetItkOdfFromShImage(sh.GetPointer());
  const auto part = vorn::convert::GetItkOdfFromShImage(sh.GetPointer(), readable.GetPointer());
  std::size_t computed = 0;
  const std::size_t voxels = readable->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t v = 0; v < voxels; ++v)
  {
    const bool inside = readable->GetBufferPointer()[v] != 0;
    computed += inside;
    // Exact on both sides: inside, the same floats as the whole image; outside, zeros, which
    // proves that the restriction was applied.
    for (unsigned int d = 0; d < 252; ++d)
      ASSERT_EQ(part->GetBufferPointer()[v][d], inside ? whole->GetBufferPointer()[v][d] : 0.0f) << "voxel " << v;
  }
  // With no voxel computed the loop above would only have compared zeros; with half or more of
  // them the mask would hardly restrict anything.
  EXPECT_GT(computed, 0u);
  EXPECT_LT(computed, voxels / 2);

  // The readable voxels must suffice for both ways of reading the mask.
  for (bool interpolateMask : {true, false})
  {
    SCOPED_TRACE(interpolateMask ? "mask interpolated" : "nearest mask voxel");
    std::vector<Fiber> tracts[2];
    // Handler, parameters, seeds and tracker are made anew for each run, so the two differ in the
    // ODF image alone: 0 the whole, 1 the part.
    for (int which = 0; which < 2; ++which)
    {
      vorn::TrackingHandlerOdf handler;
      handler.SetOdfImage((which == 0 ? whole : part).GetPointer());
      auto parameters = FixedSeedParameters();
      parameters->m_MinTractLength = 0;
      parameters->m_MaskInterpolation = interpolateMask;
      auto seeds = SparseSeeds(phantom);
      auto tracker = MakeTracker(handler, parameters, seeds.GetPointer());
      tracker->SetMaskImage(mask.GetPointer());
      tracker->Update();
      tracts[which] = tracker->GetTractogram();
    }
    // Enough streamlines that the equality below is not one of empty or nearly empty sets.
    ASSERT_GT(tracts[0].size(), 20u);
    ASSERT_EQ(tracts[0].size(), tracts[1].size());
    for (std::size_t f = 0; f < tracts[0].size(); ++f)
    {
      // The sizes come first, since the loop below indexes both streamlines by the length of the
      // first.
      ASSERT_EQ(tracts[0][f].size(), tracts[1][f].size()) << "streamline " << f;
      for (std::size_t j = 0; j < tracts[0][f].size(); ++j)
        for (unsigned int c = 0; c < 3; ++c)
          ASSERT_EQ(tracts[0][f][j][c], tracts[1][f][j][c]) << "streamline " << f << ", point " << j;
    }
  }

  // A mask on another grid says nothing of this one's voxels.
  Phantom shifted = phantom;
  // Only the origin along x changes, so the null result comes from the grid's position and not
  // from its size or spacing.
  shifted.origin[0] = 0.5;
  EXPECT_FALSE(vorn::TrackingHandlerOdf::ReadableVoxels(MakeTubeMask(shifted).GetPointer(), coefficients.GetPointer()));
}
