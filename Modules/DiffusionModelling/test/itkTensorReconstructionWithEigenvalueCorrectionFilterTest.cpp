/*
 * Tests the tensor fit that repairs implausible signals, from clean data through corrupted voxels
 * to refused inputs. A helper sets up the filter, captures what it prints during Update and
 * returns the tensors with that text, so tests can check both the numbers and the count of
 * corrections. Expected tensors come from closed forms, from the tensors that the DWI was
 * simulated from, or from ITK's own reconstruction filter. Other tests inspect the split into
 * baselines and weighted directions, and compare runs with different OpenMP thread counts.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <itkDiffusionTensor3DReconstructionImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <random>

using namespace vorn::testing::tensors;

namespace
{
  typedef itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float> Filter;

  // Holds the tensors by smart pointer, so they outlive the filter that made them.
  struct Result
  {
    TensorImage::Pointer tensors;
    std::string out;
  };

  // Capture starts after the setup and stops right after Update, so the text holds just what the
  // run printed. If Update throws, the exception passes on to the test.
  Result Reconstruct(const Dwi *dwi, const std::vector<Direction> &directions, float bValue, double b0Threshold = 50)
  {
    auto filter = Filter::New();
    filter->SetGradientImage(MakeDirections(directions), dwi);
    filter->SetReferenceBValue(bValue);
    filter->SetB0Threshold(b0Threshold);
    vorn::testing::CaptureStdout capture;
    filter->Update();
    Result result;
    result.out = capture.Stop();
    result.tensors = filter->GetOutput();
    return result;
  }

  void ExpectTensorNear(const Tensor &actual, const Tensor &expected, double tolerance, const std::string &where)
  {
    for (unsigned int i = 0; i < 6; ++i)
      EXPECT_NEAR(actual[i], expected[i], tolerance) << where << ", component " << i;
  }

  // The whole output of a run that corrects nothing. It is compared exactly, including the space
  // after "Final tensors", and both counts must be 0.
  const char *const CleanRunLines = "Initial tensor calculation\n"
                                    "Check negatives\n"
                                    "Number of negative eigenvalues: 0\n"
                                    "Number of negative eigenvalues: 0\n"
                                    "Final tensors \n";

  /** Anisotropic positive-definite tensors that vary from voxel to voxel (mm²/s). */
  Tensor VaryingTensor(const itk::Index<3> &i)
  {
    // All three eigenvalues stay positive for the indices used here (the second grows from 0.4e-3
    // with x), and rotation does not change them. Clean data made from these tensors thus needs no
    // correction.
    const Tensor base = Diagonal(1.7e-3, 0.4e-3 + 0.05e-3 * i[0], 0.3e-3);
    // The axis has x = 1 and so never has zero length.
    return Rotated(base, Direction(1, 0.2 * i[1], 0.1 + i[2]), 0.3 * (i[0] + i[1] + i[2]));
  }
} // namespace

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, IsotropicExampleGivesDiagonalTensorsAndItsProgressLines)
{
  // Baselines 1000 and 368 along the six directions: an isotropic ADC of -ln(0.368)/1000 mm²/s.
  std::vector<short> values = {1000};
  values.insert(values.end(), 6, 368);
  const Dwi::Pointer dwi = UniformDwi({{3, 3, 3}}, values);

  const Result result = Reconstruct(dwi, WithBaselines(1, SixDirections()), 1000);

  EXPECT_EQ(result.out, CleanRunLines);
  // About 0.9997e-3: the signal ratio 368/1000 is close to e⁻¹, and b = 1000 divides its
  // logarithm.
  const double adc = -std::log(0.368) / 1000;
  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(result.tensors,
                                                              result.tensors->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    ExpectTensorNear(it.Get(), Diagonal(adc, adc, adc), 1e-6, "isotropic voxel");
  EXPECT_EQ(result.tensors->GetSpacing(), dwi->GetSpacing());
  EXPECT_EQ(result.tensors->GetOrigin(), dwi->GetOrigin());
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, AgreesWithItkReconstructionOnCleanData)
{
  const TensorImage::Pointer truth = MakeTensorImage({{4, 4, 4}}, VaryingTensor);
  const std::vector<Direction> directions = WithBaselines(1, FibonacciDirections(30));
  const Dwi::Pointer dwi = SimulateDwi(truth, directions, 1000, 3000);

  const Result result = Reconstruct(dwi, directions, 1000);
  EXPECT_EQ(result.out, CleanRunLines);

  // ITK's reconstruction gets the same image, directions and b-value, so any difference comes from
  // the fit itself.
  typedef itk::DiffusionTensor3DReconstructionImageFilter<short, short, float> ItkFilter;
  auto reference = ItkFilter::New();
  reference->SetGradientImage(MakeDirections(directions), dwi);
  reference->SetBValue(1000);
  reference->Update();

  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(result.tensors,
                                                              result.tensors->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    // Both fit the same quantised signal: they agree far below what the 16-bit quantisation costs against the truth.
    ExpectTensorNear(it.Get(), reference->GetOutput()->GetPixel(it.GetIndex()), 1e-7, "against ITK");
    ExpectTensorNear(it.Get(), truth->GetPixel(it.GetIndex()), 5e-6, "against the truth");
  }
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, ImplausibleSignalEndsWithTheNeighboursTensor)
{
  // Every voxel holds the same tensor, so whatever neighbours the repair draws on, the right
  // answer for the centre is known.
  const Tensor tissue = Rotated(Diagonal(1.6e-3, 0.5e-3, 0.3e-3), Direction(1, 1, 0), 0.4);
  const TensorImage::Pointer truth = MakeTensorImage({{5, 5, 5}}, [&](const itk::Index<3> &) { return tissue; });
  const std::vector<Direction> directions = WithBaselines(2, FibonacciDirections(30));
  const Dwi::Pointer dwi = SimulateDwi(truth, directions, 1000, 2000);

  // The centre voxel reads more along one direction than without diffusion weighting: a negative eigenvalue.
  const itk::Index<3> centre = {{2, 2, 2}};
  Dwi::PixelType corrupt = dwi->GetPixel(centre);
  // With two baselines first, component 5 is the fourth weighted direction. A reading S above S0
  // makes ln(S0/S) negative, and with it the apparent diffusion along that direction.
  corrupt[5] = 4000;
  corrupt[0] = 900;
  dwi->SetPixel(centre, corrupt);
  // Taken after the corruption, so the comparison at the end shows whether the repair wrote into
  // the caller's image.
  std::vector<short> before(dwi->GetBufferPointer(), dwi->GetBufferPointer() + dwi->GetPixelContainer()->Size());

  const Result result = Reconstruct(dwi, directions, 1000);

  // The colon before and the line break after the number make this match exactly 1, not 10 or 11.
  EXPECT_NE(result.out.find("Number of negative eigenvalues: 1\n"), std::string::npos) << result.out;
  ExpectTensorNear(result.tensors->GetPixel(centre), tissue, 2e-6, "repaired centre");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), dwi->GetBufferPointer())) << "the input DWI was changed";
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, ResultDoesNotDependOnTheNumberOfThreads)
{
  // Noisy data with dropouts and outliers makes the repair passes rewrite many neighbouring voxels.
  const TensorImage::Pointer truth = MakeTensorImage({{6, 5, 4}}, VaryingTensor);
  const std::vector<Direction> directions = WithBaselines(1, FibonacciDirections(12));
  const Dwi::Pointer dwi = SimulateDwi(truth, directions, 1000, 800);
  // A fixed seed keeps the data the same from run to run; the standard defines the sequence of
  // mt19937.
  std::mt19937 random(7);
  short *values = dwi->GetBufferPointer();
  for (std::size_t i = 0; i < dwi->GetPixelContainer()->Size(); ++i)
  {
    // About one value in ten becomes an outlier from -100 to 799, which includes values that are
    // zero or negative. The others get noise from -30 to 30.
    const unsigned int r = random() % 100;
    if (r < 10)
      values[i] = static_cast<short>(random() % 900) - 100;
    else
      values[i] = static_cast<short>(values[i] + static_cast<int>(random() % 61) - 30);
  }

  // The OpenMP setting outlives this test, so it is saved here and put back after the two runs.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const Result one = Reconstruct(dwi, directions, 1000);
  omp_set_num_threads(8);
  const Result eight = Reconstruct(dwi, directions, 1000);
  omp_set_num_threads(threads);

  // Without corrections the repair passes would have nothing to do and equal results would prove
  // little.
  EXPECT_NE(one.out, CleanRunLines) << "the fixture should need corrections";
  EXPECT_EQ(one.out, eight.out);
  const std::size_t bytes = one.tensors->GetPixelContainer()->Size() * sizeof(Tensor);
  // Bytes are compared, not values within a tolerance: a sum taken in another order could change
  // the last bit and would fail here.
  EXPECT_EQ(std::memcmp(one.tensors->GetBufferPointer(), eight.tensors->GetBufferPointer(), bytes), 0);
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, MaskEdgeCases)
{
  // Voxel (0,0,0) has a baseline mean exactly at the threshold; voxel (2,0,0) has a dropout whose neighbours are all
  // dropouts as well; the rest is isotropic tissue.
  std::vector<short> tissue = {1000};
  tissue.insert(tissue.end(), 6, 368);
  const Dwi::Pointer dwi = UniformDwi({{3, 3, 3}}, tissue);
  Dwi::PixelType pixel = dwi->GetPixel({{0, 0, 0}});
  // The only baseline is the mean, so it equals the threshold of 50. The zero tensor expected
  // below means that a voxel must lie above the threshold to be fitted.
  pixel[0] = 50;
  dwi->SetPixel({{0, 0, 0}}, pixel);
  for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    if (it.GetIndex()[0] >= 1)
    {
      Dwi::PixelType v = it.Get();
      // Component 3 becomes a dropout everywhere at x = 1 and x = 2; the plane x = 0 keeps its
      // 368.
      v[3] = 0;
      if (it.GetIndex()[0] == 2 && it.GetIndex()[1] == 0 && it.GetIndex()[2] == 0)
        v[3] = -5;
      // The loop covers (2,0,0) too, whose -5 checks that negative samples count as dropouts like
      // zeros do.
      it.Set(v);
    }
  // The voxels of column x = 1 keep a positive value in that component, except those next to (2,0,0).
  for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    // This restores (1,2,2), next to (2,2,2), which can then be repaired to 368. Around (2,0,0)
    // the voxels with x from 1 to 2 and y and z from 0 to 1 all stay dropouts.
    if (i[0] == 1 && (i[1] == 2 || i[2] == 2))
    {
      Dwi::PixelType v = it.Get();
      v[3] = 368;
      it.Set(v);
    }
  }

  const Result result = Reconstruct(dwi, WithBaselines(1, SixDirections()), 1000, 50);

  ExpectTensorNear(result.tensors->GetPixel({{0, 0, 0}}), Diagonal(0, 0, 0), 0, "baseline mean at the threshold");
  ExpectTensorNear(result.tensors->GetPixel({{2, 0, 0}}), Diagonal(0, 0, 0), 0, "dropout without a repair value");
  const double adc = -std::log(0.368) / 1000;
  // The repair must bring back 368 in component 3; any other value would pull the tensor away from
  // isotropic.
  ExpectTensorNear(result.tensors->GetPixel({{2, 2, 2}}), Diagonal(adc, adc, adc), 1e-6, "repaired dropout");
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, BaselineSplitAndRegionOffset)
{
  const std::vector<Direction> directions = WithBaselines(1, FibonacciDirections(8));
  // The region starts at (4, -2, 7), so code that took an index for a buffer offset would read the
  // wrong voxels.
  const TensorImage::Pointer truth = MakeTensorImage({{3, 3, 3}}, VaryingTensor, {{4, -2, 7}});
  const Dwi::Pointer dwi = SimulateDwi(truth, directions, 1000, 3000);

  // A unit direction is a baseline up to b = 20 s/mm² and diffusion weighted above; six long directions keep the
  // fit determined.
  std::vector<Direction> list = {Direction(0, 0, 0), Direction(0, 1, 0)};
  for (const Direction &g : SixDirections())
    list.push_back(g * 3.0);
  std::vector<short> values(list.size(), 300);
  values[0] = 1000;
  // The unit direction's own b-value is 20 or 20.5, one on the limit and one just above it.
  const std::pair<float, short> cases[] = {{20.0f, 1}, {20.5f, 0}};
  for (const auto &c : cases)
  {
    auto split = Filter::New();
    split->SetGradientImage(MakeDirections(list), UniformDwi({{1, 1, 1}}, values));
    split->SetReferenceBValue(c.first);
    vorn::testing::CaptureStdout quiet;
    split->Update();
    EXPECT_EQ(split->GetBaselineMask()[1], c.second) << "b = " << c.first;
    // The zero direction is a baseline in both cases. The unit one joins the six long directions
    // at 20.5, making 7 rows in the design matrix and 7 columns in its pseudo-inverse.
    const unsigned int weighted = c.second == 1 ? 6 : 7;
    EXPECT_EQ(split->GetDesignMatrix().rows(), weighted);
    EXPECT_EQ(split->GetPseudoInverse().cols(), weighted);
    // Index 0 or 1, the first long direction in either case, since a weighted unit direction comes
    // before it. The values are in units of 1000 s/mm²: 9·20/1000 = 0.18 and 9·20.5/1000 = 0.1845.
    EXPECT_NEAR(split->GetScaledBValues()[weighted - 6], 9 * c.first / 1000.0, 1e-12);
  }

  // A DWI whose region does not start at index 0.
  const Result result = Reconstruct(dwi, directions, 1000);
  EXPECT_EQ(result.tensors->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(result.tensors,
                                                              result.tensors->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    ExpectTensorNear(it.Get(), truth->GetPixel(it.GetIndex()), 1e-5, "offset region");
}

TEST(TensorReconstructionWithEigenvalueCorrectionFilter, RefusesInputsThatCannotGiveTensors)
{
  const Dwi::Pointer dwi31 = UniformDwi({{2, 2, 2}}, std::vector<short>(31, 500));
  try
  {
    // The mismatch is refused by the setter itself, before any Update.
    Filter::New()->SetGradientImage(MakeDirections(FibonacciDirections(30)), dwi31);
    FAIL() << "30 directions for 31 components were accepted";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_STREQ(e.GetDescription(),
                 "30 gradients + 0baselines = 30 directions specified but image has 31 components.");
  }

  struct Case
  {
    const char *what;
    std::vector<Direction> directions;
    float bValue;
    const char *message;
  };
  // Each list matches its image in length, so the setter accepts the pair and the refusal has to
  // come from Update. Five directions are too few because a symmetric tensor has six unknowns.
  const Case cases[] = {
      {"no baseline", FibonacciDirections(12), 1000, "no baseline volume"},
      {"five weighted directions", WithBaselines(1, FibonacciDirections(5)), 1000, "5 diffusion-weighted directions"},
      {"unset b-value", WithBaselines(1, FibonacciDirections(12)), std::numeric_limits<float>::quiet_NaN(), "b-value"},
      {"zero b-value", WithBaselines(1, FibonacciDirections(12)), 0, "b-value"},
  };
  for (const Case &c : cases)
  {
    std::vector<short> values(c.directions.size(), 400);
    auto filter = Filter::New();
    filter->SetGradientImage(MakeDirections(c.directions), UniformDwi({{2, 2, 2}}, values));
    // NaN in the table means that the setter is not called at all, which leaves the b-value unset.
    if (!std::isnan(c.bValue))
      filter->SetReferenceBValue(c.bValue);
    try
    {
      filter->Update();
      // ADD_FAILURE lets the loop go on to the remaining cases, whereas FAIL would leave the test.
      ADD_FAILURE() << c.what << " was accepted";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.message), std::string::npos)
          << c.what << ": " << e.GetDescription();
    }
  }

  // A refused pair leaves the earlier, matching pair in place.
  auto filter = Filter::New();
  const std::vector<Direction> directions = WithBaselines(1, SixDirections());
  std::vector<short> values = {1000};
  values.insert(values.end(), 6, 368);
  filter->SetGradientImage(MakeDirections(directions), UniformDwi({{2, 2, 2}}, values));
  filter->SetReferenceBValue(1000);
  // Had the setter stored either argument before checking the pair, the Update at the end would
  // work on a mismatched or missing one and throw.
  EXPECT_THROW(filter->SetGradientImage(MakeDirections(FibonacciDirections(30)), dwi31), itk::ExceptionObject);
  EXPECT_THROW(filter->SetGradientImage(nullptr, dwi31), itk::ExceptionObject);
  vorn::testing::CaptureStdout quiet;
  EXPECT_NO_THROW(filter->Update());
}
