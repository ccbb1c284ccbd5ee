// The thread pools of an app follow the CPU set it was started on, capped by
// OMP_NUM_THREADS and ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS.
#include "vornProcessThreads.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  /** The first two processors this test may run on, as taskset's list ("3,5"); empty with fewer. */
  std::string TwoProcessors()
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
      return std::string();
    std::vector<int> found;
    for (int cpu = 0; cpu < CPU_SETSIZE && found.size() < 2; ++cpu)
      if (CPU_ISSET(cpu, &set))
        found.push_back(cpu);
    return found.size() == 2 ? std::to_string(found[0]) + "," + std::to_string(found[1]) : std::string();
  }

  /** Runs the check app under `taskset -c <cpus>` with the given environment entries. */
  vorn::testing::ProgramResult RunConfined(const std::string &cpus, const std::vector<std::string> &environment)
  {
    // env -u: the test's own environment (a CI job's OMP_NUM_THREADS) must not leak in.
    std::vector<std::string> arguments{"-u", "OMP_NUM_THREADS", "-u", "ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS"};
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.insert(arguments.end(), {"taskset", "-c", cpus, vorn::testing::BuiltProgram("VornThreadCheck")});
    return vorn::testing::RunProgram("/usr/bin/env", arguments);
  }
} // namespace

// Each case: the environment, then what ITK, OpenMP and the work they ran must show.
TEST(ProcessThreads, AppOnTwoProcessorsRunsTwoThreadsUnlessTheEnvironmentSaysFewer)
{
  const std::string cpus = TwoProcessors();
  if (cpus.empty())
    GTEST_SKIP() << "fewer than two processors to run on";
  if (!std::ifstream("/usr/bin/taskset"))
    GTEST_SKIP() << "no taskset";
  struct Case
  {
    std::vector<std::string> environment;
    int threads;
  };
  const std::vector<Case> cases{
    {{}, 2},
    {{"OMP_NUM_THREADS=1"}, 1},
    {{"ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1"}, 1},
    // A setting above the CPU set does not oversubscribe it; nonsense is ignored.
    {{"OMP_NUM_THREADS=8", "ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=16"}, 2},
    {{"OMP_NUM_THREADS=1,1"}, 1},
    {{"OMP_NUM_THREADS=0", "ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=many"}, 2},
  };
  for (const Case &c : cases)
  {
    std::string name;
    for (const auto &e : c.environment)
      name += e + " ";
    const auto run = RunConfined(cpus, c.environment);
    ASSERT_EQ(run.exitCode, 0) << name << run.err;
    const std::string n = std::to_string(c.threads);
    EXPECT_NE(run.out.find("itk=" + n + " itk_max=" + n + " omp=" + n + "\n"), std::string::npos) << name << run.out;
    // One thread: ITK runs the work in the calling thread, its pool none.
    const std::string pool = c.threads == 1 ? "0" : n;
    EXPECT_NE(run.out.find("itk_pool=" + pool + " omp_ran=" + n + "\n"), std::string::npos) << name << run.out;
  }
}

TEST(ProcessThreads, CountFollowsTheCpuSetOfTheCallingProcess)
{
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before))
    {
      CPU_SET(cpu, &one);
      break;
    }
  const char *omp = std::getenv("OMP_NUM_THREADS");
  const std::string saved = omp ? omp : "";
  unsetenv("OMP_NUM_THREADS");
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const vorn::ProcessThreads confined = vorn::DecideProcessThreads();
  ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
  if (omp)
    setenv("OMP_NUM_THREADS", saved.c_str(), 1);
  EXPECT_EQ(confined.processors, 1u);
  EXPECT_EQ(confined.count, 1u);
  EXPECT_EQ(vorn::DecideProcessThreads().processors, static_cast<unsigned int>(CPU_COUNT(&before)));
}
