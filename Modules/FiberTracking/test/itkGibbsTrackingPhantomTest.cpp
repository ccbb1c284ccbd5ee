#include "vornGibbsPhantoms.h"
#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorn::testing;

namespace
{
  struct Case
  {
    const char *name;
    Phantom (*make)();
  };

  class GibbsPhantom : public ::testing::TestWithParam<Case>
  {
  };

  TEST_P(GibbsPhantom, FibersFollowTheBundles)
  {
    const OrientedPhantom o(GetParam().make());
    auto filter = MakeGibbsFilter(o, 2e6);
    auto mask = MakeGibbsMask(o);
    filter->SetMaskImage(mask);
    const auto started = std::chrono::steady_clock::now();
    {
      CaptureStdout quiet;
      filter->Update();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(filter->GetValidState());
    const GibbsQuality q = Measure(o, mask, filter->GetFiberPolyData());
    std::cout << GetParam().name << ": " << q.fibers << " fibers, " << q.segments << " segments, aligned " << q.aligned
              << ", particles " << filter->GetNumParticles() << ", connections " << filter->GetNumConnections()
              << ", weight " << filter->GetParticleWeight() << ", acceptance " << filter->GetProposalAcceptance()
              << ", " << seconds << " s; coverage";
    for (double c : q.coverage)
      std::cout << " " << c;
    std::cout << std::endl;
    EXPECT_GT(q.fibers, 5u);
    EXPECT_GE(q.aligned, 0.9);
    EXPECT_TRUE(q.allInside);
    for (double c : q.coverage)
      EXPECT_GE(c, 0.7);
  }

  INSTANTIATE_TEST_SUITE_P(Phantoms,
                           GibbsPhantom,
                           ::testing::Values(Case{"straight", &StraightPhantom},
                                             Case{"curved", &CurvedPhantom},
                                             Case{"crossing", &CrossingPhantom}),
                           [](const auto &info) { return std::string(info.param.name); });
} // namespace
