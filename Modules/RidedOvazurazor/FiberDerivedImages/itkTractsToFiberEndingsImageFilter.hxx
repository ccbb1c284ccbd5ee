/*
 * Marks the two ends of each fiber in a voxel grid in one serial pass, then inverts the image if
 * asked. The grid must be laid out first, because the end-marking lambda captures the output image
 * and its region and writes straight into the pixels.
 */
#ifndef itkTractsToFiberEndingsImageFilter_hxx
#define itkTractsToFiberEndingsImageFilter_hxx

#include "itkTractsToFiberEndingsImageFilter.h"
#include "vornTractogramImageGrid.h"

#include <itkImageRegionIterator.h>

#include <boost/timer/progress_display.hpp>

#include <iostream>

namespace itk
{
  template <class OutputImageType>
  void TractsToFiberEndingsImageFilter<OutputImageType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractsToFiberEndingsImageFilter");
    vorn::RequireUpsamplingFactor(m_UpsamplingFactor, "TractsToFiberEndingsImageFilter");

    OutputImageType *output = this->GetOutput();
    // An unset reference image also yields null here, the same value as when image geometry is
    // off.
    const OutputImageType *reference = m_UseImageGeometry ? m_ReferenceImage.GetPointer() : nullptr;
    vorn::InitializeTractogramImage(output,
                                    m_FiberBundle.GetPointer(),
                                    reference,
                                    m_UpsamplingFactor,
                                    vorn::TractogramGridRule::CornerTruncate,
                                    "TractsToFiberEndingsImageFilter");

    const auto region = output->GetLargestPossibleRegion();
    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle->GetFiberPolyData();
    auto addEnd = [&](vtkIdType id)
    {
      Index<3> index;
      output->TransformPhysicalPointToIndex(vorn::FiberPointAsFloat(fibers, id), index);
      // Ends outside the grid, possible when a reference image sets it, are dropped; GetPixel does
      // no bounds check of its own.
      if (!region.IsInside(index))
        return;
      OutPixelType &value = output->GetPixel(index);
      value = m_BinaryOutput ? OutPixelType(1) : static_cast<OutPixelType>(value + 1);
    };

    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    boost::timer::progress_display progress(numFibers, std::cout);
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      const vtkIdType *ids = nullptr;
      const vtkIdType count = vorn::FiberPointIds(fibers, i, ids);
      // An empty fiber adds nothing, and the separate test for count > 1 keeps a one-point fiber
      // from being counted twice.
      if (count > 0)
        addEnd(ids[0]);
      if (count > 1)
        addEnd(ids[count - 1]);
    }

    if (m_InvertImage)
    {
      // Runs after all ends are counted, since it rewrites each voxel: 0 becomes 1 and 1 becomes
      // 0, while a count of 3 becomes -2 in a float image.
      ImageRegionIterator<OutputImageType> it(output, region);
      for (; !it.IsAtEnd(); ++it)
        it.Set(static_cast<OutPixelType>(1 - it.Get()));
    }
  }
} // namespace itk

#endif
