#ifndef vornDynamicWork_h
#define vornDynamicWork_h

#include <itkImageRegion.h>

#include <cstddef>
#include <functional>

namespace itk
{
  class MultiThreaderBase;
}

namespace vorn
{
  /** Runs work(unit) for every unit in [0, units) on up to `threads` threads of
   *  the multi-threader's pool: each thread draws the next unit as soon as it
   *  has finished its last, so work that is uneven over the units (a mask that
   *  fills a few slices, seeds in one region) keeps every thread busy to the
   *  end. Give many more units than threads. Each unit must write only its own
   *  part of the results; anything summed across units belongs after the call,
   *  in unit order, so that the result does not depend on the thread count.
   *
   *  threadDone, if given, runs once on each thread after its last unit. The
   *  first exception thrown by a unit stops the drawing of further units and is
   *  rethrown here once every thread has stopped. */
  void ParallelizeDynamically(itk::MultiThreaderBase *threader,
                              unsigned int threads,
                              std::size_t units,
                              const std::function<void(std::size_t unit)> &work,
                              const std::function<void()> &threadDone = {});

  /** ParallelizeDynamically over the rows of region: each unit is the part of
   *  region at one index of every axis but the first. */
  template <unsigned int Dimension>
  void ParallelizeRowsDynamically(itk::MultiThreaderBase *threader,
                                  unsigned int threads,
                                  const itk::ImageRegion<Dimension> &region,
                                  const std::function<void(const itk::ImageRegion<Dimension> &row)> &work,
                                  const std::function<void()> &threadDone = {})
  {
    if (region.GetSize(0) == 0)
      return;
    const std::size_t rows = region.GetNumberOfPixels() / region.GetSize(0);
    ParallelizeDynamically(
        threader,
        threads,
        rows,
        [&](std::size_t unit)
        {
          itk::ImageRegion<Dimension> row = region;
          for (unsigned int d = 1; d < Dimension; ++d)
          {
            row.SetIndex(d, region.GetIndex(d) + static_cast<itk::IndexValueType>(unit % region.GetSize(d)));
            row.SetSize(d, 1);
            unit /= region.GetSize(d);
          }
          work(row);
        },
        threadDone);
  }
} // namespace vorn

#endif
