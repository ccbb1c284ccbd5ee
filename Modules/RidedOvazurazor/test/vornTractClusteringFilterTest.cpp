#include "vornTractClusteringFilter.h"

#include "vornClusteringMetricAnatomic.h"
#include "vornClusteringMetricEuclideanMean.h"
#include "vornException.h"
#include "vornTestCaptureStdout.h"

#include "../../FiberBundle/test/vornFiberBundleTestHelpers.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <vtkFloatArray.h>
#include <vtkUnsignedCharArray.h>

#include <memory>
#include <random>
#include <stdexcept>

using vorn::FiberBundle;
using vorn::TractClusteringFilter;
using vorn::testing::CapturingLogBackend;
using vorn::testing::CountRecords;
using vorn::testing::Fiber;
using vorn::testing::FibersOf;
using vorn::testing::MakeBundle;

namespace
{
  /** A straight fiber along x from 0 to 11 (12 points) at height y and depth z. */
  Fiber Line(double y, double z = 0, unsigned int points = 12)
  {
    Fiber fiber;
    for (unsigned int j = 0; j < points; ++j)
      fiber.push_back({static_cast<double>(j), y, z});
    return fiber;
  }

  Fiber ReversedFiber(Fiber fiber)
  {
    std::reverse(fiber.begin(), fiber.end());
    return fiber;
  }

  /** One fiber at each height, in order. */
  FiberBundle::Pointer Lines(const std::vector<double> &heights)
  {
    std::vector<Fiber> fibers;
    for (const double y : heights)
      fibers.push_back(Line(y));
    return MakeBundle(fibers);
  }

  /** A filter with the given metrics (the Euclidean mean without any). */
  std::unique_ptr<TractClusteringFilter> MakeFilter(FiberBundle::Pointer tractogram,
                                                    std::vector<float> distances,
                                                    float merge = 0,
                                                    std::vector<vorn::ClusteringMetric *> metrics = {})
  {
    auto filter = std::make_unique<TractClusteringFilter>();
    if (metrics.empty())
      metrics.push_back(new vorn::ClusteringMetricEuclideanMean);
    filter->SetMetrics(metrics);
    filter->SetDistances(distances);
    filter->SetTractogram(tractogram);
    filter->SetMergeDuplicateThreshold(merge);
    return filter;
  }

  std::vector<std::size_t> Sizes(const TractClusteringFilter &filter)
  {
    std::vector<std::size_t> sizes;
    for (const auto &ids : filter.GetOutFiberIndices())
      sizes.push_back(ids.size());
    return sizes;
  }

  std::array<int, 4> FirstColor(const FiberBundle *bundle)
  {
    std::array<int, 4> rgba{};
    for (int c = 0; c < 4; ++c)
      rgba[c] = bundle->GetFiberColors()->GetTypedComponent(0, c);
    return rgba;
  }

  void ExpectFiberNear(const Fiber &expected, const Fiber &actual, double tolerance = 1e-4)
  {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(expected[j][r], actual[j][r], tolerance) << "point " << j;
  }

  template <class TCall>
  std::string ExceptionText(TCall call)
  {
    try
    {
      call();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  }
} // namespace

TEST(TractClusteringFilter, SeparatedBundlesAndAStrayFiber)
{
  // Bundle A at heights 0..1.5, bundle B at 50..51, one stray fiber at 100.
  const auto tractogram = Lines({0, 50, 0.5, 100, 51, 1.5, 50.5, 1});
  auto filter = MakeFilter(tractogram, {10}, -1);
  filter->GenerateData();
  ASSERT_EQ(3u, filter->GetOutTractograms().size());
  EXPECT_EQ((std::vector<std::vector<unsigned int>>{{0, 2, 5, 7}, {1, 4, 6}, {3}}), filter->GetOutFiberIndices());
  EXPECT_EQ(0u, filter->GetDiscardedClusters());
  // Centroids are the member means; the cluster bundles hold the members.
  ExpectFiberNear(Line(0.75), FibersOf(filter->GetOutCentroids()[0])[0]);
  ExpectFiberNear(Line(50.5), FibersOf(filter->GetOutCentroids()[1])[0]);
  ExpectFiberNear(Line(100), FibersOf(filter->GetOutCentroids()[2])[0]);
  const auto members = FibersOf(filter->GetOutTractograms()[1]);
  ASSERT_EQ(3u, members.size());
  ExpectFiberNear(Line(51), members[1]);
  EXPECT_FLOAT_EQ(5, filter->GetMergeDuplicateThreshold()); // -1: half the first threshold, kept

  // With at least 2 fibers per cluster the stray fiber is discarded and counted.
  filter->SetMinClusterSize(2);
  filter->GenerateData();
  EXPECT_EQ((std::vector<std::size_t>{4, 3}), Sizes(*filter));
  EXPECT_EQ(2u, filter->GetOutCentroids().size());
  EXPECT_EQ(1u, filter->GetDiscardedClusters());
}

TEST(TractClusteringFilter, ReversedTwinJoinsInItsOwnOrientation)
{
  const Fiber bent = {{0, 0, 0}, {1, 0, 0}, {2, 0.5, 0}, {3, 1.5, 0}, {4, 3, 0}, {5, 5, 0}};
  auto filter = MakeFilter(MakeBundle({bent, ReversedFiber(bent)}), {10});
  filter->SetNumPoints(6);
  filter->SetDoResampling(false);
  filter->GenerateData();
  ASSERT_EQ(1u, filter->GetOutClusters().size());
  EXPECT_EQ(2, filter->GetOutClusters()[0].n);
  ExpectFiberNear(bent, FibersOf(filter->GetOutCentroids()[0])[0]);
  // The caller's tractogram is not resampled or otherwise changed.
  EXPECT_EQ(2u, FibersOf(filter->GetOutTractograms()[0]).size());
}

TEST(TractClusteringFilter, ThresholdsRunOneLevelEach)
{
  // Heights 0, 14, 6, 8.7. At 20 all four form one cluster; at 10 inside it
  // {0, 6} and {14, 8.7}; at 5 every fiber alone. Without the middle level
  // the fine level alone joins 6 and 8.7.
  const auto tractogram = Lines({0, 14, 6, 8.7});
  auto threeLevels = MakeFilter(tractogram, {5, 10, 20});
  threeLevels->GenerateData();
  EXPECT_EQ((std::vector<std::size_t>{1, 1, 1, 1}), Sizes(*threeLevels));
  auto twoLevels = MakeFilter(tractogram, {5, 20});
  twoLevels->GenerateData();
  EXPECT_EQ((std::vector<std::size_t>{2, 1, 1}), Sizes(*twoLevels));
  EXPECT_EQ((std::vector<unsigned int>{2, 3}), twoLevels->GetOutFiberIndices()[0]);
}

TEST(TractClusteringFilter, CapWeightsAndColours)
{
  // Five groups of 1 to 5 fibers, 100 mm apart.
  std::vector<double> heights;
  for (int group = 0; group < 5; ++group)
    for (int member = 0; member <= group; ++member)
      heights.push_back(100 * group + member * 0.1);
  auto filter = MakeFilter(Lines(heights), {10});
  filter->SetMaxClusters(2);
  filter->GenerateData();
  EXPECT_EQ((std::vector<std::size_t>{5, 4}), Sizes(*filter));
  EXPECT_EQ(3u, filter->GetDiscardedClusters());

  filter->SetMaxClusters(3);
  filter->GenerateData();
  const auto tractograms = filter->GetOutTractograms();
  const auto centroids = filter->GetOutCentroids();
  ASSERT_EQ(3u, tractograms.size());
  const float expected[] = {0, 0.5f, 1};
  for (int j = 0; j < 3; ++j)
  {
    for (unsigned int f = 0; f < tractograms[j]->GetNumFibers(); ++f)
      EXPECT_FLOAT_EQ(expected[j], tractograms[j]->GetFiberWeight(f));
    EXPECT_FLOAT_EQ(expected[j], centroids[j]->GetFiberWeight(0));
    EXPECT_EQ((std::array<int, 4>{255, 255, 255, 255}), FirstColor(centroids[j]));
  }
  // JET: the first cluster bluish, the last reddish, opaque.
  EXPECT_GT(FirstColor(tractograms[0])[2], FirstColor(tractograms[0])[0]);
  EXPECT_GT(FirstColor(tractograms[2])[0], FirstColor(tractograms[2])[2]);
  EXPECT_EQ(255, FirstColor(tractograms[2])[3]);

  // One output cluster: weight 1.
  filter->SetMaxClusters(1);
  filter->GenerateData();
  EXPECT_FLOAT_EQ(1, filter->GetOutTractograms()[0]->GetFiberWeight(0));
  EXPECT_FLOAT_EQ(1, filter->GetOutCentroids()[0]->GetFiberWeight(0));
}

TEST(TractClusteringFilter, KnownCentroids)
{
  // Centroids at 0 and 50; fibers near each and one far away.
  auto filter = MakeFilter(Lines({49, 1, 200, 51, -1, 0.5}), {10});
  filter->SetInCentroids(Lines({0, 50}));
  CapturingLogBackend log;
  filter->GenerateData();
  EXPECT_EQ(1u, CountRecords(log, vorn::Info, "Clustering with input centroids"));

  // Output in reverse centroid order, then the unassigned fiber, black.
  EXPECT_EQ((std::vector<std::vector<unsigned int>>{{0, 3}, {1, 4, 5}, {2}}), filter->GetOutFiberIndices());
  const auto tractograms = filter->GetOutTractograms();
  ASSERT_EQ(3u, tractograms.size());
  EXPECT_EQ(2u, filter->GetOutCentroids().size());
  EXPECT_EQ(2u, filter->GetOutClusters().size());
  EXPECT_EQ(1, filter->GetOutClusters()[0].known_centroid);
  EXPECT_EQ((std::array<int, 4>{0, 0, 0, 255}), FirstColor(tractograms[2]));
  ExpectFiberNear(Line(50), FibersOf(filter->GetOutCentroids()[0])[0]);
  ExpectFiberNear(Line(0.5 / 3), FibersOf(filter->GetOutCentroids()[1])[0]);

  // Overlap with a mask: a threshold above 1 leaves every fiber unassigned;
  // then no centroid got a fiber and the default minimum size drops both.
  filter->SetOverlapThreshold(1.5f);
  filter->GenerateData();
  EXPECT_EQ((std::vector<std::vector<unsigned int>>{{0, 1, 2, 3, 4, 5}}), filter->GetOutFiberIndices());
  EXPECT_EQ(2u, filter->GetDiscardedClusters());
  EXPECT_TRUE(filter->GetOutCentroids().empty());
}

TEST(TractClusteringFilter, KnownCentroidWithoutFibersKeepsItsOwnShape)
{
  auto filter = MakeFilter(Lines({0.5}), {10});
  filter->SetInCentroids(Lines({0, 50}));
  filter->SetMinClusterSize(0);
  filter->GenerateData();
  // Reverse order: centroid 50 (no fiber) first.
  ASSERT_EQ(2u, filter->GetOutCentroids().size());
  EXPECT_EQ(0u, filter->GetOutTractograms()[0]->GetNumFibers());
  ExpectFiberNear(Line(50), FibersOf(filter->GetOutCentroids()[0])[0]);
  ExpectFiberNear(Line(0.5), FibersOf(filter->GetOutCentroids()[1])[0]);
}

TEST(TractClusteringFilter, MaskOverlap)
{
  // Mask covering x 0..5 of the fibers at height 0: half of the points inside.
  auto mask = itk::Image<unsigned char, 3>::New();
  itk::Image<unsigned char, 3>::RegionType region;
  region.SetSize({{20, 20, 1}});
  mask->SetRegions(region);
  mask->Allocate(true);
  for (int x = 0; x < 6; ++x)
    mask->SetPixel({{x, 0, 0}}, 1);
  for (const float threshold : {0.5f, 0.6f})
  {
    auto filter = MakeFilter(Lines({0, 0.2}), {10});
    filter->SetInCentroids(Lines({0}));
    filter->SetFilterMask(mask);
    filter->SetOverlapThreshold(threshold);
    filter->GenerateData();
    EXPECT_EQ(threshold == 0.5f ? 1u : 0u, filter->GetOutCentroids().size()) << threshold;
  }
}

TEST(TractClusteringFilter, DuplicateMerging)
{
  // Given centroids 1 mm apart yield two clusters whose means (0.2 and 0.9)
  // lie closer than half the first threshold 4; the third (2.6) lies 2.05
  // from the merged mean 0.55 and stays.
  auto filter = MakeFilter(Lines({0.2, 0.9, 2.6}), {4, 8}, -1);
  filter->SetInCentroids(Lines({0, 1, 2.5}));
  CapturingLogBackend log;
  filter->GenerateData();
  EXPECT_FLOAT_EQ(2, filter->GetMergeDuplicateThreshold());
  EXPECT_EQ((std::vector<std::vector<unsigned int>>{{2}, {0, 1}}), filter->GetOutFiberIndices());
  ExpectFiberNear(Line(0.55), FibersOf(filter->GetOutCentroids()[1])[0]);
  EXPECT_EQ(1u, CountRecords(log, vorn::Info, "Merging duplicate clusters with distance threshold 2"));
  EXPECT_EQ(1u, CountRecords(log, vorn::Info, "Number of clusters after merging duplicates: 2"));

  // Merge threshold 0: nothing merged, nothing logged about it.
  log.Clear();
  auto unmerged = MakeFilter(Lines({0.2, 0.9, 2.6}), {4, 8}, 0);
  unmerged->SetInCentroids(Lines({0, 1, 2.5}));
  unmerged->GenerateData();
  EXPECT_EQ(3u, unmerged->GetOutTractograms().size());
  EXPECT_EQ(0u, CountRecords(log, vorn::Info, "erging"));
  EXPECT_FLOAT_EQ(0, unmerged->GetMergeDuplicateThreshold());
}

namespace
{
  class StepFilter : public TractClusteringFilter
  {
  public:
    using TractClusteringFilter::AppendCluster;
    using TractClusteringFilter::MergeDuplicateClusters;
  };

  TractClusteringFilter::Cluster ClusterOf(const Fiber &fiber, std::vector<unsigned int> ids)
  {
    TractClusteringFilter::Cluster cluster;
    cluster.centroid_sum.set_size(3, fiber.size());
    for (std::size_t j = 0; j < fiber.size(); ++j)
      for (int r = 0; r < 3; ++r)
        cluster.centroid_sum(r, j) = static_cast<float>(fiber[j][r] * ids.size());
    cluster.fiber_ids = ids;
    cluster.n = static_cast<int>(ids.size());
    return cluster;
  }
} // namespace

TEST(TractClusteringFilter, InPlaceDuplicateMerging)
{
  StepFilter filter;
  filter.SetMetrics({new vorn::ClusteringMetricEuclideanMean});
  filter.SetDistances({4});
  // Clusters at 0, 30, 1 (reversed) and 31: 0 takes 1, then 30 takes 31.
  std::vector<TractClusteringFilter::Cluster> clusters = {
    ClusterOf(Line(0), {0}), ClusterOf(Line(30), {1}), ClusterOf(ReversedFiber(Line(1)), {2, 3}), ClusterOf(Line(31), {4})};
  vorn::testing::CaptureStdout capture;
  filter.MergeDuplicateClusters(clusters);
  const std::string out = capture.Stop();
  EXPECT_NE(std::string::npos, out.find("Number of clusters: 4\r"));
  ASSERT_EQ(2u, clusters.size());
  EXPECT_EQ((std::vector<unsigned int>{0, 2, 3}), clusters[0].fiber_ids);
  EXPECT_EQ(3, clusters[0].n);
  EXPECT_NEAR(2.0f / 3, clusters[0].centroid_sum(1, 11) / 3, 1e-5); // 1 taken in stored orientation
  EXPECT_NEAR(0, clusters[0].centroid_sum(0, 0), 1e-5);
  EXPECT_EQ((std::vector<unsigned int>{1, 4}), clusters[1].fiber_ids);

  std::vector<TractClusteringFilter::Cluster> target = clusters;
  filter.AppendCluster(target, {});
  EXPECT_EQ(2u, target.size());
}

TEST(TractClusteringFilter, RunsAndOutputs)
{
  // No metric: refused even for an empty tractogram, after the outputs were emptied.
  TractClusteringFilter none;
  none.SetTractogram(MakeBundle({}));
  EXPECT_EQ("No metric selected!", ExceptionText([&] { none.GenerateData(); }));

  // An empty tractogram gives no outputs and no error, thresholds or not.
  CapturingLogBackend log;
  auto empty = MakeFilter(MakeBundle({}), {});
  empty->GenerateData();
  EXPECT_TRUE(empty->GetOutTractograms().empty());
  EXPECT_EQ(1u, CountRecords(log, vorn::Info, "No fibers in tractogram!"));

  // A second run replaces every output.
  auto filter = MakeFilter(Lines({0, 50, 100}), {10});
  filter->GenerateData();
  EXPECT_EQ(3u, filter->GetOutFiberIndices().size());
  filter->SetTractogram(Lines({0, 0.5}));
  log.Clear();
  filter->GenerateData();
  EXPECT_EQ((std::vector<std::vector<unsigned int>>{{0, 1}}), filter->GetOutFiberIndices());
  EXPECT_EQ(1u, filter->GetOutTractograms().size());
  EXPECT_EQ(1u, filter->GetOutCentroids().size());
  EXPECT_EQ(1u, filter->GetOutClusters().size());
  EXPECT_EQ(1u, CountRecords(log, vorn::Info, "Final number of clusters: 1 (discarded 0 clusters)"));
  for (const auto &record : log.Records())
    if (record.message == "Clustering finished")
    {
      EXPECT_EQ("VornRidedOvazurazor", record.moduleName);
    }
}

TEST(TractClusteringFilter, RefusedRuns)
{
  // Thresholds missing while there are fibers: in both modes.
  auto free = MakeFilter(Lines({0, 1}), {});
  EXPECT_EQ("No distance thresholds given!", ExceptionText([&] { free->GenerateData(); }));
  auto known = MakeFilter(Lines({0, 1}), {});
  known->SetInCentroids(Lines({0}));
  EXPECT_EQ("No distance thresholds given!", ExceptionText([&] { known->GenerateData(); }));

  // No tractogram, or a null metric in the list.
  TractClusteringFilter noTractogram;
  noTractogram.SetMetrics({new vorn::ClusteringMetricEuclideanMean});
  noTractogram.SetDistances({10});
  EXPECT_NE("", ExceptionText([&] { noTractogram.GenerateData(); }));
  auto nullMetric = MakeFilter(Lines({0, 1}), {10}, 0, {new vorn::ClusteringMetricEuclideanMean, nullptr});
  EXPECT_NE("", ExceptionText([&] { nullMetric->GenerateData(); }));
  EXPECT_TRUE(nullMetric->GetOutTractograms().empty());

  // Resampling off: a fiber longer than the matrix is refused by index; a
  // shorter one leaves zero columns after its last point.
  auto longFiber = MakeFilter(MakeBundle({Line(0, 0, 5), Line(1, 0, 7)}), {10});
  longFiber->SetDoResampling(false);
  longFiber->SetNumPoints(6);
  const std::string text = ExceptionText([&] { longFiber->GenerateData(); });
  EXPECT_NE(std::string::npos, text.find("Fiber 1 has 7 points")) << text;
  auto shortFiber = MakeFilter(MakeBundle({Line(1, 0, 5)}), {10});
  shortFiber->SetDoResampling(false);
  shortFiber->SetNumPoints(6);
  shortFiber->GenerateData();
  const Fiber centroid = FibersOf(shortFiber->GetOutCentroids()[0])[0];
  ASSERT_EQ(6u, centroid.size());
  EXPECT_EQ((vorn::testing::Point{0, 0, 0}), centroid[5]);
  EXPECT_EQ((vorn::testing::Point{4, 1, 0}), centroid[4]);

  // Too few points for resampling: the bundle's error passes through.
  auto onePoint = MakeFilter(Lines({0}), {10});
  onePoint->SetNumPoints(1);
  EXPECT_EQ("Minimum two points required for resampling!", ExceptionText([&] { onePoint->GenerateData(); }));
}

TEST(TractClusteringFilter, ErrorInsideAParallelLoopReachesTheCaller)
{
  // A label that appears after the label tables were built: the metric throws
  // from the threads of the known-centroid assignment.
  auto parcellation = itk::Image<short, 3>::New();
  itk::Image<short, 3>::RegionType region;
  region.SetSize({{20, 20, 3}});
  parcellation->SetRegions(region);
  parcellation->Allocate(true);
  auto *metric = new vorn::ClusteringMetricAnatomic;
  metric->SetParcellations({parcellation});
  parcellation->SetPixel({{5, 1, 0}}, 9);

  std::vector<double> heights(40, 0.0);
  auto filter = MakeFilter(Lines(heights), {10}, 0, {metric});
  filter->SetInCentroids(Lines({0}));
  EXPECT_THROW(filter->GenerateData(), std::out_of_range);
  EXPECT_TRUE(filter->GetOutTractograms().empty());
}

TEST(TractClusteringFilter, ThreadCountDoesNotChangeTheResult)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<double> height(0, 60);
  std::uniform_real_distribution<double> bend(-3, 3);
  std::vector<Fiber> fibers;
  for (int i = 0; i < 80; ++i)
  {
    const double y = height(random);
    const double b = bend(random);
    Fiber fiber;
    for (int j = 0; j < 15; ++j)
      fiber.push_back({static_cast<double>(j), y + b * j * j / 100, b});
    fibers.push_back(i % 3 ? fiber : ReversedFiber(fiber));
  }
  const auto tractogram = MakeBundle(fibers);

  auto run = [&](int threads) {
    const int previousThreads = omp_get_max_threads();
    const int previousLevels = omp_get_max_active_levels();
    omp_set_num_threads(threads);
    omp_set_max_active_levels(2);
    auto filter = MakeFilter(tractogram, {2, 5, 10}, -1);
    filter->GenerateData();
    omp_set_num_threads(previousThreads);
    omp_set_max_active_levels(previousLevels);
    std::vector<std::vector<vorn::testing::Fiber>> centroids;
    for (const auto &centroid : filter->GetOutCentroids())
      centroids.push_back(FibersOf(centroid));
    return std::make_pair(filter->GetOutFiberIndices(), centroids);
  };
  const auto serial = run(1);
  EXPECT_GT(serial.first.size(), 3u);
  const auto parallel = run(4);
  EXPECT_EQ(serial.first, parallel.first);
  EXPECT_EQ(serial.second, parallel.second);
}
