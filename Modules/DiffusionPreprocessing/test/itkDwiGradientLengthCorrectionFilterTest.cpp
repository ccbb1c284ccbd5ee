/*
 * Feeds short hand-made direction lists to the gradient length correction filter and checks the
 * new reference b-value and rescaled directions. The b-value of a direction is the reference
 * b-value times its squared length, so lengths are chosen to hit a wanted b-value. Correct runs
 * the filter and hands it back, so a test can read its results, change its settings and run it
 * again; ExpectDirections compares the directions. The last test applies the same kind of rounding
 * to a whole image through vorn::RoundBValues.
 */
#include "itkDwiGradientLengthCorrectionFilter.h"
#include "vornDiffusionPreprocessingTestHelpers.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornRoundBValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vorn::testing;
using FilterType = itk::DwiGradientLengthCorrectionFilter;

namespace
{
  // Returns the filter after one Update, so its results can be read at once. An exception from
  // Update passes through to the caller.
  FilterType::Pointer Correct(double bValue, int rounding, const GradientContainerType *directions)
  {
    auto filter = FilterType::New();
    filter->SetRoundingValue(rounding);
    filter->SetReferenceBValue(bValue);
    filter->SetReferenceGradientDirectionContainer(directions);
    filter->Update();
    return filter;
  }

  void ExpectDirections(const GradientContainerType *actual, std::initializer_list<GradientType> expected)
  {
    // A wrong size leaves this helper before ElementAt could ask for a missing index, but the
    // calling test carries on.
    ASSERT_EQ(actual->Size(), expected.size());
    unsigned int i = 0;
    for (const GradientType &g : expected)
    {
      // Expected lengths come from square roots, so components are compared within 1e-12 and not
      // for equality.
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual->ElementAt(i)[k], g[k], 1e-12) << "direction " << i << ", component " << k;
      ++i;
    }
  }
} // namespace

TEST(DwiGradientLengthCorrectionFilter, RoundsBValuesAndRescalesToTheSmallestShell)
{
  // b = 0, 1000, 250 (halfway: up to 300) and 562.5 (to 600); the new reference is 300.
  const auto input =
      MakeGradients({Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 0.5, 0), Direction(0, 0, 0.75)});
  auto filter = Correct(1000, 100, input);
  EXPECT_EQ(filter->GetNewBValue(), 300.0);
  // An output length is the square root of rounded b-value over new reference: 1000 / 300 gives
  // sqrt(10 / 3), 300 / 300 gives 1 and 600 / 300 gives sqrt(2). The zero direction takes no part
  // in finding the smallest shell, or the reference would be 0.
  ExpectDirections(
      filter->GetOutputGradientDirectionContainer(),
      {Direction(0, 0, 0), Direction(std::sqrt(10.0 / 3), 0, 0), Direction(0, 1, 0), Direction(0, 0, std::sqrt(2.0))});
  // The caller's directions are shared, never changed.
  ExpectDirections(input, {Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 0.5, 0), Direction(0, 0, 0.75)});

  // Rounding to whole numbers: b = 1, 10 and 20 are baselines by the toolkit's rule, like b = 0; 30 is the
  // smallest weighted b-value.
  filter = Correct(1000, 1,
                   MakeGradients({Direction(0.0316, 0, 0), Direction(0, 0.1, 0), Direction(0, 0, std::sqrt(0.02)),
                                  Direction(0, std::sqrt(0.03), 0)}));
  // The squared lengths 0.001, 0.01, 0.02 and 0.03 times 1000 give about 1, 10, 20 and 30. If the
  // baselines counted as shells, the new reference would be 1.
  EXPECT_EQ(filter->GetNewBValue(), 30.0);
  // Baselines come out as exact zero vectors, not as shortened ones, while 30 / 30 leaves a unit
  // direction.
  ExpectDirections(filter->GetOutputGradientDirectionContainer(),
                   {Direction(0, 0, 0), Direction(0, 0, 0), Direction(0, 0, 0), Direction(0, 1, 0)});
}

// With no weighted direction there is no smallest shell to take as reference. A caller has to test
// for the largest double before using the value as a b-value.
TEST(DwiGradientLengthCorrectionFilter, WithoutWeightedDirectionsTheNewBValueStaysAtTheLargestDouble)
{
  auto filter = Correct(1000, 100, MakeGradients({}));
  EXPECT_EQ(filter->GetOutputGradientDirectionContainer()->Size(), 0u);
  EXPECT_EQ(filter->GetNewBValue(), std::numeric_limits<double>::max());

  // The short direction has 1000 * 0.2 * 0.2 = 40. Below half the rounding step of 100 it becomes
  // a baseline, and its direction is replaced by zero.
  filter = Correct(1000, 100, MakeGradients({Direction(0, 0, 0), Direction(0.2, 0, 0)})); // b = 40 rounds to 0
  EXPECT_EQ(filter->GetNewBValue(), std::numeric_limits<double>::max());
  ExpectDirections(filter->GetOutputGradientDirectionContainer(), {Direction(0, 0, 0), Direction(0, 0, 0)});
}

TEST(DwiGradientLengthCorrectionFilter, EveryUpdateRecomputesIntoANewContainer)
{
  auto filter = Correct(1000, 100, MakeGradients({Direction(0, 0, 0), Direction(1, 0, 0)}));
  // The smart pointer keeps the first container alive through the second run. Without it the
  // memory could be reused and the address comparison below would mean nothing.
  const GradientContainerType::Pointer first = filter->GetOutputGradientDirectionContainer();
  // Nothing was changed since the first run, yet this call has to compute again.
  filter->Update();
  const GradientContainerType::Pointer second = filter->GetOutputGradientDirectionContainer();
  EXPECT_NE(first, second);
  ExpectDirections(first, {Direction(0, 0, 0), Direction(1, 0, 0)});
  ExpectDirections(second, {Direction(0, 0, 0), Direction(1, 0, 0)});

  // A changed input reaches the result without any pipeline bookkeeping.
  filter->SetReferenceGradientDirectionContainer(MakeGradients({Direction(0, 2, 0)}));
  filter->Update();
  // Squared length 4 times 1000 gives 4000, and as the sole weighted direction it sets the
  // reference.
  EXPECT_EQ(filter->GetNewBValue(), 4000.0);
}

TEST(DwiGradientLengthCorrectionFilter, RefusesIncompleteSettingsAndDirectionsWithoutABValue)
{
  const auto directions = MakeGradients({Direction(0, 0, 0), Direction(1, 0, 0)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The message is a fragment to search for, since the full description also holds the address of
  // the filter.
  struct Case
  {
    const char *what;
    double bValue;
    int rounding;
    GradientContainerType::Pointer directions;
    const char *message;
  };
  // Zero stands for a b-value or rounding value that was not set. In the last case the b-value is
  // 1e10 * 1000 = 1e13, far above the largest 32-bit integer. The two direction cases use index 0
  // and 1, which shows that the message names the offending direction.
  const Case cases[] = {
      {"no reference b-value", 0, 100, directions, "): Wrong initialization"},
      {"no rounding value", 1000, 0, directions, "): Wrong initialization"},
      {"no directions", 1000, 100, nullptr, "): Wrong initialization"},
      // A NaN or huge direction has no rounded b-value; converting it to an integer would be undefined.
      {"NaN direction", 1000, 100, MakeGradients({Direction(nan, 0, 0)}), "Gradient direction 0 gives the b-value"},
      {"b-value beyond the count",
       1000,
       100,
       MakeGradients({Direction(0, 0, 0), Direction(1e5, 0, 0)}),
       "Gradient direction 1 gives the b-value"},
  };
  for (const Case &c : cases)
  {
    // A filter with results from an earlier run: a failed run leaves them in place.
    auto filter = Correct(1000, 100, directions);
    // Kept to prove by pointer comparison that the failed run did not swap in another container.
    const GradientContainerType::Pointer before = filter->GetOutputGradientDirectionContainer();
    filter->SetReferenceBValue(c.bValue);
    filter->SetRoundingValue(c.rounding);
    filter->SetReferenceGradientDirectionContainer(c.directions.GetPointer());
    try
    {
      filter->Update();
      // ADD_FAILURE records the problem and lets the remaining cases run.
      ADD_FAILURE() << c.what << " was accepted";
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string description = e.GetDescription();
      EXPECT_NE(description.find(c.message), std::string::npos) << c.what << ": " << description;
      // Searching backwards from position 0 can match at the very start alone, so this is a prefix
      // test.
      EXPECT_EQ(description.rfind("ITK ERROR: DwiGradientLengthCorrectionFilter(", 0), 0u) << description;
    }
    EXPECT_EQ(filter->GetOutputGradientDirectionContainer(), before) << c.what;
    // The good run had one unit direction at b = 1000, so that is the value a failed run must
    // leave.
    EXPECT_EQ(filter->GetNewBValue(), 1000.0) << c.what;
  }
}

// Rounding a DWI by hand: its reference b-value, directions and shells follow the rounded b-values, baselines by the
// one rule (b = 5 rounded to 10 stays a baseline); a DWI left without weighted volumes keeps its reference b-value.
TEST(RoundBValues, ADwiTakesTheRoundedShellsAndKeepsItsReferenceWithoutWeightedVolumes)
{
  using Helper = vorn::DiffusionPropertyHelper;
  // Builds a one-voxel image with one volume per direction. The directions and the reference
  // b-value are set before InitializeImage is called.
  auto makeDwi = [](std::initializer_list<GradientType> directions) {
    vorn::Image::Pointer dwi;
    vorn::CastToVornImage(MakeDwi({{1, 1, 1}}, static_cast<unsigned int>(directions.size())).GetPointer(), dwi);
    Helper::SetGradientContainer(dwi, MakeGradients(directions));
    Helper::SetReferenceBValue(dwi, 1000);
    Helper::InitializeImage(dwi);
    return dwi;
  };
  // b = 5, 995, 1005 and 2030.
  vorn::Image::Pointer dwi = makeDwi({Direction(std::sqrt(0.005), 0, 0), Direction(std::sqrt(0.995), 0, 0),
                                      Direction(0, std::sqrt(1.005), 0), Direction(0, 0, std::sqrt(2.03))});
  vorn::RoundBValues(dwi, 10);
  EXPECT_EQ(Helper::GetReferenceBValue(dwi), 1000.0f);
  // The volumes round to 0, 1000, 1010 and 2030. The map puts the close values 1000 and 1010 into
  // one shell under 1005, halfway between them, whereas the vector below keeps the value of each
  // volume.
  const Helper::BValueMapType expected{{0, {0}}, {1005, {1, 2}}, {2030, {3}}};
  EXPECT_EQ(Helper::GetBValueMap(dwi), expected);
  EXPECT_EQ(Helper::GetBValueVector(dwi), (std::vector<int>{0, 1000, 1010, 2030}));

  // With b-values 0 and 10, both round to 0 in steps of 100. The reference must then stay 1000 and
  // not take the largest double the filter reports in this case.
  vorn::Image::Pointer baselines = makeDwi({Direction(0, 0, 0), Direction(0.1, 0, 0)});
  vorn::RoundBValues(baselines, 100);
  EXPECT_EQ(Helper::GetReferenceBValue(baselines), 1000.0f);
  EXPECT_EQ(Helper::GetBValueMap(baselines), (Helper::BValueMapType{{0, {0, 1}}}));
}
