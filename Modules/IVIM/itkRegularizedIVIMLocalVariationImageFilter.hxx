/*
 * Turns component 1 of a three-component image into one scalar per voxel, the root of the squared
 * differences to its neighbours. The requested input is padded by one voxel first, because the
 * voxel loop reads the face neighbours. Each work unit then splits its region into an inner part
 * and border parts, walks them with its own iterators and writes just its own output voxels, so
 * the units need no locking.
 */
#ifndef itkRegularizedIVIMLocalVariationImageFilter_hxx
#define itkRegularizedIVIMLocalVariationImageFilter_hxx

#include "itkRegularizedIVIMLocalVariationImageFilter.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <cmath>

namespace itk
{
  template <class TIn, class TOut>
  void RegularizedIVIMLocalVariationImageFilter<TIn, TOut>::GenerateInputRequestedRegion()
  {
    Superclass::GenerateInputRequestedRegion();
    PadAndCropRequestedRegion(const_cast<TIn *>(this->GetInput()), 1);
  }

  template <class TIn, class TOut>
  void
  RegularizedIVIMLocalVariationImageFilter<TIn, TOut>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    const TIn *input = this->GetInput();
    typename TIn::SizeType radius;
    radius.Fill(1);
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<TIn> faces;
    for (const auto &face : faces(input, region, radius))
    {
      ConstShapedNeighborhoodIterator<TIn> it(radius, input, face);
      ZeroFluxNeumannBoundaryCondition<TIn> boundary;
      it.OverrideBoundaryCondition(&boundary);
      ActivateFaceNeighbours(it);
      ImageRegionIterator<TOut> out(this->GetOutput(), face);
      for (it.GoToBegin(); !it.IsAtEnd(); ++it, ++out)
      {
        const double centre = it.GetCenterPixel()[1];
        float sum = 0;
        for (auto k = it.Begin(); !k.IsAtEnd(); ++k)
        {
          const double difference = k.Get()[1] - centre;
          sum = static_cast<float>(sum + difference * difference);
        }
        // The update step divides by this value, so the constant matters in flat areas; one
        // neighbour off by 0.03 gives sqrt(0.0009 + 0.0001), about 0.032.
        out.Set(static_cast<typename TOut::PixelType>(std::sqrt(sum + 0.0001)));
      }
    }
  }
} // namespace itk

#endif
