// The regularized IVIM refinement: driver, step and local variation.
#include "vornIVIMFilterInstantiations.h"
#include "vornTestCaptureStdout.h"

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vorn::testing;

namespace
{
  using ParameterImageType = itk::Image<itk::Vector<double, 3>, 3>;
  using ReferenceImageType = itk::VectorImage<float, 3>;
  using DriverType = itk::RegularizedIVIMReconstructionFilter<double, double, float>;
  using StepType = itk::RegularizedIVIMReconstructionSingleIteration<double, double, float>;
  using VariationType = itk::RegularizedIVIMLocalVariationImageFilter<ParameterImageType, itk::Image<float, 3>>;

  const vnl_vector<double> kBValues = []
  {
    const double b[] = {300, 400, 500, 600, 800, 1000};
    return vnl_vector<double>(b, 6);
  }();

  /** (f, D, D*) per voxel from a function of the index. */
  ParameterImageType::Pointer Parameters(itk::Size<3> size,
                                         const std::function<itk::Vector<double, 3>(const itk::Index<3> &)> &value)
  {
    auto image = ParameterImageType::New();
    image->SetRegions(ParameterImageType::RegionType(size));
    image->SetSpacing(itk::Vector<double, 3>(2.0).GetDataPointer());
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<ParameterImageType> it(image, image->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
      it.Set(value(it.GetIndex()));
    return image;
  }

  itk::Vector<double, 3> Vec(double f, double d, double dStar)
  {
    itk::Vector<double, 3> v;
    v[0] = f;
    v[1] = d;
    v[2] = dStar;
    return v;
  }

  /** The measured signal (1 - f) exp(-b D) of the given parameters. */
  ReferenceImageType::Pointer Reference(const ParameterImageType *truth)
  {
    auto reference = ReferenceImageType::New();
    reference->SetRegions(truth->GetLargestPossibleRegion());
    reference->SetNumberOfComponentsPerPixel(kBValues.size());
    reference->Allocate();
    for (itk::ImageRegionConstIteratorWithIndex<ParameterImageType> it(truth, truth->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      itk::VariableLengthVector<float> signal(kBValues.size());
      for (unsigned int j = 0; j < kBValues.size(); ++j)
        signal[j] = static_cast<float>((1 - it.Get()[0]) * std::exp(-kBValues[j] * it.Get()[1]));
      reference->SetPixel(it.GetIndex(), signal);
    }
    return reference;
  }

  double SumOfSquaredResiduals(const ParameterImageType *parameters, const ReferenceImageType *reference)
  {
    double sum = 0;
    for (itk::ImageRegionConstIteratorWithIndex<ParameterImageType> it(parameters,
                                                                       parameters->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      const auto signal = reference->GetPixel(it.GetIndex());
      for (unsigned int j = 0; j < kBValues.size(); ++j)
      {
        const double r = signal[j] - (1 - it.Get()[0]) * std::exp(-kBValues[j] * it.Get()[1]);
        sum += r * r;
      }
    }
    return sum;
  }

  ParameterImageType::Pointer Step(ParameterImageType *input, ReferenceImageType *reference, double lambda = 1.0)
  {
    auto step = StepType::New();
    step->SetInput(input);
    step->SetReferenceImage(reference);
    step->SetBValues(kBValues);
    step->SetLambda(lambda);
    step->UpdateLargestPossibleRegion();
    ParameterImageType::Pointer output = step->GetOutput();
    output->DisconnectPipeline();
    return output;
  }
} // namespace

TEST(RegularizedIvim, StepsDescendTowardsTheTruth)
{
  const itk::Size<3> size{{6, 6, 3}};
  const auto truth = Parameters(size, [](const itk::Index<3> &i) { return Vec(0.1 + 0.02 * i[0], 0.001, 0.02); });
  const auto reference = Reference(truth);
  ParameterImageType::Pointer current =
      Parameters(size, [](const itk::Index<3> &i) { return Vec(0.1 + 0.02 * i[0], 0.0012, 0.02); });

  double before = SumOfSquaredResiduals(current, reference);
  for (int step = 0; step < 4; ++step)
  {
    ParameterImageType::Pointer next = Step(current, reference);
    const double after = SumOfSquaredResiduals(next, reference);
    EXPECT_LT(after, before) << "step " << step;
    if (step == 0)
      for (itk::ImageRegionConstIteratorWithIndex<ParameterImageType> it(next, next->GetLargestPossibleRegion());
           !it.IsAtEnd();
           ++it)
      {
        ASSERT_LT(it.Get()[1], 0.0012) << it.GetIndex();
        ASSERT_GT(it.Get()[1], 0.001) << it.GetIndex();
        ASSERT_EQ(it.Get()[2], 0.0) << it.GetIndex();
      }
    before = after;
    current = next;
  }
}

TEST(RegularizedIvim, NeighbourTermAndBlankMeasurements)
{
  const itk::Size<3> size{{3, 3, 3}};
  // A constant image that explains its signal exactly: nothing moves but D*.
  const auto constant = Parameters(size, [](const itk::Index<3> &) { return Vec(0.2, 0.001, 0.05); });
  auto variation = VariationType::New();
  variation->SetInput(constant);
  variation->Update();
  const itk::Index<3> corner{{0, 0, 0}};
  EXPECT_EQ(variation->GetOutput()->GetPixel(corner), static_cast<float>(std::sqrt(0.0001)));

  const auto exact = Step(constant, Reference(constant));
  // The reference holds floats: what is left is their rounding.
  EXPECT_NEAR(exact->GetPixel(corner)[0], 0.2, 1e-9);
  EXPECT_NEAR(exact->GetPixel(corner)[1], 0.001, 1e-12);
  EXPECT_EQ(exact->GetPixel(corner)[2], 0.0);

  // One voxel of a different D, with every measurement blank: f stays, D moves
  // towards its neighbours through the neighbour term alone.
  const itk::Index<3> centre{{1, 1, 1}};
  const auto bump =
      Parameters(size, [&](const itk::Index<3> &i) { return Vec(0.2, i == centre ? 0.002 : 0.001, 0.05); });
  auto blank = Reference(bump);
  itk::VariableLengthVector<float> blankPixel(kBValues.size());
  blankPixel.Fill(-100000.0f);
  blank->FillBuffer(blankPixel);
  const auto smoothed = Step(bump, blank);
  EXPECT_DOUBLE_EQ(smoothed->GetPixel(centre)[0], 0.2);
  const double d = smoothed->GetPixel(centre)[1];
  EXPECT_LT(d, 0.002);
  EXPECT_GT(d, 0.002 - 0.00001 * 0.001);
  // Centre variation sqrt(6e-6 + 1e-4), each neighbour's sqrt(1e-6 + 1e-4).
  const double c = static_cast<float>(std::sqrt(static_cast<float>(6 * 1e-6f) + 0.0001));
  const double v = static_cast<float>(std::sqrt(static_cast<float>(1e-6f) + 0.0001));
  const double w = 1 / v + 1 / c;
  EXPECT_NEAR(d, 0.002 + 0.00001 * 6 * w / (6 * w + 1) * (0.001 - 0.002), 1e-12);
}

TEST(RegularizedIvim, DriverCopiesRunsAndReportsEachStep)
{
  const itk::Size<3> size{{4, 3, 2}};
  const auto start =
      Parameters(size, [](const itk::Index<3> &i) { return Vec(0.1 * i[0], 0.001 + 0.0001 * i[1], 0.03); });
  const auto reference = Reference(start);

  // No steps: a copy with the input's geometry.
  auto copy = DriverType::New();
  copy->SetInput(start);
  copy->SetReferenceImage(reference);
  copy->SetBValues(kBValues);
  copy->SetNumberIterations(0);
  copy->Update();
  EXPECT_EQ(copy->GetOutput()->GetSpacing(), start->GetSpacing());
  for (itk::ImageRegionConstIteratorWithIndex<ParameterImageType> it(start, start->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    ASSERT_EQ(copy->GetOutput()->GetPixel(it.GetIndex()), it.Get());

  // Three steps: three progress lines, D* 0 everywhere, the same as three steps by hand.
  CaptureStdout capture;
  auto driver = DriverType::New();
  driver->SetInput(start);
  driver->SetReferenceImage(reference);
  driver->SetBValues(kBValues);
  driver->SetNumberIterations(3);
  driver->SetNumberOfWorkUnits(3);
  driver->Update();
  EXPECT_EQ(capture.Stop(), "Iteration 1/3\nIteration 2/3\nIteration 3/3\n");
  ParameterImageType::Pointer byHand = start;
  for (int i = 0; i < 3; ++i)
    byHand = Step(byHand, reference);
  for (itk::ImageRegionConstIteratorWithIndex<ParameterImageType> it(byHand, byHand->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    ASSERT_EQ(driver->GetOutput()->GetPixel(it.GetIndex()), it.Get());
    ASSERT_EQ(it.Get()[2], 0.0);
  }
  EXPECT_STREQ(driver->GetNameOfClass(), "RegularizedIVIMReconstructionFilter");
  EXPECT_STREQ(StepType::New()->GetNameOfClass(), "RegularizedIVIMReconstructionSingleIteration");
  EXPECT_STREQ(VariationType::New()->GetNameOfClass(), "RegularizedIVIMLocalVariationImageFilter");
}

TEST(RegularizedIvim, RefusesRegionsAndReferencesThatDoNotFit)
{
  // A requested region that grown by one still misses the image.
  auto image = Parameters({{3, 3, 3}}, [](const itk::Index<3> &) { return Vec(0, 0, 0); });
  const itk::Index<3> far{{10, 10, 10}};
  const itk::Size<3> two{{2, 2, 2}};
  const ParameterImageType::RegionType outside(far, two);
  image->SetRequestedRegion(outside);
  try
  {
    itk::PadAndCropRequestedRegion(image.GetPointer(), 1);
    FAIL() << "no error";
  }
  catch (const itk::InvalidRequestedRegionError &e)
  {
    EXPECT_STREQ(e.GetDescription(), "Requested region outside possible region.");
  }

  // A reference image with fewer components than b-values.
  image->SetRequestedRegionToLargestPossibleRegion();
  auto reference = ReferenceImageType::New();
  reference->SetRegions(image->GetLargestPossibleRegion());
  reference->SetNumberOfComponentsPerPixel(2);
  reference->Allocate();
  EXPECT_THROW(Step(image, reference), itk::ExceptionObject);
}
