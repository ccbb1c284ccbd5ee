/*
 * Turns a bundle into a density image in one run: the inputs are checked, the output grid is laid
 * out, the fibers pass in batches through an accumulator, and the totals are finished and
 * normalised. This code only collects point lists and weights; the accumulator does the voxel
 * updates with the filter's own multithreader. The order matters, since the grid must exist before
 * the accumulator is built on it.
 */
#ifndef itkTractDensityImageFilter_hxx
#define itkTractDensityImageFilter_hxx

#include "itkTractDensityImageFilter.h"
#include "vornLog.h"
#include "vornTractDensityAccumulator.h"
#include "vornTractogramImageGrid.h"

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <iostream>
#include <vector>

namespace itk
{
  template <class OutputImageType, class ReferenceImageType>
  void TractDensityImageFilter<OutputImageType, ReferenceImageType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractDensityImageFilter");
    vorn::RequireUpsamplingFactor(m_UpsamplingFactor, "TractDensityImageFilter");
    // Cleared before the grid is set up, so a run that ends in an exception from there on reports
    // zeros and not the previous run's figures.
    m_CoveredVoxelCount = 0;
    m_MaxDensity = 0;

    OutputImageType *output = this->GetOutput();
    const ReferenceImageType *reference = nullptr;
    // With image geometry requested but no reference image set, the run falls back to the bundle's
    // geometry and logs that.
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
    boost::timer::progress_display progress(numFibers, std::cout);

    // Batches of fibers of the bundle. Cell point lists are shared between
    // threads only where the cell array hands out pointers into its own
    // storage.
    struct Batch
    {
      // The index i is local to the batch, and only Weight needs the bundle-wide number: with
      // first = 1024, i = 5 reads the weight of fiber 1029.
      vtkPolyData *fibers;
      const vorn::fibers::PointReader points;
      const vorn::FiberBundle *bundle;
      unsigned int first, size;
      std::vector<const vtkIdType *> ids;
      std::vector<vtkIdType> counts;

      std::size_t Size() const { return size; }
      vtkIdType PointCount(std::size_t i) const { return counts[i]; }
      itk::Point<float, 3> Point(std::size_t i, vtkIdType j) const { return vorn::FiberPointAsFloat(points, ids[i][j]); }
      float Weight(std::size_t i) const { return bundle->GetFiberWeight(first + static_cast<unsigned int>(i)); }
    };
    const bool parallel = fibers->GetLines() && fibers->GetLines()->IsStorageShareable();
    const unsigned int batchSize = 1024;
    vorn::TractDensityAccumulator<OutputImageType> accumulator(output, m_OutputMode, this->GetMultiThreader());
    for (unsigned int first = 0; first < numFibers; first += batchSize)
    {
      // The loop condition keeps numFibers - first above 0, so the unsigned subtraction cannot
      // wrap: 2500 fibers give batches of 1024, 1024 and 452.
      Batch batch{fibers.GetPointer(), vorn::fibers::PointReader(fibers), m_FiberBundle.GetPointer(), first,
                  std::min(batchSize, numFibers - first), {}, {}};
      batch.ids.resize(batch.size);
      batch.counts.resize(batch.size);
      // Point lists are looked up serially here, before the accumulator may share the batch
      // between threads.
      for (unsigned int i = 0; i < batch.size; ++i)
        batch.counts[i] = vorn::FiberPointIds(fibers, static_cast<vtkIdType>(first + i), batch.ids[i]);
      accumulator.Add(batch, parallel, &progress);
    }
    accumulator.Finish();
    m_CoveredVoxelCount = accumulator.GetCoveredVoxelCount();
    m_MaxDensity = accumulator.Normalize(output, m_OutputMode, m_KeepAbsoluteValues, m_InvertImage);
    VORN_INFO << "TractDensityImageFilter: finished processing";
  }
} // namespace itk

#endif
