#ifndef vornProcessThreads_h
#define vornProcessThreads_h

namespace vorn
{
  /** How many threads the process's pools get, and why:
   *  - the processors of the process's CPU set (sched_getaffinity), which is
   *    what taskset, cgroups' cpusets and batch schedulers such as Slurm
   *    confine a job to; the machine's count only where the set cannot be read;
   *  - no more than OMP_NUM_THREADS (its first entry) and
   *    ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS when they are set to a positive
   *    number: either lowers the count for every pool, never raises it above
   *    the CPU set. Other values are ignored. */
  struct ProcessThreads
  {
    unsigned int count = 1;
    unsigned int processors = 1; // of the CPU set
  };

  /** Decides the count from the CPU set and the environment now. */
  ProcessThreads DecideProcessThreads();

  /** Sizes ITK's multi-threader (its default and maximum thread counts, so
   *  its pool) and OpenMP's team size for the calling thread by
   *  DecideProcessThreads(). Runs once per process, however often it is
   *  called (every app does so when it constructs its command-line parser;
   *  the workbench at its start); later calls return the first answer. */
  unsigned int ConfigureProcessThreads();
} // namespace vorn

#endif
