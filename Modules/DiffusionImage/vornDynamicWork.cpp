/*
 * Threads draw unit numbers from one shared atomic counter until it passes the end; the caller
 * then rethrows the stored failure, if there is one.
 */
#include "vornDynamicWork.h"

#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

void vorn::ParallelizeDynamically(itk::MultiThreaderBase *threader,
                                  unsigned int threads,
                                  std::size_t units,
                                  const std::function<void(std::size_t unit)> &work,
                                  const std::function<void()> &threadDone)
{
  if (units == 0)
    return;
  // Zero threads count as one, and no more are used than there are units: 8 threads for 3 units
  // become 3.
  threads = static_cast<unsigned int>(std::min<std::size_t>(std::max(1u, threads), units));
  if (threader)
    threads = std::min(threads, std::max<unsigned int>(1, threader->GetMaximumNumberOfThreads()));

  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto drain = [&](itk::SizeValueType)
  {
    try
    {
      for (std::size_t unit = next++; unit < units; unit = next++)
        work(unit);
      if (threadDone)
        threadDone();
    }
    catch (...)
    {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure)
        failure = std::current_exception();
      // Puts the counter at the end, so every later draw fails the bound test; units already
      // running still finish, and this thread makes no further draw.
      next = units;
    }
  };
  if (threads == 1 || !threader)
    drain(0);
  else
  {
    // One array element per thread: the pool hands each to a thread of its own.
    threader->SetNumberOfWorkUnits(threads);
    threader->ParallelizeArray(0, threads, drain, nullptr);
  }
  if (failure)
    std::rethrow_exception(failure);
}
