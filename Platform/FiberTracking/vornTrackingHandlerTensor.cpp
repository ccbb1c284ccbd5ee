/*
 * Turns one or more diffusion tensor images into step directions for streamline tracking. InitData
 * does the per-voxel work once: it checks that the images share one grid, then decomposes each
 * tensor into the flat buffers of m_Data. ProposeDirection reads those buffers for the voxels
 * around a point, picks one leading tensor and blends its principal direction with the incoming
 * and the deflected one. InitData must therefore run before a step is asked for. A zero vector
 * means that there is no direction to follow.
 */
#include "vornTrackingHandlerTensor.h"

#include <itkMacro.h>
#include <itkSymmetricEigenAnalysis.h>

#include <cmath>

vorn::TrackingHandlerTensor::TrackingHandlerTensor() = default;
vorn::TrackingHandlerTensor::~TrackingHandlerTensor() = default;

void vorn::TrackingHandlerTensor::AddTensorImage(TensorImageType::ConstPointer image)
{
  if (image.IsNull())
    itkGenericExceptionMacro("AddTensorImage: the tensor image is null.");
  // The first image gives the grid a value before InitData runs; InitData rebuilds it and holds
  // the other images against it.
  if (m_TensorImages.empty())
    m_Grid = TrackingImageGrid(image.GetPointer());
  m_TensorImages.push_back(image);
  DataModified();
}

void vorn::TrackingHandlerTensor::ClearTensorImages()
{
  m_TensorImages.clear();
  m_Grid = TrackingImageGrid();
  DataModified();
}

void vorn::TrackingHandlerTensor::SetFaImage(FloatImageType::ConstPointer image)
{
  // A null image is accepted and brings back the FA computed from the tensors.
  m_FaImage = image;
  DataModified();
}

std::pair<std::string, std::string> vorn::TrackingHandlerTensor::GetModelCode() const
{
  return {"sup181_bb01", "Single Tensor"};
}

void vorn::TrackingHandlerTensor::InitData()
{
  if (m_TensorImages.empty())
    itkGenericExceptionMacro("The tensor tracking handler has no tensor image.");
  m_Grid = TrackingImageGrid(m_TensorImages.front().GetPointer());
  for (const auto &image : m_TensorImages)
    if (!TrackingImageGrid(image.GetPointer()).SameGridAs(m_Grid))
      itkGenericExceptionMacro("All tensor images of one tracking run must share one voxel grid.");
  // The FA image keeps a grid of its own and is sampled by world point, so it need not match the
  // voxels of the tensor images.
  m_FaGrid = m_FaImage ? TrackingImageGrid(m_FaImage.GetPointer()) : TrackingImageGrid();

  const std::size_t n = m_Grid.GetNumberOfVoxels();
  // Starting from empty entries drops the results of an earlier run and keeps m_Data[t] paired
  // with m_TensorImages[t].
  m_Data.assign(m_TensorImages.size(), TensorData());
  for (std::size_t t = 0; t < m_TensorImages.size(); ++t)
  {
    TensorData &data = m_Data[t];
    // Values are interleaved by voxel: the direction of voxel v starts at 3 * v, its tensor at 6 *
    // v.
    data.e1.assign(3 * n, 0.0f);
    data.fa.assign(n, 0.0f);
    data.tensor.assign(6 * n, 0.0f);
    const itk::DiffusionTensor3D<float> *voxels = m_TensorImages[t]->GetBufferPointer();
    if (voxels == nullptr)
      itkGenericExceptionMacro("The tensor image has no voxel buffer.");
#pragma omp parallel for schedule(static)
    // The counter is signed because older OpenMP versions accept no other. Each iteration has its
    // own solver and writes only the entries of its own voxel, so the threads need no lock.
    for (long long voxel = 0; voxel < static_cast<long long>(n); ++voxel)
    {
      const std::size_t v = static_cast<std::size_t>(voxel);
      itk::SymmetricEigenAnalysis<vnl_matrix_fixed<double, 3, 3>, vnl_vector_fixed<double, 3>,
                                  vnl_matrix_fixed<double, 3, 3>>
        eigen(3);
      eigen.SetOrderEigenValues(true);
      const auto &d = voxels[v];
      // A NaN or infinite component becomes 0; otherwise it would spread through the weighted sums
      // into every step taken near this voxel.
      for (unsigned int c = 0; c < 6; ++c)
        data.tensor[6 * v + c] = std::isfinite(d[c]) ? d[c] : 0.0f;
      const float *s = &data.tensor[6 * v];
      vnl_matrix_fixed<double, 3, 3> m;
      m(0, 0) = s[0];
      m(0, 1) = m(1, 0) = s[1];
      m(0, 2) = m(2, 0) = s[2];
      m(1, 1) = s[3];
      m(1, 2) = m(2, 1) = s[4];
      m(2, 2) = s[5];
      vnl_vector_fixed<double, 3> values;
      vnl_matrix_fixed<double, 3, 3> vectors;
      eigen.ComputeEigenValuesAndVectors(m, values, vectors);
      // Eigenvalues ascending; the rows of vectors are the eigenvectors.
      const double mean = (values[0] + values[1] + values[2]) / 3;
      const double norm = values[0] * values[0] + values[1] * values[1] + values[2] * values[2];
      double fa = 0;
      // An all-zero tensor keeps FA 0 instead of dividing by zero. Eigenvalues 0, 0, 3 have mean
      // 1, dev 1 + 1 + 4 = 6 and norm 9, so FA = sqrt(1.5 * 6 / 9) = 1; three equal eigenvalues
      // give 0.
      if (norm > 0)
      {
        const double dev = (values[0] - mean) * (values[0] - mean) + (values[1] - mean) * (values[1] - mean) +
                           (values[2] - mean) * (values[2] - mean);
        fa = std::sqrt(1.5 * dev / norm);
      }
      data.fa[v] = static_cast<float>(fa);
      // With ascending order, row 2 belongs to the largest eigenvalue and so is the principal
      // direction.
      for (unsigned int c = 0; c < 3; ++c)
        data.e1[3 * v + c] = static_cast<float>(vectors(2, c));
    }
  }
}

void vorn::TrackingHandlerTensor::UpdateFromParameters()
{
  m_f = m_Parameters->m_f;
  m_g = m_Parameters->m_g;
  m_Cutoff = m_Parameters->m_Cutoff;
  m_Interpolate = m_Parameters->m_Interpolation;
}

vorn::TrackingDataHandler::DirectionType vorn::TrackingHandlerTensor::ProposeDirection(
  const PointType &point, const DirectionType &lastDirection, RandomGenerator &) const
{
  TrackingImageGrid::Neighbourhood n;
  if (!m_Grid.GetNeighbourhood(point, m_Interpolate, n))
    return DirectionType(0.0f);
  const bool hasLast = lastDirection.squared_magnitude() > 0;
  // -1 marks that no FA image was given. A point outside a given image samples as 0, which still
  // counts as given.
  const float givenFa = m_FaImage ? m_FaGrid.Sample(m_FaImage->GetBufferPointer(), point, m_Interpolate) : -1.0f;

  // The leading tensor and its interpolated principal direction.
  int best = -1;
  // Lower than any real score, so the first tensor that passes the cutoff is taken; on a tie the
  // earlier tensor stays.
  float bestScore = -1;
  DirectionType bestE1(0.0f);
  for (std::size_t t = 0; t < m_Data.size(); ++t)
  {
    const TensorData &data = m_Data[t];
    float fa = 0;
    DirectionType e1(0.0f);
    // Eigenvectors have no sign: align each with the last step, or with the
    // heaviest voxel's at the seed.
    DirectionType reference = lastDirection;
    if (!hasLast)
    {
      int heaviest = 0;
      for (int k = 1; k < n.count; ++k)
        if (n.weight[k] > n.weight[heaviest])
          heaviest = k;
      reference = DirectionType(&data.e1[3 * n.index[heaviest]]);
    }
    for (int k = 0; k < n.count; ++k)
    {
      // Weighed by anisotropy too: the eigenvector of a (nearly) isotropic
      // voxel points anywhere.
      const float *e = &data.e1[3 * n.index[k]];
      const float voxelFa = data.fa[n.index[k]];
      const float sign = (e[0] * reference[0] + e[1] * reference[1] + e[2] * reference[2]) < 0 ? -1.0f : 1.0f;
      for (unsigned int c = 0; c < 3; ++c)
        e1[c] += sign * n.weight[k] * voxelFa * e[c];
      fa += n.weight[k] * voxelFa;
    }
    // The given FA decides the cutoff, while the voxel weights above still use the FA computed
    // from the tensors.
    if (givenFa >= 0)
      fa = givenFa;
    // The sum is zero when all the voxels have FA 0, and must be rejected before it is normalised.
    if (fa < m_Cutoff || e1.squared_magnitude() <= 0)
      continue;
    e1.normalize();
    const float score = hasLast ? std::abs(dot_product(e1, lastDirection)) : fa;
    if (score > bestScore)
    {
      bestScore = score;
      best = static_cast<int>(t);
      bestE1 = e1;
    }
  }
  if (best < 0)
    return DirectionType(0.0f);

  DirectionType e1 = ApplyFlips(bestE1);
  const DirectionType in = hasLast ? lastDirection : e1;
  // The flips can change which way e1 points, so its sign is settled again here. At the seed both
  // vectors are equal and nothing changes.
  if (dot_product(e1, in) < 0)
    e1 = -e1;
  // The blend would reduce to e1 at f = 1, so the tensor interpolation is skipped.
  if (m_f >= 1)
    return e1;

  // The tensor deflection of the incoming direction.
  float s[6] = {0, 0, 0, 0, 0, 0};
  // Only the leading tensor is interpolated, component by component and with the plain trilinear
  // weights, without FA.
  for (int k = 0; k < n.count; ++k)
    for (unsigned int c = 0; c < 6; ++c)
      s[c] += n.weight[k] * m_Data[best].tensor[6 * n.index[k] + c];
  // The flipped data's tensor is F D F: flip in, deflect, flip out (a flip is its own inverse).
  const DirectionType local = ApplyFlips(in);
  DirectionType deflected(s[0] * local[0] + s[1] * local[1] + s[2] * local[2],
                          s[1] * local[0] + s[3] * local[1] + s[4] * local[2],
                          s[2] * local[0] + s[4] * local[1] + s[5] * local[2]);
  // A zero product stays zero instead of being normalised, and then adds nothing to the blend.
  if (deflected.squared_magnitude() > 0)
  {
    deflected = ApplyFlips(deflected.normalize());
    if (dot_product(deflected, in) < 0)
      deflected = -deflected;
  }
  // With f = 0.5, g = 0, e1 = (0, 1, 0) and in = (1, 0, 0) this gives (0.5, 0.5, 0), returned as
  // about (0.71, 0.71, 0).
  DirectionType v = m_f * e1 + (1 - m_f) * ((1 - m_g) * in + m_g * deflected);
  // Reached, for example, with f = 0 and g = 1 when the deflection is zero.
  if (v.squared_magnitude() <= 0)
    return DirectionType(0.0f);
  return v.normalize();
}
