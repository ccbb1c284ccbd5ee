/*
 * Checks the filters that turn spherical harmonic coefficients into ODF amplitudes on 252
 * directions and into RGBA colours. RandomShImage supplies repeatable input and ToOdf runs the
 * amplitude filter under a chosen convention. The Check helpers then compare the results with
 * vorn::sh, with a separate Boost evaluation, or with the two-step path from coefficients through
 * an ODF image to colour. Each helper is a template on the order, because the order is part of the
 * filter type, and the tests instantiate it for even orders 2 to 12. Further tests cover
 * re-execution after a convention change and independence from the number of work units.
 */
#include "itkOdfToRgbImageFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "itkShToOdfImageFilter.h"
#include "itkShToRgbImageFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>

#include <boost/math/special_functions/spherical_harmonic.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
  // OdfImage is taken from the order 2 filter but also receives the output of the other orders,
  // which compiles only while the output type does not depend on L.
  template <int L>
  using ShImage = typename itk::ShToOdfImageFilter<float, L>::InputImageType;
  using OdfImage = itk::ShToOdfImageFilter<float, 2>::OutputImageType;
  using Convention = vorn::ShConvention;

  // One direction per column, with x, y and z in rows 0 to 2. The column index is also the index
  // of the ODF component sampled there.
  const auto &Dirs() { return *itk::OrientationDistributionFunction<float, 252>::m_Directions; }

  /** A 3x2x2 image of random coefficients (voxel 0 all zero). */
  template <int L>
  typename ShImage<L>::Pointer RandomShImage(unsigned int seed)
  {
    auto image = ShImage<L>::New();
    image->SetRegions(typename ShImage<L>::RegionType(typename ShImage<L>::SizeType{{3, 2, 2}}));
    const double spacing[3] = {2.0, 1.0, 3.0};
    image->SetSpacing(spacing);
    image->Allocate();
    // A fixed seed makes a failing voxel reproducible from run to run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    bool first = true;
    for (itk::ImageRegionIterator<ShImage<L>> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      typename ShImage<L>::PixelType c;
      for (unsigned int k = 0; k < c.Size(); ++k)
        c[k] = first ? 0.0f : uniform(random);
      // The iterator starts at index (0, 0, 0), so that voxel is the zero one; CheckColour relies
      // on this position.
      first = false;
      it.Set(c);
    }
    return image;
  }

  template <int L>
  OdfImage::Pointer ToOdf(const ShImage<L> *image, Convention::SH_CONVENTION convention)
  {
    auto filter = itk::ShToOdfImageFilter<float, L>::New();
    filter->SetInput(image);
    filter->SetToolkit(convention);
    filter->Update();
    // The returned smart pointer takes its own reference, so the image outlives the filter that
    // goes out of scope here.
    return filter->GetOutput();
  }

  /** The FSL-style series written with Boost, independent of vorn::sh. */
  double BoostSeries(const vnl_vector<float> &c, int order, unsigned int direction)
  {
    const double x = Dirs()(0, direction), y = Dirs()(1, direction), z = Dirs()(2, direction);
    // Boost expects the polar angle from the z axis first and the azimuth second. atan2 keeps the
    // quadrant that a plain y/x ratio would lose.
    const double theta = std::acos(z), phi = std::atan2(y, x);
    double sum = 0;
    for (int l = 0; l <= order; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        const unsigned int a = std::abs(m);
        // The real basis is built from the complex one: m = 0 is used as it is, negative m takes
        // the real part at |m|, and positive m takes the imaginary part. The factor (-1)^m cancels
        // the sign that the Condon-Shortley phase gives odd m; the negative branch keeps that
        // sign.
        const double y_lm = m == 0  ? boost::math::spherical_harmonic_r(l, 0, theta, phi)
                            : m < 0 ? std::sqrt(2.0) * boost::math::spherical_harmonic_r(l, a, theta, phi)
                                    : std::pow(-1.0, m) * std::sqrt(2.0) * boost::math::spherical_harmonic_i(l, a, theta, phi);
        // Only even degrees are stored, so degree l is centred on l(l + 1)/2. For l = 2 the
        // indices 3 + m run from 1 to 5, and for l = 4 the indices 10 + m run from 6 to 14,
        // leaving no gap.
        sum += c[l * (l + 1) / 2 + m] * y_lm;
      }
    return sum;
  }

  template <int L>
  void CheckOrder()
  {
    SCOPED_TRACE("order " + std::to_string(L));
    auto image = RandomShImage<L>(L);
    auto mrtrix = ToOdf<L>(image, Convention::MRTRIX);
    auto fsl = ToOdf<L>(image, Convention::FSL);
    EXPECT_EQ(fsl->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
    EXPECT_EQ(fsl->GetSpacing(), image->GetSpacing());

    for (itk::ImageRegionConstIteratorWithIndex<ShImage<L>> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const vnl_vector<float> c(it.Get().GetDataPointer(), it.Get().Size());
      const auto odfM = mrtrix->GetPixel(it.GetIndex());
      const auto odfF = fsl->GetPixel(it.GetIndex());
      for (unsigned int i = 0; i < 252; ++i)
      {
        const vnl_vector_fixed<double, 3> u = Dirs().get_column(i);
        // The last argument of GetValue selects the convention: true must match MRTRIX and false
        // must match FSL. The tolerance is absolute because an amplitude can be close to zero.
        ASSERT_NEAR(odfM[i], vorn::sh::GetValue(c, L, u, true), 2e-5) << "direction " << i;
        ASSERT_NEAR(odfF[i], vorn::sh::GetValue(c, L, u, false), 2e-5) << "direction " << i;
        // This second reference does not use vorn::sh, so an error shared by the filter and
        // GetValue would still show.
        ASSERT_NEAR(odfF[i], BoostSeries(c, L, i), 2e-5) << "direction " << i;
      }
    }
  }

  template <int L>
  void CheckConstantTerm()
  {
    auto image = ShImage<L>::New();
    image->SetRegions(typename ShImage<L>::RegionType(typename ShImage<L>::SizeType{{1, 1, 1}}));
    image->Allocate();
    typename ShImage<L>::PixelType c;
    c.Fill(0.0f);
    c[0] = 1.0f;
    image->FillBuffer(c);
    for (auto convention : {Convention::MRTRIX, Convention::FSL})
    {
      const auto odf = ToOdf<L>(image, convention)->GetPixel({{0, 0, 0}});
      for (unsigned int i = 0; i < 252; ++i)
        ASSERT_NEAR(odf[i], 0.2820948, 1e-7) << "order " << L << " direction " << i;
    }
  }

  template <int L>
  void CheckColour()
  {
    SCOPED_TRACE("order " + std::to_string(L));
    auto image = RandomShImage<L>(100 + L);
    for (auto convention : {Convention::MRTRIX, Convention::FSL})
    {
      // The direct filter must give the same bytes as sampling the ODF first and colouring it
      // afterwards, so the comparison has no tolerance.
      auto sh = itk::ShToRgbImageFilter<ShImage<L>, L>::New();
      sh->SetInput(image);
      sh->SetShConvention(convention);
      sh->Update();
      auto odf = itk::OdfToRgbImageFilter<>::New();
      odf->SetInput(ToOdf<L>(image, convention));
      odf->Update();
      EXPECT_EQ(sh->GetOutput()->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
      EXPECT_EQ(sh->GetOutput()->GetSpacing(), image->GetSpacing());
      for (itk::ImageRegionConstIteratorWithIndex<ShImage<L>> it(image, image->GetLargestPossibleRegion());
           !it.IsAtEnd(); ++it)
        ASSERT_EQ(sh->GetOutput()->GetPixel(it.GetIndex()), odf->GetOutput()->GetPixel(it.GetIndex()));
      // The one-argument pixel constructor fills all four components, so this expects zero alpha
      // as well as black.
      EXPECT_EQ(sh->GetOutput()->GetPixel({{0, 0, 0}}), itk::RGBAPixel<unsigned char>(static_cast<unsigned char>(0)));
    }
  }
} // namespace

TEST(ShToOdfImageFilter, EveryOrderEvaluatesTheSeriesOnTheOdfDirections)
{
  CheckOrder<2>();
  CheckOrder<4>();
  CheckOrder<6>();
  CheckOrder<8>();
  CheckOrder<10>();
  CheckOrder<12>();
}

TEST(ShToOdfImageFilter, ConstantTermGivesTheSameValueEverywhere)
{
  CheckConstantTerm<2>();
  CheckConstantTerm<4>();
  CheckConstantTerm<6>();
  CheckConstantTerm<8>();
  CheckConstantTerm<10>();
  CheckConstantTerm<12>();
}

TEST(ShToOdfImageFilter, SetToolkitChangesTheNextUpdate)
{
  auto image = RandomShImage<4>(9);
  auto filter = itk::ShToOdfImageFilter<float, 4>::New();
  EXPECT_EQ(filter->GetToolkit(), Convention::MRTRIX);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "ShToOdfImageFilter");
  filter->SetInput(image);
  filter->Update();
  // Copied by value, because the second Update replaces the filter's output. Voxel (1, 1, 1) is
  // used since the zero voxel would give equal results under both conventions.
  const auto mrtrix = filter->GetOutput()->GetPixel({{1, 1, 1}});

  const auto before = filter->GetMTime();
  filter->SetToolkit(Convention::MRTRIX);
  // Setting the value already stored must not touch the modification time, otherwise the pipeline
  // would run again for nothing.
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetToolkit(Convention::FSL);
  EXPECT_GT(filter->GetMTime(), before);
  filter->Update();
  const auto fsl = filter->GetOutput()->GetPixel({{1, 1, 1}});
  EXPECT_NE(mrtrix, fsl);
  // A filter switched after it has run must match a fresh filter that was given FSL from the
  // start.
  EXPECT_EQ(fsl, ToOdf<4>(image, Convention::FSL)->GetPixel({{1, 1, 1}}));
}

TEST(ShToRgbImageFilter, ColoursTheSampledOdf)
{
  CheckColour<2>();
  CheckColour<4>();
  CheckColour<6>();
  CheckColour<8>();
  CheckColour<10>();
  CheckColour<12>();

  auto filter = itk::ShToRgbImageFilter<ShImage<6>, 6>::New();
  EXPECT_EQ(filter->GetShConvention(), Convention::MRTRIX);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "ShToRgbImageFilter");
}

TEST(ShToRgbImageFilter, ConstantTermIsTransparent)
{
  auto image = ShImage<8>::New();
  image->SetRegions(ShImage<8>::RegionType(ShImage<8>::SizeType{{2, 1, 1}}));
  image->Allocate();
  ShImage<8>::PixelType c;
  c.Fill(0.0f);
  // The sampled ODF is 3 * 0.2820948 = 0.846 in each direction. With no preferred direction the
  // pixel must be zero in colour and alpha, even though the amplitudes are not zero.
  c[0] = 3.0f;
  image->FillBuffer(c);
  auto filter = itk::ShToRgbImageFilter<ShImage<8>, 8>::New();
  filter->SetInput(image);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetPixel({{1, 0, 0}}), itk::RGBAPixel<unsigned char>(static_cast<unsigned char>(0)));
}

TEST(ShToOdfImageFilter, RowsSplitOverThreadsGiveTheSameAmplitudes)
{
  // Rows of odd length, split into work units that end inside a row: the
  // row-wise product must cover every voxel once, whatever the split.
  auto image = ShImage<8>::New();
  image->SetRegions(ShImage<8>::RegionType(ShImage<8>::SizeType{{37, 5, 3}}));
  image->Allocate();
  std::mt19937 random(8);
  std::uniform_real_distribution<float> uniform(-1, 1);
  for (itk::ImageRegionIterator<ShImage<8>> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    ShImage<8>::PixelType c;
    for (unsigned int k = 0; k < c.Size(); ++k)
      c[k] = uniform(random);
    it.Set(c);
  }
  // True selects the MRTRIX basis, which is the filter's default; the filters below never set a
  // convention, so the two must stay in step. Rows are directions and columns are coefficients.
  const vnl_matrix<float> basis =
    vorn::sh::CalcShBasisForDirections(8, Dirs().as_matrix(), true);
  OdfImage::Pointer outputs[2];
  // The image has 37 * 5 * 3 = 555 voxels. One unit gives the undivided run, and seven are
  // requested for the split one.
  const unsigned int units[2] = {1, 7};
  for (unsigned int run = 0; run < 2; ++run)
  {
    auto filter = itk::ShToOdfImageFilter<float, 8>::New();
    filter->SetInput(image);
    filter->SetNumberOfWorkUnits(units[run]);
    filter->Update();
    outputs[run] = filter->GetOutput();
  }
  for (itk::ImageRegionConstIteratorWithIndex<ShImage<8>> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto one = outputs[0]->GetPixel(it.GetIndex());
    // Exact equality means that the split may not change even the rounding of a voxel.
    ASSERT_EQ(one, outputs[1]->GetPixel(it.GetIndex())) << it.GetIndex();
    for (unsigned int i = 0; i < 252; ++i)
    {
      double expected = 0;
      // Order 8 has 9 * 10 / 2 = 45 coefficients. Summing in double keeps the reference's own
      // rounding well below the tolerance.
      for (unsigned int k = 0; k < 45; ++k)
        expected += static_cast<double>(basis(i, k)) * it.Get()[k];
      ASSERT_NEAR(one[i], expected, 1e-5) << it.GetIndex() << " direction " << i;
    }
  }
}
