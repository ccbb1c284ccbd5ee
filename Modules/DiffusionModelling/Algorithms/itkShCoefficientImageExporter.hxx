/*
 * Rearranges an image of coefficient vectors into a 4-D scalar image, with one whole 3-D volume
 * per coefficient along the fourth axis. The caller sets the input, calls GenerateData directly
 * and then fetches the result, which is null until a first run succeeds. Each run builds a fresh
 * image, so one handed out earlier is not overwritten.
 */
#ifndef itkShCoefficientImageExporter_hxx
#define itkShCoefficientImageExporter_hxx

#include "itkShCoefficientImageExporter.h"

#include <cstdint>

namespace itk
{
  template <class TPixelType, int ShOrder>
  void ShCoefficientImageExporter<TPixelType, ShOrder>::SetInputImage(typename InputImageType::Pointer image)
  {
    // Setting the same pointer again leaves the modification time alone. A new input does not
    // clear the previous result, which GetOutputImage returns until GenerateData runs again.
    if (m_InputImage != image)
    {
      m_InputImage = image;
      this->Modified();
    }
  }

  template <class TPixelType, int ShOrder>
  typename ShCoefficientImageExporter<TPixelType, ShOrder>::OutputImageType::Pointer
  ShCoefficientImageExporter<TPixelType, ShOrder>::GetOutputImage()
  {
    return m_OutputImage;
  }

  template <class TPixelType, int ShOrder>
  void ShCoefficientImageExporter<TPixelType, ShOrder>::GenerateData()
  {
    if (m_InputImage.IsNull())
      return;

    const auto largest = m_InputImage->GetLargestPossibleRegion();
    const auto buffered = m_InputImage->GetBufferedRegion();
    bool fromZero = true;
    for (unsigned int d = 0; d < 3; ++d)
      fromZero = fromZero && buffered.GetIndex(d) == 0 && largest.GetIndex(d) == 0;
    // The copy below indexes the raw buffer by voxel number, so a partial buffer would make it
    // read past the end, and the output, which starts at index 0, would lose a shifted start
    // index.
    if (!fromZero || buffered.GetSize() != largest.GetSize() || m_InputImage->GetBufferPointer() == nullptr)
      itkExceptionMacro("The SH coefficient image must be buffered whole, from index 0 (buffered region "
                        << buffered << ", largest region " << largest << ").");

    const auto spacing3 = m_InputImage->GetSpacing();
    const auto origin3 = m_InputImage->GetOrigin();
    const auto direction3 = m_InputImage->GetDirection();

    typename OutputImageType::SpacingType spacing;
    typename OutputImageType::PointType origin;
    typename OutputImageType::DirectionType direction;
    typename OutputImageType::SizeType size;
    // The loop fills only the spatial 3x3 block, so the fourth row and column stay those of the
    // identity.
    direction.SetIdentity();
    for (unsigned int r = 0; r < 3; ++r)
    {
      spacing[r] = spacing3[r];
      // The file keeps the origin in single precision, as it was always written.
      const float o = static_cast<float>(origin3[r]);
      origin[r] = o;
      size[r] = largest.GetSize(r);
      for (unsigned int c = 0; c < 3; ++c)
        direction(r, c) = direction3(r, c);
    }
    spacing[3] = 1.0;
    origin[3] = 0.0;
    size[3] = NumberOfCoefficients;

    auto output = OutputImageType::New();
    output->SetSpacing(spacing);
    output->SetOrigin(origin);
    output->SetDirection(direction);
    output->SetRegions(typename OutputImageType::RegionType(size));
    output->Allocate(true);

    const std::int64_t s0 = size[0], s1 = size[1], s2 = size[2];
    const std::int64_t voxels = s0 * s1 * s2;
    const auto *in = m_InputImage->GetBufferPointer();
    TPixelType *out = output->GetBufferPointer();
    // One static index space over all voxels: each iteration writes its own N
    // output values and only reads the input.
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < voxels; ++i)
    {
      const auto &coefficients = in[i];
      // Component k of voxel i goes to volume k: with 1000 voxels, component 2 of voxel 7 lands at
      // 2007.
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(NumberOfCoefficients); ++k)
        out[i + k * voxels] = coefficients[k];
    }
    m_OutputImage = output;
  }
} // namespace itk

#endif
