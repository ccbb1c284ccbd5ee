/*
 * Computes a six-neighbour gradient magnitude for each output pixel. ThreadedGenerateData splits
 * its piece into faces and picks one of two paths for each: direct buffer reads where the
 * neighbours are all buffered, or an iterator with a boundary condition elsewhere. Both paths fill
 * the same six-element array in the same order and hand it to FaceLocalVariation, so the path
 * taken does not change the value. The enlarged input request supplies neighbours across piece
 * borders.
 */
#ifndef itkLocalVariationImageFilter_hxx
#define itkLocalVariationImageFilter_hxx

#include "itkFaceNeighbourhood.h"
#include "itkLocalVariationImageFilter.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkProgressReporter.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <cmath>

namespace itk
{
  /** sqrt(sum of the squared differences to the six neighbours + 0.0001):
   *  each square added in double, the running sum held as float. The
   *  differences of integer pixels are exact (|d| <= 65535, d^2 < 2^53). */
  inline double FaceLocalVariation(double centre, const double (&neighbours)[6])
  {
    // Rounding to float after each term makes the last bits depend on neighbour order. With one
    // neighbour 3 away and the rest equal to the centre, the sum is 9 and the result sqrt(9.0001),
    // about 3.00002.
    float sum = 0;
    for (double n : neighbours)
    {
      const double d = n - centre;
      sum = static_cast<float>(static_cast<double>(sum) + d * d);
    }
    return std::sqrt(static_cast<double>(sum) + 0.0001);
  }

  template <class TIn, class TOut>
  void LocalVariationImageFilter<TIn, TOut>::GenerateInputRequestedRegion()
  {
    // Must run first: it sets the input request that the next line grows, and would overwrite the
    // padding if called afterwards.
    Superclass::GenerateInputRequestedRegion();
    PadAndCropRequestedRegion(const_cast<TIn *>(this->GetInput()), 1);
  }

  template <class TIn, class TOut>
  void LocalVariationImageFilter<TIn, TOut>::ThreadedGenerateData(const OutputImageRegionType &region,
                                                                  ThreadIdType threadId)
  {
    using OutputPixelType = typename TOut::PixelType;
    const TIn *input = this->GetInput();
    TOut *output = this->GetOutput();
    typename TIn::SizeType radius;
    radius.Fill(1);
    ProgressReporter progress(this, threadId, region.GetNumberOfPixels(), 100);
    ZeroFluxNeumannBoundaryCondition<TIn> boundary;
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<TIn> faces;
    double neighbours[6];
    for (const auto &face : faces(input, region, radius))
    {
      // A face that starts at the buffer's first x index pads to one index before it, fails this
      // test and takes the iterator path below.
      if (FaceNeighboursBuffered(input, face))
      {
        // Inside: the neighbours are read from the buffer directly.
        const auto offsets = FaceNeighbourOffsets(input);
        ForEachLine(face,
                    [&](const typename TIn::IndexType &start, SizeValueType length)
                    {
                      const auto *c = input->GetBufferPointer() + input->ComputeOffset(start);
                      OutputPixelType *out = output->GetBufferPointer() + output->ComputeOffset(start);
                      for (SizeValueType i = 0; i < length; ++i, ++c, ++out)
                      {
                        for (unsigned int k = 0; k < 6; ++k)
                          neighbours[k] = static_cast<double>(c[offsets[k]]);
                        *out = static_cast<OutputPixelType>(FaceLocalVariation(static_cast<double>(*c), neighbours));
                        progress.CompletedPixel();
                      }
                    });
        continue;
      }
      ConstShapedNeighborhoodIterator<TIn> it(radius, input, face);
      it.OverrideBoundaryCondition(&boundary);
      ActivateFaceNeighbours(it);
      ImageRegionIterator<TOut> out(output, face);
      for (it.GoToBegin(), out.GoToBegin(); !it.IsAtEnd(); ++it, ++out)
      {
        unsigned int k = 0;
        // Visits the active offsets only, so k runs from 0 to 5 and matches the order of
        // FaceNeighbourOffsets.
        for (auto n = it.Begin(); !n.IsAtEnd(); ++n, ++k)
          neighbours[k] = static_cast<double>(n.Get());
        out.Set(static_cast<OutputPixelType>(FaceLocalVariation(static_cast<double>(it.GetCenterPixel()), neighbours)));
        progress.CompletedPixel();
      }
    }
  }
} // namespace itk

#endif
