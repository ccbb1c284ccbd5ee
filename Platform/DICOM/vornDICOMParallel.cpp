#include "vornDICOMParallel.h"

#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

unsigned int vorn::DICOMReadingThreads()
{
  return std::max(1u, static_cast<unsigned int>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
}

void vorn::DICOMParallelFor(std::size_t count, unsigned int threads, const std::function<void(std::size_t)> &work)
{
  const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), count);
  if (workers <= 1)
  {
    for (std::size_t i = 0; i < count; ++i)
      work(i);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(count);
  auto run = [&]() {
    for (std::size_t i = next++; i < count; i = next++)
    {
      try
      {
        work(i);
      }
      catch (...)
      {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (std::size_t t = 1; t < workers; ++t)
    pool.emplace_back(run);
  run();
  for (std::thread &thread : pool)
    thread.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}
