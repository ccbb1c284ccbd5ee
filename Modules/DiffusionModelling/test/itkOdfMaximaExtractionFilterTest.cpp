#include "itkOdfMaximaExtractionFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornSpiralDirections.h"
#include "vornTestCapturingLogBackend.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkMacro.h>
#include <vnl/algo/vnl_lbfgsb.h>
#include <vnl/vnl_cross.h>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
  using Vec3 = vnl_vector_fixed<double, 3>;
  using Convention = vorn::ShConvention;
  using MaskImage = itk::Image<unsigned char, 3>;
  using PeakImage = itk::Image<float, 4>;

  template <int L, int N>
  using Filter = itk::OdfMaximaExtractionFilter<float, L, N>;
  template <int L>
  using ShImage = typename Filter<L, 252>::InputImageType;

  Vec3 Unit(double x, double y, double z) { return Vec3(x, y, z).normalize(); }

  double AxisAngleDeg(const Vec3 &a, const Vec3 &b)
  {
    const double c = std::fabs(dot_product(a, b)) / (a.magnitude() * b.magnitude());
    return std::acos(std::min(1.0, c)) * 57.29577951308232;
  }

  /** An antipodally symmetric lobe of width 1/sqrt(kappa) around axis. */
  std::function<double(const Vec3 &)> Lobe(const Vec3 &axis, double weight = 1.0, double kappa = 12.0)
  {
    return [=](const Vec3 &u) {
      const double c = dot_product(u, axis);
      return weight * std::exp(-kappa * (1.0 - c * c));
    };
  }

  std::function<double(const Vec3 &)> Sum(std::vector<std::function<double(const Vec3 &)>> parts)
  {
    return [=](const Vec3 &u) {
      double s = 0.0;
      for (const auto &f : parts)
        s += f(u);
      return s;
    };
  }

  /** Least-squares SH coefficients of f over the dense spiral, in the
   *  project's own basis and the given convention. */
  template <int L>
  vnl_vector<float> FitSh(const std::function<double(const Vec3 &)> &f, Convention::SH_CONVENTION convention)
  {
    const vnl_matrix<double> dirs = vorn::SpiralDirections(1000);
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(L, dirs, convention == Convention::MRTRIX);
    Eigen::MatrixXd b(basis.rows(), basis.cols());
    Eigen::VectorXd v(basis.rows());
    for (unsigned int i = 0; i < basis.rows(); ++i)
    {
      for (unsigned int j = 0; j < basis.cols(); ++j)
        b(i, j) = basis(i, j);
      v(i) = f(Vec3(dirs(0, i), dirs(1, i), dirs(2, i)));
    }
    const Eigen::VectorXd c = b.colPivHouseholderQr().solve(v);
    vnl_vector<float> out(basis.cols());
    for (unsigned int j = 0; j < basis.cols(); ++j)
      out[j] = static_cast<float>(c(j));
    return out;
  }

  /** An image of the given size, voxel k (x fastest) holding voxels[k], the rest 0. */
  template <int L>
  typename ShImage<L>::Pointer MakeImage(const std::vector<vnl_vector<float>> &voxels,
                                         const itk::Size<3> &size = {{1, 1, 1}})
  {
    auto image = ShImage<L>::New();
    image->SetRegions(size);
    image->Allocate();
    typename ShImage<L>::PixelType zero;
    zero.Fill(0.0f);
    image->FillBuffer(zero);
    std::size_t k = 0;
    for (itk::ImageRegionIterator<ShImage<L>> it(image, image->GetLargestPossibleRegion());
         !it.IsAtEnd() && k < voxels.size();
         ++it, ++k)
    {
      typename ShImage<L>::PixelType c;
      for (unsigned int j = 0; j < c.Size(); ++j)
        c[j] = voxels[k][j];
      it.Set(c);
    }
    return image;
  }

  struct Result
  {
    PeakImage::Pointer peaks;
    MaskImage::Pointer counts;

    unsigned int Count(itk::IndexValueType x = 0, itk::IndexValueType y = 0, itk::IndexValueType z = 0) const
    {
      return counts->GetPixel({{x, y, z}});
    }
    Vec3 Peak(unsigned int k, itk::IndexValueType x = 0, itk::IndexValueType y = 0, itk::IndexValueType z = 0) const
    {
      Vec3 p;
      for (unsigned int c = 0; c < 3; ++c)
        p[c] = peaks->GetPixel({{x, y, z, static_cast<itk::IndexValueType>(3 * k + c)}});
      return p;
    }
  };

  template <int L, int N>
  Result Update(typename Filter<L, N>::Pointer filter, const ShImage<L> *image)
  {
    filter->SetInput(image);
    filter->Update();
    return {filter->GetPeakImage(), filter->GetNumDirectionsImage()};
  }

  template <int L, int N>
  Result Extract(const ShImage<L> *image,
                 Convention::SH_CONVENTION convention,
                 const std::function<void(Filter<L, N> *)> &configure = {})
  {
    auto filter = Filter<L, N>::New();
    filter->SetToolkit(convention);
    if (configure)
      configure(filter);
    return Update<L, N>(filter, image);
  }

  std::string Name(Convention::SH_CONVENTION convention)
  {
    return convention == Convention::MRTRIX ? "MRtrix basis" : "FSL basis";
  }

  const Convention::SH_CONVENTION Conventions[] = {Convention::MRTRIX, Convention::FSL};

  /** The maxima of the series found without the filter: the local maxima of
   *  a dense sampling, each climbed to its top by pattern search, one per
   *  axis, those of at least 0.3 times the highest, longest first. Lengths
   *  are ODF values. */
  template <int L>
  std::vector<Vec3> ReferenceMaxima(const vnl_vector<float> &c, bool mrtrix)
  {
    auto value = [&](const Vec3 &u) { return vorn::sh::GetValue(c, L, u, mrtrix); };
    const unsigned int n = 4000; // about 3.2 degrees apart
    const vnl_matrix<double> dense = vorn::SpiralDirections(n);
    std::vector<double> values(n);
    for (unsigned int i = 0; i < n; ++i)
      values[i] = value(Vec3(dense(0, i), dense(1, i), dense(2, i)));

    std::vector<Vec3> maxima;
    const double near = std::cos(6.0 * M_PI / 180);
    for (unsigned int i = 0; i < n; ++i)
    {
      bool top = values[i] > 0.0;
      for (unsigned int j = 0; j < n && top; ++j)
        top = j == i || values[j] <= values[i] || dot_product(dense.get_column(i), dense.get_column(j)) < near;
      if (!top)
        continue;
      Vec3 u(dense(0, i), dense(1, i), dense(2, i));
      double best = value(u);
      for (double step = 0.02; step > 1e-7; step *= 0.5)
        for (bool moved = true; moved;)
        {
          moved = false;
          const Vec3 side(-u[1], u[0], 0.0);
          const Vec3 t1 = side.magnitude() > 0.1 ? Unit(side[0], side[1], 0.0) : Vec3(1.0, 0.0, 0.0);
          const Vec3 t2 = vnl_cross_3d(u, t1);
          for (const Vec3 &t : {t1, -t1, t2, -t2})
          {
            const Vec3 v = (u + step * t).normalize();
            const double f = value(v);
            if (f > best)
            {
              best = f;
              u = v;
              moved = true;
            }
          }
        }
      if (std::none_of(maxima.begin(), maxima.end(), [&](const Vec3 &m) { return AxisAngleDeg(m, u) < 5.0; }))
        maxima.push_back(u * best);
    }
    // The main maxima only, not the ripples of a truncated series.
    std::sort(maxima.begin(), maxima.end(), [](const Vec3 &a, const Vec3 &b) { return a.magnitude() > b.magnitude(); });
    const double highest = maxima.empty() ? 0.0 : maxima.front().magnitude();
    auto ripple = [&](const Vec3 &m) { return m.magnitude() < 0.3 * highest; };
    maxima.erase(std::remove_if(maxima.begin(), maxima.end(), ripple), maxima.end());
    return maxima;
  }
} // namespace

TEST(OdfMaximaExtractionFilter, OutputsTakeTheInputGeometryAndTheSetUpLogs)
{
  // Zero coefficients: no voxel has signal, so the outputs show the set-up alone.
  auto image = MakeImage<4>({}, {{10, 12, 14}});
  const double spacing[3] = {1.5, 2.0, 2.5};
  const double origin[3] = {0.1, -3.3, 7.7};
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  ShImage<4>::DirectionType direction;
  direction.Fill(0.0);
  direction(0, 1) = -1.0;
  direction(1, 0) = 1.0;
  direction(2, 2) = 1.0;
  image->SetDirection(direction);

  vorn::testing::CapturingLogBackend log;
  const Result r = Extract<4, 252>(image, Convention::MRTRIX);

  const auto peakRegion = r.peaks->GetLargestPossibleRegion();
  EXPECT_EQ(peakRegion.GetIndex(), (PeakImage::IndexType{{0, 0, 0, 0}}));
  EXPECT_EQ(peakRegion.GetSize(), (PeakImage::SizeType{{10, 12, 14, 6}}));
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_EQ(r.peaks->GetSpacing()[d], spacing[d]);
    EXPECT_EQ(r.peaks->GetOrigin()[d], static_cast<double>(static_cast<float>(origin[d])));
    for (unsigned int e = 0; e < 3; ++e)
      EXPECT_EQ(r.peaks->GetDirection()(d, e), direction(d, e));
    EXPECT_EQ(r.peaks->GetDirection()(d, 3), 0.0);
    EXPECT_EQ(r.peaks->GetDirection()(3, d), 0.0);
  }
  EXPECT_EQ(r.peaks->GetSpacing()[3], 1.0);
  EXPECT_EQ(r.peaks->GetOrigin()[3], 0.0);
  EXPECT_EQ(r.peaks->GetDirection()(3, 3), 1.0);
  EXPECT_NE(r.peaks->GetOrigin()[0], origin[0]); // 0.1 is not a float

  // The count image lies exactly where the input does.
  EXPECT_EQ(r.counts->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(r.counts->GetSpacing(), image->GetSpacing());
  EXPECT_EQ(r.counts->GetOrigin(), image->GetOrigin());
  EXPECT_EQ(r.counts->GetDirection(), image->GetDirection());

  for (itk::ImageRegionConstIterator<PeakImage> it(r.peaks, peakRegion); !it.IsAtEnd(); ++it)
    ASSERT_EQ(it.Get(), 0.0f);
  for (itk::ImageRegionConstIterator<MaskImage> it(r.counts, r.counts->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(it.Get(), 0);

  std::vector<std::string> setUp, worker;
  for (const auto &record : log.Records())
  {
    EXPECT_EQ(record.level, vorn::Info) << record.message;
    if (record.functionName == "BeforeThreadedGenerateData")
      setUp.push_back(record.message);
    else
    {
      EXPECT_EQ(record.functionName, "DynamicThreadedGenerateData");
      worker.push_back(record.message);
    }
  }
  EXPECT_EQ(setUp,
            (std::vector<std::string>{"Starting peak extraction",
                                      "SH order: 4",
                                      "Maximum peaks: 2",
                                      "Relative threshold: 0.4",
                                      "Absolute threshold: 0",
                                      "Angular threshold: 0.9"}));
  // One line from each work unit that ran.
  ASSERT_FALSE(worker.empty());
  EXPECT_EQ(worker, std::vector<std::string>(worker.size(), "One thread finished extraction"));
}

TEST(OdfMaximaExtractionFilter, PeakImageSizeFollowsTheRegionAndMaxNumPeaks)
{
  struct Case
  {
    unsigned int maxPeaks;
    itk::Index<3> start;
  };
  for (const Case &c : {Case{0, {{0, 0, 0}}}, Case{3, {{0, 0, 0}}}, Case{2, {{4, -2, 7}}}})
  {
    SCOPED_TRACE("peaks " + std::to_string(c.maxPeaks) + ", start x " + std::to_string(c.start[0]));
    const vnl_vector<float> lobe = FitSh<4>(Lobe(Unit(1, 0, 0)), Convention::MRTRIX);
    auto image = MakeImage<4>({lobe, lobe}, {{2, 3, 1}});
    image->SetRegions(ShImage<4>::RegionType(c.start, {{2, 3, 1}}));
    const Result r =
      Extract<4, 252>(image, Convention::MRTRIX, [&](Filter<4, 252> *f) { f->SetMaxNumPeaks(c.maxPeaks); });

    const auto region = r.peaks->GetLargestPossibleRegion();
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(region.GetIndex(d), c.start[d]);
      EXPECT_EQ(region.GetSize(d), image->GetLargestPossibleRegion().GetSize(d));
    }
    EXPECT_EQ(region.GetIndex(3), 0);
    EXPECT_EQ(region.GetSize(3), 3 * c.maxPeaks);
    EXPECT_EQ(r.counts->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
    EXPECT_EQ(r.Count(c.start[0], c.start[1], c.start[2]), std::min(1u, c.maxPeaks));
    if (c.maxPeaks > 0)
    {
      EXPECT_LT(AxisAngleDeg(r.Peak(0, c.start[0], c.start[1], c.start[2]), Vec3(1, 0, 0)), 1.0);
    }
  }
}

TEST(OdfMaximaExtractionFilter, SettersMarkModifiedOnlyOnChange)
{
  auto filter = Filter<4, 252>::New();
  auto unchanged = [&](const std::function<void()> &set) {
    const auto before = filter->GetMTime();
    set();
    return filter->GetMTime() == before;
  };
  EXPECT_TRUE(unchanged([&] { filter->SetMaxNumPeaks(2); }));
  EXPECT_TRUE(unchanged([&] { filter->SetPeakThreshold(0.4); }));
  EXPECT_TRUE(unchanged([&] { filter->SetAbsolutePeakThreshold(0.0); }));
  EXPECT_TRUE(unchanged([&] { filter->SetAngularThreshold(0.9); }));
  EXPECT_TRUE(unchanged([&] { filter->SetMaskImage(nullptr); }));
  EXPECT_TRUE(unchanged([&] { filter->SetNormalizationMethod(Filter<4, 252>::MAX_VEC_NORM); }));
  EXPECT_TRUE(unchanged([&] { filter->SetFlipX(false); }));
  EXPECT_TRUE(unchanged([&] { filter->SetScaleByGfa(false); }));
  EXPECT_TRUE(unchanged([&] { filter->SetIterations(10); }));
  EXPECT_TRUE(unchanged([&] { filter->SetToolkit(Convention::MRTRIX); }));

  EXPECT_FALSE(unchanged([&] { filter->SetMaxNumPeaks(3); }));
  EXPECT_FALSE(unchanged([&] { filter->SetPeakThreshold(0.5); }));
  EXPECT_FALSE(unchanged([&] { filter->SetAngularThreshold(std::nan("")); }));
  EXPECT_FALSE(unchanged([&] { filter->SetAngularThreshold(std::nan("")); })); // NaN never equals
  EXPECT_FALSE(unchanged([&] { filter->SetMaskImage(MaskImage::New()); }));
  EXPECT_FALSE(unchanged([&] { filter->SetToolkit(Convention::FSL); }));
  EXPECT_EQ(filter->GetToolkit(), Convention::FSL);
  EXPECT_EQ(filter->GetPeakImage(), nullptr);
  EXPECT_EQ(filter->GetNumDirectionsImage(), nullptr);
}

TEST(OdfMaximaExtractionFilter, ZonalSeriesGivesOnePeakOnZ)
{
  for (auto convention : Conventions)
  {
    SCOPED_TRACE(Name(convention));
    vnl_vector<float> c = FitSh<6>(Lobe(Vec3(0, 0, 1)), convention);
    for (int l = 0; l <= 6; l += 2)
      for (int m = -l; m <= l; ++m)
        if (m != 0)
          c[l * (l + 1) / 2 + m] = 0.0f;
    auto image = MakeImage<6>({c});
    for (const Result &r : {Extract<6, 252>(image, convention), Extract<6, 20242>(image, convention)})
    {
      ASSERT_EQ(r.Count(), 1u);
      const Vec3 p = r.Peak(0);
      EXPECT_LT(std::hypot(p[0], p[1]), 1e-6) << p;
      EXPECT_FLOAT_EQ(std::fabs(p[2]), 1.0f);
    }
  }
}

TEST(OdfMaximaExtractionFilter, SingleLobeIsFoundWithinOneDegree)
{
  const Vec3 axes[] = {Unit(0.3, -0.5, 0.8), Unit(-0.9, 0.2, 0.1), Unit(0.05, 0.99, -0.3), Unit(0.6, 0.6, -0.5)};
  for (auto convention : Conventions)
  {
    SCOPED_TRACE(Name(convention));
    std::vector<vnl_vector<float>> voxels;
    for (const Vec3 &axis : axes)
      voxels.push_back(FitSh<8>(Lobe(axis), convention));
    auto image = MakeImage<8>(voxels, {{4, 1, 1}});
    const Result dense = Extract<8, 20242>(image, convention);
    const Result coarse = Extract<8, 252>(image, convention);
    for (const Result *r : {&dense, &coarse})
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        ASSERT_EQ(r->Count(x), 1u) << "axis " << axes[x];
        EXPECT_LT(AxisAngleDeg(r->Peak(0, x), axes[x]), 1.0) << "axis " << axes[x] << ", peak " << r->Peak(0, x);
        EXPECT_NEAR(r->Peak(0, x).magnitude(), 1.0, 1e-6); // divided by its own value
      }
  }
}

TEST(OdfMaximaExtractionFilter, CrossingAtOrderEightGivesTwoPeaksOnTheAxes)
{
  // Right-angle crossings in several orientations, some on sampling directions
  // and their antipodes: one axis must never take both peak slots.
  const Vec3 pairs[][2] = {{Vec3(1, 0, 0), Vec3(0, 1, 0)},
                           {Unit(1, 1, 0), Unit(-1, 1, 0)},
                           {Unit(0.2, 0.3, 0.93), Unit(0.3, -0.2, 0.0)},
                           {Unit(-0.6, 0.1, 0.3), Unit(0.3, 0.6, 0.4)}};
  for (auto convention : Conventions)
  {
    SCOPED_TRACE(Name(convention));
    std::vector<vnl_vector<float>> voxels;
    for (const auto &pair : pairs)
    {
      ASSERT_NEAR(dot_product(pair[0], pair[1]), 0.0, 1e-12);
      voxels.push_back(FitSh<8>(Sum({Lobe(pair[0], 1.0, 20.0), Lobe(pair[1], 0.8, 20.0)}), convention));
    }
    auto image = MakeImage<8>(voxels, {{4, 1, 1}});
    const Result dense = Extract<8, 20242>(image, convention);
    const Result coarse = Extract<8, 252>(image, convention);
    for (const Result *r : {&dense, &coarse})
      for (itk::IndexValueType x = 0; x < 4; ++x)
      {
        ASSERT_EQ(r->Count(x), 2u) << pairs[x][0] << " x " << pairs[x][1];
        EXPECT_LT(AxisAngleDeg(r->Peak(0, x), pairs[x][0]), 2.0) << r->Peak(0, x);
        EXPECT_LT(AxisAngleDeg(r->Peak(1, x), pairs[x][1]), 2.0) << r->Peak(1, x);
        EXPECT_GT(AxisAngleDeg(r->Peak(0, x), r->Peak(1, x)), 80.0);
      }
  }
}

TEST(OdfMaximaExtractionFilter, PeaksMatchMaximaFoundByDenseSampling)
{
  // Three lobes of different weights and angles: the refined peaks must be the
  // series' own maxima, in direction and in value.
  const auto odf = Sum({Lobe(Unit(0.7, 0.1, 0.2), 1.0, 15.0),
                        Lobe(Unit(0.1, 0.8, -0.3), 0.75, 15.0),
                        Lobe(Unit(-0.2, 0.3, 0.9), 0.6, 15.0)});
  for (auto convention : Conventions)
  {
    SCOPED_TRACE(Name(convention));
    const vnl_vector<float> c = FitSh<8>(odf, convention);
    const std::vector<Vec3> reference = ReferenceMaxima<8>(c, convention == Convention::MRTRIX);
    ASSERT_EQ(reference.size(), 3u);
    auto image = MakeImage<8>({c});
    auto configure = [](auto *f) {
      f->SetMaxNumPeaks(4);
      f->SetNormalizationMethod(std::decay_t<decltype(*f)>::NO_NORM);
      f->SetPeakThreshold(0.2);
      f->SetAngularThreshold(std::cos(30.0 * M_PI / 180));
    };
    const Result dense = Extract<8, 20242>(image, convention, configure);
    const Result coarse = Extract<8, 252>(image, convention, configure);
    for (const Result *r : {&dense, &coarse})
    {
      ASSERT_EQ(r->Count(), 3u);
      for (unsigned int k = 0; k < 3; ++k)
      {
        EXPECT_LT(AxisAngleDeg(r->Peak(k), reference[k]), 0.5) << "peak " << k;
        EXPECT_NEAR(r->Peak(k).magnitude(), reference[k].magnitude(), 1e-3 * reference[0].magnitude()) << "peak " << k;
      }
    }
  }
}

TEST(OdfMaximaExtractionFilter, VoxelsWithoutUsableSignalGetNoPeaks)
{
  const vnl_vector<float> lobe = FitSh<4>(Lobe(Unit(1, 2, 3)), Convention::MRTRIX);
  vnl_vector<float> isotropic(15, 0.0f);
  isotropic[0] = 1.0f;
  vnl_vector<float> weak(15, 0.0f);
  weak[0] = 1e-4f; // every sample about 2.8e-5: below the signal limit

  // Voxel 0 is masked out, 1 is all zero, 2 is too weak, 3 is isotropic (GFA
  // 0: no candidate passes the absolute threshold of 0), 4 is the lobe again.
  auto image = MakeImage<4>({lobe, vnl_vector<float>(15, 0.0f), weak, isotropic, lobe}, {{5, 1, 1}});
  auto mask = MaskImage::New();
  mask->SetRegions(image->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(1);
  mask->SetPixel({{0, 0, 0}}, 0);
  const Result r = Extract<4, 252>(image, Convention::MRTRIX, [&](Filter<4, 252> *f) {
    f->SetMaskImage(mask);
    f->SetScaleByGfa(true);
  });
  for (itk::IndexValueType x = 0; x < 4; ++x)
  {
    EXPECT_EQ(r.Count(x), 0u) << "voxel " << x;
    EXPECT_EQ(r.Peak(0, x), Vec3(0.0)) << "voxel " << x;
    EXPECT_EQ(r.Peak(1, x), Vec3(0.0)) << "voxel " << x;
  }
  EXPECT_EQ(r.Count(4), 1u);
  EXPECT_LT(AxisAngleDeg(r.Peak(0, 4), Unit(1, 2, 3)), 1.0);
}

TEST(OdfMaximaExtractionFilter, NoPositivePeakValueNormalisesToNothing)
{
  // An isotropic ODF under GFA scaling has scale 0; a negative absolute
  // threshold lets its candidates through with value 0. Dividing by the
  // largest value (0) or by their length (0) must not write NaN.
  vnl_vector<float> isotropic(15, 0.0f);
  isotropic[0] = 1.0f;
  auto image = MakeImage<4>({isotropic});
  for (auto method : {Filter<4, 252>::MAX_VEC_NORM, Filter<4, 252>::SINGLE_VEC_NORM, Filter<4, 252>::NO_NORM})
  {
    SCOPED_TRACE("normalization " + std::to_string(method));
    const Result r = Extract<4, 252>(image, Convention::MRTRIX, [&](Filter<4, 252> *f) {
      f->SetScaleByGfa(true);
      f->SetAbsolutePeakThreshold(-1.0);
      f->SetNormalizationMethod(method);
    });
    EXPECT_EQ(r.Count(), 2u);
    EXPECT_EQ(r.Peak(0), Vec3(0.0));
    EXPECT_EQ(r.Peak(1), Vec3(0.0));
  }
}

TEST(OdfMaximaExtractionFilter, CountAndNormalisation)
{
  // Three orthogonal lobes of values about 1, 0.8 and 0.6 of the largest.
  const Vec3 axes[] = {Unit(1, 0.1, 0), Unit(-0.1, 1, 0), Vec3(0, 0, 1)};
  const auto odf = Sum({Lobe(axes[0], 1.0, 20.0), Lobe(axes[1], 0.8, 20.0), Lobe(axes[2], 0.6, 20.0)});
  auto image = MakeImage<8>({FitSh<8>(odf, Convention::MRTRIX)});
  using F = Filter<8, 252>;

  const Result raw = Extract<8, 252>(image, Convention::MRTRIX, [](F *f) {
    f->SetMaxNumPeaks(5);
    f->SetNormalizationMethod(F::NO_NORM);
  });
  ASSERT_EQ(raw.Count(), 3u);
  const double top = raw.Peak(0).magnitude();
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_LT(AxisAngleDeg(raw.Peak(k), axes[k]), 2.0) << "peak " << k;
  EXPECT_EQ(raw.Peak(3), Vec3(0.0));

  struct Case
  {
    F::NormalizationMethods method;
    unsigned int maxPeaks;
    double relative;
  };
  for (const Case &c : {Case{F::MAX_VEC_NORM, 2, 0.4}, Case{F::SINGLE_VEC_NORM, 3, 0.4}, Case{F::MAX_VEC_NORM, 3, 0.7},
                        Case{F::NO_NORM, 1, 0.4}})
  {
    SCOPED_TRACE("method " + std::to_string(c.method) + ", peaks " + std::to_string(c.maxPeaks) + ", relative " +
                 std::to_string(c.relative));
    const Result r = Extract<8, 252>(image, Convention::MRTRIX, [&](F *f) {
      f->SetMaxNumPeaks(c.maxPeaks);
      f->SetNormalizationMethod(c.method);
      f->SetPeakThreshold(c.relative);
    });
    // The third lobe (0.6 of the top) falls to a relative threshold of 0.7.
    const unsigned int expected = std::min(c.maxPeaks, c.relative > 0.6 ? 2u : 3u);
    ASSERT_EQ(r.Count(), expected);
    for (unsigned int k = 0; k < expected; ++k)
    {
      const double length = c.method == F::NO_NORM           ? raw.Peak(k).magnitude()
                            : c.method == F::SINGLE_VEC_NORM ? 1.0
                                                             : raw.Peak(k).magnitude() / top;
      EXPECT_NEAR(r.Peak(k).magnitude(), length, 1e-6) << "peak " << k;
      EXPECT_LT(AxisAngleDeg(r.Peak(k), axes[k]), 2.0) << "peak " << k;
    }
  }
}

TEST(OdfMaximaExtractionFilter, PeaksAreWorldDirectionsOnAnyGridThenFlipped)
{
  // The coefficients describe the ODF over world directions: an oblique,
  // axis-permuted grid of either handedness must not turn the peak.
  const Vec3 axis = Unit(0.2, 0.5, 0.84);
  auto image = MakeImage<6>({FitSh<6>(Lobe(axis), Convention::FSL)});
  ShImage<6>::DirectionType direction; // 90 degrees about z, then 90 about x
  direction.Fill(0.0);
  direction(0, 1) = -1.0;
  direction(1, 2) = -1.0;
  direction(2, 0) = 1.0;
  ShImage<6>::DirectionType mirrored = direction; // the same axes, left-handed
  mirrored(2, 0) = -1.0;
  const double c = std::cos(0.4), s = std::sin(0.4);
  ShImage<6>::DirectionType oblique; // 23 degrees about x, then 23 about z
  const double rows[3][3] = {{c, -s * c, s * s}, {s, c * c, -c * s}, {0.0, s, c}};
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      oblique(i, j) = rows[i][j];

  for (const auto &d : {direction, mirrored, oblique})
  {
    image->SetDirection(d);
    SCOPED_TRACE(::testing::Message() << "direction\n" << d);
    const Result plain = Extract<6, 252>(image, Convention::FSL);
    ASSERT_EQ(plain.Count(), 1u);
    EXPECT_NEAR(plain.Peak(0).magnitude(), 1.0, 1e-6);
    EXPECT_LT(AxisAngleDeg(plain.Peak(0), axis), 1.0);

    // A mask with yet another direction changes nothing about the peaks.
    auto mask = MaskImage::New();
    mask->SetRegions(image->GetLargestPossibleRegion());
    mask->Allocate();
    mask->FillBuffer(1);
    vorn::testing::CapturingLogBackend log;
    const Result flipped = Extract<6, 252>(image, Convention::FSL, [&](Filter<6, 252> *f) {
      f->SetFlipX(true);
      f->SetFlipZ(true);
      f->SetMaskImage(mask);
    });
    ASSERT_EQ(flipped.Count(), 1u);
    const Vec3 p = plain.Peak(0);
    const Vec3 expected(-p[0], p[1], -p[2]);
    for (unsigned int k = 0; k < 3; ++k)
      EXPECT_NEAR(flipped.Peak(0)[k], expected[k], 1e-6) << flipped.Peak(0) << " vs " << expected;

    // The mask's differing direction was reported once.
    int warnings = 0;
    for (const auto &record : log.Records())
      warnings += record.level == vorn::Warn;
    EXPECT_EQ(warnings, 1);
  }
}

TEST(OdfMaximaExtractionFilter, MaskMustHaveTheInputRegion)
{
  auto image = MakeImage<4>({FitSh<4>(Lobe(Vec3(1, 0, 0)), Convention::MRTRIX)}, {{4, 3, 2}});
  struct Case
  {
    itk::Index<3> index;
    itk::Size<3> size;
    bool allocated;
  };
  for (const Case &c : {Case{{{0, 0, 0}}, {{3, 3, 2}}, true}, Case{{{0, 0, 0}}, {{4, 3, 3}}, true},
                        Case{{{1, 0, 0}}, {{4, 3, 2}}, true}, Case{{{0, 0, 0}}, {{4, 3, 2}}, false}})
  {
    SCOPED_TRACE("mask size " + std::to_string(c.size[0]) + "x" + std::to_string(c.size[1]) + "x" +
                 std::to_string(c.size[2]) + (c.allocated ? "" : ", not in memory"));
    auto mask = MaskImage::New();
    mask->SetRegions(MaskImage::RegionType(c.index, c.size));
    if (c.allocated)
    {
      mask->Allocate();
      mask->FillBuffer(1);
    }
    auto filter = Filter<4, 252>::New();
    filter->SetMaskImage(mask);
    filter->SetInput(image);
    EXPECT_THROW(filter->Update(), itk::ExceptionObject);
  }

  // Matching region and geometry: no warning, the masked voxels stay empty.
  auto mask = MaskImage::New();
  mask->SetRegions(image->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(0);
  mask->SetPixel({{3, 2, 1}}, 1);
  vorn::testing::CapturingLogBackend log;
  const Result r = Extract<4, 252>(image, Convention::MRTRIX, [&](Filter<4, 252> *f) { f->SetMaskImage(mask); });
  EXPECT_EQ(r.Count(0, 0, 0), 0u); // masked out, though it holds the lobe
  for (const auto &record : log.Records())
    EXPECT_NE(record.level, vorn::Warn) << record.message;
}

TEST(OdfMaximaExtractionFilter, SetUpMaskFollowsANewInput)
{
  const vnl_vector<float> lobe = FitSh<4>(Lobe(Vec3(0, 1, 0)), Convention::MRTRIX);
  auto filter = Filter<4, 252>::New();
  auto small = MakeImage<4>({lobe}, {{2, 2, 2}});
  Result first = Update<4, 252>(filter, small);
  EXPECT_EQ(first.Count(), 1u);
  first = Update<4, 252>(filter, small); // the all-ones mask is kept for the same grid
  EXPECT_EQ(first.Count(), 1u);

  // A larger input: the mask made for the small one must not be read past its end.
  auto large = MakeImage<4>({lobe, lobe, lobe, lobe, lobe, lobe, lobe, lobe}, {{8, 1, 1}});
  filter->SetInput(large);
  filter->UpdateLargestPossibleRegion();
  const Result second{filter->GetPeakImage(), filter->GetNumDirectionsImage()};
  for (itk::IndexValueType x = 0; x < 8; ++x)
    EXPECT_EQ(second.Count(x), 1u) << "voxel " << x;
}

TEST(OdfMaximaExtractionFilterSelection, ThresholdAndAngleRules)
{
  using itk::odfmaxima::SelectPeaks;
  const double angular = 0.9; // about 25.8 degrees
  auto at = [](double degrees, double length) {
    const double a = degrees * M_PI / 180;
    return Vec3(std::cos(a), std::sin(a), 0.0) * length;
  };
  struct Case
  {
    const char *name;
    std::vector<Vec3> candidates;
    double maxValue, relative, absolute;
    std::vector<Vec3> kept;
  };
  const Case cases[] = {
    // B lies within the angle of A, C within that of B but not of A: B, itself
    // dropped, still suppresses C.
    {"suppression chain", {at(40, 0.8), at(0, 1.0), at(20, 0.9)}, 1.0, 0.4, 0.0, {at(0, 1.0)}},
    {"outside the angle", {at(0, 1.0), at(30, 0.9)}, 1.0, 0.4, 0.0, {at(0, 1.0), at(30, 0.9)}},
    {"opposite directions are one axis", {at(180, 0.99), at(0, 1.0)}, 1.0, 0.4, 0.0, {at(0, 1.0)}},
    // A maximum and its antipode refined to the same length: the first stays.
    {"equal lengths within the angle", {Vec3(-1, 0, 0), Vec3(1, 0, 0)}, 1.0, 0.4, 0.0, {Vec3(-1, 0, 0)}},
    {"equal lengths apart", {Vec3(0, 1, 0), Vec3(1, 0, 0)}, 1.0, 0.4, 0.0, {Vec3(0, 1, 0), Vec3(1, 0, 0)}},
    {"relative threshold passes when equal", {at(0, 1.0), at(90, 0.5), at(45, 0.25)}, 1.0, 0.5, 0.0,
     {at(0, 1.0), at(90, 0.5)}},
    {"absolute threshold passes when equal", {at(0, 1.0), at(90, 0.5), at(45, 0.25)}, 1.0, 0.0, 0.5,
     {at(0, 1.0), at(90, 0.5)}},
    {"relative to the largest value", {at(0, 1.0), at(90, 0.5)}, 2.0, 0.4, 0.0, {at(0, 1.0)}},
    {"nothing passes", {at(0, 0.3)}, 1.0, 0.4, 0.0, {}},
    {"no candidates", {}, 0.0, 0.4, 0.0, {}},
  };
  for (const Case &c : cases)
  {
    const auto kept = SelectPeaks(c.candidates, c.maxValue, c.relative, c.absolute, angular);
    EXPECT_EQ(kept, c.kept) << c.name;
    // A list that stops at a count keeps the same first peaks.
    for (std::size_t count = 0; count <= c.kept.size(); ++count)
      EXPECT_EQ(SelectPeaks(c.candidates, c.maxValue, c.relative, c.absolute, angular, count),
                decltype(c.kept)(c.kept.begin(), c.kept.begin() + count))
        << c.name << ", " << count;
  }
}

// The refinement's series evaluation equals the SH functions' own, in both
// conventions and every order, to float rounding.
TEST(OdfMaximaExtractionFilterRefinement, SeriesEvaluationEqualsTheShFunctions)
{
  std::srand(7);
  for (const bool mrtrix : {true, false})
    for (int order = 2; order <= 12; order += 2)
    {
      SCOPED_TRACE(::testing::Message() << (mrtrix ? "MRtrix" : "FSL") << " order " << order);
      vnl_vector<float> coefficients((order + 1) * (order + 2) / 2);
      for (float &c : coefficients)
        c = static_cast<float>(std::rand()) / RAND_MAX - 0.5f;
      for (int k = 0; k < 50; ++k)
      {
        const double theta = M_PI * std::rand() / RAND_MAX, phi = 2 * M_PI * std::rand() / RAND_MAX - M_PI;
        const double expected = vorn::sh::GetValue(coefficients, order, theta, phi, mrtrix);
        itk::odfmaxima::VnlCostFunction cost(coefficients, order, mrtrix);
        vnl_vector<double> x(2);
        x[0] = theta;
        x[1] = phi;
        EXPECT_NEAR(-cost.f(x), expected, 2e-5 * (1 + std::abs(expected))) << "theta " << theta << " phi " << phi;
        // compute() gives what f and fdgradf give, point for point.
        double value = 0;
        vnl_vector<double> gradient(2), reference(2);
        cost.compute(x, &value, &gradient);
        cost.vnl_cost_function::fdgradf(x, reference, itk::odfmaxima::VnlCostFunction::GradientStep);
        EXPECT_EQ(value, cost.f(x));
        EXPECT_EQ(gradient[0], reference[0]);
        EXPECT_EQ(gradient[1], reference[1]);
      }
    }
  vnl_vector<float> tooFew(5, 1.0f);
  EXPECT_THROW(itk::odfmaxima::VnlCostFunction(tooFew, 4, true), itk::ExceptionObject);
}

namespace
{
  /** The refinement as vnl_lbfgsb does it (default settings, the same cost and
   *  bounds): the serial reference the reentrant minimiser must reproduce. */
  double RefineWithVnl(Vec3 &peak, const vnl_vector<float> &c, int order, bool mrtrix, int iterations)
  {
    double spherical[3];
    vorn::gradients::Cart2Sph(peak[0], peak[1], peak[2], spherical);
    vnl_vector<double> x(2);
    x[0] = spherical[1];
    x[1] = spherical[0];
    itk::odfmaxima::VnlCostFunction cost(c, order, mrtrix);
    vnl_lbfgsb minimizer(cost);
    vnl_vector<double> lower(2), upper(2);
    lower[0] = 0.0;
    lower[1] = -M_PI;
    upper[0] = M_PI;
    upper[1] = M_PI;
    minimizer.set_bound_selection(vnl_vector<long>(2, 2));
    minimizer.set_lower_bound(lower);
    minimizer.set_upper_bound(upper);
    minimizer.set_f_tolerance(1e-6);
    if (iterations > 0)
      minimizer.set_max_function_evals(iterations);
    minimizer.minimize(x);
    const double value = static_cast<float>(-minimizer.get_end_error());
    peak = vorn::gradients::Sph2Cart(x[0], x[1], value);
    return value;
  }

  /** Lobes, crossings and noisy series of orders 4, 8 and 12, as the filter
   *  tests and real data give them. */
  template <int L>
  std::vector<vnl_vector<float>> RefinementFixtures(Convention::SH_CONVENTION convention)
  {
    std::vector<vnl_vector<float>> sets = {
      FitSh<L>(Lobe(Unit(1, 2, 3)), convention),
      FitSh<L>(Sum({Lobe(Vec3(1, 0, 0), 1.0, 20.0), Lobe(Vec3(0, 1, 0), 0.8, 20.0)}), convention),
      FitSh<L>(Sum({Lobe(Unit(0.7, 0.1, 0.2), 1.0, 15.0),
                    Lobe(Unit(0.1, 0.8, -0.3), 0.75, 15.0),
                    Lobe(Unit(-0.2, 0.3, 0.9), 0.6, 15.0)}),
               convention),
      FitSh<L>(Lobe(Vec3(0, 0, 1)), convention)};
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int k = 0; k < 3; ++k)
    {
      vnl_vector<float> noisy = sets[static_cast<std::size_t>(k)];
      for (float &c : noisy)
        c += noise(random);
      sets.push_back(noisy);
    }
    return sets;
  }

  template <int L>
  void ExpectRefinementAsVnl(Convention::SH_CONVENTION convention, int iterations)
  {
    const bool mrtrix = convention == Convention::MRTRIX;
    const auto &starts = *itk::OrientationDistributionFunction<float, 252>::InitializeDirections();
    const auto sets = RefinementFixtures<L>(convention);
    for (std::size_t s = 0; s < sets.size(); ++s)
    {
      std::vector<Vec3> expected(252), found(252);
      std::vector<double> expectedValues(252), values(252);
      for (unsigned int i = 0; i < 252; ++i)
      {
        expected[i] = found[i] = Unit(starts(0, i), starts(1, i), starts(2, i));
        expectedValues[i] = RefineWithVnl(expected[i], sets[s], L, mrtrix, iterations);
        values[i] = itk::odfmaxima::RefinePeak(found[i], sets[s], L, mrtrix, iterations, 1.0);
      }
      // Ripples below 5 % of the highest maximum are flat enough that, left to
      // run for thousands of evaluations, the two implementations may stop at
      // different points of them; no threshold the filter offers keeps such a
      // peak next to the main one. The side lobes of a single fibre fitted at
      // low order are rings around its axis, maxima along a whole circle:
      // converged runs reach the same value there but at any point of the
      // ring, so their axes are compared only at the main maxima.
      const double highest = *std::max_element(expectedValues.begin(), expectedValues.end());
      for (unsigned int i = 0; i < 252; ++i)
      {
        if (iterations <= 0 && std::fabs(expectedValues[i]) < 0.05 * highest)
          continue;
        const double length = std::max(std::fabs(expectedValues[i]), 1e-12);
        ASSERT_NEAR(values[i], expectedValues[i], 1e-4 * length) << "set " << s << " start " << i;
        if (expectedValues[i] != 0.0 && (iterations > 0 || std::fabs(expectedValues[i]) >= 0.5 * highest))
        {
          ASSERT_LT(AxisAngleDeg(found[i], expected[i]), 0.1) << "set " << s << " start " << i;
        }
      }
    }
  }
} // namespace

// The reentrant minimiser moves every start point where vnl_lbfgsb moved it:
// axes within 0.1 degree, values within 1e-4 relative, with the filter's
// evaluation limit (every start) and without one (every maximum of at least
// 5 % of the highest), for orders 4, 8 and 12 in both bases.
TEST(OdfMaximaExtractionFilterRefinement, AgreesWithVnlLbfgsb)
{
  for (auto convention : Conventions)
    for (int iterations : {10, 0})
    {
      SCOPED_TRACE(::testing::Message() << Name(convention) << ", limit " << iterations);
      ExpectRefinementAsVnl<4>(convention, iterations);
      ExpectRefinementAsVnl<8>(convention, iterations);
      ExpectRefinementAsVnl<12>(convention, iterations);
    }
}

// Every voxel is refined on its own: the peak and count images are the same,
// bit for bit, whether one work unit or many fill them, with a mask over the
// whole image or one that fills a single slice (where most threads would
// find nothing to do in a split into blocks).
TEST(OdfMaximaExtractionFilter, ResultsDoNotDependOnTheNumberOfWorkUnits)
{
  for (auto convention : Conventions)
  for (bool slab : {false, true})
  {
    SCOPED_TRACE(Name(convention));
    SCOPED_TRACE(slab ? "slab mask" : "full mask");
    auto sets = RefinementFixtures<8>(convention);
    std::vector<vnl_vector<float>> voxels;
    for (int k = 0; k < 7 * 5 * 4; ++k)
      voxels.push_back(k % 9 == 8 ? vnl_vector<float>(45, 0.0f) : sets[static_cast<std::size_t>(k) % sets.size()]);
    auto image = MakeImage<8>(voxels, {{7, 5, 4}});
    auto mask = MaskImage::New();
    mask->SetRegions(image->GetLargestPossibleRegion());
    mask->Allocate();
    mask->FillBuffer(1);
    if (slab)
      for (itk::ImageRegionIterator<MaskImage> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        it.Set(it.GetIndex()[2] == 1 ? 1 : 0);
    mask->SetPixel({{3, 2, 1}}, 0);

    std::vector<Result> results;
    for (unsigned int units : {1u, 3u, 8u})
      results.push_back(Extract<8, 20242>(image, convention, [&](auto *f) {
        f->SetNumberOfWorkUnits(units);
        f->SetMaskImage(mask);
        f->SetMaxNumPeaks(3);
      }));
    const Result &serial = results.front();
    ASSERT_GT(serial.counts->GetPixel({{1, 0, 1}}), 0u);
    EXPECT_EQ(serial.counts->GetPixel({{3, 2, 1}}), 0u);
    EXPECT_EQ(serial.counts->GetPixel({{0, 0, 0}}) > 0, !slab);
    const std::size_t peakBytes = serial.peaks->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float);
    const std::size_t countBytes = serial.counts->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t r = 1; r < results.size(); ++r)
    {
      EXPECT_EQ(std::memcmp(results[r].peaks->GetBufferPointer(), serial.peaks->GetBufferPointer(), peakBytes), 0)
        << "peaks, run " << r;
      EXPECT_EQ(std::memcmp(results[r].counts->GetBufferPointer(), serial.counts->GetBufferPointer(), countBytes), 0)
        << "counts, run " << r;
    }
  }
}

// The samples of a group of voxels are, to the bit, each voxel's products
// added one coefficient after the other in float; the vector unit the
// processor offers and the group size (up to 8 in registers at once, more in
// turns) make no difference. A direction count that is no multiple of a
// tile's width is included.
TEST(OdfMaximaExtractionFilterSampling, GroupsGiveEachVoxelsOwnFloatSums)
{
  constexpr unsigned int directions = 203;
  constexpr unsigned int coefficients = 45;
  constexpr unsigned int voxelCount = 11;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> basis(std::size_t(coefficients) * directions);
  for (float &b : basis)
    b = value(random);
  std::vector<std::vector<float>> voxels(voxelCount, std::vector<float>(coefficients));
  for (auto &voxel : voxels)
    for (float &c : voxel)
      c = value(random) * 1e3f;
  voxels[2][5] = 0.0f;

  std::vector<float> expected(std::size_t(voxelCount) * directions);
  for (unsigned int v = 0; v < voxelCount; ++v)
    for (unsigned int i = 0; i < directions; ++i)
    {
      volatile float sum = 0.0f;
      for (unsigned int j = 0; j < coefficients; ++j)
      {
        volatile float product = voxels[v][j] * basis[std::size_t(j) * directions + i];
        sum = sum + product;
      }
      expected[std::size_t(v) * directions + i] = sum;
    }

  std::vector<const float *> rows;
  for (const auto &voxel : voxels)
    rows.push_back(voxel.data());
  vnl_matrix<float> byDirection(directions, coefficients);
  for (unsigned int i = 0; i < directions; ++i)
    for (unsigned int j = 0; j < coefficients; ++j)
      byDirection(i, j) = basis[std::size_t(j) * directions + i];
  const std::vector<float> packed = itk::odfmaxima::PackBasis(byDirection);
  for (unsigned int count : {1u, 3u, 8u, 11u})
  {
    SCOPED_TRACE("group of " + std::to_string(count));
    std::vector<float> samples(std::size_t(voxelCount) * directions, -1.0f);
    itk::odfmaxima::SampleDirections(packed.data(), coefficients, directions, rows.data(), count, samples.data(),
                                     directions);
    EXPECT_EQ(std::memcmp(samples.data(), expected.data(), std::size_t(count) * directions * sizeof(float)), 0);
    EXPECT_TRUE(std::all_of(samples.begin() + std::ptrdiff_t(count) * directions, samples.end(),
                            [](float s) { return s == -1.0f; }));
  }
}

namespace
{
  /** The filter with its candidate search open to the test. */
  template <int N>
  class CandidateProbe : public Filter<4, N>
  {
  public:
    using Pointer = itk::SmartPointer<CandidateProbe>;
    static Pointer New()
    {
      Pointer probe = new CandidateProbe;
      probe->UnRegister();
      return probe;
    }
    using Filter<4, N>::CollectPeakCandidates;
  };

  /** The candidate rule applied as plainly as it reads: directions in order,
   *  each passed over when visited, below a threshold or below a neighbour;
   *  a kept one marks itself and its neighbours visited. */
  template <int N>
  std::vector<Vec3> PlainCandidates(const float *s, double threshold, double absolute, double scale)
  {
    const auto &directions = *itk::OrientationDistributionFunction<float, N>::m_Directions;
    std::vector<bool> visited(N, false);
    std::vector<Vec3> candidates;
    for (int i = 0; i < N; ++i)
    {
      if (visited[i] || !(double(s[i]) > 0.9 * threshold && double(s[i]) * scale > 0.9 * absolute))
        continue;
      const std::vector<int> neighbours = itk::OrientationDistributionFunction<float, N>::GetAdjacentDirections(i);
      if (std::any_of(neighbours.begin(), neighbours.end(), [&](int a) { return s[a] > s[i]; }))
        continue;
      candidates.push_back(Vec3(directions(0, i), directions(1, i), directions(2, i)).normalize());
      visited[i] = true;
      for (int a : neighbours)
        visited[a] = true;
    }
    return candidates;
  }

  template <int N>
  void ExpectCandidatesAsThePlainRule()
  {
    auto probe = CandidateProbe<N>::New();
    probe->SetInput(MakeImage<4>({})); // an update builds the neighbour tables
    probe->Update();
    const auto &directions = *itk::OrientationDistributionFunction<float, N>::m_Directions;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(0.0f, 1.0f);
    const auto odf = Sum({Lobe(Unit(1, 0, 0)), Lobe(Unit(0, 1, 1), 0.7), Lobe(Unit(1, -1, 2), 0.4, 30.0)});
    // Smooth lobes, the same rounded to a few levels (plateaus of equal
    // neighbours: ties and visited directions), noise, and noise of few levels.
    for (int pattern = 0; pattern < 4; ++pattern)
    {
      std::vector<float> samples(N);
      for (int i = 0; i < N; ++i)
      {
        const double f = odf(Vec3(directions(0, i), directions(1, i), directions(2, i)));
        samples[i] = pattern == 0   ? float(f)
                     : pattern == 1 ? std::round(float(f) * 6.0f) / 6.0f
                     : pattern == 2 ? noise(random)
                                    : std::round(noise(random) * 3.0f);
      }
      for (bool gfa : {false, true})
        for (double absolute : {0.0, 0.3, -1.0})
          for (double threshold : {0.0, 0.45, -0.5})
          {
            SCOPED_TRACE(::testing::Message() << N << " directions, pattern " << pattern << ", gfa " << gfa
                                              << ", absolute " << absolute << ", threshold " << threshold);
            probe->SetScaleByGfa(gfa);
            probe->SetAbsolutePeakThreshold(absolute);
            std::vector<Vec3> found;
            const double scale = probe->CollectPeakCandidates(samples.data(), found, threshold);
            const std::vector<Vec3> expected = PlainCandidates<N>(samples.data(), threshold, absolute, scale);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t k = 0; k < found.size(); ++k)
              EXPECT_EQ(found[k], expected[k]) << "candidate " << k;
          }
    }
  }
} // namespace

// The candidates, their order and the scale as the rule defines them, for
// both samplings, with ties between neighbours, thresholds of either sign and
// the GFA scale.
TEST(OdfMaximaExtractionFilter, CandidatesFollowThePlainRule)
{
  ExpectCandidatesAsThePlainRule<252>();
  ExpectCandidatesAsThePlainRule<20242>();
}

namespace
{
  template <int N>
  void ExpectPreselectionKeepsEveryMaximum()
  {
    using ODF = itk::OrientationDistributionFunction<float, N>;
    std::vector<int> start(1, 0), list;
    for (int i = 0; i < N; ++i)
    {
      const std::vector<int> neighbours = ODF::GetAdjacentDirections(i);
      list.insert(list.end(), neighbours.begin(), neighbours.end());
      start.push_back(static_cast<int>(list.size()));
    }
    const auto table = itk::odfmaxima::BuildPreselection(start.data(), list.data(), N);
    // What the table marks is a neighbour.
    for (int i = 0; i < N; ++i)
    {
      const int group = 2 * (i / int(itk::odfmaxima::PreselectWidth));
      const int marked[4] = {i - 1, i + 1, i + table.offsets[group], i + table.offsets[group + 1]};
      for (int b = 0; b < 4; ++b)
        if (table.bits[i] & (1 << b))
        {
          EXPECT_TRUE(std::binary_search(list.begin() + start[i], list.begin() + start[i + 1], marked[b]))
            << "direction " << i << ", bit " << b;
        }
    }
    std::mt19937 random(13);
    std::uniform_real_distribution<float> noise(0.0f, 1.0f);
    const auto &directions = *ODF::m_Directions;
    const auto odf = Sum({Lobe(Unit(0, 0, 1)), Lobe(Unit(1, 1, 0), 0.6)});
    for (int pattern = 0; pattern < 3; ++pattern)
    {
      std::vector<float> samples(N);
      for (int i = 0; i < N; ++i)
      {
        const float f = float(odf(Vec3(directions(0, i), directions(1, i), directions(2, i))));
        samples[i] = pattern == 0 ? f : pattern == 1 ? std::round(f * 4.0f) / 4.0f : noise(random);
      }
      for (float limit : {-1.0f, 0.3f, 0.9f})
        for (unsigned int first : {0u, 5u, 64u})
        {
          SCOPED_TRACE(::testing::Message() << N << " directions, pattern " << pattern << ", limit " << limit
                                            << ", from " << first);
          const unsigned int count = N - first - (first == 5 ? 3 : 0);
          std::vector<int> vector(count), baseline(count);
          vector.resize(itk::odfmaxima::PreselectMaxima(samples.data(), table, N, first, count, limit, vector.data()));
          baseline.resize(
            itk::odfmaxima::PreselectMaxima(samples.data(), table, N, first, count, limit, baseline.data(), true));
          EXPECT_EQ(vector, baseline);
          EXPECT_TRUE(std::is_sorted(vector.begin(), vector.end()));
          // Every direction above the limit with no higher neighbour is kept.
          for (int i = int(first); i < int(first + count); ++i)
          {
            bool maximum = samples[i] > limit;
            for (int k = start[i]; k < start[i + 1] && maximum; ++k)
              maximum = !(samples[list[k]] > samples[i]);
            if (maximum)
            {
              EXPECT_TRUE(std::binary_search(vector.begin(), vector.end(), i)) << "direction " << i;
            }
          }
        }
    }
  }
} // namespace

// The vectorised first pass of the candidate search tests only true
// neighbours, drops no local maximum, and gives the same directions on AVX2
// as on the baseline, for blocks that start and end anywhere.
TEST(OdfMaximaExtractionFilter, PreselectionKeepsEveryMaximum)
{
  ExpectPreselectionKeepsEveryMaximum<252>();
  ExpectPreselectionKeepsEveryMaximum<20242>();
}
