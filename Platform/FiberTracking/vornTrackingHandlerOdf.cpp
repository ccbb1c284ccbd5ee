#include "vornTrackingHandlerOdf.h"

#include "vornTrackingOdfDirections.h"

#include <itkMacro.h>
#include <vnl/vnl_cross.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
  const unsigned int NumberOfDirections = 252;
  // Directions this close to the estimate refine it (the set's neighbours lie 11 to 15 degrees apart).
  const float RefinementDot = static_cast<float>(std::cos(25.0 * M_PI / 180.0));
  // The estimate moves by less than a grid step: directions this close to the
  // grid maximum are all a window around it can hold.
  const double CandidateDot = std::cos(40.0 * M_PI / 180.0);
  const int RefinementPasses = 3;
  const int QuadraticPasses = 2;

  using Direction = vorn::TrackingDataHandler::DirectionType;

  /** Solves the symmetric 6 x 6 system a x = b in place (Gaussian elimination
   *  with partial pivoting); false when it is singular. */
  bool Solve6(double a[6][6], double b[6])
  {
    for (int c = 0; c < 6; ++c)
    {
      int pivot = c;
      for (int r = c + 1; r < 6; ++r)
        if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
          pivot = r;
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

  /** The maximum of the quadratic that fits, in the plane tangent to the
   *  sphere at `centre`, the ODF values of the directions within the window
   *  around it; false where the fit has no maximum inside the window. */
  bool QuadraticMaximum(const Direction &centre,
                        const std::vector<int> &candidates,
                        const std::vector<Direction> &directions,
                        const float *odf,
                        Direction &result)
  {
    const Direction helper = std::abs(centre[0]) < 0.9f ? Direction(1.0f, 0.0f, 0.0f) : Direction(0.0f, 1.0f, 0.0f);
    Direction e1 = vnl_cross_3d(centre, helper);
    e1.normalize();
    const Direction e2 = vnl_cross_3d(centre, e1);
    // A lobe falls off about as exp(-k angle^2): its logarithm is what a
    // quadratic follows, where every value in the window is positive.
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
    if (count < 6 || !Solve6(normal, right))
      return false;
    // f = p0 + p1 u + p2 v + p3 u^2 + p4 u v + p5 v^2: its gradient vanishes where H (u, v) = -(p1, p2).
    const double h00 = 2 * right[3], h01 = right[4], h11 = 2 * right[5];
    const double det = h00 * h11 - h01 * h01;
    if (!(h00 < 0) || !(det > 0))
      return false;
    const double u = (-right[1] * h11 + right[2] * h01) / det, v = (-right[2] * h00 + right[1] * h01) / det;
    const double limit = std::tan(std::acos(static_cast<double>(RefinementDot)));
    if (!(u * u + v * v < limit * limit))
      return false;
    result = centre + static_cast<float>(u) * e1 + static_cast<float>(v) * e2;
    result.normalize();
    return true;
  }
} // namespace

vorn::TrackingHandlerOdf::TrackingHandlerOdf() = default;
vorn::TrackingHandlerOdf::~TrackingHandlerOdf() = default;

void vorn::TrackingHandlerOdf::SetOdfImage(OdfImageType::ConstPointer image)
{
  m_OdfImage = image;
  m_Grid = TrackingImageGrid(image.GetPointer());
  DataModified();
}

void vorn::TrackingHandlerOdf::SetGfaImage(FloatImageType::ConstPointer image)
{
  m_GfaImage = image;
  DataModified();
}

void vorn::TrackingHandlerOdf::SetIsOdfFromTensor(bool fromTensor)
{
  m_IsOdfFromTensor = fromTensor;
}

std::pair<std::string, std::string> vorn::TrackingHandlerOdf::GetModelCode() const
{
  if (m_IsOdfFromTensor)
    return {"sup181_bb01", "Single Tensor"};
  return {"-", "-"};
}

void vorn::TrackingHandlerOdf::InitData()
{
  if (m_OdfImage.IsNull() || m_OdfImage->GetBufferPointer() == nullptr)
    itkGenericExceptionMacro("The ODF tracking handler has no ODF image.");
  m_Grid = TrackingImageGrid(m_OdfImage.GetPointer());
  m_GfaGrid = m_GfaImage ? TrackingImageGrid(m_GfaImage.GetPointer()) : TrackingImageGrid();
  m_Gfa.clear();
  if (m_GfaImage)
    return;
  // Generalised FA: the standard deviation of the ODF over its root mean square.
  const std::size_t n = m_Grid.GetNumberOfVoxels();
  const auto *odfs = m_OdfImage->GetBufferPointer();
  m_Gfa.assign(n, 0.0f);
#pragma omp parallel for schedule(static)
  for (long long voxel = 0; voxel < static_cast<long long>(n); ++voxel)
  {
    const std::size_t v = static_cast<std::size_t>(voxel);
    double sum = 0, squares = 0;
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
    {
      const double value = odfs[v][i];
      sum += value;
      squares += value * value;
    }
    if (squares <= 0 || !std::isfinite(squares))
      continue;
    const double mean = sum / NumberOfDirections;
    const double variance = squares / NumberOfDirections - mean * mean;
    m_Gfa[v] = static_cast<float>(std::sqrt(std::max(0.0, variance) / (squares / NumberOfDirections)));
  }
}

void vorn::TrackingHandlerOdf::UpdateFromParameters()
{
  m_Probabilistic = m_Parameters->m_Mode == StreamlineTractographyParameters::PROBABILISTIC;
  m_Interpolate = m_Parameters->m_Interpolation;
  m_Cutoff = m_Parameters->m_Cutoff;
  m_OdfCutoff = m_Parameters->m_OdfCutoff;
  m_Sharpen = m_Parameters->m_SharpenOdfs;
  m_AngularDot = m_Parameters->GetAngularThresholdDot();

  const auto &table = TrackingOdfDirections();
  m_Directions.resize(NumberOfDirections);
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    m_Directions[i] = ApplyFlips(DirectionType(static_cast<float>(table[i][0]), static_cast<float>(table[i][1]),
                                                     static_cast<float>(table[i][2])));
  if (m_NearDirections.empty())
  {
    m_NearDirections.resize(NumberOfDirections);
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
      for (unsigned int j = 0; j < NumberOfDirections; ++j)
        if (table[i][0] * table[j][0] + table[i][1] * table[j][1] + table[i][2] * table[j][2] >= CandidateDot)
          m_NearDirections[i].push_back(static_cast<int>(j));
  }
}

vorn::TrackingDataHandler::DirectionType vorn::TrackingHandlerOdf::ProposeDirection(
  const PointType &point, const DirectionType &lastDirection, RandomGenerator &random) const
{
  TrackingImageGrid::Neighbourhood n;
  if (!m_Grid.GetNeighbourhood(point, m_Interpolate, n))
    return DirectionType(0.0f);

  float gfa = 0;
  if (m_GfaImage)
    gfa = m_GfaGrid.Sample(m_GfaImage->GetBufferPointer(), point, m_Interpolate);
  else
    for (int k = 0; k < n.count; ++k)
      gfa += n.weight[k] * m_Gfa[n.index[k]];
  if (!(gfa >= m_Cutoff))
    return DirectionType(0.0f);

  std::array<float, NumberOfDirections> odf;
  odf.fill(0.0f);
  const auto *odfs = m_OdfImage->GetBufferPointer();
  for (int k = 0; k < n.count; ++k)
  {
    const auto &voxel = odfs[n.index[k]];
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
      odf[i] += n.weight[k] * voxel[i];
  }
  if (m_IsOdfFromTensor)
  {
    const auto range = std::minmax_element(odf.begin(), odf.end());
    const float low = *range.first, span = *range.second - *range.first;
    if (!(span > 0))
      return DirectionType(0.0f);
    for (float &value : odf)
      value = (value - low) / span;
  }

  const bool hasLast = lastDirection.squared_magnitude() > 0;
  auto inCone = [&](unsigned int i) { return !hasLast || dot_product(m_Directions[i], lastDirection) >= m_AngularDot; };

  if (m_Probabilistic)
  {
    std::array<double, NumberOfDirections> cumulative;
    double total = 0;
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
    {
      if (inCone(i) && odf[i] >= m_OdfCutoff && odf[i] > 0)
        total += std::pow(static_cast<double>(odf[i]), m_Sharpen);
      cumulative[i] = total;
    }
    if (!(total > 0) || !std::isfinite(total))
      return DirectionType(0.0f);
    const double draw = std::uniform_real_distribution<double>(0.0, total)(random);
    const auto chosen = std::upper_bound(cumulative.begin(), cumulative.end(), draw) - cumulative.begin();
    return m_Directions[std::min<std::size_t>(chosen, NumberOfDirections - 1)];
  }

  int best = -1;
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    if (inCone(i) && (best < 0 || odf[i] > odf[best]))
      best = static_cast<int>(i);
  if (best < 0 || !(odf[best] > 0))
    return DirectionType(0.0f);

  // The grid is coarse (about 13 degrees): the values around the maximum,
  // above the lowest of them, pull the direction towards the lobe's centre.
  // A window centred on a grid direction leans towards the side that holds
  // more of the lobe, so it is centred again on each new estimate.
  const std::vector<int> &candidates = m_NearDirections[best];
  DirectionType estimate = m_Directions[best];
  for (int pass = 0; pass < RefinementPasses; ++pass)
  {
    float floor = odf[best];
    for (int j : candidates)
      if (dot_product(m_Directions[j], estimate) >= RefinementDot)
        floor = std::min(floor, odf[j]);
    DirectionType refined(0.0f);
    for (int j : candidates)
      if (dot_product(m_Directions[j], estimate) >= RefinementDot)
        refined += (odf[j] - floor) * m_Directions[j];
    if (refined.squared_magnitude() <= 0)
      break;
    estimate = refined.normalize();
  }
  // The mean still leans by up to a degree where the grid's points lie
  // unevenly around the lobe; the peak of a quadratic fitted around the
  // estimate does not.
  for (int pass = 0; pass < QuadraticPasses; ++pass)
    if (!QuadraticMaximum(estimate, candidates, m_Directions, odf.data(), estimate))
      break;
  return estimate;
}
