/*
 * Sums the directions and lengths of fiber segments in a double-precision RGBA grid, then converts
 * that grid to 8-bit colours in a second sweep. GenerateData first fixes the output geometry and
 * copies it to the working image, so both share one region and can be walked in step. The
 * conversion needs the maxima of the whole grid, hence it runs only after the last fiber is added.
 */
#ifndef itkTractsToRgbaImageFilter_hxx
#define itkTractsToRgbaImageFilter_hxx

#include "itkTractsToRgbaImageFilter.h"
#include "vornTractogramImageGrid.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace itk
{
  template <class OutputImageType>
  void TractsToRgbaImageFilter<OutputImageType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractsToRgbaImageFilter");
    vorn::RequireUpsamplingFactor(m_UpsamplingFactor, "TractsToRgbaImageFilter");

    OutputImageType *output = this->GetOutput();
    // The reference image has an effect only with m_UseImageGeometry on; with the flag on but no
    // image set, the pointer is null as well, just as with the flag off.
    const InputImageType *reference = m_UseImageGeometry ? m_ReferenceImage.GetPointer() : nullptr;
    vorn::InitializeTractogramImage(output,
                                    m_FiberBundle.GetPointer(),
                                    reference,
                                    m_UpsamplingFactor,
                                    vorn::TractogramGridRule::CornerTruncate,
                                    "TractsToRgbaImageFilter");
    auto working = WorkingImageType::New();
    working->CopyInformation(output);
    working->SetRegions(output->GetLargestPossibleRegion());
    // Zero-filled because the fibers are added with +=, and a voxel without fibers must end at 0.
    working->Allocate(true);
    const auto region = working->GetLargestPossibleRegion();

    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle->GetFiberPolyData();
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    const float f = m_UpsamplingFactor;
    // The scale cancels in the conversion; it only matters against the small start maxima.
    const float k = 100.0f * f * f * f;
    boost::timer::progress_display progress(numFibers, std::cout);
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      vorn::ForEachFiberSegment(working.GetPointer(),
                                fibers,
                                i,
                                [&](const auto &p, const auto &q, const auto &pieces)
                                {
                                  float a[3];
                                  for (unsigned int d = 0; d < 3; ++d)
                                    a[d] = std::fabs(q[d] - p[d]);
                                  // From (0,0,0) to (3,-4,0), a is (3,4,0) and the length 5, which
                                  // gives the colour (0.6,0.8,0). A segment of no length skips the
                                  // division and adds no colour.
                                  const double length =
                                      std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
                                  if (length >= std::numeric_limits<double>::epsilon())
                                    for (unsigned int d = 0; d < 3; ++d)
                                      a[d] = static_cast<float>(a[d] * (1.0 / length));
                                  for (const auto &piece : pieces)
                                  {
                                    // GetPixel does not check bounds, so a piece outside the grid
                                    // has to be dropped before the access.
                                    if (!region.IsInside(piece.first))
                                      continue;
                                    RGBAPixel<double> &value = working->GetPixel(piece.first);
                                    for (unsigned int d = 0; d < 3; ++d)
                                      value[d] += k * a[d];
                                    value[3] += k * piece.second;
                                  }
                                });
    }

    // The maxima stay in double precision and each value is divided by its
    // maximum before the scaling to 255: rounded to float, or multiplied
    // first, the largest value could come out as 254.
    double colorMax = 1e-9;
    // Starting above 0 keeps the divisions below defined when no fiber touched the grid: 0 / 1e-9
    // gives 0.
    double alphaMax = 1e-9;
    ImageRegionConstIterator<WorkingImageType> in(working, region);
    for (; !in.IsAtEnd(); ++in)
    {
      const RGBAPixel<double> &value = in.Get();
      for (unsigned int d = 0; d < 3; ++d)
        colorMax = std::max(colorMax, value[d]);
      alphaMax = std::max(alphaMax, value[3]);
    }
    ImageRegionIterator<OutputImageType> out(output, region);
    for (in.GoToBegin(); !in.IsAtEnd(); ++in, ++out)
    {
      const RGBAPixel<double> &value = in.Get();
      // The casts truncate: with a colorMax of 400, a red sum of 300 gives 0.75 * 255 = 191.25,
      // stored as 191. One maximum for all three colours keeps their ratios.
      typename OutputImageType::PixelType pixel;
      for (unsigned int d = 0; d < 3; ++d)
        pixel[d] = static_cast<unsigned char>(value[d] / colorMax * 255.0);
      pixel[3] = static_cast<unsigned char>(value[3] / alphaMax * 255.0);
      out.Set(pixel);
    }
  }
} // namespace itk

#endif
