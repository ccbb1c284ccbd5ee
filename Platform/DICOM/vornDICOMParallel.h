#ifndef vornDICOMParallel_h
#define vornDICOMParallel_h

#include <cstddef>
#include <functional>

namespace vorn
{
  /** The threads the reading of a DICOM folder may use for its work per file:
   *  ITK's global default thread count, which the apps and the workbench size
   *  from the process's CPU set and ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS. */
  unsigned int DICOMReadingThreads();

  /** Calls work(i) once for every i in [0, count) on up to threads threads
   *  and returns when all calls have returned. With one thread or one item
   *  everything runs in the calling thread. The calls must be independent:
   *  each writes only its own results, which the caller then takes in index
   *  order, so that what a user sees does not depend on the thread timing.
   *  An exception leaving a call is rethrown here, that of the lowest index
   *  when several calls throw. */
  void DICOMParallelFor(std::size_t count, unsigned int threads, const std::function<void(std::size_t)> &work);
} // namespace vorn

#endif
