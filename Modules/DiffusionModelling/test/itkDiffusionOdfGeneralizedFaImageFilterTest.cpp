/*
 * Runs the filter on small images of hand-made ODFs and checks each measure code against numbers
 * obtained another way. Builders make the sample arrays, Measure lays them out as voxels and
 * returns one float per ODF, and Reference computes the expected value for codes it knows.
 * Constant ODFs, the curvature code and the filter's own state have separate tests with fixed
 * expectations, because the reference formulas divide by zero or have no case there.
 */
#include "itkDiffusionOdfGeneralizedFaImageFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
  using Filter = itk::DiffusionOdfGeneralizedFaImageFilter<float, float, 252>;
  using OdfImage = Filter::InputImageType;
  using Odf = std::array<float, 252>;
  using Real = long double;
  const float Inf = std::numeric_limits<float>::infinity();

  struct Settings
  {
    int code;
    // Measure always sets both parameters, so these defaults must equal the filter's own for
    // {code} alone to mean an unconfigured run; DefaultsAndProgress checks the filter's side.
    double param1 = 2.0, param2 = 1.0;
  };

  /** The measure of each ODF, one voxel apiece along x. */
  std::vector<float> Measure(const Settings &settings, const std::vector<Odf> &odfs, std::string *out = nullptr)
  {
    auto image = OdfImage::New();
    image->SetRegions(OdfImage::RegionType(OdfImage::SizeType{{odfs.size(), 1, 1}}));
    // Uneven spacing and a non-zero origin differ from the image defaults, so the geometry checks
    // below fail if the filter does not carry them over.
    const double spacing[3] = {1.5, 2.0, 3.0}, origin[3] = {7.0, -1.0, 2.0};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->Allocate();
    for (unsigned int i = 0; i < odfs.size(); ++i)
    {
      OdfImage::PixelType pixel;
      std::copy(odfs[i].begin(), odfs[i].end(), pixel.Begin());
      image->SetPixel({{i, 0, 0}}, pixel);
    }
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SetComputationMethod(settings.code);
    filter->SetParam1(settings.param1);
    filter->SetParam2(settings.param2);
    // Must exist before Update so that text printed while the filter runs is caught.
    vorn::testing::CaptureStdout capture;
    filter->Update();
    if (out)
      *out = capture.Stop();
    EXPECT_EQ(filter->GetOutput()->GetSpacing(), image->GetSpacing());
    EXPECT_EQ(filter->GetOutput()->GetOrigin(), image->GetOrigin());
    std::vector<float> values;
    for (unsigned int i = 0; i < odfs.size(); ++i)
      values.push_back(filter->GetOutput()->GetPixel({{i, 0, 0}}));
    return values;
  }

  Odf Constant(float c)
  {
    Odf odf;
    odf.fill(c);
    return odf;
  }

  /** The ODF of a tensor: its quadratic form on the directions, summing to 1. */
  Odf TensorOdf(double xx, double yy, double zz, double xy = 0)
  {
    // Sampling on the class's own directions keeps array index d tied to the direction the filter
    // assumes for sample d. Rows are x, y, z and columns are directions.
    const auto &dirs = *itk::OrientationDistributionFunction<float, 252>::m_Directions;
    Odf odf;
    double sum = 0;
    for (unsigned int d = 0; d < 252; ++d)
    {
      const double x = dirs(0, d), y = dirs(1, d), z = dirs(2, d);
      // The off-diagonal term counts twice because the tensor is symmetric. The tensor must be
      // positive definite for all samples to stay above zero.
      odf[d] = static_cast<float>(xx * x * x + yy * y * y + zz * z * z + 2 * xy * x * y);
      sum += odf[d];
    }
    for (float &v : odf)
      v = static_cast<float>(v / sum);
    return odf;
  }

  Odf RandomOdf(unsigned int seed)
  {
    std::mt19937 random(seed);
    // The lower bound keeps samples off zero, so logarithms and ratios stay finite. The result is
    // not normalised to sum 1.
    std::uniform_real_distribution<float> uniform(0.001f, 1.0f);
    Odf odf;
    for (float &v : odf)
      v = uniform(random);
    return odf;
  }

  // The measures recomputed independently in long double.
  Real Mean(const Odf &o)
  {
    Real s = 0;
    for (float v : o)
      s += v;
    return s / 252;
  }
  Real SumSquaredDeviation(const Odf &o)
  {
    const Real m = Mean(o);
    Real s = 0;
    for (float v : o)
      s += (v - m) * (v - m);
    return s;
  }
  // Sample standard deviation over root mean square. A single spike of 1 gives deviation sum
  // 251/252 and square sum 1, hence exactly 1; an all-zero ODF would give 0/0.
  Real Gfa(const Odf &o)
  {
    Real q = 0;
    for (float v : o)
      q += Real(v) * v;
    return std::sqrt(252 * SumSquaredDeviation(o) / (251 * q));
  }
  // k is a zero-based rank in ascending order: 0 is the minimum, 251 the maximum, and 239 leaves
  // 12 samples above it.
  Real Sorted(const Odf &o, unsigned int k)
  {
    Odf s = o;
    std::sort(s.begin(), s.end());
    return s[k];
  }
  // p and q are the already truncated parameters, used by code 13 only. Codes 7 and 12 fall
  // through to -1 here although the filter gives them other results, so they must not be compared
  // with this function.
  Real Reference(int code, const Odf &o, int p = 2, int q = 1)
  {
    const Real hi = *std::max_element(o.begin(), o.end()), lo = *std::min_element(o.begin(), o.end());
    switch (code)
    {
      case 0:
        return Gfa(o);
      case 1:
        return Sorted(o, 239) / Sorted(o, 151) - 1;
      case 2:
        return Sorted(o, 239);
      case 3:
        return hi;
      case 5:
      {
        // Stretches the samples to 0..1 before taking the GFA. This needs hi > lo, so a constant
        // ODF cannot be passed.
        Odf u;
        for (unsigned int i = 0; i < 252; ++i)
          u[i] = static_cast<float>((o[i] - lo) / (hi - lo));
        return Gfa(u);
      }
      case 6:
      {
        Real l = 0;
        // A zero sample counts as 1e-7 to keep the logarithm finite.
        for (float v : o)
          l += v != 0 ? std::log(Real(v)) : std::log(Real(1e-7));
        return -l / std::log(Real(252));
      }
      case 8:
        return Sorted(o, 13);
      case 9:
        return lo;
      case 10:
        return Sorted(o, 101) / Sorted(o, 13) - 1;
      case 11:
        return std::sqrt(SumSquaredDeviation(o) / 251) / hi;
      case 13:
      {
        Odf a;
        for (unsigned int i = 0; i < 252; ++i)
          a[i] = static_cast<float>(std::pow(Real(o[i]), q));
        Real sa = 0, sq = 0;
        for (unsigned int i = 0; i < 252; ++i)
        {
          sa += std::pow(Real(o[i]), q);
          sq += std::pow(Real(o[i]), p * q);
        }
        Real dev = 0;
        for (unsigned int i = 0; i < 252; ++i)
          dev += (std::pow(Real(o[i]), q) - sa / 252) * (std::pow(Real(o[i]), q) - sa / 252);
        // Deviation of the samples raised to q, returned as is for p = 0, divided by the p-th root
        // of the mean of o^(pq) for p > 0, and by the maximum to the q for p < 0. With p = 2, q =
        // 1 this equals code 0.
        const Real sigma = std::sqrt(dev / 251);
        if (p == 0)
          return sigma;
        return sigma / (p > 0 ? std::pow(sq / 252, Real(1) / p) : std::pow(hi, q));
      }
      default:
        return -1;
    }
  }
} // namespace

TEST(DiffusionOdfGeneralizedFaImageFilter, EveryMeasureAgreesWithALongDoubleComputation)
{
  const std::vector<Odf> odfs = {TensorOdf(3e-3, 1e-3, 1e-3), TensorOdf(1e-3, 2e-3, 0.5e-3, 0.4e-3), RandomOdf(7)};
  for (int code : {0, 1, 2, 3, 5, 6, 8, 9, 10, 11})
  {
    const auto values = Measure({code}, odfs);
    for (unsigned int i = 0; i < odfs.size(); ++i)
    {
      const Real expected = Reference(code, odfs[i]);
      EXPECT_NEAR(values[i], expected, 2e-6 * std::abs(expected) + 1e-7) << "code " << code << ", ODF " << i;
    }
  }
  const struct
  {
    // The pairs reach all three branches on the sign of p, with q from 1 to 3.
    int p, q;
  } exponents[] = {{2, 1}, {1, 2}, {3, 2}, {0, 2}, {-1, 1}, {-2, 3}};
  for (const auto &e : exponents)
  {
    // Parameters are truncated toward zero.
    const double nudge = e.p >= 0 ? 0.7 : -0.7;
    // For example, p = 0 is passed as 0.7 and q = 2 as 2.9; rounding to nearest would select 1 and
    // 3 and change the result.
    const auto values = Measure({13, e.p + nudge, e.q + 0.9}, odfs);
    for (unsigned int i = 0; i < odfs.size(); ++i)
    {
      const Real expected = Reference(13, odfs[i], e.p, e.q);
      // The absolute slack is smaller than in the loop above because squared samples of a
      // normalised ODF are only about 1.6e-5, where 1e-7 would hide real errors.
      EXPECT_NEAR(values[i], expected, 2e-6 * std::abs(expected) + 1e-9) << "p " << e.p << ", q " << e.q << ", ODF " << i;
    }
  }
}

TEST(DiffusionOdfGeneralizedFaImageFilter, DegenerateOdfs)
{
  const float c = 0.5f;
  // The order matches the columns of the expected values below. Having no spread, these ODFs turn
  // several formulas into 0/0, and a NaN would fail the comparison.
  const std::vector<Odf> odfs = {Constant(c), Constant(0), Constant(1.0f / 252), Constant(1)};
  const float lnZero = 16.11809539794922f * 45.57432530768112f; // the all-zero ODF's log measure
  // About 31.59. By the same formula 1/252 gives 252 and 1 gives 0.
  const float logHalf = static_cast<float>(-252 * std::log(0.5) / std::log(252.0));
  // Codes 4, 14 and -1 expect -1 for every ODF, while code 7 expects 0.
  const struct
  {
    Settings settings;
    std::vector<float> expected;
  } cases[] = {
    {{0}, {0, 0, 0, 0}},
    {{1}, {0, 0, 0, 0}},
    {{2}, {c, 0, 1.0f / 252, 1}},
    {{3}, {c, 0, 1.0f / 252, 1}},
    {{4}, {-1, -1, -1, -1}},
    {{5}, {0, 0, 0, 0}},
    {{6}, {logHalf, lnZero, 252, 0}},
    {{7}, {0, 0, 0, 0}},
    {{8}, {c, 0, 1.0f / 252, 1}},
    {{9}, {c, 0, 1.0f / 252, 1}},
    {{10}, {0, 0, 0, 0}},
    {{11}, {0, 0, 0, 0}},
    {{13, -1, 1}, {0, 0, 0, 0}},
    {{13, 2, 1}, {0, 0, 0, 0}},
    {{14}, {-1, -1, -1, -1}},
    {{-1}, {-1, -1, -1, -1}},
  };
  for (const auto &row : cases)
  {
    const auto values = Measure(row.settings, odfs);
    for (unsigned int i = 0; i < odfs.size(); ++i)
      EXPECT_NEAR(values[i], row.expected[i], 1e-5 * std::abs(row.expected[i]) + 1e-6)
        << "code " << row.settings.code << ", ODF " << i;
  }
  // Exact comparison, since the relative tolerance above would let this value drift by about
  // 0.007.
  EXPECT_EQ(Measure({6}, {Constant(0)})[0], 734.57135f);
}

TEST(DiffusionOdfGeneralizedFaImageFilter, PrincipalCurvatureAroundTheMaximum)
{
  // Zero everywhere except one direction, for which the curvature is expected to be infinite
  // rather than NaN or an error.
  Odf spike = Constant(0);
  spike[17] = 1;
  const Odf tensor = TensorOdf(3e-3, 1e-3, 1e-3);
  itk::OrientationDistributionFunction<float, 252> odf;
  std::copy(tensor.begin(), tensor.end(), odf.Begin());

  const auto window = Measure({12, 0, 30}, {spike, tensor});
  EXPECT_EQ(window[0], Inf);
  // The filter must pass its two parameters on as the 0 to 30 degree window, so its result equals
  // a direct call exactly.
  EXPECT_EQ(window[1], odf.GetPrincipleCurvature(0, 30, 0));
  EXPECT_GT(window[1], 0.0f);
  // The default window (2 to 1 degrees) holds no direction.
  EXPECT_EQ(Measure({12}, {spike, tensor}), (std::vector<float>{0, 0}));
}

TEST(DiffusionOdfGeneralizedFaImageFilter, DefaultsAndProgress)
{
  auto filter = Filter::New();
  EXPECT_EQ(filter->GetComputationMethod(), 0);
  EXPECT_EQ(filter->GetParam1(), 2.0);
  EXPECT_EQ(filter->GetParam2(), 1.0);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "DiffusionOdfGeneralizedFaImageFilter");
  // Setting a parameter to its present value must leave the modification time alone, or the
  // pipeline would recompute for nothing; a new value must raise it.
  const auto before = filter->GetMTime();
  filter->SetParam1(2.0);
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetParam1(3.0);
  EXPECT_GT(filter->GetMTime(), before);
  // No input was ever set on this filter.
  EXPECT_ANY_THROW(filter->Update());

  std::string out;
  Measure({0}, {RandomOdf(1), RandomOdf(2)}, &out);
  EXPECT_NE(out.find("One Thread finished calculation\n"), std::string::npos) << out;
}
