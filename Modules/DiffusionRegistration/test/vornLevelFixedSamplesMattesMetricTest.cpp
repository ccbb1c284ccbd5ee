#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "itkEuler3DTransform.h"
#include "itkGradientDescentLineSearchOptimizerv4.h"
#include "itkImageMaskSpatialObject.h"
#include "itkImageRegistrationMethodv4.h"
#include "itkMattesMutualInformationImageToImageMetricv4.h"
#include "itkMultiThreaderBase.h"
#include "itkRegistrationParameterScalesFromPhysicalShift.h"

#include "vornLevelFixedSamplesMattesMetricv4.h"
#include "vornRegistrationTestPhantom.h"

using namespace vorn::testing;

namespace
{
  using DoubleImage = itk::Image<double, 3>;
  using Euler = itk::Euler3DTransform<double>;
  using PlainMetric = itk::MattesMutualInformationImageToImageMetricv4<DoubleImage, DoubleImage>;
  using TabledMetric = vorn::LevelFixedSamplesMattesMetricv4<DoubleImage, DoubleImage>;

  Euler::Pointer Truth()
  {
    const double values[6] = { 0.06, -0.04, 0.08, 2.5, -1.5, 3.0 };
    Euler::ParametersType p(6);
    for (unsigned int i = 0; i < 6; ++i)
      p[i] = values[i];
    auto truth = Euler::New();
    truth->SetParameters(p);
    return truth;
  }

  struct Pair
  {
    DoubleImage::Pointer fixed = MakeTarget<DoubleImage>(100.0, SmallPhantomGrid);
    DoubleImage::Pointer moving = MakeMoving<DoubleImage>(*Truth(), 100.0, SmallPhantomGrid);

    /** The same voxels on grids of their own: the fixed one oblique, the
     *  moving one with its first two axes swapped and the third reversed,
     *  each with another origin, so that mapping a point into either grid
     *  takes its whole direction matrix. */
    static Pair Oblique()
    {
      Pair pair;
      DoubleImage::DirectionType turned, permuted;
      turned.SetIdentity();
      const double a = 0.2;
      turned(0, 0) = std::cos(a);
      turned(0, 2) = std::sin(a);
      turned(2, 0) = -std::sin(a);
      turned(2, 2) = std::cos(a);
      permuted.Fill(0.0);
      permuted(0, 1) = 1.0;
      permuted(1, 0) = 1.0;
      permuted(2, 2) = -1.0;
      pair.fixed->SetDirection(turned);
      pair.moving->SetDirection(permuted);
      const double fixedOrigin[3] = { -30.0, -28.0, -20.0 };
      const double movingOrigin[3] = { -29.0, -31.0, 22.0 };
      pair.fixed->SetOrigin(fixedOrigin);
      pair.moving->SetOrigin(movingOrigin);
      return pair;
    }
  };

  /** A mask of the fixed grid that leaves out a slab (x below the centre). */
  itk::ImageMaskSpatialObject<3, unsigned char>::Pointer SlabMask(const DoubleImage &fixed)
  {
    auto image = itk::Image<unsigned char, 3>::New();
    image->CopyInformation(&fixed);
    image->SetRegions(fixed.GetLargestPossibleRegion());
    image->Allocate();
    image->FillBuffer(1);
    itk::ImageRegionIteratorWithIndex<itk::Image<unsigned char, 3>> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      if (it.GetIndex()[0] < 10)
        it.Set(0);
    auto mask = itk::ImageMaskSpatialObject<3, unsigned char>::New();
    mask->SetImage(image);
    mask->Update();
    return mask;
  }

  /** ITK on one thread for the scope: its work units then run one after the
   *  other, in order. */
  struct OneThread
  {
    const itk::ThreadIdType saved = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
    OneThread() { itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1); }
    ~OneThread() { itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(saved); }
  };

  struct Evaluation
  {
    std::vector<double> values;
    std::vector<std::vector<double>> derivatives;
  };

  /** Values and derivatives of one metric along a path of parameters, the
   *  values alone in between (as a line search asks), the fixed transform
   *  modified once half-way. */
  template <class TMetric>
  Evaluation EvaluateAlongPath(const Pair &pair, itk::SpatialObject<3> *mask, unsigned int workUnits)
  {
    auto metric = TMetric::New();
    auto moving = Euler::New();
    auto fixedTransform = Euler::New();
    metric->SetFixedImage(pair.fixed);
    metric->SetMovingImage(pair.moving);
    metric->SetMovingTransform(moving);
    metric->SetFixedTransform(fixedTransform);
    metric->SetMaximumNumberOfWorkUnits(workUnits);
    if (mask != nullptr)
    {
      metric->SetFixedImageMask(mask);
      metric->SetMovingImageMask(mask);
    }
    metric->Initialize();
    Evaluation result;
    for (int step = 0; step < 6; ++step)
    {
      Euler::ParametersType p(6);
      for (unsigned int i = 0; i < 6; ++i)
        p[i] = (i < 3 ? 0.012 : 0.5) * step * (i % 2 == 0 ? 1.0 : -1.0);
      if (step == 3)
      {
        Euler::ParametersType shift(6);
        shift.Fill(0.0);
        shift[4] = 0.7;
        fixedTransform->SetParameters(shift);
      }
      metric->SetParameters(p);
      result.values.push_back(metric->GetValue());
      typename TMetric::MeasureType value;
      typename TMetric::DerivativeType derivative;
      metric->GetValueAndDerivative(value, derivative);
      result.values.push_back(value);
      result.derivatives.emplace_back(derivative.begin(), derivative.end());
    }
    return result;
  }

  /** The pyramid's registration (two levels, line search) with one metric. */
  template <class TMetric>
  std::vector<double> Register(const Pair &pair)
  {
    using Registration = itk::ImageRegistrationMethodv4<DoubleImage, DoubleImage, Euler>;
    auto metric = TMetric::New();
    auto scales = itk::RegistrationParameterScalesFromPhysicalShift<TMetric>::New();
    scales->SetMetric(metric);
    auto optimizer = itk::GradientDescentLineSearchOptimizerv4Template<double>::New();
    optimizer->SetScalesEstimator(scales);
    optimizer->SetDoEstimateLearningRateOnce(false);
    optimizer->SetDoEstimateLearningRateAtEachIteration(true);
    optimizer->SetNumberOfIterations(8);
    optimizer->SetMaximumStepSizeInPhysicalUnits(6.0);
    optimizer->SetEpsilon(0.001);
    optimizer->SetLowerLimit(0.3);
    optimizer->SetUpperLimit(1.7);
    optimizer->SetMaximumLineSearchIterations(20);
    auto registration = Registration::New();
    registration->SetFixedImage(pair.fixed);
    registration->SetMovingImage(pair.moving);
    registration->SetMetric(metric);
    registration->SetOptimizer(optimizer);
    registration->SetInitialTransform(Euler::New());
    registration->SetNumberOfLevels(2);
    Registration::ShrinkFactorsArrayType shrink(2);
    shrink[0] = 2;
    shrink[1] = 1;
    registration->SetShrinkFactorsPerLevel(shrink);
    registration->Update();
    const auto position = registration->GetOptimizer()->GetCurrentPosition();
    return std::vector<double>(position.begin(), position.end());
  }
} // namespace

// The tabled fixed samples give ITK's values and derivatives, with and
// without masks (one slab for the fixed and the moving image), across a
// change of the fixed transform: bit for bit when the work units run in
// order. On several threads ITK's metric adds the work units' derivative
// buffers in the order they finish, so its own derivatives differ from run to
// run in the last bits; the values stay exact.
TEST(PyramidMattesMetricFixedSamples, EqualsItksMetricAlongAPath)
{
  for (const bool oblique : { false, true })
  for (bool masked : { false, true })
  {
    SCOPED_TRACE(oblique ? "oblique and permuted grids" : "axis-aligned grids");
    const Pair pair = oblique ? Pair::Oblique() : Pair();
    auto mask = masked ? SlabMask(*pair.fixed) : nullptr;
    for (unsigned int workUnits : { 1u, 3u })
    {
      SCOPED_TRACE(std::string(masked ? "masked, " : "unmasked, ") + std::to_string(workUnits) + " work units");
      const OneThread oneThread;
      const Evaluation plain = EvaluateAlongPath<PlainMetric>(pair, mask.GetPointer(), workUnits);
      const Evaluation tabled = EvaluateAlongPath<TabledMetric>(pair, mask.GetPointer(), workUnits);
      EXPECT_EQ(plain.values, tabled.values);
      EXPECT_EQ(plain.derivatives, tabled.derivatives);
    }
    SCOPED_TRACE(std::string(masked ? "masked, " : "unmasked, ") + "threaded");
    const Evaluation plain = EvaluateAlongPath<PlainMetric>(pair, mask.GetPointer(), 4);
    const Evaluation tabled = EvaluateAlongPath<TabledMetric>(pair, mask.GetPointer(), 4);
    EXPECT_EQ(plain.values, tabled.values);
    ASSERT_EQ(plain.derivatives.size(), tabled.derivatives.size());
    for (std::size_t i = 0; i < plain.derivatives.size(); ++i)
      for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(plain.derivatives[i][k], tabled.derivatives[i][k], 1e-12 * std::abs(plain.derivatives[i][k]));
  }
}

// The table is filled by the first pass and used by the later ones.
TEST(PyramidMattesMetricFixedSamples, FirstPassFillsTheTable)
{
  const Pair pair;
  auto metric = TabledMetric::New();
  metric->SetFixedImage(pair.fixed);
  metric->SetMovingImage(pair.moving);
  metric->SetMovingTransform(Euler::New());
  metric->Initialize();
  EXPECT_EQ(metric->GetNumberOfTabledSamples(), 0u);
  metric->GetValue();
  EXPECT_EQ(metric->GetNumberOfTabledSamples(), pair.fixed->GetLargestPossibleRegion().GetNumberOfPixels());
  EXPECT_EQ(std::string(metric->GetNameOfClass()), "MattesMutualInformationImageToImageMetricv4");
}

// A fixed mask set after the table was filled maps the fixed points anew, as
// ITK's metric reads the mask at each pass.
TEST(PyramidMattesMetricFixedSamples, AFixedMaskSetLaterMapsThePointsAnew)
{
  const Pair pair;
  auto mask = SlabMask(*pair.fixed);
  const auto values = [&](auto metric) {
    metric->SetFixedImage(pair.fixed);
    metric->SetMovingImage(pair.moving);
    metric->SetMovingTransform(Euler::New());
    metric->SetMaximumNumberOfWorkUnits(1);
    metric->Initialize();
    const double before = metric->GetValue();
    metric->SetFixedImageMask(mask);
    return std::make_pair(before, metric->GetValue());
  };
  const OneThread oneThread;
  const auto plain = values(PlainMetric::New());
  const auto tabled = values(TabledMetric::New());
  EXPECT_NE(plain.first, plain.second) << "the mask changes nothing here";
  EXPECT_EQ(plain, tabled);
}

// A whole pyramid registration (a new table per level) ends where ITK's
// metric makes it end, bit for bit (one work unit, see above).
TEST(PyramidMattesMetricFixedSamples, RegistrationEndsAtTheSamePosition)
{
  const Pair pair;
  const OneThread oneThread;
  const std::vector<double> plain = Register<PlainMetric>(pair);
  const std::vector<double> tabled = Register<TabledMetric>(pair);
  EXPECT_EQ(plain, tabled);
}
