#include "vornProcessThreads.h"

#include <itkMultiThreaderBase.h>

#include <omp.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
  /** The processors the process may run on. */
  unsigned int CpuSetSize()
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
      const int count = CPU_COUNT(&set);
      if (count > 0)
        return static_cast<unsigned int>(count);
    }
    // More processors than a cpu_set_t holds, or no answer: the machine's count.
    return std::max(1u, std::thread::hardware_concurrency());
  }

  /** A positive whole number at the start of the variable's value (the first
   *  entry of a list such as OMP_NUM_THREADS="4,2"), else 0. */
  unsigned long PositiveSetting(const char *name)
  {
    const char *text = std::getenv(name);
    if (text == nullptr)
      return 0;
    while (*text == ' ' || *text == '\t')
      ++text;
    if (*text < '0' || *text > '9')
      return 0;
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    while (*end == ' ' || *end == '\t')
      ++end;
    if (errno != 0 || value == 0 || (*end != '\0' && *end != ','))
      return 0;
    return value;
  }
} // namespace

vorn::ProcessThreads vorn::DecideProcessThreads()
{
  ProcessThreads threads;
  threads.processors = CpuSetSize();
  threads.count = threads.processors;
  for (const char *name : {"OMP_NUM_THREADS", "ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS"})
  {
    const unsigned long limit = PositiveSetting(name);
    if (limit != 0 && limit < threads.count)
      threads.count = static_cast<unsigned int>(limit);
  }
  return threads;
}

unsigned int vorn::ConfigureProcessThreads()
{
  static std::once_flag once;
  static unsigned int count = 1;
  std::call_once(once, [] {
    count = DecideProcessThreads().count;
    // The maximum first: the default is clamped to it.
    itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(count);
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(count);
    // Threads that start OpenMP teams of their own (ITK's pool, workers)
    // take libgomp's default, which also follows the CPU set and
    // OMP_NUM_THREADS; this sets the calling thread's.
    omp_set_num_threads(static_cast<int>(count));
  });
  return count;
}
