/*
 * Runs the channel removal filter on a small five-channel image and checks its pixels, gradient
 * directions, log messages, standard output and error texts. Remove() performs one run and bundles
 * input and results in a Run, which ExpectKept() compares with the list of channels that should
 * survive. The accepted lists go through this pair, while the output and error tests drive the
 * filter directly. In Remove() and in the error test a log sink exists before the filter runs,
 * because its records are compared too.
 */
#include "itkRemoveDwiChannelFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"
#include "vornTestCaptureStdout.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <itkImageRegionConstIteratorWithIndex.h>

using namespace vorn::testing;
using FilterType = itk::RemoveDwiChannelFilter<short>;

namespace
{
  // All five entries differ, so a direction that lands at the wrong position shows up as a
  // mismatch.
  GradientContainerType::Pointer FiveDirections()
  {
    return MakeGradients({ Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 1, 0), Direction(0, 0, 1),
                           Direction(0.6, 0.8, 0) });
  }

  struct Run
  {
    DwiType::Pointer input;
    DwiType::Pointer output;
    GradientContainerType::Pointer directions;
    std::vector<std::string> messages;
  };

  // Takes the message texts out while the sink is still in scope. Level, module and function name
  // are checked here, so ExpectKept() only has to compare texts.
  Run Remove(std::vector<unsigned int> channels)
  {
    Run run;
    run.input = MakeDwi({{ 3, 4, 2 }}, 5);
    CapturingLogBackend sink;
    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(run.input);
    filter->SetChannelsToRemove(channels);
    filter->SetInputDirections(FiveDirections());
    filter->Update();
    run.output = filter->GetOutput();
    run.directions = filter->GetOutputDirections();
    for (const vorn::LogMessage &record : sink.Records())
    {
      EXPECT_EQ(record.level, vorn::Info);
      EXPECT_EQ(record.moduleName, VORN_LOG_MODULE_NAME);
      EXPECT_EQ(record.functionName, "BeforeThreadedGenerateData");
      run.messages.push_back(record.message);
    }
    return run;
  }

  // The list holds input channel numbers in output order: with { 0, 2, 4 }, output channel 1 must
  // match input channel 2 in its direction and in every voxel. The two size checks end the
  // function on failure, because the loops below index by position in this list.
  void ExpectKept(const Run &run, const std::vector<unsigned int> &kept)
  {
    const GradientContainerType::Pointer all = FiveDirections();
    ASSERT_EQ(run.output->GetVectorLength(), kept.size());
    ASSERT_EQ(run.directions->Size(), kept.size());
    std::vector<std::string> expectedMessages;
    for (std::size_t c = 0; c < kept.size(); ++c)
    {
      EXPECT_EQ(run.directions->ElementAt(c), all->ElementAt(kept[c])) << c;
      expectedMessages.push_back("Using channel " + std::to_string(kept[c]));
    }
    // Comparing whole lists also fixes the number and order of the messages: one for each kept
    // channel, none for a removed one.
    EXPECT_EQ(run.messages, expectedMessages);

    EXPECT_EQ(run.output->GetLargestPossibleRegion(), run.input->GetLargestPossibleRegion());
    EXPECT_EQ(run.output->GetSpacing(), run.input->GetSpacing());
    EXPECT_EQ(run.output->GetOrigin(), run.input->GetOrigin());
    EXPECT_EQ(run.output->GetDirection(), run.input->GetDirection());
    for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(run.input, run.input->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      const DwiType::PixelType out = run.output->GetPixel(it.GetIndex());
      for (std::size_t c = 0; c < kept.size(); ++c)
        ASSERT_EQ(out[c], it.Get()[kept[c]]) << it.GetIndex() << " channel " << c;
    }
  }
} // namespace

TEST(RemoveDwiChannelFilter, KeepsTheOtherChannelsAndTheirDirectionsInInputOrder)
{
  ExpectKept(Remove({ 1 }), { 0, 2, 3, 4 });
  // The order of the removal list must not matter: { 3, 1 } and { 1, 3 } both leave 0, 2, 4.
  ExpectKept(Remove({ 3, 1 }), { 0, 2, 4 });
  ExpectKept(Remove({ 1, 3 }), { 0, 2, 4 });
  ExpectKept(Remove({}), { 0, 1, 2, 3, 4 });
  ExpectKept(Remove({ 4, 0, 2, 1 }), { 3 });
}

TEST(RemoveDwiChannelFilter, EveryPieceReportsOnStandardOutput)
{
  CapturingLogBackend quiet;
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(MakeDwi({{ 3, 4, 2 }}, 5));
  filter->SetChannelsToRemove({ 2 });
  filter->SetInputDirections(FiveDirections());
  // One work unit gives one piece, so the line is expected exactly once.
  filter->SetNumberOfWorkUnits(1);
  CaptureStdout capture;
  filter->Update();
  EXPECT_EQ(capture.Stop(), "One Thread finished calculation\n");
}

TEST(RemoveDwiChannelFilter, RejectsBadListsAndDirectionsBeforeAllocating)
{
  // With five channels the valid indices are 0 to 4, which makes 5 the first one out of bounds.
  const struct
  {
    std::vector<unsigned int> channels;
    GradientContainerType::Pointer directions;
    const char *message;
  } cases[] = {
    { { 0, 1, 2, 3, 4 }, FiveDirections(), "No channels remaining!" },
    { { 4, 3, 0, 2, 1 }, FiveDirections(), "No channels remaining!" },
    { { 5 }, FiveDirections(), "Channel index 5 out of bounds: the image has 5 channels!" },
    { { 1, 1 }, FiveDirections(), "Channel index 1 listed more than once!" },
    { { 1 }, nullptr, "No gradient directions set!" },
    { { 1 },
      MakeGradients({ Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 1, 0), Direction(0, 0, 1) }),
      "Gradient container holds 4 directions for 5 channels!" },
  };
  for (const auto &c : cases)
  {
    CapturingLogBackend sink;
    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(MakeDwi({{ 3, 4, 2 }}, 5));
    filter->SetChannelsToRemove(c.channels);
    filter->SetInputDirections(c.directions);
    try
    {
      filter->Update();
      ADD_FAILURE() << c.message << ": no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      // The expected text contains the address of this very filter, so it cannot be a constant in
      // the table.
      std::ostringstream expected;
      expected << "ITK ERROR: RemoveDwiChannelFilter(" << static_cast<const void *>(filter.GetPointer())
               << "): " << c.message;
      EXPECT_EQ(std::string(e.GetDescription()), expected.str());
    }
    // A refused run must leave no pixel buffer, no output directions and no log record, so the
    // checks have to come before all three.
    EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr) << c.message;
    EXPECT_TRUE(filter->GetOutputDirections().IsNull()) << c.message;
    EXPECT_TRUE(sink.Records().empty()) << c.message;
  }
}
