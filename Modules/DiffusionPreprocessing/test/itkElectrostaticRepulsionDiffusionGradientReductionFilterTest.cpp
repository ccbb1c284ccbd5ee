/*
 * Checks how the reduction filter picks a subset of diffusion volumes per shell, on a synthetic
 * image whose voxel values reveal the channel they came from. Reduce runs the filter with log and
 * warning capture in place and returns the kept channels, directions and texts in a Result. KeptOf
 * and DirectionsOf cut that down to one shell, and SmallestAxisAngle measures how well it is
 * spread. Desired counts pair up with the target shells in ascending order of b-value. The last
 * two tests set up the filter themselves, because they look at its state around an update or after
 * a failure.
 */
#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"
#include "vornException.h"
#include "vornTestCaptureItkWarnings.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <algorithm>
#include <set>

using namespace vorn::testing;
using FilterType = itk::ElectrostaticRepulsionDiffusionGradientReductionFilter<short, short>;
using BValueMap = FilterType::BValueMap;

namespace
{
  /** 53 volumes: b0 at 0, 11 and 22, the others alternately in the 1000 and
   *  3000 shells until the 3000 shell has 20, the rest in the 1000 shell. Voxel
   *  (0, 0, 0) of channel c holds c, so the output tells which channels it kept. */
  struct Dwi
  {
    // Channels stay below 100, so the channel and the voxel can both be read from a value: 305 is
    // channel 5 at voxel (1, 1, 0).
    DwiType::Pointer image = MakeVectorImage<short>({{ 2, 2, 1 }}, 53, [](const itk::Index<3> &i, unsigned int c) {
      return static_cast<short>(c + 100 * (i[0] + 2 * i[1]));
    });
    GradientContainerType::Pointer directions = GradientContainerType::New();
    BValueMap shells;

    Dwi()
    {
      unsigned int inShell3000 = 0;
      unsigned int weighted = 0;
      for (unsigned int c = 0; c < 53; ++c)
      {
        if (c == 0 || c == 11 || c == 22)
        {
          directions->InsertElement(c, Direction(0, 0, 0));
          shells[0].push_back(c);
          continue;
        }
        // A spiral whose neighbours lie close: the first N of a shell are clustered.
        const double t = 0.04 * weighted++;
        const double z = std::cos(t);
        directions->InsertElement(c, Direction(std::sin(t) * std::cos(9 * t), std::sin(t) * std::sin(9 * t), z));
        // The counter was already raised above, so the first weighted volume (channel 1) is odd
        // and goes to 1000, and channel 2 goes to 3000. Of the 50 weighted volumes, 20 end up in
        // the 3000 shell and 30 in the 1000 shell.
        const bool to3000 = inShell3000 < 20 && (weighted % 2 == 0);
        if (to3000)
          ++inShell3000;
        shells[to3000 ? 3000 : 1000].push_back(c);
        // A length of sqrt(3) triples the squared length, which stands for b = 3000 when unit
        // directions stand for 1000.
        if (to3000)
          directions->ElementAt(c) *= std::sqrt(3.0);
      }
    }
  };

  // Returns the smallest angle in radians between any two axes. The absolute value makes a
  // direction and its opposite one axis, so (1, 0, 0) and (-1, 0, 0) are 0 apart. A zero vector
  // counts as perpendicular to everything, and fewer than two directions give the starting value
  // of a full turn.
  double SmallestAxisAngle(const std::vector<GradientType> &directions)
  {
    double smallest = 2 * std::acos(-1.0);
    for (std::size_t a = 0; a < directions.size(); ++a)
      for (std::size_t b = a + 1; b < directions.size(); ++b)
      {
        const double na = directions[a].two_norm();
        const double nb = directions[b].two_norm();
        // Rounding can push the cosine of parallel vectors just above 1, where acos would return
        // NaN, hence the cap.
        const double cosine =
          na > 0 && nb > 0 ? std::min(1.0, std::abs(dot_product(directions[a], directions[b])) / (na * nb)) : 0.0;
        smallest = std::min(smallest, std::acos(cosine));
      }
    return smallest;
  }

  // Holds what a run produced, so a test can inspect it after the filter and the capture objects
  // are gone.
  struct Result
  {
    std::vector<unsigned int> kept; // input channels, read from the output voxels
    GradientContainerType::Pointer directions;
    std::vector<vorn::LogMessage> records;
    std::vector<std::string> warnings;
  };

  // Runs a new filter on the given data and checks on the way that the output voxels are unchanged
  // copies of input channels. The counts must be listed in the order of the map keys, for example
  // 10 for shell 1000 and then 6 for shell 3000.
  Result Reduce(const Dwi &dwi, const BValueMap &target, std::vector<unsigned int> counts, bool keepFirstN = false)
  {
    Result result;
    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(dwi.image);
    filter->SetInputGradientDirectionContainer(dwi.directions);
    filter->SetDesiredDirectionCounts(counts);
    filter->SetInputBValueMap(dwi.shells);
    filter->SetTargetBValueMap(target);
    filter->SetKeepFirstN(keepFirstN);
    // Both capture objects have to exist before Update, or the messages of the run would be
    // missed.
    CapturingLogBackend sink;
    ScopedWarnings warnings;
    filter->Update();
    result.records = sink.Records();
    result.warnings = warnings.Texts();

    const DwiType::Pointer out = filter->GetOutput();
    result.directions = filter->GetOutputGradientDirectionContainer();
    EXPECT_EQ(out->GetLargestPossibleRegion(), dwi.image->GetLargestPossibleRegion());
    for (unsigned int k = 0; k < out->GetVectorLength(); ++k)
      result.kept.push_back(static_cast<unsigned int>(out->GetPixel({{ 0, 0, 0 }})[k]));
    // The channel numbers were read from one voxel. Comparing all voxels shows that the whole
    // volume came from that channel.
    for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(out, out->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      for (unsigned int k = 0; k < out->GetVectorLength(); ++k)
        EXPECT_EQ(it.Get()[k], dwi.image->GetPixel(it.GetIndex())[result.kept[k]]);
    return result;
  }

  // Keeps the order of the output channels, not the order in the shell list.
  std::vector<unsigned int> KeptOf(const Result &result, const std::vector<unsigned int> &shell)
  {
    std::vector<unsigned int> kept;
    for (const unsigned int c : result.kept)
      if (std::find(shell.begin(), shell.end(), c) != shell.end())
        kept.push_back(c);
    return kept;
  }

  // Reads the input directions, so the kept set and the first N of a shell are measured on the
  // same data.
  std::vector<GradientType> DirectionsOf(const Dwi &dwi, const std::vector<unsigned int> &channels)
  {
    std::vector<GradientType> directions;
    for (const unsigned int c : channels)
      directions.push_back(dwi.directions->ElementAt(c));
    return directions;
  }

  // Returns the log texts in order of arrival and checks that they were logged under the module
  // name this test is built with.
  std::vector<std::string> Messages(const Result &result)
  {
    std::vector<std::string> messages;
    for (const vorn::LogMessage &record : result.records)
    {
      EXPECT_EQ(record.moduleName, VORN_LOG_MODULE_NAME);
      messages.push_back(record.message);
    }
    return messages;
  }
} // namespace

TEST(ElectrostaticRepulsionDiffusionGradientReductionFilter, SpreadsTheKeptDirectionsOfEachTargetShell)
{
  const Dwi dwi;
  const BValueMap target = { { 1000, dwi.shells.at(1000) }, { 3000, dwi.shells.at(3000) } };
  const std::vector<unsigned int> counts = { 10, 6 };
  // The run is repeated and judged by properties that a good selection has, not by an exact list
  // of channels.
  for (int run = 0; run < 3; ++run)
  {
    const Result result = Reduce(dwi, target, counts);
    ASSERT_EQ(result.kept.size(), 16u);
    // The output follows the input channel order even though the two shells interleave. The set
    // below rules out a channel kept twice.
    EXPECT_TRUE(std::is_sorted(result.kept.begin(), result.kept.end()));
    EXPECT_EQ(std::set<unsigned int>(result.kept.begin(), result.kept.end()).size(), 16u);
    EXPECT_TRUE(KeptOf(result, dwi.shells.at(0)).empty()); // not a target shell
    ASSERT_EQ(result.directions->Size(), 16u);
    for (unsigned int k = 0; k < 16; ++k)
      EXPECT_EQ(result.directions->ElementAt(k), dwi.directions->ElementAt(result.kept[k]));

    for (std::size_t s = 0; s < 2; ++s)
    {
      const std::vector<unsigned int> &shell = target.at(s == 0 ? 1000 : 3000);
      const std::vector<unsigned int> kept = KeptOf(result, shell);
      ASSERT_EQ(kept.size(), counts[s]);
      // The margin of 0.1 radian, nearly 6 degrees, keeps a tiny gain over the clustered start
      // from passing.
      const std::vector<unsigned int> firstN(shell.begin(), shell.begin() + counts[s]);
      // The first N of a shell lie close together: the search must do better.
      EXPECT_GT(SmallestAxisAngle(DirectionsOf(dwi, kept)), SmallestAxisAngle(DirectionsOf(dwi, firstN)) + 0.1)
        << SmallestAxisAngle(DirectionsOf(dwi, kept)) << " vs " << SmallestAxisAngle(DirectionsOf(dwi, firstN));
    }
    const std::vector<std::string> messages = Messages(result);
    EXPECT_EQ(messages.front(), "Shell number: 0");
    EXPECT_EQ(messages.back(), "...done");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Shell number: 1"), messages.end());
    // A lower bound, because a shell may report more than one angle during the search.
    EXPECT_GE(std::count_if(messages.begin(), messages.end(),
                            [](const std::string &m) { return m.rfind("minimum angle: ", 0) == 0; }),
              2);
    EXPECT_TRUE(result.warnings.empty());
  }
}

TEST(ElectrostaticRepulsionDiffusionGradientReductionFilter, KeepFirstNKeepsTheFirstIndicesOfEachShell)
{
  const Dwi dwi;
  // The counts belong to shells 0, 1000 and 3000 in that order, so the baseline shell can be a
  // target like the others.
  const Result result = Reduce(dwi, dwi.shells, { 2, 10, 6 }, true);
  std::vector<unsigned int> expected;
  for (const auto &shell : { std::make_pair(0u, 2u), std::make_pair(1000u, 10u), std::make_pair(3000u, 6u) })
    expected.insert(expected.end(), dwi.shells.at(shell.first).begin(),
                    dwi.shells.at(shell.first).begin() + shell.second);
  // The expected channels were gathered shell by shell, while the output is in channel order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(result.kept, expected);
  // No minimum angle is logged, since no search takes place in this mode.
  EXPECT_EQ(Messages(result),
            (std::vector<std::string>{ "Shell number: 0", "Shell number: 1", "Shell number: 2", "...done" }));
}

TEST(ElectrostaticRepulsionDiffusionGradientReductionFilter, SmallCountsAndZeroDirectionShells)
{
  const Dwi dwi;
  // b0 shell asked for 2 (every trial rejected: all axes at 90°), the 1000 shell
  // for none, the 3000 shell for one (no pair, so every trial is rejected).
  const Result result = Reduce(dwi, dwi.shells, { 2, 0, 1 });
  // With all trials rejected, the first indices of a shell remain: 0 and 11 from the baselines and
  // channel 2 from the 3000 shell. The 1000 shell adds nothing.
  std::vector<unsigned int> expected = { 0, 11, dwi.shells.at(3000)[0] };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(result.kept, expected);
  const std::vector<std::string> messages = Messages(result);
  // An angle of 90 comes from the pair of zero vectors, and 360 is reported where there is no pair
  // to measure.
  EXPECT_EQ(messages,
            (std::vector<std::string>{ "Shell number: 0", "minimum angle: 90", "Shell number: 1", "minimum angle: 360",
                                       "Shell number: 2", "minimum angle: 360", "...done" }));
}

TEST(ElectrostaticRepulsionDiffusionGradientReductionFilter, CountsNotBelowTheShellSizeKeepTheWholeShell)
{
  const Dwi dwi;
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(dwi.image);
  filter->SetInputGradientDirectionContainer(dwi.directions);
  filter->SetDesiredDirectionCounts({ 30, 25 });
  filter->SetTargetBValueMap({ { 1000, dwi.shells.at(1000) }, { 3000, dwi.shells.at(3000) } });
  CapturingLogBackend quiet;
  ScopedWarnings warnings;
  filter->UpdateOutputInformation();
  // Before the run the length is the plain sum of the wishes, 30 + 25 = 55. The run lowers 25 to
  // the 20 directions the shell has, which leaves 50.
  EXPECT_EQ(filter->GetOutput()->GetNumberOfComponentsPerPixel(), 55u);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetVectorLength(), 50u);
  // Asking for exactly the shell size warns too: the first shell has 30 and 30 were wanted.
  ASSERT_EQ(warnings.Texts().size(), 2u);
  EXPECT_NE(warnings.Texts()[0].find("current directions: 30 wanted directions: 30"), std::string::npos);
  EXPECT_NE(warnings.Texts()[1].find("current directions: 20 wanted directions: 25"), std::string::npos);
  // The lowered count stays for later runs.
  filter->Modified();
  // Modified() makes the pipeline work out the output information anew, so 50 here comes from the
  // stored counts and not from a cached result.
  filter->UpdateOutputInformation();
  EXPECT_EQ(filter->GetOutput()->GetNumberOfComponentsPerPixel(), 50u);
}

TEST(ElectrostaticRepulsionDiffusionGradientReductionFilter, RejectsTargetsItCannotServe)
{
  const Dwi dwi;
  // Holds directions 0 to 39 for an image with 53 volumes, so higher channels have voxels but no
  // direction.
  GradientContainerType::Pointer shortContainer = GradientContainerType::New();
  for (unsigned int c = 0; c < 40; ++c)
    shortContainer->InsertElement(c, dwi.directions->ElementAt(c));
  // The 3000 shell reaches channel 42, so the search finds an element and the dereference is
  // valid. The result is channel 40.
  const unsigned int firstMissing =
    *std::find_if(dwi.shells.at(3000).begin(), dwi.shells.at(3000).end(), [](unsigned int c) { return c >= 40; });
  // The same text is expected whenever the counts cannot be paired with the shells: with both
  // empty, with two counts for three shells and with two counts for one shell.
  const std::string countMismatch =
    "Vector of the number of desired gradient directions contains more elements than the specified target b-value map.";
  const struct
  {
    BValueMap target;
    std::vector<unsigned int> counts;
    GradientContainerType::Pointer directions;
    std::string message;
  } cases[] = {
    { {}, {}, dwi.directions, countMismatch },
    { dwi.shells, { 1, 2 }, dwi.directions, countMismatch },
    { { { 1000, dwi.shells.at(1000) } }, { 1, 2 }, dwi.directions, countMismatch },
    { { { 1000, { 1, 53 } } }, { 1 }, dwi.directions,
      "Volume index 53 of b-value 1000 is out of range: the image has 53 volumes and 53 gradient directions." },
    { { { 3000, dwi.shells.at(3000) } }, { 1 }, shortContainer,
      "Volume index " + std::to_string(firstMissing) +
        " of b-value 3000 is out of range: the image has 53 volumes and 40 gradient directions." },
    { { { 1000, { 1 } } }, { 1 }, nullptr, "No input gradient directions set." },
  };
  for (const auto &c : cases)
  {
    // A new filter per case, so that the null and empty outputs checked below cannot be hidden by
    // an earlier result.
    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(dwi.image);
    filter->SetInputGradientDirectionContainer(c.directions);
    filter->SetDesiredDirectionCounts(c.counts);
    filter->SetTargetBValueMap(c.target);
    CapturingLogBackend sink;
    try
    {
      filter->Update();
      ADD_FAILURE() << c.message << ": no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), c.message);
    }
    // The refusal has to come before any output is allocated or any shell is logged.
    EXPECT_TRUE(filter->GetOutputGradientDirectionContainer().IsNull());
    EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
    EXPECT_TRUE(sink.Records().empty());
  }
}
