/*
 * Performs one explicit gradient step on f and D for each voxel. Before the threads start, the
 * inputs are checked and the variation map of D is computed in full. The threaded part then
 * combines two forces on D, the misfit to the measured signal and the pull of the face neighbours,
 * with lambda setting the balance. It reads the old parameter image and writes a separate output,
 * so the order in which voxels are visited does not change the result.
 */
#ifndef itkRegularizedIVIMReconstructionSingleIteration_hxx
#define itkRegularizedIVIMReconstructionSingleIteration_hxx

#include "itkRegularizedIVIMLocalVariationImageFilter.h"
#include "itkRegularizedIVIMReconstructionSingleIteration.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <cmath>
#include <vector>

namespace itk
{
  template <class TIn, class TOut, class TRef>
  RegularizedIVIMReconstructionSingleIteration<TIn, TOut, TRef>::RegularizedIVIMReconstructionSingleIteration()
      : m_LocalVariation(LocalVariationImageType::New())
  {
  }

  template <class TIn, class TOut, class TRef>
  void RegularizedIVIMReconstructionSingleIteration<TIn, TOut, TRef>::GenerateInputRequestedRegion()
  {
    Superclass::GenerateInputRequestedRegion();
    // One extra voxel per side serves the neighbour reads of D; cropping keeps the request inside
    // the image.
    PadAndCropRequestedRegion(const_cast<InputImageType *>(this->GetInput()), 1);
  }

  template <class TIn, class TOut, class TRef>
  void RegularizedIVIMReconstructionSingleIteration<TIn, TOut, TRef>::BeforeThreadedGenerateData()
  {
    // The voxel loop reads one reference pixel per output voxel and one
    // component per b-value.
    const OutputImageRegionType region = this->GetOutput()->GetRequestedRegion();
    if (m_ReferenceImage.IsNull())
      itkExceptionMacro(<< "No reference image set.");
    if (!m_ReferenceImage->GetBufferedRegion().IsInside(region))
      itkExceptionMacro(<< "The reference image's region " << m_ReferenceImage->GetBufferedRegion()
                        << " does not cover the parameter image's region " << region);
    // A reference image with more components than b-values passes, and the extra components are
    // not read.
    if (m_ReferenceImage->GetNumberOfComponentsPerPixel() < m_BValues.size())
      itkExceptionMacro(<< "The reference image has " << m_ReferenceImage->GetNumberOfComponentsPerPixel()
                        << " components per pixel but " << m_BValues.size() << " b-values are set.");

    using VariationFilterType = RegularizedIVIMLocalVariationImageFilter<InputImageType, LocalVariationImageType>;
    // The map must be complete before the voxel loop, because a voxel also reads the variation of
    // neighbours that may belong to another work unit.
    auto variation = VariationFilterType::New();
    variation->SetInput(this->GetInput());
    variation->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
    variation->Update();
    m_LocalVariation = variation->GetOutput();
  }

  template <class TIn, class TOut, class TRef>
  void RegularizedIVIMReconstructionSingleIteration<TIn, TOut, TRef>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    const InputImageType *input = this->GetInput();
    typename InputImageType::SizeType radius;
    radius.Fill(1);
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<InputImageType> faces;
    std::vector<double> weights(6);
    const unsigned int numberOfBValues = m_BValues.size();
    for (const auto &face : faces(input, region, radius))
    {
      ConstShapedNeighborhoodIterator<InputImageType> parameters(radius, input, face);
      ConstShapedNeighborhoodIterator<LocalVariationImageType> variations(radius, m_LocalVariation, face);
      // The iterators keep only pointers to these conditions, so both must live as long as the
      // loop over the face.
      ZeroFluxNeumannBoundaryCondition<InputImageType> parameterBoundary;
      ZeroFluxNeumannBoundaryCondition<LocalVariationImageType> variationBoundary;
      parameters.OverrideBoundaryCondition(&parameterBoundary);
      variations.OverrideBoundaryCondition(&variationBoundary);
      ActivateFaceNeighbours(parameters);
      ActivateFaceNeighbours(variations);
      ImageRegionConstIterator<RefImageType> reference(m_ReferenceImage, face);
      ImageRegionIterator<OutputImageType> out(this->GetOutput(), face);

      for (parameters.GoToBegin(), variations.GoToBegin(); !parameters.IsAtEnd();
           ++parameters, ++variations, ++reference, ++out)
      {
        const typename InputImageType::PixelType current = parameters.GetCenterPixel();
        const double f = current[0];
        const double d = current[1];
        const double c = variations.GetCenterPixel();

        double weightSum = 0;
        unsigned int k = 0;
        for (auto v = variations.Begin(); !v.IsAtEnd(); ++v, ++k)
        {
          // Both variations are at least 0.01, so the weight is finite and at most 100 + 100 =
          // 200. Smooth surroundings therefore pull harder than edges. The index k pairs with the
          // same neighbour in the later loop over the parameters, since both iterators have the
          // same offsets active.
          weights[k] = 1.0 / static_cast<double>(v.Get()) + 1.0 / c;
          weightSum += weights[k];
        }

        // The descent direction of the summed squared residuals r = S - (1 - f) exp(-b D).
        const typename RefImageType::PixelType signal = reference.Get();
        double gradientF = 0;
        double gradientD = 0;
        for (unsigned int j = 0; j < numberOfBValues; ++j)
        {
          const double s = signal[j];
          if (s == -100000.0)
            continue;
          const double e = std::exp(-m_BValues[j] * d);
          // With f 0.1, D 0.001 and b 1000, e is 0.368 and the model 0.331; a signal of 0.35
          // leaves r = 0.019. Both gradients then fall, because a smaller f or D raises the model
          // towards the signal.
          const double r = s - (1 - f) * e;
          gradientF -= r * e;
          gradientD -= (1 - f) * r * m_BValues[j] * e;
        }

        // This scales the data term alone, so it must come before the neighbour terms are added.
        // The data share and the neighbour shares add up to 1: in a flat area with lambda 1 the
        // weights sum to 1200, the data gets 1/1201 and each neighbour 200/1201.
        gradientD *= m_Lambda / (weightSum + m_Lambda);
        k = 0;
        for (auto p = parameters.Begin(); !p.IsAtEnd(); ++p, ++k)
          gradientD += weights[k] / (weightSum + m_Lambda) * (p.Get()[1] - d);

        typename OutputImageType::PixelType updated;
        updated[0] = static_cast<TOut>(f + 0.001 * gradientF);
        updated[1] = static_cast<TOut>(d + 0.00001 * gradientD);
        updated[2] = 0;
        out.Set(updated);
      }
    }
  }
} // namespace itk

#endif
