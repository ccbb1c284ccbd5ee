// The read-out sequences: k-space positions, sample times and the echo-time check.
#include "vornAcquisitionType.h"
#include "vornFastSpinEcho.h"
#include "vornSingleShotEpi.h"
#include "vornNerosimParameters.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
  // Takes the type as an int so that a test can also pass values the enum may not name. With a
  // line time of 1 ms the dwell time is 1 / nx ms, so a 4-wide matrix samples every 0.25 ms.
  vorn::NerosimParameters Matrix(unsigned int nx, unsigned int ny, int type, bool reverse = false)
  {
    vorn::NerosimParameters p;
    itk::ImageRegion<3> region;
    region.SetSize({{nx, ny, 1}});
    p.m_SignalGen.m_CroppedRegion = region;
    p.m_SignalGen.m_AcquisitionType = static_cast<vorn::SignalGenerationParameters::AcquisitionType>(type);
    p.m_SignalGen.m_ReversePhase = reverse;
    p.m_SignalGen.m_tLine = 1;
    p.m_SignalGen.m_tEcho = 100;
    return p;
  }
} // namespace

TEST(AcquisitionType, KspacePositionsAndTimes)
{
  struct Case
  {
    std::string name;
    unsigned int nx, ny;
    int type;
    bool reverse;
    std::vector<std::pair<int, itk::Index<2>>> positions;
  };
  const std::vector<Case> cases{
    {"EPI 3 x 4", 3, 4, 0, false,
     {{0, {{2, 3}}}, {1, {{1, 3}}}, {2, {{0, 3}}}, {3, {{0, 2}}}, {4, {{1, 2}}}, {5, {{2, 2}}}, {9, {{0, 0}}},
      {10, {{1, 0}}}, {11, {{2, 0}}}}},
    {"EPI 3 x 4 reversed", 3, 4, 0, true,
     {{0, {{0, 0}}}, {1, {{1, 0}}}, {2, {{2, 0}}}, {3, {{2, 1}}}, {4, {{1, 1}}}, {5, {{0, 1}}}}},
    {"spin echo 4 x 2", 4, 2, 1, false, {{5, {{1, 0}}}, {0, {{0, 1}}}}},
    {"fast spin echo 4 x 2", 4, 2, 2, false, {{5, {{1, 0}}}}},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto p = Matrix(c.nx, c.ny, c.type, c.reverse);
    auto sequence = vorn::AcquisitionType::New(&p);
    for (const auto &[tick, position] : c.positions)
      EXPECT_EQ(sequence->GetKspacePosition(tick), position) << tick;
  }

  // spin echo: the echo centre half way through each line, no half-dwell offset at the readout start
  auto se = Matrix(4, 2, 1);
  auto spinEcho = vorn::AcquisitionType::New(&se);
  const float dt = spinEcho->GetDwellTime();
  EXPECT_FLOAT_EQ(dt, 0.25f);
  // Tick 5 is sample 1 of the second line. Its middle lies at 1.5 dwell times and the echo at 2,
  // hence -0.5 dwell times.
  EXPECT_FLOAT_EQ(spinEcho->GetTimeRelativeToEcho(5), -0.5f * dt);
  EXPECT_FLOAT_EQ(spinEcho->GetTimeSinceReadoutStart(5), dt);
  EXPECT_FLOAT_EQ(spinEcho->GetTimeSinceExcitation(5), 100 - 0.5f * dt);
  // EPI: one timeline over the slice
  auto epi = Matrix(4, 2, 0);
  auto planar = vorn::AcquisitionType::New(&epi);
  EXPECT_FLOAT_EQ(planar->GetHalfReadoutTime(), 1.0f);
  // Two lines of 1 ms put the echo 1 ms after the readout starts. Unlike spin echo, tick 5 counts
  // through the whole slice: 5.5 * 0.25 - 1 = 0.375 ms.
  EXPECT_FLOAT_EQ(planar->GetTimeRelativeToEcho(5), 5.5f * 0.25f - 1);
  EXPECT_FLOAT_EQ(planar->GetTimeSinceReadoutStart(5), 5 * 0.25f + 0.125f);
}

TEST(AcquisitionType, FastSpinEchoGroupsLinesOnEchoes)
{
  auto p = Matrix(2, 10, 2);
  p.m_SignalGen.m_EchoTrainLength = 4;
  auto sequence = vorn::AcquisitionType::New(&p);
  auto *fse = dynamic_cast<vorn::FastSpinEcho *>(sequence.get());
  ASSERT_NE(fse, nullptr);
  EXPECT_EQ(fse->GetLinesPerEcho(), 3u);
  const std::vector<int> echoes{1, 1, 1, 2, 2, 2, 3, 3, 3, 4};
  for (int line = 0; line < 10; ++line)
  {
    EXPECT_EQ(fse->GetEcho(2 * line), echoes[line]) << line;
    // echo 2 lies at TE; every echo one line time (1 ms) from the next
    EXPECT_FLOAT_EQ(fse->GetTimeSinceExcitation(2 * line + 1) - fse->GetTimeRelativeToEcho(2 * line + 1),
                    100.0f + (echoes[line] - 2)) << line;
  }
}

TEST(AcquisitionType, EchoTimeRaisedOnceToTheReadoutTime)
{
  vorn::testing::CapturingLogBackend log;
  auto p = Matrix(4, 64, 0);
  p.m_SignalGen.m_tEcho = 50;
  // The time is written back through the pointer to p, so the second sequence made from p already
  // finds 64. The limit is the full readout of 64 lines at 1 ms, not half of it.
  vorn::AcquisitionType::New(&p)->AdjustEchoTime();
  EXPECT_FLOAT_EQ(p.m_SignalGen.m_tEcho, 64);
  vorn::AcquisitionType::New(&p)->AdjustEchoTime(); // the next slice: nothing more
  EXPECT_EQ(p.m_Misc.m_AfterSimulationMessage,
            "Echo time was chosen too short! Time not sufficient to read slice. Internally adjusted to 64 ms\n");
  std::size_t warnings = 0;
  for (const auto &r : log.Records())
    if (r.level == vorn::Warn)
    {
      ++warnings;
      EXPECT_EQ(r.message, "Echo time is too short! Time not sufficient to read slice. Automatically adjusted to 64 ms");
      EXPECT_EQ(r.functionName, "AdjustEchoTime");
    }
  EXPECT_EQ(warnings, 1u);

  // A readout exactly as long as the echo time is still accepted.
  auto equal = Matrix(4, 50, 0);
  equal.m_SignalGen.m_tEcho = 50;
  vorn::AcquisitionType::New(&equal)->AdjustEchoTime();
  EXPECT_FLOAT_EQ(equal.m_SignalGen.m_tEcho, 50);
  EXPECT_EQ(equal.m_Misc.m_AfterSimulationMessage, "");

  // Type values other than the three used above fall back to single-shot EPI.
  for (int type : {3, -1})
  {
    auto other = Matrix(4, 4, type);
    EXPECT_EQ(typeid(*vorn::AcquisitionType::New(&other)), typeid(vorn::SingleShotEpi)) << type;
  }
}
