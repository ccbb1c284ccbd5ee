/*
 * Proposes streamline directions from an image that stores one or more peak vectors per voxel.
 * ProposeDirection gathers the voxels around a point, lets NearestPeak pick at most one peak from
 * each, and blends the picks by weight. A common reference ties the picks together: the last step
 * or, at a seed, a peak of the heaviest voxel.
 */
#include "vornTrackingHandlerPeaks.h"

#include <itkMacro.h>

#include <cmath>

vorn::TrackingHandlerPeaks::TrackingHandlerPeaks() = default;
vorn::TrackingHandlerPeaks::~TrackingHandlerPeaks() = default;

void vorn::TrackingHandlerPeaks::SetPeakImage(PeakImageType::ConstPointer image)
{
  m_PeakImage = image;
  m_Grid = TrackingImageGrid(image.GetPointer());
  DataModified();
}

void vorn::TrackingHandlerPeaks::InitData()
{
  if (m_PeakImage.IsNull() || m_PeakImage->GetBufferPointer() == nullptr)
    itkGenericExceptionMacro("The peak tracking handler has no peak image.");
  const auto components = m_PeakImage->GetLargestPossibleRegion().GetSize(3);
  if (components == 0 || components % 3 != 0)
    itkGenericExceptionMacro("A peak image holds three components per peak along its fourth axis, not "
                             << components << ".");
  m_Grid = TrackingImageGrid(m_PeakImage.GetPointer());
  m_NumPeaks = static_cast<unsigned int>(components / 3);
}

void vorn::TrackingHandlerPeaks::UpdateFromParameters()
{
  m_Probabilistic = m_Parameters->m_Mode == StreamlineTractographyParameters::PROBABILISTIC;
  m_Interpolate = m_Parameters->m_Interpolation;
  m_Cutoff = m_Parameters->m_Cutoff;
  m_Jitter = m_Parameters->m_PeakJitter;
  m_AngularDot = m_Parameters->GetAngularThresholdDot();
}

vorn::TrackingDataHandler::DirectionType vorn::TrackingHandlerPeaks::NearestPeak(std::size_t voxel,
                                                                                 const DirectionType &reference) const
{
  const float *buffer = m_PeakImage->GetBufferPointer();
  // The fourth axis varies slowest in the buffer: with 1000 voxels, y of peak 1 in voxel 7 is at 7
  // + 1000 * 4 = 4007.
  const std::size_t stride = m_Grid.GetNumberOfVoxels();
  const bool hasReference = reference.squared_magnitude() > 0;
  DirectionType best(0.0f);
  float bestScore = -1;
  for (unsigned int p = 0; p < m_NumPeaks; ++p)
  {
    DirectionType peak(buffer[voxel + stride * (3 * p)], buffer[voxel + stride * (3 * p + 1)],
                       buffer[voxel + stride * (3 * p + 2)]);
    const float length = peak.magnitude();
    // The negated tests also drop NaN lengths, and length > 0 guards the division below when the
    // cutoff is 0.
    if (!(length >= m_Cutoff) || !(length > 0) || !std::isfinite(length))
      continue;
    peak = ApplyFlips(peak);
    float score = length;
    if (hasReference)
    {
      // This is a cosine only for a unit reference. The peak's sign is ignored: -0.9 scores 0.9
      // and the peak is turned round, as opposite picks would cancel in the blend.
      const float cosine = dot_product(peak, reference) / length;
      if (std::abs(cosine) < m_AngularDot)
        continue;
      score = std::abs(cosine);
      if (cosine < 0)
        peak = -peak;
    }
    if (score > bestScore)
    {
      bestScore = score;
      best = peak;
    }
  }
  return best;
}

vorn::TrackingDataHandler::DirectionType vorn::TrackingHandlerPeaks::ProposeDirection(
  const PointType &point, const DirectionType &lastDirection, RandomGenerator &random) const
{
  TrackingImageGrid::Neighbourhood n;
  if (!m_Grid.GetNeighbourhood(point, m_Interpolate, n))
    return DirectionType(0.0f);

  // At the seed the longest peak of the heaviest voxel sets the reference.
  DirectionType reference = lastDirection;
  if (reference.squared_magnitude() <= 0)
  {
    int heaviest = 0;
    for (int k = 1; k < n.count; ++k)
      if (n.weight[k] > n.weight[heaviest])
        heaviest = k;
    reference = NearestPeak(n.index[heaviest], DirectionType(0.0f));
    if (reference.squared_magnitude() <= 0)
      return DirectionType(0.0f);
    reference.normalize();
  }

  // Voxels without a fitting peak add nothing, so the length falls towards the edge of the data.
  DirectionType direction(0.0f);
  for (int k = 0; k < n.count; ++k)
    direction += n.weight[k] * NearestPeak(n.index[k], reference);
  // Picks keep their lengths, so the cutoff acts again: two voxels at weight 0.5, one with a peak
  // of 0.3 and one without, give 0.15, which stops at a cutoff of 0.2.
  const float length = direction.magnitude();
  if (!(length >= m_Cutoff) || !(length > 0))
    return DirectionType(0.0f);
  direction /= length;

  if (m_Probabilistic && m_Jitter > 0)
  {
    // The spread follows each component: a jitter of 0.1 gives 0.8 a deviation of 0.08. Zero
    // components are skipped, since a normal distribution needs a positive deviation.
    for (unsigned int c = 0; c < 3; ++c)
      if (direction[c] != 0)
        direction[c] += std::normal_distribution<float>(0.0f, m_Jitter * std::abs(direction[c]))(random);
    if (direction.squared_magnitude() <= 0)
      return DirectionType(0.0f);
    direction.normalize();
  }
  return direction;
}
