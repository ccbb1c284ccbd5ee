/*
 * Computes each output pixel from the pixel of a second image f, the six face neighbours in the
 * input u, and the local variation LV at the pixel and at those neighbours. Before the threads
 * start, f is checked and LV is computed into m_LocalVariation; the threads then read these shared
 * images and write separate output regions. A face whose neighbours lie in the buffers is read
 * through pointer offsets, the others through iterators that repeat the edge. Both ways end in
 * TotalVariationStep and must hand it the neighbours in the same order.
 */
#ifndef itkTotalVariationSingleIterationImageFilter_hxx
#define itkTotalVariationSingleIterationImageFilter_hxx

#include "itkFaceNeighbourhood.h"
#include "itkLocalVariationImageFilter.h"
#include "itkTotalVariationSingleIterationImageFilter.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkProgressReporter.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

namespace itk
{
  /** One pixel of a step, in double precision: w(n) = 1/LV(n) + 1/LV(c),
   *  S = sum w(n) + lambda, v = trunc(lambda / S x f), then per neighbour in
   *  order v = trunc(w(n) / S x u(n) + v), held in the pixel type after every term. */
  template <class TPixel>
  inline TPixel TotalVariationStep(double lvCentre, const double (&lv)[6], const double (&u)[6], double f, double lambda)
  {
    // Every LV is a divisor here, so none may be zero.
    const double centre = 1.0 / lvCentre;
    double w[6];
    double weightSum = 0;
    for (unsigned int k = 0; k < 6; ++k)
    {
      w[k] = 1.0 / lv[k] + centre;
      weightSum += w[k];
    }
    // With lambda not negative, lambda / S and the six w(n) / S add up to 1, so the result is a
    // weighted mean before truncation. Lambda 0 drops f altogether.
    const double s = weightSum + lambda;
    auto v = static_cast<TPixel>(lambda / s * f);
    // Truncating after each term makes the order of neighbours part of the result. For an integer
    // pixel with all LV = 1, lambda = 4, f = 100 and all u = 10: w = 2, S = 16, v starts at 25,
    // and each term adds 1.25 but keeps 1, ending at 31 instead of 32.5.
    for (unsigned int k = 0; k < 6; ++k)
      v = static_cast<TPixel>(w[k] / s * u[k] + static_cast<double>(v));
    return v;
  }

  template <class TIn, class TOut>
  TotalVariationSingleIterationImageFilter<TIn, TOut>::TotalVariationSingleIterationImageFilter()
    : m_LocalVariation(LocalVariationImageType::New())
  {
    // Without this ITK would call the dynamic variant, which gets no thread id, and not the
    // ThreadedGenerateData below.
    this->DynamicMultiThreadingOff();
  }

  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::GenerateInputRequestedRegion()
  {
    // The superclass first copies the output's requested region to the input; the padding by one
    // pixel then makes room for the face neighbours.
    Superclass::GenerateInputRequestedRegion();
    PadAndCropRequestedRegion(const_cast<TIn *>(this->GetInput()), 1);
  }

  // Runs once before the work is split, so an unusable f is refused before a thread touches it.
  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::BeforeThreadedGenerateData()
  {
    // The threaded pass reads f at every output pixel.
    if (m_UnfilteredImage.IsNull())
      itkExceptionMacro(<< "No unfiltered image set.");
    const auto &largest = this->GetInput()->GetLargestPossibleRegion();
    // The test covers the input's whole region, even when a smaller output region is requested.
    if (!m_UnfilteredImage->GetBufferedRegion().IsInside(largest))
      itkExceptionMacro(<< "The unfiltered image's region " << m_UnfilteredImage->GetBufferedRegion()
                        << " does not cover the input's region " << largest);

    using VariationFilterType = LocalVariationImageFilter<TIn, LocalVariationImageType>;
    auto variation = VariationFilterType::New();
    variation->SetInput(this->GetInput());
    variation->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
    // No requested region is set on this filter, so it computes LV for the whole image. The
    // threads need LV one pixel beyond their own regions.
    variation->Update();
    // The image outlives the local filter because the member keeps a reference to it.
    m_LocalVariation = variation->GetOutput();
  }

  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::ThreadedGenerateData(const OutputImageRegionType &region,
                                                                                 ThreadIdType threadId)
  {
    using OutputPixelType = typename TOut::PixelType;
    const TIn *input = this->GetInput();
    TOut *output = this->GetOutput();
    const LocalVariationImageType *variation = m_LocalVariation;
    const TIn *unfiltered = m_UnfilteredImage;
    const double lambda = m_Lambda;
    typename TIn::SizeType radius;
    radius.Fill(1);
    // CompletedPixel also checks the abort flag and throws ProcessAborted, so both loops below
    // must call it for each pixel.
    ProgressReporter progress(this, threadId, region.GetNumberOfPixels(), 100);
    // Outside the image the nearest edge pixel is repeated, for u as well as for LV. These objects
    // must outlive the iterators that point to them.
    ZeroFluxNeumannBoundaryCondition<TIn> inputBoundary;
    ZeroFluxNeumannBoundaryCondition<LocalVariationImageType> variationBoundary;
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<TIn> faces;
    double u[6];
    double lv[6];
    for (const auto &face : faces(input, region, radius))
    {
      if (FaceNeighboursBuffered(input, face) && FaceNeighboursBuffered(variation, face))
      {
        // Inside: the neighbours are read from the buffers directly.
        const auto inputOffsets = FaceNeighbourOffsets(input);
        // The LV image has a buffer of its own, so its strides may differ from the input's.
        const auto variationOffsets = FaceNeighbourOffsets(variation);
        ForEachLine(face,
                    [&](const typename TIn::IndexType &start, SizeValueType length)
                    {
                      // Each start is computed from its own image, since the four buffered regions
                      // need not coincide. One line is contiguous along x, so plain increments
                      // suffice after that.
                      const auto *c = input->GetBufferPointer() + input->ComputeOffset(start);
                      const float *v = variation->GetBufferPointer() + variation->ComputeOffset(start);
                      const auto *f = unfiltered->GetBufferPointer() + unfiltered->ComputeOffset(start);
                      OutputPixelType *out = output->GetBufferPointer() + output->ComputeOffset(start);
                      for (SizeValueType i = 0; i < length; ++i, ++c, ++v, ++f, ++out)
                      {
                        for (unsigned int k = 0; k < 6; ++k)
                        {
                          u[k] = static_cast<double>(c[inputOffsets[k]]);
                          lv[k] = static_cast<double>(v[variationOffsets[k]]);
                        }
                        *out = TotalVariationStep<OutputPixelType>(static_cast<double>(*v), lv, u, static_cast<double>(*f), lambda);
                        progress.CompletedPixel();
                      }
                    });
        continue;
      }
      ConstShapedNeighborhoodIterator<TIn> un(radius, input, face);
      ConstShapedNeighborhoodIterator<LocalVariationImageType> vn(radius, variation, face);
      un.OverrideBoundaryCondition(&inputBoundary);
      vn.OverrideBoundaryCondition(&variationBoundary);
      ActivateFaceNeighbours(un);
      ActivateFaceNeighbours(vn);
      ImageRegionConstIterator<TIn> f(unfiltered, face);
      ImageRegionIterator<TOut> out(output, face);
      // The four iterators walk the same face in the same order, so testing one for the end is
      // enough.
      for (un.GoToBegin(), vn.GoToBegin(); !un.IsAtEnd(); ++un, ++vn, ++f, ++out)
      {
        unsigned int k = 0;
        for (auto n = vn.Begin(); !n.IsAtEnd(); ++n, ++k)
          lv[k] = static_cast<double>(n.Get());
        k = 0;
        for (auto n = un.Begin(); !n.IsAtEnd(); ++n, ++k)
          u[k] = static_cast<double>(n.Get());
        out.Set(TotalVariationStep<OutputPixelType>(
          static_cast<double>(vn.GetCenterPixel()), lv, u, static_cast<double>(f.Get()), lambda));
        progress.CompletedPixel();
      }
    }
  }
} // namespace itk

#endif
