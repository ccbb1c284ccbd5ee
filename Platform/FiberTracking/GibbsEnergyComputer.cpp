/*
 * Computes the energies a tractography sampler compares when it proposes particles and
 * connections. The constructor fixes the world-to-index matrix and the data scale, SetParameters
 * derives the coefficients, and the energy methods only read them. ExternalEnergy weighs a
 * particle's overlap with its grid neighbours against DataValue, while ConnectionEnergy needs just
 * two particles and the particle length. Grid and interpolator are held as raw pointers and must
 * outlive this object.
 */
#include "GibbsEnergyComputer.h"

#include "vornException.h"

#include <vnl/algo/vnl_matrix_inverse.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

GibbsEnergyComputer::GibbsEnergyComputer(OdfImageType *odf,
                                         MaskImageType *mask,
                                         vorn::ParticleGrid *grid,
                                         SphereInterpolator *interpolator,
                                         Generator *generator)
  : m_Odf(odf), m_Mask(mask), m_Grid(grid), m_Interpolator(interpolator), m_Generator(generator)
{
  if (!odf || !grid || !interpolator || !interpolator->IsInValidState)
    vornThrow() << "Gibbs energy: ODF image, particle grid and a valid sphere interpolator are required.";
  const auto region = odf->GetLargestPossibleRegion();
  vnl_matrix_fixed<double, 3, 3> scaled;
  for (int d = 0; d < 3; ++d)
  {
    m_Size[d] = static_cast<int>(region.GetSize(d));
    m_Origin[d] = static_cast<float>(odf->GetOrigin()[d]);
    for (int r = 0; r < 3; ++r)
      scaled(r, d) = odf->GetDirection()(r, d) * odf->GetSpacing()[d];
  }
  // The columns of the inverted matrix are the voxel axes in world units, so the inverse takes an
  // offset from the origin to a continuous voxel index.
  const vnl_matrix_fixed<double, 3, 3> inverse = vnl_matrix_inverse<double>(scaled.as_ref()).as_matrix();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m_WorldToIndex(r, c) = static_cast<float>(inverse(r, c));
  m_OdfBuffer = reinterpret_cast<const float *>(odf->GetBufferPointer());

  // The data scale: the 99th percentile of the ODF maxima inside the mask.
  const std::size_t voxels = region.GetNumberOfPixels();
  // A mask whose size differs from the ODF image's is ignored, and all voxels then count towards
  // the scale.
  const bool maskOnGrid = mask && mask->GetLargestPossibleRegion().GetSize() == region.GetSize();
  const float *maskBuffer = maskOnGrid ? mask->GetBufferPointer() : nullptr;
  std::vector<float> maxima;
  for (std::size_t v = 0; v < voxels; ++v)
  {
    // Written as a negation so that a NaN in the mask is skipped too.
    if (maskBuffer && !(maskBuffer[v] > 0.5f))
      continue;
    const float *values = m_OdfBuffer + 252 * v;
    const float peak = *std::max_element(values, values + 252);
    if (peak > 0 && std::isfinite(peak))
      maxima.push_back(peak);
  }
  if (!maxima.empty())
  {
    // With 51 maxima the position is 0.99 * 50 = 49.5, cut to 49, the second largest. If that peak
    // is 0.5, the scale becomes 0.02. Without any positive maximum the scale stays 1.
    auto at = maxima.begin() + static_cast<std::ptrdiff_t>(0.99 * (maxima.size() - 1));
    std::nth_element(maxima.begin(), at, maxima.end());
    m_DataScale = Reference / *at;
  }
}

void GibbsEnergyComputer::SetParameters(float particleWeight,
                                        float particleWidth,
                                        float connectionPotential,
                                        float curvatureThreshold,
                                        float inExBalance,
                                        float auxiliary)
{
  m_Weight = particleWeight;
  // Cutoff and stiffness are cached from the grid's particle length and cell size, so this must
  // run again if those change. A width of 0 or less means half a particle length.
  const float sigma = particleWidth > 0 ? particleWidth : 0.5f * m_Grid->GetParticleLength();
  const float cutoff = std::min(3 * sigma, m_Grid->GetCellSize());
  m_Cutoff2 = cutoff * cutoff;
  m_InverseCutoff2 = 1.0f / m_Cutoff2;
  const float length = m_Grid->GetParticleLength();
  m_Stiffness = connectionPotential / (length * length);
  m_CurvatureThreshold = curvatureThreshold;
  // A balance of 2 gives an external factor of 4 * 2 = 8 and an internal one of 4 / 2 = 2; their
  // product stays 16.
  m_External = EnergyScale * std::pow(2.0f, 0.5f * inExBalance);
  m_Internal = EnergyScale * std::pow(2.0f, -0.5f * inExBalance);
  m_Auxiliary = auxiliary;
}

float GibbsEnergyComputer::DataValue(const Vector &pos, const Vector &dir) const
{
  const Vector index = m_WorldToIndex * (pos - m_Origin);
  int base[3];
  float frac[3];
  for (int d = 0; d < 3; ++d)
  {
    const float f = std::floor(index[d]);
    // An index in [-1, 0) is kept because its upper neighbour is still in the image. The negated
    // test also rejects NaN before the cast to int.
    if (!(f >= -1) || f >= m_Size[d])
      return 0;
    base[d] = static_cast<int>(f);
    frac[d] = index[d] - f;
  }
  const SphereInterpolator::Entry &e = m_Interpolator->Lookup(dir);
  float value = 0;
  for (int corner = 0; corner < 8; ++corner)
  {
    int at[3];
    float weight = 1;
    bool inside = true;
    for (int d = 0; d < 3; ++d)
    {
      // Bit d of corner picks the upper neighbour along axis d: corner 5 (binary 101) steps in x
      // and z.
      const int step = (corner >> d) & 1;
      at[d] = base[d] + step;
      weight *= step ? frac[d] : 1 - frac[d];
      inside = inside && at[d] >= 0 && at[d] < m_Size[d];
    }
    // Missing corners count as 0 and the rest are not rescaled, so values fade out over one voxel
    // at the border: at index -0.25 along one axis, the first voxel has weight 0.75.
    if (!inside || weight <= 0)
      continue;
    const float *odf =
      m_OdfBuffer + 252 * ((static_cast<std::size_t>(at[2]) * m_Size[1] + at[1]) * m_Size[0] + at[0]);
    value += weight * (e.weight[0] * odf[e.index[0]] + e.weight[1] * odf[e.index[1]] + e.weight[2] * odf[e.index[2]]);
  }
  return m_DataScale * value;
}

float GibbsEnergyComputer::ExternalEnergy(const Vector &pos, const Vector &dir, int self) const
{
  float overlap = 0;
  m_Grid->ForEachNear(pos, [&](int j) {
    if (j == self)
      return;
    const vorn::Particle &other = m_Grid->GetParticle(j);
    const float r2 = vorn::Distance2(other.pos, pos);
    if (r2 >= m_Cutoff2)
      return;
    const float c = vorn::Dot(other.dir, dir);
    // An aligned neighbour at half the cutoff radius has falloff 0.75 and adds 0.5625. The squared
    // cosine makes dir and -dir equivalent.
    const float falloff = 1 - r2 * m_InverseCutoff2;
    overlap += falloff * falloff * c * c;
  });
  return m_External * (m_Weight * (1 + 2 * overlap) - 2 * DataValue(pos, dir));
}

float GibbsEnergyComputer::ConnectionEnergy(const vorn::Particle &a, int ea, const vorn::Particle &b, int eb) const
{
  const float length = m_Grid->GetParticleLength();
  // With end signs of +1 and -1, parallel directions make a straight joint (cosBend 1); with equal
  // signs, opposite directions do.
  const float cosBend = -vorn::Particle::EndSign(ea) * vorn::Particle::EndSign(eb) * vorn::Dot(a.dir, b.dir);
  if (cosBend < m_CurvatureThreshold)
    return std::numeric_limits<float>::infinity();
  const float d2 = vorn::Distance2(a.EndPoint(ea, 0.5f * length), b.EndPoint(eb, 0.5f * length)) / (length * length);
  const float potential = m_Stiffness * (d2 + m_Auxiliary * (1 - cosBend));
  // A connection lowers the energy while its potential is below 1. With stiffness 10, auxiliary
  // 0.2, d2 0.05 and cosBend 0.9 the potential is 0.7, so the result is -0.003 times m_Internal.
  return m_Internal * Reference * (potential - 1);
}
