// The ODF handler against a plain computation of the same directions: the
// ODF blended voxel by voxel, every direction tested against the cone, the
// refinement and the quadratic fit on vnl vectors. Blend, cone and fit of the
// handler keep each sum's order, so the two must agree bit for bit, for
// single proposals and for whole tractograms.
#include "vornTrackingOdfDirections.h"
#include "vornTrackingTestHelpers.h"

#include <vnl/vnl_cross.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

using namespace vorn::testing;

namespace plain_odf
{
  using Direction = vorn::TrackingDataHandler::DirectionType;
  const unsigned int Count = 252;
  // A float, whereas the candidate limit is a double. The types decide how borderline directions
  // are rounded in or out, so changing one can break the agreement with the handler.
  const float RefinementDot = static_cast<float>(std::cos(25.0 * M_PI / 180.0));
  // Wider than the refinement cone so that one list per grid direction serves all passes: while
  // the estimate is within 15 degrees of its starting direction, everything within 25 degrees of
  // it is within 40 degrees of the start.
  const double CandidateDot = std::cos(40.0 * M_PI / 180.0);

  bool Solve6(double a[6][6], double b[6])
  {
    // Gaussian elimination with row pivoting, in place: a is destroyed and b ends up holding the
    // solution. The largest remaining entry of a column becomes the pivot, which limits rounding
    // errors.
    for (int c = 0; c < 6; ++c)
    {
      int pivot = c;
      for (int r = c + 1; r < 6; ++r)
        if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
          pivot = r;
      // Written as a negated comparison so that a NaN pivot also counts as singular.
      if (!(std::abs(a[pivot][c]) > 1e-12))
        return false;
      std::swap(a[c], a[pivot]);
      std::swap(b[c], b[pivot]);
      for (int r = c + 1; r < 6; ++r)
      {
        const double f = a[r][c] / a[c][c];
        for (int k = c; k < 6; ++k)
          a[r][k] -= f * a[c][k];
        b[r] -= f * b[c];
      }
    }
    for (int r = 5; r >= 0; --r)
    {
      for (int k = r + 1; k < 6; ++k)
        b[r] -= a[r][k] * b[k];
      b[r] /= a[r][r];
    }
    return true;
  }

  bool QuadraticMaximum(const Direction &centre,
                        const std::vector<int> &candidates,
                        const std::vector<Direction> &directions,
                        const float *odf,
                        Direction &result)
  {
    // The helper axis must not be nearly parallel to the centre, or the cross product would be
    // close to zero and its normalization unstable. For a centre of (1, 0, 0) the y axis is taken.
    const Direction helper = std::abs(centre[0]) < 0.9f ? Direction(1.0f, 0.0f, 0.0f) : Direction(0.0f, 1.0f, 0.0f);
    Direction e1 = vnl_cross_3d(centre, helper);
    e1.normalize();
    const Direction e2 = vnl_cross_3d(centre, e1);
    // The logarithm is used for all samples or for none: one value in the cone that is not
    // positive switches the whole fit to plain values, as mixing both would fit nothing
    // meaningful.
    bool logarithmic = true;
    for (int j : candidates)
      if (dot_product(directions[j], centre) >= RefinementDot && !(odf[j] > 0))
        logarithmic = false;
    double normal[6][6] = {}, right[6] = {};
    int count = 0;
    for (int j : candidates)
    {
      const float c = dot_product(directions[j], centre);
      if (c < RefinementDot)
        continue;
      const double value = logarithmic ? std::log(static_cast<double>(odf[j])) : odf[j];
      // Dividing by the cosine projects a direction onto the plane that touches the sphere at the
      // centre. Directions beyond the cone were skipped, so c is at least about 0.906 and never
      // zero.
      const double u = dot_product(directions[j], e1) / c, v = dot_product(directions[j], e2) / c;
      const double t[6] = {1, u, v, u * u, u * v, v * v};
      for (int r = 0; r < 6; ++r)
      {
        for (int k = 0; k < 6; ++k)
          normal[r][k] += t[r] * t[k];
        right[r] += t[r] * value;
      }
      ++count;
    }
    // The quadratic has six coefficients, so fewer than six samples cannot determine it.
    if (count < 6 || !Solve6(normal, right))
      return false;
    const double h00 = 2 * right[3], h01 = right[4], h11 = 2 * right[5];
    const double det = h00 * h11 - h01 * h01;
    // Only a negative definite second derivative means a maximum; saddles, valleys and NaN are
    // rejected.
    if (!(h00 < 0) || !(det > 0))
      return false;
    // The point where the gradient vanishes. With right[1] = 0.4, right[3] = right[5] = -1 and the
    // rest 0, h00 = h11 = -2 and det = 4, so u = 0.8 / 4 = 0.2 and v = 0.
    const double u = (-right[1] * h11 + right[2] * h01) / det, v = (-right[2] * h00 + right[1] * h01) / det;
    // The cone's radius in the tangent plane, tan 25 degrees or about 0.466. A maximum farther out
    // would be extrapolated from samples that do not surround it.
    const double limit = std::tan(std::acos(static_cast<double>(RefinementDot)));
    if (!(u * u + v * v < limit * limit))
      return false;
    // The caller passes the same vector as centre and result. That works because the centre is not
    // read after this assignment, and because a failed fit returns before touching it.
    result = centre + static_cast<float>(u) * e1 + static_cast<float>(v) * e2;
    result.normalize();
    return true;
  }

  /** The ODF handler's algorithm, written plainly. */
  class Handler : public vorn::TrackingDataHandler
  {
  public:
    explicit Handler(vorn::TrackingHandlerOdf::OdfImageType::ConstPointer image) : m_Image(image) {}

    DirectionType ProposeDirection(const PointType &point,
                                   const DirectionType &lastDirection,
                                   RandomGenerator &random) const override
    {
      vorn::TrackingImageGrid::Neighbourhood n;
      // A zero vector is the answer for no direction, here for a point outside the grid.
      if (!m_Grid.GetNeighbourhood(point, m_Parameters->m_Interpolation, n))
        return DirectionType(0.0f);
      float gfa = 0;
      for (int k = 0; k < n.count; ++k)
        gfa += n.weight[k] * m_Gfa[n.index[k]];
      if (!(gfa >= m_Parameters->m_Cutoff))
        return DirectionType(0.0f);
      // The outer loop runs over voxels and the inner one over directions. Float sums depend on
      // their order, so exchanging terms here would cost the bit-for-bit agreement.
      std::array<float, Count> odf;
      odf.fill(0.0f);
      for (int k = 0; k < n.count; ++k)
        for (unsigned int i = 0; i < Count; ++i)
          odf[i] += n.weight[k] * m_Image->GetBufferPointer()[n.index[k]][i];

      const float angularDot = m_Parameters->GetAngularThresholdDot();
      const bool hasLast = lastDirection.squared_magnitude() > 0;
      // The dot product is signed, so the opposite direction is outside a cone below 90 degrees.
      // It is not divided by the length of lastDirection: with a length of 0.5 and a threshold of
      // cos 45 = 0.707 nothing is admitted.
      auto inCone = [&](unsigned int i) { return !hasLast || dot_product(m_Directions[i], lastDirection) >= angularDot; };
      if (m_Parameters->m_Mode == vorn::StreamlineTractographyParameters::PROBABILISTIC)
      {
        // Running sums of the sharpened values. Values 0, 2, 0, 3 with exponent 3 give 0, 8, 8,
        // 35.
        std::array<double, Count> cumulative;
        double total = 0;
        for (unsigned int i = 0; i < Count; ++i)
        {
          if (inCone(i) && odf[i] >= m_Parameters->m_OdfCutoff && odf[i] > 0)
            total += std::pow(static_cast<double>(odf[i]), m_Parameters->m_SharpenOdfs);
          cumulative[i] = total;
        }
        if (!(total > 0) || !std::isfinite(total))
          return DirectionType(0.0f);
        const double draw = std::uniform_real_distribution<double>(0.0, total)(random);
        // The first sum greater than the draw wins. In a table 0, 8, 8, 35 a draw of 0 picks index
        // 1 and a draw of 8 picks index 3, so entries with no weight are not chosen. The clamp
        // below covers a draw rounded up to the total.
        const auto chosen = std::upper_bound(cumulative.begin(), cumulative.end(), draw) - cumulative.begin();
        return m_Directions[std::min<std::size_t>(chosen, Count - 1)];
      }
      int best = -1;
      // The strict comparison keeps the lowest index among equal values, which makes ties
      // repeatable.
      for (unsigned int i = 0; i < Count; ++i)
        if (inCone(i) && (best < 0 || odf[i] > odf[best]))
          best = static_cast<int>(i);
      if (best < 0 || !(odf[best] > 0))
        return DirectionType(0.0f);
      const std::vector<int> &candidates = m_Near[best];
      DirectionType estimate = m_Directions[best];
      for (int pass = 0; pass < 3; ++pass)
      {
        // The smallest value in the cone is subtracted so that the even background does not pull
        // the mean direction: values 5, 3, 2 weigh 3, 1, 0.
        float floor = odf[best];
        for (int j : candidates)
          if (dot_product(m_Directions[j], estimate) >= RefinementDot)
            floor = std::min(floor, odf[j]);
        DirectionType refined(0.0f);
        for (int j : candidates)
          if (dot_product(m_Directions[j], estimate) >= RefinementDot)
            refined += (odf[j] - floor) * m_Directions[j];
        // When all values in the cone are equal the weights vanish, and the estimate stays as it
        // is instead of being normalized from zero.
        if (refined.squared_magnitude() <= 0)
          break;
        estimate = refined.normalize();
      }
      // The second fit is centred on the result of the first. If either fails, the estimate
      // reached so far is kept.
      for (int pass = 0; pass < 2; ++pass)
        if (!QuadraticMaximum(estimate, candidates, m_Directions, odf.data(), estimate))
          break;
      return estimate;
    }

  protected:
    void InitData() override
    {
      m_Grid = vorn::TrackingImageGrid(m_Image.GetPointer());
      m_Gfa.assign(m_Grid.GetNumberOfVoxels(), 0.0f);
      for (std::size_t v = 0; v < m_Gfa.size(); ++v)
      {
        double sum = 0, squares = 0;
        for (unsigned int i = 0; i < Count; ++i)
        {
          const double value = m_Image->GetBufferPointer()[v][i];
          sum += value;
          squares += value * value;
        }
        // Empty or non-finite voxels keep the value 0, which also avoids dividing by zero below.
        if (squares <= 0 || !std::isfinite(squares))
          continue;
        const double mean = sum / Count;
        const double variance = squares / Count - mean * mean;
        // The square root of variance over mean square: 0 for a constant ODF, and for values half
        // 0 and half 2 it is sqrt(1 / 2) = 0.71. Rounding can make the variance slightly negative,
        // hence the max.
        m_Gfa[v] = static_cast<float>(std::sqrt(std::max(0.0, variance) / (squares / Count)));
      }
    }

    void UpdateFromParameters() override
    {
      const auto &table = vorn::TrackingOdfDirections();
      m_Directions.clear();
      m_Near.assign(Count, {});
      for (unsigned int i = 0; i < Count; ++i)
      {
        m_Directions.push_back(ApplyFlips(DirectionType(static_cast<float>(table[i][0]),
                                                        static_cast<float>(table[i][1]),
                                                        static_cast<float>(table[i][2]))));
        // Each list contains its own direction and is in ascending order, which fixes the order of
        // the sums in the refinement and the fit. Angles are taken from the table in double
        // precision, before flips.
        for (unsigned int j = 0; j < Count; ++j)
          if (table[i][0] * table[j][0] + table[i][1] * table[j][1] + table[i][2] * table[j][2] >= CandidateDot)
            m_Near[i].push_back(static_cast<int>(j));
      }
    }

  private:
    vorn::TrackingHandlerOdf::OdfImageType::ConstPointer m_Image;
    std::vector<float> m_Gfa;
    std::vector<DirectionType> m_Directions;
    std::vector<std::vector<int>> m_Near;
  };

  bool SameBits(const Direction &a, const Direction &b)
  {
    // Stricter than ==: 0 and -0 count as different, while NaNs with the same bits count as equal.
    return std::memcmp(a.data_block(), b.data_block(), 3 * sizeof(float)) == 0;
  }

  struct Case
  {
    const char *name;
    bool probabilistic;
    float angleDeg;
    bool interpolate;
    bool flipX;
  };
  const Case Cases[] = {
    {"deterministic 45", false, 45, true, false},       {"deterministic 15", false, 15, true, false},
    {"deterministic 90 nearest", false, 90, false, false}, {"deterministic 170 flipped", false, 170, true, true},
    {"probabilistic 45", true, 45, true, false},        {"probabilistic 30 flipped", true, 30, true, true},
  };

  std::shared_ptr<vorn::StreamlineTractographyParameters> CaseParameters(const Case &c)
  {
    auto parameters = FixedSeedParameters();
    parameters->m_Mode = c.probabilistic ? vorn::StreamlineTractographyParameters::PROBABILISTIC
                                         : vorn::StreamlineTractographyParameters::DETERMINISTIC;
    parameters->SetAngularThresholdDeg(c.angleDeg);
    parameters->m_Interpolation = c.interpolate;
    parameters->m_FlipX = c.flipX;
    parameters->m_SharpenOdfs = 3;
    // No streamline is dropped for being short, so those that stop early are compared too.
    parameters->m_MinTractLength = 0;
    return parameters;
  }
} // namespace plain_odf

TEST(TrackingHandlerOdf, ProposesTheDirectionsOfAPlainComputationBitForBit)
{
  // Two crossing tubes, broad lobes (k = 4) so that the cone, not the lobe,
  // often decides; points all over the grid, last directions of every kind:
  // none (a seed), unit ones in every cone cell, and vectors of other lengths;
  // points near the tubes and beyond the grid.
  Phantom phantom = CrossingPhantom();
  auto odfs = MakeOdfImage(phantom, 4);
  for (const plain_odf::Case &c : plain_odf::Cases)
  {
    SCOPED_TRACE(c.name);
    auto parameters = plain_odf::CaseParameters(c);
    vorn::TrackingHandlerOdf handler;
    handler.SetOdfImage(odfs.GetPointer());
    plain_odf::Handler plain(odfs.GetPointer());
    handler.SetParameters(parameters);
    plain.SetParameters(parameters);
    handler.InitForTracking();
    plain.InitForTracking();

    std::mt19937 draw(7);
    std::uniform_real_distribution<float> along(-1.0f, 42.0f), across(1.5f, 8.5f), unit(-1.0f, 1.0f);
    int moving = 0;
    for (int trial = 0; trial < 12000; ++trial)
    {
      vorn::TrackingDataHandler::PointType p;
      p[0] = along(draw);
      p[1] = along(draw);
      p[2] = across(draw);
      plain_odf::Direction last(unit(draw), unit(draw), unit(draw));
      // Of ten trials one has no last direction, one keeps its random length and eight are
      // normalized.
      if (trial % 10 == 0)
        last.fill(0.0f);
      else if (trial % 10 != 1 && last.squared_magnitude() > 0)
        last.normalize();
      // Two engines with the same seed, one for each handler, so neither can shift the other's
      // random numbers.
      std::mt19937 a(trial), b(trial);
      const auto ours = handler.ProposeDirection(p, last, a);
      const auto theirs = plain.ProposeDirection(p, last, b);
      ASSERT_TRUE(plain_odf::SameBits(ours, theirs))
        << "trial " << trial << ": (" << ours << ") against (" << theirs << ")";
      // Equal next numbers show that both handlers consumed the same amount of randomness. A
      // surplus draw would leave this direction equal but change later ones in a tractogram.
      ASSERT_EQ(a(), b()) << "trial " << trial << ": the random streams parted";
      moving += ours.squared_magnitude() > 0;
    }
    EXPECT_GT(moving, 1200); // the comparison covered proposals, not only stops
  }
}

TEST(TrackingHandlerOdf, TracksTheStreamlinesOfAPlainComputationBitForBit)
{
  // The curved phantom deterministic, the crossing one in both modes.
  const std::pair<Phantom, int> runs[] = {{CurvedPhantom(), 3}, {CrossingPhantom(), 0}, {CrossingPhantom(), 5}};
  for (const auto &[phantom, which] : runs)
    {
      const plain_odf::Case &c = plain_odf::Cases[which];
      SCOPED_TRACE(c.name);
      auto odfs = MakeOdfImage(phantom);
      vorn::TrackingHandlerOdf handler;
      handler.SetOdfImage(odfs.GetPointer());
      plain_odf::Handler plain(odfs.GetPointer());
      auto seeds = SparseSeeds(phantom);
      // Each tracker gets a parameter record of its own, so nothing done to one during tracking
      // reaches the other.
      const std::vector<Fiber> ours = Track(handler, plain_odf::CaseParameters(c), seeds.GetPointer());
      const std::vector<Fiber> theirs = Track(plain, plain_odf::CaseParameters(c), seeds.GetPointer());
      ASSERT_EQ(ours.size(), theirs.size());
      EXPECT_GT(ours.size(), 20u);
      for (std::size_t f = 0; f < ours.size(); ++f)
      {
        // The lengths must agree before the points are indexed together.
        ASSERT_EQ(ours[f].size(), theirs[f].size()) << "streamline " << f;
        for (std::size_t j = 0; j < ours[f].size(); ++j)
          ASSERT_EQ(std::memcmp(ours[f][j].GetDataPointer(), theirs[f][j].GetDataPointer(), 3 * sizeof(float)), 0)
            << "streamline " << f << ", point " << j;
      }
    }
}
