// Starts like every app (its parser sizes the thread pools), then does
// threaded work in ITK's pool and in an OpenMP team and prints what it saw:
//   itk=<ITK's default thread count> itk_max=<its maximum> omp=<OpenMP's team size>
//   itk_pool=<threads of ITK's pool that ran its work> omp_ran=<threads of the OpenMP team>
// (ITK's calling thread works beside its pool: with one thread ITK runs the
// work there alone, and its pool does none of it.)
#include "vornCommandLineParser.h"

#include <itkMultiThreaderBase.h>

#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setArgumentPrefix("--", "-");
  if (argc > 1 && parser.parseArguments(argc, argv).empty())
    return parser.exitCode();

  std::mutex mutex;
  const std::thread::id self = std::this_thread::get_id();
  std::set<std::thread::id> itkThreads;
  auto threader = itk::MultiThreaderBase::New();
  // Work units long enough that every thread of the pool gets one.
  threader->ParallelizeArray(
    0, 64,
    [&](itk::SizeValueType) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> lock(mutex);
      if (std::this_thread::get_id() != self)
        itkThreads.insert(std::this_thread::get_id());
    },
    nullptr);

  std::set<std::thread::id> ompThreads;
#pragma omp parallel
  {
    std::lock_guard<std::mutex> lock(mutex);
    ompThreads.insert(std::this_thread::get_id());
  }

  std::cout << "itk=" << itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()
            << " itk_max=" << itk::MultiThreaderBase::GetGlobalMaximumNumberOfThreads()
            << " omp=" << omp_get_max_threads() << "\n"
            << "itk_pool=" << itkThreads.size() << " omp_ran=" << ompThreads.size() << "\n";
  return EXIT_SUCCESS;
}
