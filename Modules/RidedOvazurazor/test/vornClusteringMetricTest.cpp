#include "vornClusteringMetricAnatomic.h"
#include "vornClusteringMetricEuclideanMax.h"
#include "vornClusteringMetricEuclideanMean.h"
#include "vornClusteringMetricEuclideanStd.h"
#include "vornClusteringMetricInnerAngles.h"
#include "vornClusteringMetricLength.h"
#include "vornClusteringMetricScalarMap.h"

#include <gtest/gtest.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
  using Points = std::vector<std::array<float, 3>>;

  vnl_matrix<float> Matrix(const Points &points)
  {
    vnl_matrix<float> m(3, points.size());
    for (std::size_t j = 0; j < points.size(); ++j)
      for (unsigned int r = 0; r < 3; ++r)
        m(r, j) = points[j][r];
    return m;
  }

  /** n points 1 mm apart along x, starting at x0, at height y and depth z. */
  vnl_matrix<float> AlongX(unsigned int n, float y = 0, float z = 0, float x0 = 0)
  {
    Points points;
    for (unsigned int j = 0; j < n; ++j)
      points.push_back({x0 + j, y, z});
    return Matrix(points);
  }

  vnl_matrix<float> Reversed(const vnl_matrix<float> &m)
  {
    vnl_matrix<float> r(m.rows(), m.cols());
    for (unsigned int j = 0; j < m.cols(); ++j)
      r.set_column(j, m.get_column(m.cols() - 1 - j));
    return r;
  }

  float Distance(const vorn::ClusteringMetric &metric,
                 const vnl_matrix<float> &a,
                 const vnl_matrix<float> &b,
                 bool *flipped = nullptr)
  {
    bool flag = !flipped; // any value: the metric must write it
    const float d = metric.CalculateDistance(a, b, flag);
    if (flipped)
      *flipped = flag;
    return d;
  }

  template <class TMetric>
  std::unique_ptr<vorn::ClusteringMetric> Make(float scale)
  {
    auto metric = std::make_unique<TMetric>();
    metric->SetScale(scale);
    return metric;
  }

  using ShortImage = itk::Image<short, 3>;
  using FloatImage = itk::Image<float, 3>;

  template <class TImage>
  typename TImage::Pointer MakeImage(unsigned int sx, unsigned int sy, unsigned int sz)
  {
    auto image = TImage::New();
    typename TImage::RegionType region;
    region.SetSize({{sx, sy, sz}});
    image->SetRegions(region);
    image->Allocate(true);
    return image;
  }

  /** 5x5x5 parcellation: label 7 at the centre voxel, 0 around it. */
  ShortImage::Pointer CentreParcellation()
  {
    auto image = MakeImage<ShortImage>(5, 5, 5);
    image->SetPixel({{2, 2, 2}}, 7);
    return image;
  }

  std::unique_ptr<vorn::ClusteringMetricAnatomic> MakeAnatomic(std::vector<ShortImage::Pointer> images, float scale)
  {
    auto metric = std::make_unique<vorn::ClusteringMetricAnatomic>();
    metric->SetParcellations(images);
    metric->SetScale(scale);
    return metric;
  }

  /** 10x10x10 image whose value is the x coordinate (unit spacing, origin 0). */
  FloatImage::Pointer Ramp()
  {
    auto image = MakeImage<FloatImage>(10, 10, 10);
    itk::ImageRegionIteratorWithIndex<FloatImage> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      it.Set(it.GetIndex()[0]);
    return image;
  }

  std::unique_ptr<vorn::ClusteringMetricScalarMap> MakeScalarMap(std::vector<FloatImage::Pointer> images)
  {
    auto metric = std::make_unique<vorn::ClusteringMetricScalarMap>();
    metric->SetImages(images);
    return metric;
  }
} // namespace

TEST(ClusteringMetric, EuclideanMetricsOfParallelFibers)
{
  // Parallel straight fibers 3 mm apart, weight 2: every point distance is 3.
  const auto a = AlongX(12);
  const auto b = AlongX(12, 3);
  const auto mean = Make<vorn::ClusteringMetricEuclideanMean>(2);
  const auto max = Make<vorn::ClusteringMetricEuclideanMax>(2);
  const auto std = Make<vorn::ClusteringMetricEuclideanStd>(2);
  bool flipped = true;
  EXPECT_FLOAT_EQ(6, Distance(*mean, a, b, &flipped));
  EXPECT_FALSE(flipped);
  EXPECT_FLOAT_EQ(6, Distance(*max, a, b));
  EXPECT_FLOAT_EQ(3, Distance(*std, a, b)); // 0.5 x 2 x (3 + 0)
}

TEST(ClusteringMetric, EuclideanValuesFollowTheBetterOrder)
{
  // The second fiber runs apart: distances 0, 1, 2, 3 from the first.
  const auto a = AlongX(4);
  const auto b = Matrix({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
  EXPECT_FLOAT_EQ(1.5f, Distance(vorn::ClusteringMetricEuclideanMean(), a, b));
  EXPECT_FLOAT_EQ(3, Distance(vorn::ClusteringMetricEuclideanMax(), a, b));
  // Summed, not averaged, squared deviations: 2.25 + 0.25 + 0.25 + 2.25 = 5.
  EXPECT_NEAR(0.5 * (1.5 + std::sqrt(5.0)), Distance(vorn::ClusteringMetricEuclideanStd(), a, b), 1e-5);

  // Against the reversed second fiber every metric pairs the points back.
  const auto rb = Reversed(b);
  bool flipped = false;
  EXPECT_FLOAT_EQ(1.5f, Distance(vorn::ClusteringMetricEuclideanMean(), a, rb, &flipped));
  EXPECT_TRUE(flipped);
  EXPECT_FLOAT_EQ(3, Distance(vorn::ClusteringMetricEuclideanMax(), a, rb));
  EXPECT_NEAR(0.5 * (1.5 + std::sqrt(5.0)), Distance(vorn::ClusteringMetricEuclideanStd(), a, rb), 1e-5);
}

TEST(ClusteringMetric, FiberAgainstItsReversalIsFlipped)
{
  const auto curved = Matrix({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 4, 0}, {2, 5, 0}, {2, 6, 1}});
  const auto reversed = Reversed(curved);
  struct Case
  {
    const char *name;
    std::unique_ptr<vorn::ClusteringMetric> metric;
    bool zero;
  };
  Case cases[] = {{"mean", Make<vorn::ClusteringMetricEuclideanMean>(3), true},
                  {"max", Make<vorn::ClusteringMetricEuclideanMax>(3), true},
                  {"std", Make<vorn::ClusteringMetricEuclideanStd>(3), true},
                  {"length", Make<vorn::ClusteringMetricLength>(3), false},
                  {"angles", Make<vorn::ClusteringMetricInnerAngles>(3), false}};
  for (const Case &c : cases)
  {
    bool flipped = false;
    const float d = Distance(*c.metric, curved, reversed, &flipped);
    EXPECT_TRUE(flipped) << c.name;
    if (c.zero)
    {
      EXPECT_EQ(0, d) << c.name;
    }
    // The same fiber in stored order is never flipped.
    EXPECT_EQ(0, Distance(*c.metric, curved, curved, &flipped)) << c.name;
    EXPECT_FALSE(flipped) << c.name;
  }

  // Equal direct and reversed sums: not flipped.
  const auto x = Matrix({{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}});
  const auto y = Matrix({{0, -1, 0}, {0, 0, 0}, {0, 1, 0}});
  bool flipped = true;
  Distance(vorn::ClusteringMetricEuclideanMean(), x, y, &flipped);
  EXPECT_FALSE(flipped);
}

TEST(ClusteringMetric, LengthSumsTheSegmentsStartingAtSampledPoints)
{
  // Fiber a: x = j^2, so segment j is 2j + 1 long; b: unit segments.
  auto squares = [](unsigned int n) {
    Points points;
    for (unsigned int j = 0; j < n; ++j)
      points.push_back({static_cast<float>(j * j), 0, 0});
    return Matrix(points);
  };
  // N = 12, step 3: segments 0, 3, 6, 9 -> 1 + 7 + 13 + 19 = 40 against 4.
  EXPECT_FLOAT_EQ(2 * 36, Distance(*Make<vorn::ClusteringMetricLength>(2), squares(12), AlongX(12, 1)));
  // N = 10, step 2: segments 0, 2, 4, 6, 8 -> 1 + 5 + 9 + 13 + 17 = 45 against 5.
  EXPECT_FLOAT_EQ(40, Distance(vorn::ClusteringMetricLength(), squares(10), AlongX(10, 1)));
}

TEST(ClusteringMetric, InnerAngles)
{
  // N = 5: angles at points 1 (0, 2), 2 (0, 4) and 3 (2, 4). b bends by 30
  // degrees at point 2 and is straight elsewhere: only angle 2 differs.
  const float c = std::cos(30 * 3.14159265f / 180), s = 0.5f;
  const auto straight = AlongX(5, 0, 0, -2);
  const auto bent = Matrix({{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {c, s, 0}, {2 * c, 2 * s, 0}});
  bool flipped = true;
  EXPECT_NEAR(30 * 1.5, Distance(*Make<vorn::ClusteringMetricInnerAngles>(1.5), straight, bent, &flipped), 1e-3);
  EXPECT_FALSE(flipped);

  // Angles 180, 135, 90; against its reversal the first and third angles of
  // the reference change places, so the value is 0 and not 90.
  const auto hook = Matrix({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}});
  EXPECT_NEAR(0, Distance(vorn::ClusteringMetricInnerAngles(), hook, Reversed(hook), &flipped), 1e-4);
  EXPECT_TRUE(flipped);
  EXPECT_NEAR(90, Distance(vorn::ClusteringMetricInnerAngles(), hook, straight), 1e-3);

  // Straight fibers in oblique directions: rounding can push the cosine past
  // -1, yet every angle stays (within float precision) 180, never NaN.
  for (int i = 1; i <= 40; ++i)
  {
    const float dx = 0.37f * i, dy = 1.3f - 0.11f * i, dz = 0.05f * i * i;
    Points points;
    for (int j = 0; j < 5; ++j)
      points.push_back({dx * j * 0.7f, dy * j * 0.7f, dz * j * 0.7f});
    EXPECT_LT(Distance(vorn::ClusteringMetricInnerAngles(), Matrix(points), straight), 0.05f) << i;
  }

  // A zero arm (two equal points) counts as a right angle, never as NaN.
  const auto doubled = Matrix({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  EXPECT_NEAR(90, Distance(vorn::ClusteringMetricInnerAngles(), doubled, AlongX(5)), 1e-3);
}

TEST(ClusteringMetric, ScalarMapSumsValueDifferencesAlongTheFibers)
{
  const auto metric = MakeScalarMap({Ramp()});
  // Fibers along y at x = 2.5 and x = 5: 4 points, each differing by 2.5;
  // the default weight is 30 and the sum is not divided by N.
  auto alongY = [](float x, float offset = 0) {
    return Matrix({{x, 1 + offset, 3}, {x, 2 + offset, 3}, {x, 3 + offset, 3}, {x, 4 + offset, 3}});
  };
  bool flipped = true;
  EXPECT_FLOAT_EQ(30 * 4 * 2.5f, Distance(*metric, alongY(2.5f), alongY(5), &flipped));
  EXPECT_FALSE(flipped);
  // Outside the buffer a point contributes 0.
  EXPECT_FLOAT_EQ(0, Distance(*metric, alongY(-50), alongY(-60)));
  EXPECT_FLOAT_EQ(30 * 4 * 5, Distance(*metric, alongY(5), alongY(-60)));

  // Two images: the value vector's difference is (2.5, 2.5) per point.
  const auto two = MakeScalarMap({Ramp(), Ramp()});
  two->SetScale(1);
  EXPECT_NEAR(4 * 2.5 * std::sqrt(2.0), Distance(*two, alongY(2.5f), alongY(5)), 1e-4);
}

TEST(ClusteringMetric, Anatomic)
{
  const auto metric = MakeAnatomic({CentreParcellation()}, 2);
  const auto centre = AlongX(1, 2, 2, 2);
  // At the centre voxel all 26 directions see another label and both labels
  // occur: the similarity is 1, the smallest value 0.2 x scale.
  EXPECT_FLOAT_EQ(0.4f, Distance(*metric, centre, centre));
  // Nothing in common (outside the image): 9999, unweighted.
  const auto outside = AlongX(3, 50, 50, 50);
  EXPECT_FLOAT_EQ(9999, Distance(*metric, outside, outside));
  EXPECT_FLOAT_EQ(9999, Distance(*metric, centre, AlongX(1, 50, 50, 50)));

  // The point order plays no part in the value.
  const auto a = Matrix({{0, 2, 2}, {1, 2, 2}, {2, 2, 2}, {3, 1, 2}});
  const auto b = Matrix({{1, 1, 1}, {2, 2, 2}, {2, 3, 2}, {4, 4, 4}});
  bool flipped = false;
  const float direct = Distance(*metric, a, b, &flipped);
  EXPECT_FALSE(flipped);
  EXPECT_FLOAT_EQ(direct, Distance(*metric, a, Reversed(b), &flipped));
  EXPECT_TRUE(flipped);
  EXPECT_GT(direct, 0.4f);
  EXPECT_LT(direct, 9999);
}

TEST(ClusteringMetric, AnatomicWithMoreLabelsThanAShortCanNumber)
{
  // 40000 distinct labels in one flat image; the fiber sits at a voxel whose
  // label was met after the first 32767.
  auto image = MakeImage<ShortImage>(250, 160, 1);
  itk::ImageRegionIterator<ShortImage> it(image, image->GetLargestPossibleRegion());
  short label = -20000;
  for (; !it.IsAtEnd(); ++it)
    it.Set(label++);
  const auto metric = MakeAnatomic({image}, 1);
  const auto fiber = AlongX(1, 150, 0, 200);
  // Label under the point plus 8 in-plane neighbours, all shared: overlap
  // 9 / 40000, 9 of 27 rows filled: similarity 7.5e-5.
  EXPECT_NEAR(0.2 / 7.5e-5, Distance(*metric, fiber, fiber), 0.05);
}

TEST(ClusteringMetric, ShortFibersEnd)
{
  const std::vector<std::function<std::unique_ptr<vorn::ClusteringMetric>()>> makers = {
    [] { return Make<vorn::ClusteringMetricEuclideanMean>(1); },
    [] { return Make<vorn::ClusteringMetricEuclideanMax>(1); },
    [] { return Make<vorn::ClusteringMetricEuclideanStd>(1); },
    [] { return Make<vorn::ClusteringMetricLength>(1); },
    [] { return Make<vorn::ClusteringMetricInnerAngles>(1); },
    [] { return std::unique_ptr<vorn::ClusteringMetric>(MakeScalarMap({Ramp()})); },
    [] { return std::unique_ptr<vorn::ClusteringMetric>(MakeAnatomic({CentreParcellation()}, 1)); }};
  for (unsigned int n : {2u, 3u})
    for (std::size_t m = 0; m < makers.size(); ++m)
    {
      const auto metric = makers[m]();
      bool flipped = false;
      EXPECT_TRUE(std::isfinite(Distance(*metric, AlongX(n, 1, 1), AlongX(n, 2, 1), &flipped)))
        << "metric " << m << ", N = " << n;
    }
  // The length of a 3-point fiber counts both segments (step 1).
  EXPECT_FLOAT_EQ(2, Distance(vorn::ClusteringMetricLength(), AlongX(3), Matrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})));
}

TEST(ClusteringMetric, ConcurrentCallsGiveTheSerialResults)
{
  const auto scalar = MakeScalarMap({Ramp()});
  const auto anatomic = MakeAnatomic({CentreParcellation()}, 1);
  std::vector<vnl_matrix<float>> fibers;
  for (int i = 0; i < 16; ++i)
    fibers.push_back(Matrix({{0.3f * i, 1, 2}, {1, 0.2f * i, 2}, {2, 2, 0.25f * i}, {0.5f * i, 3, 3}}));

  auto all = [&](const vorn::ClusteringMetric &metric) {
    std::vector<float> values;
    for (const auto &a : fibers)
      for (const auto &b : fibers)
        values.push_back(Distance(metric, a, b));
    return values;
  };
  const auto scalarSerial = all(*scalar);
  const auto anatomicSerial = all(*anatomic);

  std::vector<std::vector<float>> scalarParallel(8), anatomicParallel(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 20; ++repeat)
      {
        scalarParallel[t] = all(*scalar);
        anatomicParallel[t] = all(*anatomic);
      }
    });
  for (auto &thread : threads)
    thread.join();
  for (int t = 0; t < 8; ++t)
  {
    EXPECT_EQ(scalarSerial, scalarParallel[t]);
    EXPECT_EQ(anatomicSerial, anatomicParallel[t]);
  }
}
