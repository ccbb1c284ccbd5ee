/*
 * Moves a vector image onto another voxel grid by sending its channels one at a time through ITK's
 * scalar resampler. The grid setters derive spacing and region from the current input and store
 * them, UpdateOutputInformation checks them and announces them on the output, and GenerateData
 * builds the output image with a shifted origin and fills it. The stored grid does not follow a
 * later change of input, so a grid setter has to be called again for another image.
 */
#ifndef itkResampleDwiImageFilter_hxx
#define itkResampleDwiImageFilter_hxx

#include "itkResampleDwiImageFilter.h"

#include <itkBSplineInterpolateImageFunction.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <algorithm>
#include <cmath>

namespace itk
{
  template <class TScalarType>
  ResampleDwiImageFilter<TScalarType>::ResampleDwiImageFilter() : m_Interpolation(Linear)
  {
    this->SetNumberOfRequiredInputs(1);
    // The output region starts out empty, so UpdateOutputInformation refuses to go on until a
    // region has been set; a region set on its own is used with this spacing of 1.
    m_OutputSpacing.Fill(1.0);
  }

  template <class TScalarType>
  auto ResampleDwiImageFilter<TScalarType>::InputForGrid() const -> const DwiImageType *
  {
    const DwiImageType *input = this->GetInput();
    if (input == nullptr)
      itkExceptionMacro(<< "Set the input before the output grid: the grid is computed from it.");
    return input;
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::RequirePositive(const DoubleVectorType &values, const char *what) const
  {
    // The negated comparison also catches NaN, for which every ordering test is false. Infinity
    // passes it and needs the second test.
    for (unsigned int d = 0; d < 3; ++d)
      if (!(values[d] > 0) || !std::isfinite(values[d]))
        itkExceptionMacro(<< what << " " << values << " must be positive and finite on every axis.");
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::SetSamplingFactor(const DoubleVectorType &factor)
  {
    const DwiImageType *input = InputForGrid();
    RequirePositive(factor, "Sampling factor");
    const RegionType inRegion = input->GetLargestPossibleRegion();
    m_OutputRegion = inRegion;
    for (unsigned int d = 0; d < 3; ++d)
    {
      m_OutputSpacing[d] = input->GetSpacing()[d] / factor[d];
      // The size is cut, not rounded, and the spacing is not adjusted for it: 5 voxels of spacing
      // 2 at factor 0.5 become 2 voxels of spacing 4, covering 8 of the former 10. A single voxel
      // at that factor gives size 0, which is refused only in UpdateOutputInformation.
      m_OutputRegion.SetSize(d, static_cast<SizeValueType>(static_cast<double>(inRegion.GetSize(d)) * factor[d]));
    }
    this->Modified();
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::SetNewSpacing(const DoubleVectorType &spacing)
  {
    const DwiImageType *input = InputForGrid();
    RequirePositive(spacing, "Spacing");
    const RegionType inRegion = input->GetLargestPossibleRegion();
    m_OutputRegion = inRegion;
    for (unsigned int d = 0; d < 3; ++d)
    {
      m_OutputSpacing[d] = spacing[d];
      // The extent is kept up to the fraction of a voxel lost by truncation: 10 voxels of spacing
      // 2 at a new spacing of 3 give trunc(6.67) = 6 voxels, covering 18 of 20.
      m_OutputRegion.SetSize(
        d, static_cast<SizeValueType>(static_cast<double>(inRegion.GetSize(d)) * (input->GetSpacing()[d] / spacing[d])));
    }
    this->Modified();
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::SetNewImageSize(const RegionType &region)
  {
    const DwiImageType *input = InputForGrid();
    if (region.GetNumberOfPixels() == 0)
      itkExceptionMacro(<< "New image size " << region.GetSize() << " is empty.");
    const RegionType inRegion = input->GetLargestPossibleRegion();
    m_OutputRegion = region;
    // Here the size is fixed and the spacing gives way, so the extent is kept: 10 voxels of
    // spacing 2 squeezed into 4 get spacing 2 / (4 / 10) = 5, which again covers 20.
    for (unsigned int d = 0; d < 3; ++d)
      m_OutputSpacing[d] = input->GetSpacing()[d] / (static_cast<double>(region.GetSize(d)) /
                                                    static_cast<double>(inRegion.GetSize(d)));
    this->Modified();
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::SetInterpolation(InterpolationMode mode)
  {
    // Setting the current mode again leaves the modified time alone, so it does not cause another
    // run.
    if (m_Interpolation != static_cast<int>(mode))
    {
      m_Interpolation = static_cast<int>(mode);
      this->Modified();
    }
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::UpdateOutputInformation()
  {
    // Nothing is asked of the input's pipeline; the grid is the caller's. Refuse
    // a grid that cannot be resampled onto before the output changes.
    this->VerifyPreconditions();
    RequirePositive(m_OutputSpacing, "Output spacing");
    if (m_OutputRegion.GetNumberOfPixels() == 0)
      itkExceptionMacro(<< "Output region of size " << m_OutputRegion.GetSize() << " is empty.");

    DwiImageType *output = this->GetOutput();
    // Only spacing and region are announced at this stage; origin, direction and channel count
    // come with the image that GenerateData installs.
    output->SetSpacing(m_OutputSpacing);
    output->SetLargestPossibleRegion(m_OutputRegion);
    // Without the base class's step the pipeline time must be set here, or a
    // changed setting would not rerun the filter.
    const DwiImageType *input = this->GetInput();
    output->SetPipelineMTime(std::max({ this->GetMTime(), input->GetMTime(), input->GetPipelineMTime() }));
  }

  template <class TScalarType>
  void ResampleDwiImageFilter<TScalarType>::GenerateData()
  {
    const DwiImageType *input = this->GetInput();
    const unsigned int numChannels = input->GetVectorLength();

    // Keep the outer corner of the first voxel in place in world space: the
    // half-voxel difference runs along the image axes, so it goes through the
    // direction matrix.
    typename DwiImageType::SpacingType outputSpacing;
    for (unsigned int d = 0; d < 3; ++d)
      outputSpacing[d] = m_OutputSpacing[d];
    DoubleVectorType halfDifference;
    // A voxel's centre lies half a spacing from its corner. Going from spacing 2 to 4 moves the
    // centre by 1 along the axis: on a grid starting at index 0 the corner was at origin - 1 and
    // is now at (origin + 1) - 2, the same place.
    for (unsigned int d = 0; d < 3; ++d)
      halfDifference[d] = 0.5 * (outputSpacing[d] - input->GetSpacing()[d]);
    const typename DwiImageType::PointType outputOrigin = input->GetOrigin() + input->GetDirection() * halfDifference;

    typename DwiImageType::Pointer outputImage = DwiImageType::New();
    outputImage->SetSpacing(outputSpacing);
    outputImage->SetOrigin(outputOrigin);
    outputImage->SetDirection(input->GetDirection());
    outputImage->SetRegions(m_OutputRegion);
    outputImage->SetVectorLength(numChannels);
    outputImage->Allocate();

    using ResamplerType = ResampleImageFilter<ScalarImageType, ScalarImageType, double, double>;
    typename ResamplerType::Pointer resampler = ResamplerType::New();
    // The resampler takes origin, spacing, direction and region from the finished output image, so
    // the grid must be complete by now and is the same for all channels.
    resampler->SetOutputParametersFromImage(outputImage);

    switch (m_Interpolation)
    {
      case NearestNeighbour:
        resampler->SetInterpolator(NearestNeighborInterpolateImageFunction<ScalarImageType, double>::New());
        break;
      case BSpline:
        resampler->SetInterpolator(BSplineInterpolateImageFunction<ScalarImageType, double, double>::New());
        break;
      case WindowedSinc:
        // The window has radius 3, so six voxels per axis contribute to a sample. Near the border
        // the boundary condition repeats the edge voxel for neighbours outside the image.
        resampler->SetInterpolator(
          WindowedSincInterpolateImageFunction<ScalarImageType,
                                               3,
                                               Function::HammingWindowFunction<3, double, double>,
                                               ZeroFluxNeumannBoundaryCondition<ScalarImageType, ScalarImageType>,
                                               double>::New());
        break;
      default:
        resampler->SetInterpolator(LinearInterpolateImageFunction<ScalarImageType, double>::New());
        break;
    }

    const RegionType inRegion = input->GetLargestPossibleRegion();
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
      typename ScalarImageType::Pointer channelImage = ScalarImageType::New();
      channelImage->SetSpacing(input->GetSpacing());
      channelImage->SetOrigin(input->GetOrigin());
      channelImage->SetDirection(input->GetDirection());
      channelImage->SetRegions(inRegion);
      channelImage->Allocate();
      {
        ImageRegionConstIterator<DwiImageType> in(input, inRegion);
        ImageRegionIterator<ScalarImageType> out(channelImage, inRegion);
        for (; !out.IsAtEnd(); ++in, ++out)
          out.Set(in.Get()[channel]);
      }

      // A new image object for each channel makes the resampler out of date, so Update computes
      // again instead of returning the previous channel.
      resampler->SetInput(channelImage);
      resampler->Update();

      ImageRegionConstIterator<ScalarImageType> in(resampler->GetOutput(), m_OutputRegion);
      ImageRegionIterator<DwiImageType> out(outputImage, m_OutputRegion);
      for (; !out.IsAtEnd(); ++in, ++out)
      {
        // The pixel is a view of the output buffer: writing one component leaves the channels of
        // earlier passes as they are, and no Set is needed.
        typename DwiImageType::PixelType pixel = out.Get();
        pixel[channel] = in.Get();
      }
      // Hold no channel image or result longer than its channel needs.
      resampler->SetInput(nullptr);
      resampler->GetOutput()->Initialize();
    }

    // Installed after the last channel, so an exception while resampling leaves the previous
    // output object in place. Callers must take GetOutput after the update, as this is a new
    // object.
    this->SetNthOutput(0, outputImage);
  }
} // namespace itk

#endif
