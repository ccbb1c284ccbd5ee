/*
 * Gathers the scalar volumes of a 4-D image into one coefficient vector per voxel, the inverse of
 * the exporter's memory layout. SetInputImage only stores the pointer; GenerateData checks the
 * size and buffering, derives the 3-D geometry and copies the values. The result is replaced only
 * at the end of a run, so a run that throws leaves the previous one available.
 */
#ifndef itkShCoefficientImageImporter_hxx
#define itkShCoefficientImageImporter_hxx

#include "itkShCoefficientImageImporter.h"

#include <cstdint>

namespace itk
{
  template <class TPixelType, int ShOrder>
  void ShCoefficientImageImporter<TPixelType, ShOrder>::SetInputImage(typename InputImageType::Pointer image)
  {
    // Only a different pointer counts as a change. The result of the former input stays until the
    // next successful GenerateData.
    if (m_InputImage != image)
    {
      m_InputImage = image;
      this->Modified();
    }
  }

  template <class TPixelType, int ShOrder>
  typename ShCoefficientImageImporter<TPixelType, ShOrder>::CoefficientImageType::Pointer
  ShCoefficientImageImporter<TPixelType, ShOrder>::GetCoefficientImage()
  {
    return m_CoefficientImage;
  }

  template <class TPixelType, int ShOrder>
  void ShCoefficientImageImporter<TPixelType, ShOrder>::GenerateData()
  {
    // A missing input is not an error here: the call returns and any earlier result is kept.
    if (m_InputImage.IsNull())
      return;

    const auto largest = m_InputImage->GetLargestPossibleRegion();
    const auto buffered = m_InputImage->GetBufferedRegion();
    // The vector length is fixed at compile time, so the file must match it exactly: order 4 needs
    // 5 * 6 / 2 = 15 volumes. With fewer, the copy would run past the input buffer; with more, the
    // surplus would be dropped silently.
    if (largest.GetSize(3) != NumberOfCoefficients)
      itkExceptionMacro("The SH file image has " << largest.GetSize(3) << " values on its fourth axis; order "
                                                 << ShOrder << " needs " << NumberOfCoefficients << ".");
    bool fromZero = true;
    for (unsigned int d = 0; d < 4; ++d)
      fromZero = fromZero && buffered.GetIndex(d) == 0 && largest.GetIndex(d) == 0;
    // Voxel i is found by plain offset from the buffer start, which is valid only when the buffer
    // holds the whole image; the output region also starts at index 0.
    if (!fromZero || buffered.GetSize() != largest.GetSize() || m_InputImage->GetBufferPointer() == nullptr)
      itkExceptionMacro("The SH file image must be buffered whole, from index 0 (buffered region "
                        << buffered << ", largest region " << largest << ").");

    const auto spacing4 = m_InputImage->GetSpacing();
    const auto origin4 = m_InputImage->GetOrigin();
    const auto direction4 = m_InputImage->GetDirection();

    typename CoefficientImageType::SpacingType spacing;
    typename CoefficientImageType::PointType origin;
    typename CoefficientImageType::DirectionType direction;
    typename CoefficientImageType::SizeType size;
    for (unsigned int r = 0; r < 3; ++r)
    {
      // Single precision, as the SH files have always been read.
      const float s = static_cast<float>(spacing4[r]);
      const float o = static_cast<float>(origin4[r]);
      spacing[r] = s;
      origin[r] = o;
      size[r] = largest.GetSize(r);
      for (unsigned int c = 0; c < 3; ++c)
        direction(r, c) = direction4(r, c);
    }

    auto coefficients = CoefficientImageType::New();
    coefficients->SetSpacing(spacing);
    coefficients->SetOrigin(origin);
    coefficients->SetDirection(direction);
    coefficients->SetRegions(typename CoefficientImageType::RegionType(size));
    // Every value is written below: no fill first, and the fresh pages are
    // first touched on the threads that write them.
    coefficients->Allocate();

    const std::int64_t voxels = static_cast<std::int64_t>(size[0]) * size[1] * size[2];
    const TPixelType *in = m_InputImage->GetBufferPointer();
    auto *out = coefficients->GetBufferPointer();
    // One static index space over all voxels; each iteration writes one voxel.
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < voxels; ++i)
    {
      auto &vector = out[i];
      // The input keeps each coefficient as a full volume, so consecutive components lie one
      // volume apart: with 1000 voxels, component 3 of voxel 7 is read from 3007.
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(NumberOfCoefficients); ++k)
        vector[k] = in[i + k * voxels];
    }
    m_CoefficientImage = coefficients;
  }
} // namespace itk

#endif
