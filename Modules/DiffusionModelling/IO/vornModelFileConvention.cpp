/*
 * Converts SH coefficients and peak vectors between their form in memory and their form in model
 * files, and recognises which files need it. SH factors are computed once per coefficient and then
 * applied volume by volume, while the peak functions flip or clear vectors in place. The list-axis
 * pair transposes the buffer between values as the slowest axis and values as the fastest. All the
 * loops work on raw buffers, so the image has to be allocated and filled first.
 */
#include "vornModelFileConvention.h"

#include "vornFileExtension.h"
#include "vornTensorFileLayout.h"

#include <itkNiftiImageIO.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

bool vorn::ModelFileConvention::IsNifti(const itk::ImageIOBase *io)
{
  // A null io gives false, and a class derived from NiftiImageIO gives true.
  return dynamic_cast<const itk::NiftiImageIO *>(io) != nullptr;
}

bool vorn::ModelFileConvention::IsNiftiName(const std::string &path)
{
  for (const char *extension : {".nii", ".nii.gz", ".hdr", ".img", ".img.gz"})
    if (HasFileExtension(path, extension))
      return true;
  return false;
}

std::vector<double> vorn::ModelFileConvention::ShNiftiFactors(unsigned int count,
                                                              ShConvention::SH_CONVENTION convention)
{
  std::vector<double> factors(count, 1.0);
  for (int l = 0;; l += 2)
  {
    // Gives 0, 1 and 6 for l = 0, 2 and 4; with count = 6 the loop therefore ends at l = 4.
    const int first = l * (l + 1) / 2 - l; // the index of (l, -l)
    if (first >= static_cast<int>(count))
      break;
    // The second bound cuts an incomplete last order short: with count = 10, order 4 stops after
    // index 9, at m = -1.
    for (int m = -l; m <= l && first + m + l < static_cast<int>(count); ++m)
    {
      double &factor = factors[static_cast<std::size_t>(first + m + l)];
      // For six coefficients the MRTRIX factors are 1, 0.707, 0.707, 1, 0.707, 0.707, the others
      // 1, 1, -1, 1, -1, 1. An odd negative m leaves -1 as remainder, so the test compares with 0,
      // not 1.
      if (convention == ShConvention::MRTRIX)
        factor = m == 0 ? 1.0 : 1.0 / std::sqrt(2.0);
      else
        factor = m % 2 == 0 ? 1.0 : -1.0;
    }
  }
  return factors;
}

void vorn::ModelFileConvention::ScaleCoefficients(ScalarImage4DType *image,
                                                  const std::vector<double> &factors,
                                                  bool intoMemory)
{
  const auto region = image->GetBufferedRegion();
  const std::size_t volume = region.GetSize(0) * region.GetSize(1) * region.GetSize(2);
  const std::size_t volumes = region.GetSize(3);
  float *values = image->GetBufferPointer();
  // Volumes beyond the end of factors keep their values.
  for (std::size_t j = 0; j < volumes && j < factors.size(); ++j)
  {
    if (factors[j] == 1.0)
      continue;
    // The way in uses the reciprocal, so 0.707 on writing becomes 1.414 on reading.
    const double factor = intoMemory ? 1.0 / factors[j] : factors[j];
    float *begin = values + j * volume;
    // Each value on its own: the same products on any number of threads.
#pragma omp parallel for schedule(static)
    for (std::int64_t v = 0; v < static_cast<std::int64_t>(volume); ++v)
      begin[v] = static_cast<float>(begin[v] * factor);
  }
}

void vorn::ModelFileConvention::SwapLpsRas(ScalarImage4DType *peaks)
{
  const auto region = peaks->GetBufferedRegion();
  const std::size_t volume = region.GetSize(0) * region.GetSize(1) * region.GetSize(2);
  const std::size_t components = region.GetSize(3);
  float *values = peaks->GetBufferPointer();
  for (std::size_t c = 0; c < components; ++c)
  {
    // Component 2 of each triple is z, which both frames share: volumes 0, 1, 3 and 4 are negated,
    // 2 and 5 are kept.
    if (c % 3 == 2)
      continue;
    float *begin = values + c * volume;
    for (std::size_t v = 0; v < volume; ++v)
      begin[v] = -begin[v];
  }
}

void vorn::ModelFileConvention::ZeroAbsentPeaks(ScalarImage4DType *peaks)
{
  const auto region = peaks->GetBufferedRegion();
  const std::size_t volume = region.GetSize(0) * region.GetSize(1) * region.GetSize(2);
  // Rounds down, so volumes after the last full triple are not touched: of 7 volumes, the seventh
  // stays as it is.
  const std::size_t count = region.GetSize(3) / 3;
  float *values = peaks->GetBufferPointer();
  for (std::size_t p = 0; p < count; ++p)
  {
    float *x = values + 3 * p * volume;
    float *y = x + volume;
    float *z = y + volume;
    for (std::size_t v = 0; v < volume; ++v)
      if (!std::isfinite(x[v]) || !std::isfinite(y[v]) || !std::isfinite(z[v]))
        x[v] = y[v] = z[v] = 0.0f;
  }
}

vorn::ModelFileConvention::ListAxisImageType::Pointer vorn::ModelFileConvention::ToListAxis(
  const ScalarImage4DType *image)
{
  // Sizes come from the largest possible region but index the buffer, so the whole image must be
  // in memory.
  const auto size4 = image->GetLargestPossibleRegion().GetSize();
  auto out = ListAxisImageType::New();
  TensorFileLayout::CopySpatialGrid(image, out.GetPointer());
  const std::size_t values = size4[3];
  out->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(values));
  out->Allocate();
  out->SetMetaDataDictionary(image->GetMetaDataDictionary());
  const std::size_t voxels = size4[0] * size4[1] * size4[2];
  const float *in = image->GetBufferPointer();
  float *to = out->GetBufferPointer();
  // With 10 voxels of 3 values, value 1 of voxel 2 moves from index 12 to index 7.
  for (std::size_t v = 0; v < values; ++v)
    for (std::size_t i = 0; i < voxels; ++i)
      to[i * values + v] = in[v * voxels + i];
  return out;
}

vorn::ModelFileConvention::ScalarImage4DType::Pointer vorn::ModelFileConvention::FromListAxis(
  const ListAxisImageType *image)
{
  const auto size3 = image->GetLargestPossibleRegion().GetSize();
  const std::size_t values = image->GetNumberOfComponentsPerPixel();
  auto out = ScalarImage4DType::New();
  // The fourth size must equal the value count before Allocate, because the loops below write
  // values * voxels floats.
  TensorFileLayout::CopySpatialGrid(image, out.GetPointer(), static_cast<unsigned int>(values));
  out->Allocate();
  out->SetMetaDataDictionary(image->GetMetaDataDictionary());
  const std::size_t voxels = size3[0] * size3[1] * size3[2];
  const float *in = image->GetBufferPointer();
  float *to = out->GetBufferPointer();
  // The inverse of the ToListAxis loop: index 7 goes back to index 12 in the same example.
  for (std::size_t v = 0; v < values; ++v)
    for (std::size_t i = 0; i < voxels; ++i)
      to[v * voxels + i] = in[i * values + v];
  return out;
}
