#ifndef itkTractDensityImageFilter_hxx
#define itkTractDensityImageFilter_hxx

#include "itkTractDensityImageFilter.h"
#include "vornLog.h"
#include "vornTractogramImageGrid.h"

#include <itkImageRegionIterator.h>
#include <itkMultiThreaderBase.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <future>
#include <iostream>
#include <type_traits>
#include <utility>
#include <vector>

namespace itk
{
  template <class OutputImageType, class ReferenceImageType>
  void TractDensityImageFilter<OutputImageType, ReferenceImageType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractDensityImageFilter");
    vorn::RequireUpsamplingFactor(m_UpsamplingFactor, "TractDensityImageFilter");
    m_CoveredVoxelCount = 0;
    m_MaxDensity = 0;

    OutputImageType *output = this->GetOutput();
    const ReferenceImageType *reference = nullptr;
    if (m_UseImageGeometry && m_ReferenceImage.IsNotNull())
    {
      VORN_INFO << "TractDensityImageFilter: using image geometry";
      reference = m_ReferenceImage;
    }
    else
      VORN_INFO << "TractDensityImageFilter: using fiber bundle geometry";
    vorn::InitializeTractogramImage(output,
                                    m_FiberBundle.GetPointer(),
                                    reference,
                                    m_UpsamplingFactor,
                                    vorn::TractogramGridRule::CentredCeil,
                                    "TractDensityImageFilter");

    VORN_INFO << "TractDensityImageFilter: starting image generation";
    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle->GetFiberPolyData();
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    const auto region = output->GetLargestPossibleRegion();
    boost::timer::progress_display progress(numFibers, std::cout);

    // The voxels each fiber crosses are found in parallel, a batch of fibers
    // at a time, as buffer offsets (-1 outside the image); the image is then
    // summed fiber by fiber in bundle order, so the values are the same to
    // the bit whatever the thread count. While one batch is summed, the next
    // is collected. Cell point lists are shared between threads only where
    // the cell array hands out pointers into its own storage.
    using Pieces = std::vector<std::pair<OffsetValueType, double>>;
    const bool parallel = fibers->GetLines() && fibers->GetLines()->IsStorageShareable();
    const unsigned int batchSize = 1024;
    std::vector<Pieces> batches[2];
    for (auto &batch : batches)
      batch.resize(std::min(numFibers, batchSize));
    OutPixelType *buffer = output->GetBufferPointer();

    // The lists get their room on this thread, from its heap: memory that
    // worker threads take comes from fresh arenas of their own, page by page.
    auto reserveBatch = [&](unsigned int first, std::vector<Pieces> &batch)
    {
      const unsigned int last = std::min(numFibers, first + batchSize);
      for (unsigned int i = first; i < last; ++i)
      {
        const vtkIdType *ids = nullptr;
        batch[i - first].clear();
        batch[i - first].reserve(2 *
                                 static_cast<std::size_t>(vorn::FiberPointIds(fibers, static_cast<vtkIdType>(i), ids)));
      }
    };
    auto collectBatch = [&](unsigned int first, std::vector<Pieces> &batch)
    {
      const unsigned int last = std::min(numFibers, first + batchSize);
      auto collect = [&](SizeValueType i)
      {
        Pieces &fiberPieces = batch[i - first];
        vorn::ForEachFiberSegment(output,
                                  fibers.GetPointer(),
                                  static_cast<vtkIdType>(i),
                                  [&](const auto &, const auto &, const auto &pieces)
                                  {
                                    for (const auto &piece : pieces)
                                      fiberPieces.emplace_back(
                                          region.IsInside(piece.first) ? output->ComputeOffset(piece.first) : -1,
                                          piece.second);
                                  });
      };
      if (parallel)
        this->GetMultiThreader()->ParallelizeArray(first, last, collect, nullptr);
      else
        for (unsigned int i = first; i < last; ++i)
          collect(i);
    };

    auto sumBatch = [&](unsigned int first, const std::vector<Pieces> &batch)
    {
      const unsigned int last = std::min(numFibers, first + batchSize);
      for (unsigned int i = first; i < last; ++i)
      {
        ++progress;
        const double weight = m_FiberBundle->GetFiberWeight(i);
        for (const auto &piece : batch[i - first])
        {
          if (piece.first < 0)
            continue;
          OutPixelType &value = buffer[piece.first];
          if (value == 0)
            ++m_CoveredVoxelCount;
          switch (m_OutputMode)
          {
          case BinaryEnvelope:
            value = 1;
            break;
          case VisitationCount:
            value = static_cast<OutPixelType>(value + 1);
            break;
          default:
          {
            const double sum = static_cast<double>(value) + weight * piece.second;
            // Integer images keep the low bits of the truncated sum.
            if (std::is_integral<OutPixelType>::value)
              value = static_cast<OutPixelType>(static_cast<long long>(sum));
            else
              value = static_cast<OutPixelType>(sum);
          }
          }
        }
      }
    };

    if (numFibers > 0)
    {
      reserveBatch(0, batches[0]);
      collectBatch(0, batches[0]);
    }
    for (unsigned int first = 0, current = 0; first < numFibers; first += batchSize, current ^= 1)
    {
      const unsigned int next = first + batchSize;
      std::future<void> ahead;
      if (next < numFibers)
      {
        reserveBatch(next, batches[current ^ 1]);
        if (parallel)
          ahead = std::async(std::launch::async, [&, next, current] { collectBatch(next, batches[current ^ 1]); });
      }
      sumBatch(first, batches[current]);
      if (ahead.valid())
        ahead.get();
      else if (next < numFibers)
        collectBatch(next, batches[current ^ 1]);
    }

    ImageRegionIterator<OutputImageType> it(output, region);
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      if (it.Get() > m_MaxDensity)
        m_MaxDensity = it.Get();

    if (!m_KeepAbsoluteValues && m_OutputMode != BinaryEnvelope)
    {
      VORN_INFO << "TractDensityImageFilter: max-normalizing output image";
      if (m_MaxDensity > 0)
        for (it.GoToBegin(); !it.IsAtEnd(); ++it)
          it.Set(static_cast<OutPixelType>(it.Get() / m_MaxDensity));
    }
    if (m_InvertImage)
    {
      VORN_INFO << "TractDensityImageFilter: inverting image";
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
        it.Set(static_cast<OutPixelType>(1 - it.Get()));
    }
    VORN_INFO << "TractDensityImageFilter: finished processing";
  }
} // namespace itk

#endif
