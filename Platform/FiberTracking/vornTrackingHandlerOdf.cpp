#include "vornTrackingHandlerOdf.h"

#include "vornTrackingOdfDirections.h"

#include <itkMacro.h>
#include <vnl/vnl_cross.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>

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

  /** a . b summed as vnl sums it (from 0, component by component), inline:
   *  vnl's own call costs more than the product where it runs per direction. */
  inline float Dot(const Direction &a, const Direction &b)
  {
    float sum = 0;
    sum += a[0] * b[0];
    sum += a[1] * b[1];
    sum += a[2] * b[2];
    return sum;
  }

  /** Solves the symmetric 6 x 6 system a x = b in place (Gaussian elimination
   *  with partial pivoting); false when it is singular. */
  bool Solve6(double a[6][6], double b[6])
  {
    // Rows are swapped by their pointers, with the same arithmetic as on the rows.
    double *row[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
#pragma GCC unroll 6
    for (int c = 0; c < 6; ++c)
    {
      int pivot = c;
      for (int r = c + 1; r < 6; ++r)
        if (std::abs(row[r][c]) > std::abs(row[pivot][c]))
          pivot = r;
      if (!(std::abs(row[pivot][c]) > 1e-12))
        return false;
      std::swap(row[c], row[pivot]);
      std::swap(b[c], b[pivot]);
      const double *top = row[c];
#pragma GCC unroll 6
      for (int r = c + 1; r < 6; ++r)
      {
        double *target = row[r];
        const double f = target[c] / top[c];
#pragma GCC unroll 6
        for (int k = c; k < 6; ++k)
          target[k] -= f * top[k];
        b[r] -= f * b[c];
      }
    }
#pragma GCC unroll 6
    for (int r = 5; r >= 0; --r)
    {
#pragma GCC unroll 6
      for (int k = r + 1; k < 6; ++k)
        b[r] -= row[r][k] * b[k];
      b[r] /= row[r][r];
    }
    return true;
  }

  /** The directions near one grid direction, coordinates side by side. */
  struct WindowRows
  {
    const int *index;
    const float *x, *y, *z;
    int count;
  };

  /** The cosines of a window's directions with e, summed as Dot sums them. */
  inline void WindowCosines(const WindowRows &w, const float e[3], float *__restrict cosine)
  {
    const float *__restrict x = w.x, *__restrict y = w.y, *__restrict z = w.z;
    const float e0 = e[0], e1 = e[1], e2 = e[2];
#pragma omp simd
    for (int m = 0; m < w.count; ++m)
    {
      float sum = 0;
      sum += x[m] * e0;
      sum += y[m] * e1;
      sum += z[m] * e2;
      cosine[m] = sum;
    }
  }

  const double RefinementLimit = std::tan(std::acos(static_cast<double>(RefinementDot)));

  /** The maximum of the quadratic that fits, in the plane tangent to the
   *  sphere at `centre`, the ODF values of the directions within the window
   *  around it; false where the fit has no maximum inside the window.
   *  `logs` caches the logarithms of the window's first 64 values, those
   *  whose bit is set in `known`. */
  bool QuadraticMaximum(const Direction &centre, const WindowRows &window, const float *odf, double *logs,
                        std::uint64_t &known, Direction &result)
  {
    const Direction helper = std::abs(centre[0]) < 0.9f ? Direction(1.0f, 0.0f, 0.0f) : Direction(0.0f, 1.0f, 0.0f);
    Direction e1 = vnl_cross_3d(centre, helper);
    e1.normalize();
    const Direction e2 = vnl_cross_3d(centre, e1);
    const float c0[3] = {centre[0], centre[1], centre[2]};
    const float c1[3] = {e1[0], e1[1], e1[2]};
    const float c2[3] = {e2[0], e2[1], e2[2]};
    float cosine[NumberOfDirections], along1[NumberOfDirections], along2[NumberOfDirections];
    WindowCosines(window, c0, cosine);
    // A lobe falls off about as exp(-k angle^2): its logarithm is what a
    // quadratic follows, where every value in the window is positive.
    bool logarithmic = true;
    for (int m = 0; m < window.count; ++m)
      if (cosine[m] >= RefinementDot && !(odf[window.index[m]] > 0))
        logarithmic = false;
    WindowCosines(window, c1, along1);
    WindowCosines(window, c2, along2);
    // The normal matrix is symmetric: its upper triangle is summed, the lower copied.
    double normal[6][6] = {}, right[6] = {};
    int count = 0;
    for (int m = 0; m < window.count; ++m)
    {
      const float c = cosine[m];
      if (c < RefinementDot)
        continue;
      const float amplitude = odf[window.index[m]];
      double value = amplitude;
      if (logarithmic)
      {
        if (m >= 64)
          value = std::log(static_cast<double>(amplitude));
        else
        {
          const std::uint64_t bit = std::uint64_t(1) << m;
          if (!(known & bit))
          {
            logs[m] = std::log(static_cast<double>(amplitude));
            known |= bit;
          }
          value = logs[m];
        }
      }
      const double u = along1[m] / c, v = along2[m] / c;
      const double t[6] = {1, u, v, u * u, u * v, v * v};
#pragma GCC unroll 6
      for (int r = 0; r < 6; ++r)
      {
#pragma GCC unroll 6
        for (int k = r; k < 6; ++k)
          normal[r][k] += t[r] * t[k];
        right[r] += t[r] * value;
      }
      ++count;
    }
    if (count < 6)
      return false;
    for (int r = 1; r < 6; ++r)
      for (int k = 0; k < r; ++k)
        normal[r][k] = normal[k][r];
    if (!Solve6(normal, right))
      return false;
    // f = p0 + p1 u + p2 v + p3 u^2 + p4 u v + p5 v^2: its gradient vanishes where H (u, v) = -(p1, p2).
    const double h00 = 2 * right[3], h01 = right[4], h11 = 2 * right[5];
    const double det = h00 * h11 - h01 * h01;
    if (!(h00 < 0) || !(det > 0))
      return false;
    const double u = (-right[1] * h11 + right[2] * h01) / det, v = (-right[2] * h00 + right[1] * h01) / det;
    if (!(u * u + v * v < RefinementLimit * RefinementLimit))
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

vorn::TrackingHandlerOdf::VoxelMaskType::Pointer vorn::TrackingHandlerOdf::ReadableVoxels(
  const FloatImageType *mask, const itk::ImageBase<3> *grid)
{
  if (mask == nullptr || grid == nullptr || !TrackingImageGrid(mask).SameGridAs(TrackingImageGrid(grid)) ||
      mask->GetBufferedRegion() != mask->GetLargestPossibleRegion())
    return nullptr;
  auto readable = VoxelMaskType::New();
  readable->SetRegions(grid->GetLargestPossibleRegion());
  readable->SetOrigin(grid->GetOrigin());
  readable->SetSpacing(grid->GetSpacing());
  readable->SetDirection(grid->GetDirection());
  readable->Allocate(true);
  const auto size = readable->GetLargestPossibleRegion().GetSize();
  const long nx = static_cast<long>(size[0]), ny = static_cast<long>(size[1]), nz = static_cast<long>(size[2]);
  const float *inside = mask->GetBufferPointer();
  unsigned char *out = readable->GetBufferPointer();
  for (long z = 0; z < nz; ++z)
    for (long y = 0; y < ny; ++y)
      for (long x = 0; x < nx; ++x)
      {
        if (!(inside[x + nx * (y + ny * z)] >= 0.5f))
          continue;
        for (long k = std::max(0L, z - 1); k <= std::min(nz - 1, z + 1); ++k)
          for (long j = std::max(0L, y - 1); j <= std::min(ny - 1, y + 1); ++j)
            for (long i = std::max(0L, x - 1); i <= std::min(nx - 1, x + 1); ++i)
              out[i + nx * (j + ny * k)] = 1;
      }
  return readable;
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
  m_DirectionRows.resize(3 * NumberOfDirections);
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    for (unsigned int c = 0; c < 3; ++c)
      m_DirectionRows[c * NumberOfDirections + i] = m_Directions[i][c];
  BuildCones();
  // Per grid direction, the directions a refinement window around it may
  // hold, with their (flipped) coordinates side by side.
  m_Windows.assign(NumberOfDirections, Window());
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    for (unsigned int j = 0; j < NumberOfDirections; ++j)
      if (table[i][0] * table[j][0] + table[i][1] * table[j][1] + table[i][2] * table[j][2] >= CandidateDot)
      {
        Window &w = m_Windows[i];
        w.index.push_back(static_cast<int>(j));
        w.x.push_back(m_Directions[j][0]);
        w.y.push_back(m_Directions[j][1]);
        w.z.push_back(m_Directions[j][2]);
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

  alignas(32) float odf[NumberOfDirections];
  BlendOdfs(n, odf);
  if (m_IsOdfFromTensor)
  {
    const auto range = std::minmax_element(odf, odf + NumberOfDirections);
    const float low = *range.first, span = *range.second - *range.first;
    if (!(span > 0))
      return DirectionType(0.0f);
    for (float &value : odf)
      value = (value - low) / span;
  }

  // The directions within the angular threshold of the last step: those of
  // the cone cell the last step points into, tested one by one, in index
  // order, so that the first of equal maxima wins as in a search of all; a
  // seed (no last step) has every direction in its cone.
  const bool hasLast = lastDirection.squared_magnitude() > 0;
  const std::uint8_t *cone = m_AllDirections.data();
  int coneSize = static_cast<int>(NumberOfDirections);
  alignas(32) float cosine[NumberOfDirections];
  if (hasLast)
  {
    const float l[3] = {lastDirection[0], lastDirection[1], lastDirection[2]};
    const int cell = ConeCell(l);
    if (cell >= 0)
    {
      cone = m_ConeMembers.data() + m_ConeStart[cell];
      coneSize = static_cast<int>(m_ConeStart[cell + 1] - m_ConeStart[cell]);
    }
    const float *x = m_DirectionRows.data(), *y = x + NumberOfDirections, *z = y + NumberOfDirections;
    for (int m = 0; m < coneSize; ++m)
    {
      const unsigned int i = cone[m];
      float sum = 0;
      sum += x[i] * l[0];
      sum += y[i] * l[1];
      sum += z[i] * l[2];
      cosine[m] = sum;
    }
  }
  auto inCone = [&](int m) { return !hasLast || cosine[m] >= m_AngularDot; };

  if (m_Probabilistic)
  {
    // The draw's direction is the first whose running sum exceeds it, as an
    // upper bound over the running sums of all directions finds it.
    double cumulative[NumberOfDirections];
    double total = 0;
    for (int m = 0; m < coneSize; ++m)
    {
      const float value = odf[cone[m]];
      if (inCone(m) && value >= m_OdfCutoff && value > 0)
        total += std::pow(static_cast<double>(value), m_Sharpen);
      cumulative[m] = total;
    }
    if (!(total > 0) || !std::isfinite(total))
      return DirectionType(0.0f);
    const double draw = std::uniform_real_distribution<double>(0.0, total)(random);
    const auto chosen = std::upper_bound(cumulative, cumulative + coneSize, draw) - cumulative;
    return m_Directions[chosen < coneSize ? cone[chosen] : NumberOfDirections - 1];
  }

  int best = -1;
  for (int m = 0; m < coneSize; ++m)
  {
    const int i = cone[m];
    if (inCone(m) && (best < 0 || odf[i] > odf[best]))
      best = i;
  }
  if (best < 0 || !(odf[best] > 0))
    return DirectionType(0.0f);

  // The grid is coarse (about 13 degrees): the values around the maximum,
  // above the lowest of them, pull the direction towards the lobe's centre.
  // A window centred on a grid direction leans towards the side that holds
  // more of the lobe, so it is centred again on each new estimate.
  const Window &near = m_Windows[best];
  const WindowRows window{near.index.data(), near.x.data(), near.y.data(), near.z.data(),
                          static_cast<int>(near.index.size())};
  float nearCosine[NumberOfDirections];
  DirectionType estimate = m_Directions[best];
  for (int pass = 0; pass < RefinementPasses; ++pass)
  {
    const float e[3] = {estimate[0], estimate[1], estimate[2]};
    WindowCosines(window, e, nearCosine);
    float floor = odf[best];
    for (int m = 0; m < window.count; ++m)
      if (nearCosine[m] >= RefinementDot)
        floor = std::min(floor, odf[window.index[m]]);
    float refined[3] = {0, 0, 0};
    for (int m = 0; m < window.count; ++m)
      if (nearCosine[m] >= RefinementDot)
      {
        const float weight = odf[window.index[m]] - floor;
        refined[0] += weight * window.x[m];
        refined[1] += weight * window.y[m];
        refined[2] += weight * window.z[m];
      }
    DirectionType sum(refined[0], refined[1], refined[2]);
    if (sum.squared_magnitude() <= 0)
      break;
    estimate = sum.normalize();
  }
  // The mean still leans by up to a degree where the grid's points lie
  // unevenly around the lobe; the peak of a quadratic fitted around the
  // estimate does not.
  double logs[64];
  std::uint64_t known = 0;
  for (int pass = 0; pass < QuadraticPasses; ++pass)
    if (!QuadraticMaximum(estimate, window, odf, logs, known, estimate))
      break;
  return estimate;
}

int vorn::TrackingHandlerOdf::ConeCell(const float l[3]) const
{
  // A cube around the sphere, ConeCells x ConeCells cells a face: the face of
  // the largest component, the cell of the other two over it.
  const float ax = std::abs(l[0]), ay = std::abs(l[1]), az = std::abs(l[2]);
  // Cells hold the cones of unit directions only.
  const float squared = l[0] * l[0] + l[1] * l[1] + l[2] * l[2];
  if (!(std::abs(squared - 1.0f) < 1e-4f))
    return -1;
  int axis = 0;
  if (ay > ax && ay >= az)
    axis = 1;
  else if (az > ax && az > ay)
    axis = 2;
  const float major = std::abs(l[axis]);
  const float u = l[(axis + 1) % 3] / major, v = l[(axis + 2) % 3] / major;
  const int face = 2 * axis + (l[axis] < 0 ? 1 : 0);
  const int iu = std::min(ConeCells - 1, std::max(0, static_cast<int>((u + 1.0f) * 0.5f * ConeCells)));
  const int iv = std::min(ConeCells - 1, std::max(0, static_cast<int>((v + 1.0f) * 0.5f * ConeCells)));
  return (face * ConeCells + iu) * ConeCells + iv;
}

void vorn::TrackingHandlerOdf::BuildCones()
{
  // Every unit direction in a cell lies within the cell's radius of its
  // centre, so the directions within the threshold of it lie within the
  // threshold plus that radius of the centre (a thousandth of a radian more
  // for rounding).
  const double threshold = std::acos(std::max(-1.0, std::min(1.0, static_cast<double>(m_AngularDot))));
  m_AllDirections.resize(NumberOfDirections);
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    m_AllDirections[i] = static_cast<std::uint8_t>(i);
  const int cells = 6 * ConeCells * ConeCells;
  m_ConeStart.assign(1, 0);
  m_ConeMembers.clear();
  auto point = [](int axis, int sign, double u, double v) {
    double p[3];
    p[axis] = sign;
    p[(axis + 1) % 3] = u;
    p[(axis + 2) % 3] = v;
    const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return std::array<double, 3>{{p[0] / n, p[1] / n, p[2] / n}};
  };
  for (int cell = 0; cell < cells; ++cell)
  {
    const int iv = cell % ConeCells, iu = (cell / ConeCells) % ConeCells, face = cell / (ConeCells * ConeCells);
    const int axis = face / 2, sign = (face % 2) ? -1 : 1;
    const double u0 = -1.0 + 2.0 * iu / ConeCells, u1 = -1.0 + 2.0 * (iu + 1) / ConeCells;
    const double v0 = -1.0 + 2.0 * iv / ConeCells, v1 = -1.0 + 2.0 * (iv + 1) / ConeCells;
    const auto centre = point(axis, sign, 0.5 * (u0 + u1), 0.5 * (v0 + v1));
    double radius = 0;
    for (const auto &corner : {point(axis, sign, u0, v0), point(axis, sign, u0, v1), point(axis, sign, u1, v0),
                               point(axis, sign, u1, v1)})
    {
      const double c = centre[0] * corner[0] + centre[1] * corner[1] + centre[2] * corner[2];
      radius = std::max(radius, std::acos(std::min(1.0, c)));
    }
    const double reach = threshold + radius + 1e-3;
    const double limit = reach >= M_PI ? -2.0 : std::cos(reach);
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
    {
      const double c = centre[0] * m_Directions[i][0] + centre[1] * m_Directions[i][1] + centre[2] * m_Directions[i][2];
      if (c >= limit)
        m_ConeMembers.push_back(static_cast<std::uint8_t>(i));
    }
    m_ConeStart.push_back(static_cast<std::uint32_t>(m_ConeMembers.size()));
  }
}

void vorn::TrackingHandlerOdf::BlendOdfs(const TrackingImageGrid::Neighbourhood &n, float *odf) const
{
  // Rows of 252 floats, one per voxel, side by side in the buffer. Each value
  // is summed over the voxels in their order, from 0, as a plain loop sums
  // it; the loop runs over the directions, so it vectorises.
  const float *rows = m_OdfImage->GetBufferPointer()->GetDataPointer();
  float *__restrict out = odf;
  if (n.count == 8)
  {
    const float *__restrict r0 = rows + n.index[0] * NumberOfDirections;
    const float *__restrict r1 = rows + n.index[1] * NumberOfDirections;
    const float *__restrict r2 = rows + n.index[2] * NumberOfDirections;
    const float *__restrict r3 = rows + n.index[3] * NumberOfDirections;
    const float *__restrict r4 = rows + n.index[4] * NumberOfDirections;
    const float *__restrict r5 = rows + n.index[5] * NumberOfDirections;
    const float *__restrict r6 = rows + n.index[6] * NumberOfDirections;
    const float *__restrict r7 = rows + n.index[7] * NumberOfDirections;
    const float *w = n.weight;
    const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5], w6 = w[6], w7 = w[7];
#pragma omp simd
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
    {
      float sum = 0;
      sum += w0 * r0[i];
      sum += w1 * r1[i];
      sum += w2 * r2[i];
      sum += w3 * r3[i];
      sum += w4 * r4[i];
      sum += w5 * r5[i];
      sum += w6 * r6[i];
      sum += w7 * r7[i];
      out[i] = sum;
    }
    return;
  }
  for (unsigned int i = 0; i < NumberOfDirections; ++i)
    out[i] = 0;
  for (int k = 0; k < n.count; ++k)
  {
    const float *__restrict row = rows + n.index[k] * NumberOfDirections;
    const float w = n.weight[k];
#pragma omp simd
    for (unsigned int i = 0; i < NumberOfDirections; ++i)
      out[i] += w * row[i];
  }
}
