/*
 * Tests the filter that reduces each diffusion tensor to one scalar chosen by a measure code.
 * Measure runs it on a one-voxel image, which serves the tests with known eigenvalues and the
 * degenerate cases. A larger image holding one tensor per voxel compares the results with ITK's
 * own eigenvalues bit for bit. The last two tests look at pipeline behaviour: the region produced,
 * when a changed measure causes another run, and how an unknown code fails.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace vorn::testing::tensors;

namespace
{
  typedef itk::TensorDerivedMeasurementsFilter<float> Filter;
  // Used for the zero tensor, where each of these measures has to give 0.
  const Filter::Measure AllMeasures[] = {
      Filter::FA, Filter::RA, Filter::AD, Filter::RD, Filter::CA, Filter::L2, Filter::L3, Filter::MD};

  float Measure(const Tensor &t, Filter::Measure measure)
  {
    auto filter = Filter::New();
    // The lambda ignores its index since there is a single voxel; capturing t by reference works
    // because the image is built within this statement.
    filter->SetInput(MakeTensorImage({{1, 1, 1}}, [&](const itk::Index<3> &) { return t; }));
    filter->SetMeasure(measure);
    filter->Update();
    return filter->GetOutput()->GetPixel({{0, 0, 0}});
  }
} // namespace

TEST(TensorDerivedMeasurementsFilter, MeasuresOfAProlateTensorMatchLongDoubleValues)
{
  // diag(3, 1, 1)·10⁻³ mm²/s, recomputed from the definitions in long double.
  const long double l1 = 3e-3L, l2 = 1e-3L, l3 = 1e-3L;
  // In units of 10⁻³, isp is 9 + 1 + 1 = 11, tr is 5 and a is 33 - 25 = 8. FA is then sqrt(8 / 22)
  // = 0.603, and CA is 1 - 2 / 6 = 0.667.
  const long double isp = l1 * l1 + l2 * l2 + l3 * l3, tr = l1 + l2 + l3, a = 3 * isp - tr * tr;
  const std::pair<Filter::Measure, long double> cases[] = {
      {Filter::FA, std::sqrt(a / (2 * isp))},
      {Filter::RA, std::sqrt(a / (std::sqrt(3.0L) * tr))},
      {Filter::AD, l1},
      {Filter::RD, (l2 + l3) / 2},
      {Filter::CA, 1 - (l2 + l3) / (2 * l1)},
      {Filter::L2, l2},
      {Filter::L3, l3},
      {Filter::MD, tr / 3},
  };
  // Any rotation leaves every measure unchanged.
  const Tensor tensors[] = {Diagonal(3e-3, 1e-3, 1e-3),
                            Rotated(Diagonal(3e-3, 1e-3, 1e-3), Direction(1, 2, 3), 0.7),
                            Rotated(Diagonal(1e-3, 3e-3, 1e-3), Direction(0, 0, 1), 2.2)};
  // The third tensor has its large eigenvalue on the second axis, so the filter must order
  // eigenvalues by size and not by position. The tolerance is relative, as the expected values
  // range from about 10⁻³ to 0.67.
  for (const Tensor &t : tensors)
    for (const auto &c : cases)
      EXPECT_NEAR(Measure(t, c.first), static_cast<double>(c.second), 2e-6 * std::fabs(static_cast<double>(c.second)))
          << "measure " << c.first << ", tensor " << t;
}

TEST(TensorDerivedMeasurementsFilter, DegenerateTensors)
{
  const double d = 0.8e-3;
  struct Case
  {
    const char *what;
    Tensor tensor;
    Filter::Measure measure;
    double expected;
  };
  // These inputs reach the edges of the formulas. A largest eigenvalue of 0 would make CA divide
  // by zero, so 0 is expected instead. Negative eigenvalues still go through the CA formula: 1 -
  // (-5e-3) / (-2e-3) = -1.5, so the result is not clamped to 0.
  const Case cases[] = {
      {"isotropic FA", Diagonal(d, d, d), Filter::FA, 0},
      {"isotropic RA", Diagonal(d, d, d), Filter::RA, 0},
      {"isotropic CA", Diagonal(d, d, d), Filter::CA, 0},
      {"isotropic AD", Diagonal(d, d, d), Filter::AD, d},
      {"isotropic RD", Diagonal(d, d, d), Filter::RD, d},
      {"isotropic L2", Diagonal(d, d, d), Filter::L2, d},
      {"isotropic L3", Diagonal(d, d, d), Filter::L3, d},
      {"isotropic MD", Diagonal(d, d, d), Filter::MD, d},
      {"negative trace RA", Diagonal(1e-3, -2e-3, -1e-3), Filter::RA, 0},
      {"largest eigenvalue 0, CA", Diagonal(0, -1e-3, -2e-3), Filter::CA, 0},
      {"all eigenvalues negative, CA", Diagonal(-1e-3, -2e-3, -3e-3), Filter::CA, 1 - (-2e-3 - 3e-3) / (2 * -1e-3)},
  };
  // The added 1e-12 gives a usable bound where the expected value is 0 and the relative part
  // vanishes.
  for (const Case &c : cases)
    EXPECT_NEAR(Measure(c.tensor, c.measure), c.expected, 1e-6 * std::fabs(c.expected) + 1e-12) << c.what;
  // The ratio measures would be 0/0 here. A NaN compares unequal to 0, so this also proves that
  // none is returned.
  for (Filter::Measure m : AllMeasures)
    EXPECT_EQ(Measure(Diagonal(0, 0, 0), m), 0.0f) << "zero tensor, measure " << m;
}

TEST(TensorDerivedMeasurementsFilter, EigenvalueMeasuresAreThoseOfItksEigenAnalysisBitForBit)
{
  // Random tensors of every sign and scale, and awkward ones: the measures
  // take ITK's single-precision eigenvalues of each tensor exactly.
  std::vector<Tensor> tensors{Diagonal(1e-3, 1e-3, 1e-3), Diagonal(3e-3, -1e-3, 0), MakeTensor(1, 1, 1, 1, 1, 1),
                              MakeTensor(1e-30, 0, 0, 1e30, 0, 1), MakeTensor(2e-3, -1e-3, 5e-4, 2e-3, -1e-3, 2e-3),
                              MakeTensor(1e-3, 1e-3, 0, 1e-3, 0, 0)};
  // The fixed seed keeps the tensor index in a failure message meaningful across runs.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1, 1), exponent(-8, 2);
  for (int i = 0; i < 2000; ++i)
  {
    // Scales run from 10⁻⁸ to 10², drawn once per tensor so that its six components stay
    // comparable in size.
    const double scale = std::pow(10.0, exponent(random));
    tensors.push_back(MakeTensor(value(random) * scale, value(random) * scale, value(random) * scale,
                                 value(random) * scale, value(random) * scale, value(random) * scale));
  }
  // One tensor per voxel along x, 6 listed and 2000 random, so index[0] leads straight back to the
  // tensor.
  const itk::Size<3> size{{static_cast<itk::SizeValueType>(tensors.size()), 1, 1}};
  auto image = MakeTensorImage(size, [&](const itk::Index<3> &index) { return tensors[index[0]]; });
  for (Filter::Measure measure : {Filter::AD, Filter::RD, Filter::CA, Filter::L2, Filter::L3, Filter::MD})
  {
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SetMeasure(measure);
    filter->Update();
    for (std::size_t i = 0; i < tensors.size(); ++i)
    {
      Tensor::EigenValuesArrayType ev;
      tensors[i].ComputeEigenValues(ev);
      // ITK returns the eigenvalues in ascending order, so the largest one is last.
      const float l1 = ev[2], l2 = ev[1], l3 = ev[0];
      float expected = 0;
      // The arithmetic must follow the filter's precision step by step. RD and MD stay in float,
      // while CA adds l2 and l3 in float, divides in double and narrows at the end; another order
      // of operations could change the last bit.
      switch (measure)
      {
        case Filter::AD: expected = l1; break;
        case Filter::RD: expected = (l2 + l3) * 0.5f; break;
        case Filter::CA: expected = l1 == 0 ? 0.0f : static_cast<float>(1.0 - (l2 + l3) / (2.0 * l1)); break;
        case Filter::L2: expected = l2; break;
        case Filter::L3: expected = l3; break;
        default: expected = (l1 + l2 + l3) / 3.0f; break;
      }
      const float got = filter->GetOutput()->GetPixel({{static_cast<itk::IndexValueType>(i), 0, 0}});
      // Comparing bytes is stricter than ==, which would accept -0 for 0 and would reject two
      // identical NaNs.
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
          << "measure " << measure << ", tensor " << i << ": " << got << " against " << expected;
    }
  }
}

TEST(TensorDerivedMeasurementsFilter, OutputCoversTheInputWhateverRegionIsRequested)
{
  const TensorImage::Pointer image = MakeTensorImage(
      {{4, 3, 2}}, [](const itk::Index<3> &i) { return Diagonal(1e-3 * (1 + i[0]), 1e-3, 1e-3); }, {{2, 1, 0}});
  auto filter = Filter::New();
  filter->SetInput(image);
  // A single voxel is requested before the update; the filter must enlarge this to the whole
  // image.
  filter->GetOutput()->SetRequestedRegion(itk::ImageRegion<3>({{3, 1, 0}}, {{1, 1, 1}}));
  filter->Update();
  const auto *output = filter->GetOutput();
  EXPECT_EQ(output->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(output->GetBufferedRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(output->GetSpacing(), image->GetSpacing());
  EXPECT_EQ(output->GetOrigin(), image->GetOrigin());
  EXPECT_EQ(output->GetDirection(), image->GetDirection());
  // Voxel (5, 2, 1) lies outside the requested region, so it also shows that the rest was
  // computed. Its largest eigenvalue is 1e-3 * (1 + 5) = 6e-3.
  EXPECT_FLOAT_EQ(output->GetPixel({{5, 2, 1}}), 6e-3f); // default measure AD

  // Setting the stored measure again does not re-run the filter.
  const itk::ModifiedTimeType updated = output->GetUpdateMTime();
  filter->SetMeasure(Filter::AD);
  filter->Update();
  EXPECT_EQ(output->GetUpdateMTime(), updated);
  filter->SetMeasure(Filter::MD);
  filter->Update();
  EXPECT_GT(output->GetUpdateMTime(), updated);
}

TEST(TensorDerivedMeasurementsFilter, UnknownMeasureCodeThrowsBeforeAllocating)
{
  for (int code : {-1, 8, 42})
  {
    // A new filter for each code ensures that no buffer from an earlier run can hide an
    // allocation.
    auto filter = Filter::New();
    filter->SetInput(MakeTensorImage({{2, 2, 2}}, [](const itk::Index<3> &) { return Diagonal(1, 1, 1); }));
    filter->SetMeasure(static_cast<Filter::Measure>(code));
    try
    {
      filter->Update();
      // Unlike FAIL, ADD_FAILURE does not return, so the buffer check and the remaining codes
      // still run.
      ADD_FAILURE() << "code " << code << " was accepted";
    }
    catch (const itk::ExceptionObject &e)
    {
      // The message must contain the rejected code, so that a caller can see which value was
      // passed.
      EXPECT_NE(std::string(e.GetDescription()).find(std::to_string(code)), std::string::npos) << e.GetDescription();
    }
    // A null buffer shows that the code was checked before the output memory was allocated.
    EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr) << "code " << code;
  }
}
