#ifndef vornDynamicRowsFilter_h
#define vornDynamicRowsFilter_h

#include "vornDynamicWork.h"

#include <itkObjectFactory.h>

namespace vorn
{
  /** An image filter whose DynamicThreadedGenerateData runs on the rows of
   *  the requested region, handed one at a time to whichever thread is idle,
   *  in place of ITK's split into a few blocks of slices. For filters whose
   *  work per voxel is uneven over the image (a mask, a baseline threshold
   *  that leaves the background out) and whose threaded part writes only the
   *  voxels of the region it is given: the results are the same as ITK's.
   *  Progress is counted row by row, as the threader would. */
  template <class TFilter>
  class DynamicRowsFilter : public TFilter
  {
  public:
    using Self = DynamicRowsFilter;
    using Superclass = TFilter;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using OutputImageRegionType = typename TFilter::OutputImageRegionType;

    itkFactorylessNewMacro(Self);

  protected:
    DynamicRowsFilter() = default;

    void GenerateData() override
    {
      this->AllocateOutputs();
      this->BeforeThreadedGenerateData();
      const OutputImageRegionType &region = this->GetOutput()->GetRequestedRegion();
      // Progress as ITK's threader reports it, a row at a time (any thread may count).
      const float rowShare = region.GetNumberOfPixels() == 0
                               ? 0.0f
                               : static_cast<float>(region.GetSize(0)) / static_cast<float>(region.GetNumberOfPixels());
      ParallelizeRowsDynamically<TFilter::OutputImageDimension>(this->GetMultiThreader(),
                                                                this->GetNumberOfWorkUnits(),
                                                                region,
                                                                [this, rowShare](const OutputImageRegionType &row)
                                                                {
                                                                  this->DynamicThreadedGenerateData(row);
                                                                  this->IncrementProgress(rowShare);
                                                                });
      this->AfterThreadedGenerateData();
    }
  };
} // namespace vorn

#endif
