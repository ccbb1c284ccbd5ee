/*
 * Computes a centred, unnormalised two-dimensional DFT in one of two ways. In the FFT case the
 * whole result is computed in double precision before the threads start, and they only copy their
 * pixels out of that shared buffer. In the direct case the buffer stays empty and each thread sums
 * over the whole input for every pixel of its own region.
 */
#ifndef itkDftImageFilter_hxx
#define itkDftImageFilter_hxx

#include "itkDftImageFilter.h"
#include "itkSimulationFft.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <cmath>

namespace itk
{
  template <class TScalar>
  DftImageFilter<TScalar>::DftImageFilter()
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TScalar>
  void DftImageFilter<TScalar>::BeforeThreadedGenerateData()
  {
    // The vector is a member, so a result from an earlier run has to go before new samples are
    // appended.
    m_Transformed.clear();
    if (!m_UseFft)
      return;
    const ComplexImageType *input = this->GetInput();
    const auto region = input->GetLargestPossibleRegion();
    const std::size_t nx = region.GetSize(0), ny = region.GetSize(1);
    m_Transformed.reserve(nx * ny);
    for (ImageRegionConstIterator<ComplexImageType> it(input, region); !it.IsAtEnd(); ++it)
      m_Transformed.emplace_back(it.Get().real(), it.Get().imag());
    if (m_Transformed.empty())
      return;
    // Both passes work in place on the same buffer, the second on the result of the first.
    SimulationFft::CentredNegative(m_Transformed, nx, ny, true);
    SimulationFft::CentredNegative(m_Transformed, nx, ny, false);
  }

  template <class TScalar>
  void DftImageFilter<TScalar>::DynamicThreadedGenerateData(const OutputImageRegionType &outputRegion)
  {
    const ComplexImageType *input = this->GetInput();
    ComplexImageType *output = this->GetOutput();
    const auto largest = output->GetLargestPossibleRegion();
    ImageRegionIteratorWithIndex<ComplexImageType> out(output, outputRegion);
    if (m_UseFft)
    {
      for (; !out.IsAtEnd(); ++out)
      {
        const auto &index = out.GetIndex();
        // The buffer starts at the region's first pixel, so its start index is subtracted. With
        // width 4 and start (0, 0), pixel (1, 2) is at 2 * 4 + 1 = 9.
        const std::size_t offset = static_cast<std::size_t>(index[1] - largest.GetIndex(1)) * largest.GetSize(0) +
                                   static_cast<std::size_t>(index[0] - largest.GetIndex(0));
        const auto &value = m_Transformed[offset];
        out.Set(std::complex<TScalar>(static_cast<TScalar>(value.real()), static_cast<TScalar>(value.imag())));
      }
      return;
    }

    const float nx = static_cast<float>(largest.GetSize(0));
    const float ny = static_cast<float>(largest.GetSize(1));
    const float hx = SimulationFft::Centre(nx);
    const float hy = SimulationFft::Centre(ny);
    const auto inputRegion = input->GetLargestPossibleRegion();
    for (; !out.IsAtEnd(); ++out)
    {
      const float xn = (static_cast<float>(out.GetIndex()[0]) - hx) / nx;
      const float yn = (static_cast<float>(out.GetIndex()[1]) - hy) / ny;
      std::complex<TScalar> sum(0, 0);
      for (ImageRegionConstIteratorWithIndex<ComplexImageType> in(input, inputRegion); !in.IsAtEnd(); ++in)
      {
        const float kx = static_cast<float>(in.GetIndex()[0]);
        const float ky = static_cast<float>(in.GetIndex()[1]);
        // With nx = 4 the centre is 2, so output column 3 has xn = 0.25; input column 3 on the
        // centre row then gets phase -2 pi * (3 - 2) * 0.25 = -pi / 2.
        const float phi = static_cast<float>(-2 * M_PI * static_cast<double>((ky - hy) * yn + (kx - hx) * xn));
        sum += in.Get() * std::complex<TScalar>(std::cos(phi), std::sin(phi));
      }
      out.Set(sum);
    }
  }
} // namespace itk

#endif
