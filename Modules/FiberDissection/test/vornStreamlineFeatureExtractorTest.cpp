// The streamline classifier: fiber matrices, distance features, the
// prototype list, the pre-filter, result bundles and one learning cycle.
#include "vornDissectionTestBundles.h"
#include "vornStatisticModel.h"
#include "vornStreamlineClassifierSteps.h"
#include "vornStreamlineFeatureExtractor.h"
#include "vornTestCapturingLogBackend.h"

#include <vtkCellType.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>

using vorn::testing::Fiber;
using vorn::testing::Line;
using vorn::testing::MakeBundle;
namespace steps = vorn::streamline_classifier;

namespace
{
  // The texts come back in logging order, with the module name and other record fields dropped.
  std::vector<std::string> Messages(const vorn::testing::CapturingLogBackend &log)
  {
    std::vector<std::string> texts;
    for (const auto &record : log.Records())
      texts.push_back(record.message);
    return texts;
  }

  // This compares whole messages, not parts of them. The log keeps growing during a test, so a
  // negative check has to run before the step that logs the text.
  bool Logged(const vorn::testing::CapturingLogBackend &log, const std::string &text)
  {
    const auto texts = Messages(log);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // A 1 x n matrix is the shape that one fiber's feature row has in the pre-filter, the sampling
  // and the training set.
  vnl_matrix<float> Row(std::vector<float> values)
  {
    vnl_matrix<float> row(1, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      row(0, i) = values[i];
    return row;
  }

  // The parameter is taken by value, so the caller's fiber keeps its direction.
  Fiber Reversed(Fiber fiber)
  {
    std::reverse(fiber.begin(), fiber.end());
    return fiber;
  }
} // namespace

TEST(StreamlineFeatureExtractor, FiberMatricesNeedEqualPointCountsWithinTheMatrix)
{
  vorn::StreamlineFeatureExtractor extractor;
  // This value is the column count of a fiber matrix. The lengths 39, 40 and 41 in these tests are
  // chosen around it and must move with it.
  EXPECT_EQ(40u, extractor.m_NumPoints);
  vorn::testing::CapturingLogBackend log;

  // The shorter fiber comes last, so a comparison that stops early would miss it. Its 39 points
  // would fit into 40 columns, so it is the unequal count that is refused here.
  auto unequal = MakeBundle({Line({0, 0, 0}, {1, 0, 0}, 40), Line({0, 1, 0}, {1, 0, 0}, 40), Line({0, 2, 0}, {1, 0, 0}, 39)});
  try
  {
    extractor.TractToMatrixFibers(unequal);
    FAIL() << "no exception";
  }
  catch (const std::runtime_error &e)
  {
    EXPECT_STREQ("Not all cells have an equal number of points! Resample the tractogram first in the preprocessing "
                 "view and reset the Classifier before restart",
                 e.what());
  }
  EXPECT_FALSE(Logged(log, "All fibers have equal number of points"));

  // Longer fibers would not fit their matrix.
  auto tooLong = MakeBundle({Line({0, 0, 0}, {1, 0, 0}, 41)});
  try
  {
    // A single fiber cannot differ from its neighbours, so this call isolates the length limit: 41
    // points against 40 columns.
    extractor.TractToMatrixFibers(tooLong);
    FAIL() << "no exception";
  }
  catch (const std::runtime_error &e)
  {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("Resample the tractogram first"));
  }
  EXPECT_FALSE(Logged(log, "All fibers have equal number of points"));

  // With no fibers there is nothing to differ, so the check passes and logs success. This has to
  // follow the two negative log checks, because the message stays in the log.
  EXPECT_TRUE(extractor.TractToMatrixFibers(MakeBundle({})).empty());
  EXPECT_TRUE(Logged(log, "All fibers have equal number of points"));

  // Short fibers: coordinates in the leading columns, zeros after them.
  auto shortFibers = MakeBundle({Line({1, 2, 3}, {1, 0, 0}, 3), Line({5, 6, 7}, {0, 1, 0}, 3)});
  auto matrices = extractor.TractToMatrixFibers(shortFibers);
  ASSERT_EQ(2u, matrices.size());
  ASSERT_EQ(3u, matrices[1].rows());
  ASSERT_EQ(40u, matrices[1].cols());
  // Rows are coordinates and columns are points. The third point of the second fiber is (5, 6 + 2
  // * 1, 7) = (5, 8, 7), read down column 2.
  EXPECT_FLOAT_EQ(5, matrices[1](0, 2));
  EXPECT_FLOAT_EQ(8, matrices[1](1, 2));
  EXPECT_FLOAT_EQ(7, matrices[1](2, 2));
  for (unsigned int j = 3; j < 40; ++j)
    EXPECT_EQ(0, matrices[1](0, j) + matrices[1](1, j) + matrices[1](2, j));
}

TEST(StreamlineFeatureExtractor, DistanceFeaturesMatchHandValues)
{
  vorn::StreamlineFeatureExtractor extractor;
  const Fiber prototype = Line({0, 0, 0}, {1, 0.5, 0}, 40);
  // The bend is 0.01 * x * x in z. It is zero at the first point, where x is 0, and largest at the
  // last.
  Fiber bent = prototype;
  for (auto &p : bent)
    p[2] = 0.01 * p[0] * p[0];
  Fiber shifted = prototype;
  for (auto &p : shifted)
    p[1] += 3;
  // Each fiber row pairs with a known relation to prototype 0: identical, reversed, shifted by 3
  // in y, and bent in z. Prototype 1 is the bent fiber run backwards.
  auto fibers = extractor.TractToMatrixFibers(MakeBundle({prototype, Reversed(prototype), shifted, bent}));
  auto prototypes = extractor.TractToMatrixFibers(MakeBundle({prototype, Reversed(bent)}));

  // A row has two columns per prototype: first the mean point distances, then the endpoint
  // distances. With two prototypes, columns 0 and 1 are means and columns 2 and 3 are endpoint
  // values, so prototype 0 is read from columns 0 and 2.
  auto features = extractor.CalculateDmdf(fibers, prototypes);
  ASSERT_EQ(4u, features.size());
  for (const auto &row : features)
  {
    ASSERT_EQ(1u, row.rows());
    ASSERT_EQ(4u, row.cols());
  }
  // Identical and reversed fibers lie at distance 0; a parallel copy at 3.
  EXPECT_FLOAT_EQ(0, features[0](0, 0));
  EXPECT_FLOAT_EQ(0, features[0](0, 2));
  EXPECT_FLOAT_EQ(0, features[1](0, 0));
  EXPECT_FLOAT_EQ(0, features[1](0, 2));
  // Each point of the copy lies exactly 3 from its partner, so the mean over 40 points and the
  // mean over the two ends agree.
  EXPECT_NEAR(3, features[2](0, 0), 1e-5);
  EXPECT_NEAR(3, features[2](0, 2), 1e-5);
  // The bent fiber against the reversed bent prototype: flipped distance 0.
  EXPECT_FLOAT_EQ(0, features[3](0, 1));
  EXPECT_FLOAT_EQ(0, features[3](0, 3));
  // Against the straight prototype: the mean of the bend and its two ends.
  double mean = 0;
  for (const auto &p : bent)
    mean += p[2];
  EXPECT_NEAR(mean / 40, features[3](0, 0), 1e-4);
  // The first point has no bend, so the mean of the two ends is (0 + last bend) / 2.
  EXPECT_NEAR(bent.back()[2] / 2, features[3](0, 2), 1e-4);

  // The number of result rows follows the fibers and the number of columns follows the prototypes:
  // no fibers give no rows, and no prototypes give rows of zero columns. A prototype with 39
  // columns cannot be compared point by point with 40 and is refused.
  EXPECT_TRUE(extractor.CalculateDmdf({}, prototypes).empty());
  EXPECT_EQ(0u, extractor.CalculateDmdf(fibers, {})[0].cols());
  EXPECT_THROW(extractor.CalculateDmdf(fibers, {vnl_matrix<float>(3, 39, 0.0f)}), std::invalid_argument);
}

TEST(StreamlineFeatureExtractor, MergedListOrdersPrototypesNegativesPositivesAndCapsTheLoggedCounts)
{
  vorn::StreamlineFeatureExtractor extractor;
  // Matrix i of a list is filled with tag + i, so a single entry of the merged result tells both
  // the source list and the position in it.
  auto tagged = [](std::size_t n, float tag)
  {
    std::vector<vnl_matrix<float>> list;
    for (std::size_t i = 0; i < n; ++i)
      list.push_back(vnl_matrix<float>(3, 40, tag + i));
    return list;
  };
  vorn::testing::CapturingLogBackend log;
  // The arguments are prototypes, positives, negatives, but the result puts negatives before
  // positives. Prototypes take 0 to 2, negatives 3 and 4, and positives 5 to 64, together 65. Code
  // that cuts the merged list apart by offsets depends on this order.
  auto merged = extractor.MergeTractogram(tagged(3, 0), tagged(60, 1000), tagged(2, 500));
  ASSERT_EQ(65u, merged.size());
  EXPECT_EQ(2, merged[2](0, 0));
  EXPECT_EQ(500, merged[3](0, 0));
  EXPECT_EQ(501, merged[4](0, 0));
  EXPECT_EQ(1000, merged[5](0, 0));
  EXPECT_EQ(1059, merged[64](0, 0));
  // The cap of 50 touches the logged number alone. All 60 positives are in the list, as entry 64
  // with value 1059 shows.
  const std::vector<std::string> expected = {"Number of prototypes:", "3", "Number of positive local prototypes:", "50",
                                             "Number of negative local prototypes:", "2"};
  EXPECT_EQ(expected, Messages(log));
  for (const auto &record : log.Records())
    EXPECT_EQ("VornFiberDissection", record.moduleName);
}

TEST(StreamlineFeatureExtractor, PreFilterThreshold)
{
  vorn::StreamlineFeatureExtractor extractor;
  int cycle = 0;
  extractor.SetActiveCycle(cycle);
  // Ten rows of P = 2: the last column is the endpoint distance to the last
  // positive; the last row's largest value is the threshold.
  std::vector<vnl_matrix<float>> rows;
  const float last[] = {1, 9, 3, 8.5f, 9.5f, 0, 2, 9, 4, 5};
  for (float v : last)
    rows.push_back(Row({0, 0, 0, v}));
  // The last row supplies the threshold: its largest value is 9, wherever in the row it stands.
  rows.back() = Row({1, 9, 2, 5});
  // The comparison is strict. Rows 1 and 7 hold exactly 9 and drop out along with 9.5 in row 4,
  // while 8.5 stays. The last row is a candidate like the others and passes with its own 5. No
  // test tractogram has been set, and the filter works without one.
  EXPECT_EQ((std::vector<unsigned int>{0, 2, 3, 5, 6, 8, 9}), extractor.GetIndex(rows));
  // Without a last row there is no threshold to read, so empty input has to be handled first.
  EXPECT_TRUE(extractor.GetIndex({}).empty());

  // Over 80,000 rows in cycle 0: the value a fifth into the last row, sorted.
  std::vector<float> values = {10, 0, 9, 1, 8, 2, 7, 3, 6, 4};
  std::vector<vnl_matrix<float>> many(100000, Row({0, 0, 0, 0, 0, 0, 0, 0, 0, 1.5f}));
  // Even rows get 2.5 and odd rows keep 1.5, one value on each side of the expected threshold of
  // 2.
  for (unsigned int i = 0; i < many.size(); i += 2)
    many[i](0, 9) = 2.5f;
  many.back() = Row(values);
  // Sorted, the last row is 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, and position 10 / 5 = 2 holds the value
  // 2. Of the 50,000 odd rows, the last one was replaced and ends in 4, which leaves 49,999.
  auto index = extractor.GetIndex(many);
  ASSERT_EQ(49999u, index.size()); // t = 2: only the 1.5 rows (the last row's 4 is not below)
  EXPECT_EQ(1u, index.front());
  cycle = 1;
  extractor.SetActiveCycle(cycle);
  // After cycle 0 the large input falls back to the largest value of the last row, 10, and each
  // row ends below that.
  EXPECT_EQ(100000u, extractor.GetIndex(many).size()); // t = 10
}

TEST(StreamlineFeatureExtractor, ResultBundlesCopyListedFibersAndMarkWithoutCompacting)
{
  vorn::StreamlineFeatureExtractor extractor;
  std::vector<Fiber> fibers;
  // Fiber i lies at y = i, so comparing coordinates is enough to identify a copied fiber.
  for (int i = 0; i < 8; ++i)
    fibers.push_back(Line({0, double(i), 0}, {1, 0, 0}, 4));
  auto test = MakeBundle(fibers);
  // The indices given to CreatePrediction refer to this tractogram, so it has to be set first.
  extractor.SetTractogramTest(test);

  std::vector<unsigned int> list = {5, 5, 2};
  // The copy follows the list as given: order is kept and the duplicate 5 yields two fibers. With
  // false as the second argument, no fiber is marked in the source.
  auto copy = extractor.CreatePrediction(list, false);
  ASSERT_EQ(3u, copy->GetNumFibers());
  EXPECT_EQ(fibers[5], vorn::testing::FiberOf(copy, 0));
  EXPECT_EQ(fibers[5], vorn::testing::FiberOf(copy, 1));
  EXPECT_EQ(fibers[2], vorn::testing::FiberOf(copy, 2));

  std::vector<unsigned int> none;
  EXPECT_EQ(0u, extractor.CreatePrediction(none, true)->GetNumFibers());
  // VTK keeps the deleted mark in the built cell table. If that table has not been built, no cell
  // can be marked, so the first half of the condition is enough.
  EXPECT_TRUE(test->GetFiberPolyData()->NeedToBuildCells() ||
              test->GetFiberPolyData()->GetCellType(0) != VTK_EMPTY_CELL);

  // An index outside the tractogram: refused before anything is marked.
  std::vector<unsigned int> bad = {1, 8};
  try
  {
    extractor.CreatePrediction(bad, true);
    FAIL() << "no exception";
  }
  catch (const std::out_of_range &e)
  {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("8"));
  }
  vtkPolyData *polyData = test->GetFiberPolyData();
  // The valid index 1 stands before the bad 8 in the list, so marking during the range check would
  // have left fiber 1 deleted when the exception was thrown.
  EXPECT_TRUE(polyData->NeedToBuildCells() || polyData->GetCellType(1) == VTK_POLY_LINE);

  std::vector<unsigned int> offered = {1, 6};
  EXPECT_EQ(2u, extractor.CreatePrediction(offered, true)->GetNumFibers());
  // Marking changes the cell type but keeps the cell and its number. The remaining fibers
  // therefore keep their indices, and fiber 7 is still found at 7.
  ASSERT_EQ(8, polyData->GetNumberOfCells());
  EXPECT_EQ(VTK_EMPTY_CELL, polyData->GetCellType(1));
  EXPECT_EQ(VTK_EMPTY_CELL, polyData->GetCellType(6));
  EXPECT_EQ(fibers[7], vorn::testing::FiberOf(test, 7));

  // Marked fibers drop out of later result bundles and of the pre-filter.
  std::vector<unsigned int> again = {1, 3};
  // Index 1 is in range but marked, so it is skipped without an exception and the bundle is
  // shorter than the list.
  auto later = extractor.CreatePrediction(again, false);
  ASSERT_EQ(1u, later->GetNumFibers());
  EXPECT_EQ(fibers[3], vorn::testing::FiberOf(later, 0));
  std::vector<vnl_matrix<float>> rows(8, Row({0, 1}));
  rows.back() = Row({5, 0.5f});
  // The threshold is 5 and each of the eight rows ends below it, so 1 and 6 are missing purely
  // because of their marks.
  EXPECT_EQ((std::vector<unsigned int>{0, 2, 3, 4, 5, 7}), extractor.GetIndex(rows));
}

TEST(StreamlineFeatureExtractor, EntropyUncertainCountAndSort)
{
  // A unanimous vote has a share of 0 on one side. Its term must count as 0, since 0 * log2(0) is
  // not a number in floating point.
  EXPECT_EQ(0, steps::VoteEntropy(300, 0));
  EXPECT_EQ(0, steps::VoteEntropy(0, 300));
  EXPECT_FLOAT_EQ(1, steps::VoteEntropy(150, 150));
  // Shares of 0.9 and 0.1 give 0.9 * 0.152 + 0.1 * 3.322 = 0.469 bits.
  EXPECT_NEAR(0.469, steps::VoteEntropy(270, 30), 1e-3);

  std::vector<float> entropies(600, 0.5f);
  // Exactly 500 of the 600 values lie above 0.95, which still gives the small count of 100.
  std::fill(entropies.begin(), entropies.begin() + 500, 0.96f);
  EXPECT_EQ(100, steps::UncertainCount(entropies));
  entropies[599] = 0.95f; // widened to double it lies below 0.95
  EXPECT_EQ(100, steps::UncertainCount(entropies));
  // This makes 501 values above 0.95, and the result jumps to 500.
  entropies[599] = 1.0f;
  EXPECT_EQ(500, steps::UncertainCount(entropies));

  vorn::StreamlineFeatureExtractor extractor;
  const std::vector<float> values = {0.5f, 0.9f, 0.5f, 0.1f};
  // Values sort in descending order, and of equal values the higher index comes first, hence 2
  // before 0.
  EXPECT_EQ((std::vector<unsigned int>{1, 2, 0}), extractor.Sort(values, 3, 0));
  // The second argument is an end rank and the third a start rank, not a count: ranks 1 and 2 of
  // the order 1, 2, 0, 3 are fibers 2 and 0.
  EXPECT_EQ((std::vector<unsigned int>{2, 0}), extractor.Sort(values, 3, 1));
  EXPECT_TRUE(extractor.Sort(values, 0, 0).empty());
  EXPECT_TRUE(extractor.Sort(values, -2, 0).empty());
  // An end rank beyond the list is cut to its length, here 60 to 4.
  EXPECT_EQ((std::vector<unsigned int>{1, 2, 0, 3}), extractor.Sort(values, 60, 0));
}

TEST(StreamlineFeatureExtractor, DiverseSampleIsFarthestFirst)
{
  vorn::StreamlineFeatureExtractor extractor;
  // Test fibers 10, 11, 12 are the candidates, by entropy 12, 10, 11.
  extractor.m_DistancesTest.assign(13, Row({0, 0}));
  // Feature rows are addressed by test fiber number, which is why 13 rows are needed for fibers 10
  // to 12.
  extractor.m_DistancesTest[12] = Row({0, 0});
  extractor.m_DistancesTest[10] = Row({2, 0});  // D = 1 from K(0)
  extractor.m_DistancesTest[11] = Row({10, 0}); // D = 5 from K(0), 4 from K(1)
  // Position i of this list and of the entropies belong together, while the stored value is the
  // test fiber number. Fiber 3 has entropy 0.1 and falls below the threshold of 0.5.
  extractor.m_Index = {10, 11, 12, 3};
  extractor.m_Entropy = {0.8f, 0.7f, 0.9f, 0.1f};
  float threshold = 0.5f;
  auto sample = extractor.GetDistanceData(threshold);
  ASSERT_EQ(1u, sample.size());
  // Sampling starts with the highest entropy, fiber 12. Fiber 11 follows because its distance of 5
  // beats the 1 of fiber 10, although fiber 10 is more uncertain. Numbers returned are test fiber
  // numbers.
  EXPECT_EQ((std::vector<unsigned int>{12, 11, 10}), sample[0]);

  // Equal features: the most uncertain fiber is offered again.
  extractor.m_DistancesTest[11] = extractor.m_DistancesTest[12];
  extractor.m_DistancesTest[10] = extractor.m_DistancesTest[12];
  // All distances are 0, so no candidate is farther than the starting one. The sample still keeps
  // one entry per candidate.
  EXPECT_EQ((std::vector<unsigned int>{12, 12, 12}), extractor.GetDistanceData(threshold)[0]);

  threshold = 0.95f;
  // The highest entropy is 0.9, so no candidate remains from which the sample could start.
  EXPECT_THROW(extractor.GetDistanceData(threshold), std::out_of_range);
  threshold = 0;
  EXPECT_EQ(4u, extractor.GetDistanceData(threshold)[0].size());
}

TEST(StreamlineFeatureExtractor, TrainingSetIsShuffledAndBalanced)
{
  // Both columns carry the class value itself, so a row shows which label it must have after
  // shuffling.
  auto rows = [](std::size_t n, float value) { return std::vector<vnl_matrix<float>>(n, Row({value, value})); };
  cv::Mat samples;
  cv::Mat labels;
  steps::BuildTrainingSet(rows(10, 1), rows(3, 0), samples, labels);
  // The 10 + 3 = 13 rows appear four times, which makes 52 rows with 4 * 10 = 40 positive labels.
  EXPECT_EQ(52, samples.rows);
  ASSERT_EQ(52, labels.rows);
  EXPECT_EQ(40, cv::countNonZero(labels == 1));
  // Row i repeats row i % 13, so shuffling happens once, before the block is repeated.
  for (int i = 13; i < 52; ++i)
  {
    EXPECT_EQ(labels.at<int>(i % 13), labels.at<int>(i));
    EXPECT_EQ(samples.at<float>(i, 0), samples.at<float>(i % 13, 0));
  }
  // Samples and labels must be moved by the same permutation; a mismatch would show up here as a
  // feature value that differs from its label.
  for (int i = 0; i < 52; ++i)
    EXPECT_EQ(static_cast<float>(labels.at<int>(i)), samples.at<float>(i, 1));

  // The output matrices still hold the previous 52 rows. They are replaced, not appended to, so 13
  // rows remain.
  steps::BuildTrainingSet(rows(3, 1), rows(10, 0), samples, labels);
  EXPECT_EQ(13, samples.rows);
  EXPECT_THROW(steps::BuildTrainingSet(rows(3, 1), {}, samples, labels), std::invalid_argument);
  EXPECT_THROW(steps::BuildTrainingSet({}, rows(3, 0), samples, labels), std::invalid_argument);
}

namespace
{
  /** Two bundles: A runs along x near y = 0, B along y near x = 30. */
  struct TwoBundles
  {
    std::vector<Fiber> a, b;
    TwoBundles()
    {
      // A local generator with a fixed seed gives both learning tests the same fibers, independent
      // of the state of cv::theRNG.
      cv::RNG rng(7);
      for (int i = 0; i < 150; ++i)
      {
        // Draws inside a braced list are evaluated from left to right, so the coordinates are
        // reproducible across compilers.
        a.push_back(Line({rng.uniform(-1.0, 1.0), rng.uniform(0.0, 4.0), rng.uniform(0.0, 4.0)}, {1, 0.02, 0}, 40));
        b.push_back(Line({30 + rng.uniform(0.0, 4.0), rng.uniform(-1.0, 1.0), rng.uniform(0.0, 4.0)}, {0.02, 1, 0}, 40));
      }
    }
  };

  // The roles do not overlap: of each bundle, fibers 0 to 9 train, 10 and 11 are prototypes, and
  // 20 to 149 are tested. That makes 260 test fibers. All four tractograms and the cycle are set
  // before GenerateData, which reads them.
  void RunCycle(vorn::StreamlineFeatureExtractor &extractor, const TwoBundles &data)
  {
    std::vector<Fiber> test;
    for (int i = 20; i < 150; ++i)
    {
      test.push_back(data.a[i]);
      test.push_back(data.b[i]);
    }
    int cycle = 0;
    extractor.SetActiveCycle(cycle);
    // The inner braces hold an iterator range, which builds a list of the first ten fibers.
    extractor.SetTractogramPlus(MakeBundle({data.a.begin(), data.a.begin() + 10}));
    extractor.SetTractogramMinus(MakeBundle({data.b.begin(), data.b.begin() + 10}));
    extractor.SetTractogramPrototypes(MakeBundle({data.a[10], data.b[10], data.a[11], data.b[11]}));
    extractor.SetTractogramTest(MakeBundle(test));
    extractor.GenerateData();
  }
} // namespace

TEST(StreamlineFeatureExtractor, LearningCyclePredictsSeparableBundles)
{
  TwoBundles data;
  vorn::StreamlineFeatureExtractor extractor;
  vorn::testing::CapturingLogBackend log;
  // OpenCV's default generator is set to a fixed state before the cycle, so random draws from it
  // repeat from run to run.
  cv::theRNG().state = 12345;
  RunCycle(extractor, data);

  ASSERT_EQ(2u, extractor.m_Prediction.size());
  ASSERT_FALSE(extractor.m_Index.empty());
  EXPECT_EQ(extractor.m_Index.size(), extractor.m_Entropy.size());
  // Test fibers alternate A, B: even indices belong to A.
  std::size_t truePositive = 0, candidatesA = 0;
  // Candidates are counted after the pre-filter, because a fiber it removed can no longer be
  // predicted.
  for (unsigned int i : extractor.m_Index)
    candidatesA += (i % 2 == 0);
  std::set<unsigned int> predicted(extractor.m_Prediction[0].begin(), extractor.m_Prediction[0].end());
  // Equal sizes prove that no fiber is listed twice in the prediction.
  EXPECT_EQ(predicted.size(), extractor.m_Prediction[0].size());
  for (unsigned int i : predicted)
    truePositive += (i % 2 == 0);
  ASSERT_GT(candidatesA, 0u);
  ASSERT_FALSE(predicted.empty());
  // First the share of predicted fibers that belong to A, then the share of A candidates that were
  // found. The assertions above keep both divisors from being zero.
  EXPECT_GE(double(truePositive) / predicted.size(), 0.95);
  EXPECT_GE(double(truePositive) / candidatesA, 0.95);
  // The second list holds the most uncertain fibers, at most 100 of them and fewer when there are
  // fewer candidates.
  EXPECT_EQ(std::min<std::size_t>(100, extractor.m_Index.size()), extractor.m_Prediction[1].size());

  const std::vector<std::string> order = {"Use individual Prototypes...", "All fibers have equal number of points",
                                          "Calculate Features of Training Data", "Calculate Features of Test Data",
                                          "Start Training", "Predicting on all cores", "Done"};
  auto texts = Messages(log);
  auto at = texts.begin();
  for (const auto &text : order)
  {
    // Each search resumes at the previous hit, so the messages must appear in this order, though
    // others may lie between them.
    at = std::find(at, texts.end(), text);
    EXPECT_NE(texts.end(), at) << text;
  }
  EXPECT_TRUE(Logged(log, "Number of fibers in prediction: " + std::to_string(extractor.m_Prediction[0].size())));
  EXPECT_TRUE(Logged(log, "Entropy vector size:" + std::to_string(extractor.m_Entropy.size())));
}

TEST(StreamlineFeatureExtractor, ThreadCountDoesNotChangeTheResult)
{
  TwoBundles data;
  // The OpenMP setting outlives the test, so the old value is kept and restored for whatever runs
  // next.
  const int threads = omp_get_max_threads();
  vorn::StreamlineFeatureExtractor one, eight;
  omp_set_num_threads(1);
  cv::theRNG().state = 99;
  RunCycle(one, data);
  omp_set_num_threads(8);
  // The generator is set back to the same state, which leaves the thread count as the one
  // difference between the runs.
  cv::theRNG().state = 99;
  RunCycle(eight, data);
  omp_set_num_threads(threads);

  // The predictions are compared as sets, so their order may differ. Entropies and indices must
  // match exactly, element by element.
  EXPECT_EQ(std::set<unsigned int>(one.m_Prediction[0].begin(), one.m_Prediction[0].end()),
            std::set<unsigned int>(eight.m_Prediction[0].begin(), eight.m_Prediction[0].end()));
  EXPECT_EQ(one.m_Entropy, eight.m_Entropy);
  EXPECT_EQ(one.m_Index, eight.m_Index);
}

TEST(StreamlineFeatureExtractor, LearningCycleRefusesAMissingClassBeforeChangingAnything)
{
  TwoBundles data;
  vorn::StreamlineFeatureExtractor extractor;
  // A recognisable old value is planted here, since an empty list could not show whether
  // GenerateData had cleared it.
  extractor.m_Index = {7};
  extractor.SetTractogramPlus(MakeBundle({data.a[0], data.a[1]}));
  extractor.SetTractogramMinus(MakeBundle({}));
  extractor.SetTractogramPrototypes(MakeBundle({data.a[2]}));
  extractor.SetTractogramTest(MakeBundle({data.a[3], data.b[3]}));
  try
  {
    extractor.GenerateData();
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument &e)
  {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("positives: 2, negatives: 0"));
  }
  EXPECT_EQ(std::vector<unsigned int>{7}, extractor.m_Index);
  EXPECT_TRUE(extractor.m_DistancesPlus.empty());
  EXPECT_FALSE(extractor.m_Classifier);

  // An empty test tractogram: prediction has nothing to work on.
  extractor.SetTractogramMinus(MakeBundle({data.b[0]}));
  // Both classes now have fibers, so the class check passes and the empty test tractogram is what
  // stops the cycle, with a different exception type.
  extractor.SetTractogramTest(MakeBundle({}));
  EXPECT_THROW(extractor.GenerateData(), std::out_of_range);
}

namespace
{
  // These four overrides are enough to make the abstract model instantiable. Their empty or
  // constant bodies suffice because the test does not use regions.
  class ConcreteModel : public vorn::StatisticModel
  {
  public:
    itkFactorylessNewMacro(ConcreteModel);
    void SetRequestedRegionToLargestPossibleRegion() override {}
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
    bool VerifyRequestedRegion() override { return true; }
    void SetRequestedRegion(const itk::DataObject *) override {}
  };
} // namespace

TEST(StatisticModel, IsAbstractAndAnswersTheBaseName)
{
  EXPECT_TRUE(std::is_abstract<vorn::StatisticModel>::value);
  auto model = ConcreteModel::New();
  EXPECT_STREQ("BaseData", model->GetNameOfClass());
  // A fresh model holds no classifier, and the InitializeEmpty call that follows passes if it
  // returns without throwing.
  EXPECT_FALSE(model->GetModel());
  model->InitializeEmpty();
}
