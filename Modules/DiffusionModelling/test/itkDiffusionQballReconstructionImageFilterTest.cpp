/*
 * Runs the Q-ball filter on small synthetic diffusion images and checks the reconstruction matrix,
 * ODFs, baseline image, printed text, warnings and errors. A test builds a gradient container,
 * usually computes the image from that same container so that volume k belongs to direction k,
 * passes both to SetGradientImage and calls Update before it reads results. Expected numbers
 * follow from the formula that produced the signal and can be recomputed by hand. Bad input is
 * refused at two stages: SetGradientImage rejects a set that does not fit the image or is not
 * finite, Update one that lacks baselines or weighted directions.
 */
#include "itkDiffusionQballReconstructionImageFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornQballTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <itkImageRegionConstIterator.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::testing;

namespace
{
  using Filter = itk::DiffusionQballReconstructionImageFilter<short, short, float, 252, 252>;
  using Container = vorn::GradientDirectionsContainerType;
  // The middle voxel of a 3 x 3 x 3 image; TensorDwi gives it the baseline 2000 + 500 * 1 = 2500.
  const Dwi::IndexType Centre = {{1, 1, 1}};
  // Upper triangle row by row: entries 0, 3 and 5 are the diagonal, so diffusion is strongest
  // along x and the ODF must peak there.
  const std::vector<double> AlongX = {1.7e-3, 0, 0, 0.3e-3, 0, 0.3e-3};

  // Returns the filter, not its output, so that callers can also read the matrix and the baseline
  // image. A workUnits of 0 keeps the filter's own default.
  Filter::Pointer Reconstruct(const Container *gradients, const Dwi *dwi, int code, unsigned int workUnits = 0)
  {
    auto filter = Filter::New();
    filter->SetBValue(1000);
    filter->SetGradientImage(gradients, dwi);
    filter->SetNormalizationMethod(code);
    if (workUnits > 0)
      filter->SetNumberOfWorkUnits(workUnits);
    CaptureStdout quiet;
    filter->Update();
    return filter;
  }

  // The baseline grows with y (2000, 2500, 3000, ...), so a baseline image with its rows mixed up
  // cannot pass.
  Dwi::Pointer TensorDwi(const Container *gradients, unsigned int size = 3)
  {
    return MakeDwi(gradients, size, [gradients](const Dwi::IndexType &index, unsigned int k) {
      return TensorSignal(AlongX, gradients->ElementAt(k), 1000, 2000 + 500 * index[1]);
    });
  }
} // namespace

TEST(DiffusionQballReconstructionImageFilter, HalfSphereSetIsMirrored)
{
  // The baseline comes last: directions are counted from the container's start.
  const auto half = FibonacciDirections(30, true);
  // Vectors of length 2 must come back rescaled: the stored directions are compared with half, not
  // with these.
  std::vector<Direction> longer;
  for (const Direction &g : half)
    longer.push_back(g * 2.0);
  auto gradients = Gradients(longer, 1, false);
  auto filter = Filter::New();
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, TensorDwi(gradients));
  // Before Update the set holds just the 30 given directions, so index 30 is refused here; the
  // mirrored half exists once Update has run.
  EXPECT_LT((filter->GetGradientDirection(0) - half[0]).magnitude(), 1e-12);
  EXPECT_LT((filter->GetGradientDirection(29) - half[29]).magnitude(), 1e-12);
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->GetGradientDirection(30); }), "Gradient direction 30does not exist"));

  CaptureStdout capture;
  filter->Update();
  const std::string out = capture.Stop();
  EXPECT_EQ(filter->GetNumberOfGradientDirections(), 60u);
  EXPECT_EQ(filter->GetNumberOfEquatorSamplingPoints(), 39u);
  for (unsigned int i = 0; i < 30; ++i)
  {
    ASSERT_LT((filter->GetGradientDirection(i) - half[i]).magnitude(), 1e-12) << i;
    // The mirrored copies are appended in the same order with the sign turned, so direction 30 + i
    // cancels direction i.
    ASSERT_LT((filter->GetGradientDirection(30 + i) + half[i]).magnitude(), 1e-12) << i;
  }
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->GetGradientDirection(60); }), "Gradient direction 60does not exist"));

  // Each width tried is a sentence, never a bare pair of numbers.
  EXPECT_EQ(out.rfind("Kernel width 0.01: condition number ", 0), 0u) << out;
  EXPECT_EQ(CountOf(out, "choosing sigma = "), 1u);
  EXPECT_EQ(CountOf(out, "Reconstruction Matrix computed.\n"), 1u);
  // How many work units run is decided at run time, so the number of these lines has a lower bound
  // and no exact value.
  EXPECT_GE(CountOf(out, "One Thread finished reconstruction\n"), 1u);
  EXPECT_LE(CountOf(out, ": condition number "), 52u);

  // A later set covering the sphere is not mirrored, and E stays.
  auto sphere = Gradients(FibonacciDirections(60));
  auto dwi = TensorDwi(sphere);
  // The same filter is reused on purpose, to show that state from the mirrored run does not leak
  // into this one: mirroring again would give 120 directions and matrix columns instead of 60.
  filter->SetGradientImage(sphere, dwi);
  CaptureStdout quiet;
  filter->Update();
  quiet.Stop();
  EXPECT_EQ(filter->GetNumberOfGradientDirections(), 60u);
  EXPECT_EQ(filter->GetNumberOfEquatorSamplingPoints(), 39u);
  EXPECT_EQ(filter->GetReconstructionMatrix().cols(), 60u);
  EXPECT_NEAR(filter->GetOutput()->GetPixel(Centre).GetNorm(), 1.0, 1e-6);
}

// A row belongs to one of the 252 ODF directions, a column to a gradient direction; the baseline
// has no column. Non-negative weights with sum 1 make an ODF value a weighted mean of the signals,
// which is why the constant signal of the next test gives the same value in each direction.
TEST(DiffusionQballReconstructionImageFilter, RowsOfTheMatrixAreWeightsThatSumToOne)
{
  auto gradients = Gradients(FibonacciDirections(40));
  auto filter = Reconstruct(gradients, TensorDwi(gradients), 0);
  const auto &m = filter->GetReconstructionMatrix();
  ASSERT_EQ(m.rows(), 252u);
  ASSERT_EQ(m.cols(), 40u);
  for (unsigned int i = 0; i < 252; ++i)
  {
    double sum = 0;
    for (unsigned int j = 0; j < 40; ++j)
    {
      ASSERT_GE(m(i, j), 0.0f);
      sum += m(i, j);
    }
    ASSERT_NEAR(sum, 1.0, 1e-5) << "row " << i;
  }
}

TEST(DiffusionQballReconstructionImageFilter, NormalisationOfEachCodeOnAConstantSignal)
{
  // Baseline 800, every diffusion-weighted value 400.
  auto gradients = Gradients(FibonacciDirections(30));
  auto dwi = MakeDwi(gradients, 3, [&](const Dwi::IndexType &, unsigned int k) { return k == 0 ? 800.0 : 400.0; });
  const struct
  {
    // With the constant mean 400, code 0 scales 252 equal entries to unit norm (1 / sqrt(252),
    // about 0.063), code 1 gives ln(800 / 400) / 1000, about 6.9e-4, code 2 gives 400 / 800, and
    // code 3 leaves 400. Code 7 must behave like 3.
    int code;
    double value;
  } cases[] = {{0, 1 / std::sqrt(252.0)},
               {1, (std::log(800.0) - std::log(400.0)) / 1000},
               {2, 0.5},
               {3, 400},
               {7, 400}};
  for (const auto &c : cases)
  {
    // The pixel is copied here because the temporary filter, and the output it owns, may be gone
    // after this statement.
    const auto odf = Reconstruct(gradients, dwi, c.code)->GetOutput()->GetPixel(Centre);
    for (unsigned int i = 0; i < 252; ++i)
      ASSERT_NEAR(odf[i], c.value, 2e-5 * c.value) << "code " << c.code << ", direction " << i;
  }

  // The logarithm of a negative sample is NaN: such an ODF is set to zero.
  auto negative = MakeDwi(gradients, 3, [&](const Dwi::IndexType &, unsigned int k) {
    return k == 0 ? 800.0 : k == 5 ? -5.0 : 400.0;
  });
  EXPECT_EQ(Reconstruct(gradients, negative, 1)->GetOutput()->GetPixel(Centre).GetNorm(), 0.0);
}

TEST(DiffusionQballReconstructionImageFilter, TensorOdfIsUnitNormAndPeaksAlongTheFibre)
{
  auto gradients = Gradients(FibonacciDirections(60));
  auto dwi = TensorDwi(gradients, 4);
  auto one = Reconstruct(gradients, dwi, 0, 1);
  auto eight = Reconstruct(gradients, dwi, 0, 8);
  const auto &table = *itk::OrientationDistributionFunction<float, 252>::m_Directions;
  itk::ImageRegionConstIterator<Filter::OdfImageType> a(one->GetOutput(), dwi->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<Filter::OdfImageType> b(eight->GetOutput(), dwi->GetLargestPossibleRegion());
  for (; !a.IsAtEnd(); ++a, ++b)
  {
    const auto odf = a.Get();
    // Exact equality, without a tolerance: the number of work units must not change a single
    // value.
    ASSERT_EQ(odf, b.Get());
    ASSERT_NEAR(odf.GetNorm(), 1.0, 1e-6);
    const unsigned int peak = std::max_element(odf.Begin(), odf.End()) - odf.Begin();
    // The absolute value accepts +x and -x, which are the same fibre axis; 0.97 allows about 14
    // degrees between the sampled peak and x.
    ASSERT_GT(std::abs(table(0, peak)), 0.97) << "peak direction " << table.get_column(peak);
  }
  EXPECT_EQ(one->GetBZeroImage()->GetPixel({{0, 3, 0}}), 3500.0f);
}

TEST(DiffusionQballReconstructionImageFilter, VoxelsThatAreNotReconstructed)
{
  auto gradients = Gradients(FibonacciDirections(30), 2);
  // Two baselines: (0 + 1) / 2 = 0 at x = 0, (100 + 101) / 2 = 100 at x = 1, 1000 at x = 2.
  auto dwi = MakeDwi(gradients, 3, [](const Dwi::IndexType &index, unsigned int k) {
    const double baselines[3][2] = {{0, 1}, {100, 101}, {1000, 1000}};
    return k < 2 ? baselines[index[0]][k] : 300.0;
  });
  auto filter = Filter::New();
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, dwi);
  // The truncated mean 100 at x = 1 lies just below 101, so that voxel gets a zero ODF, yet the
  // baseline image still reports its 100.
  filter->SetThreshold(101);
  CapturingOutputWindow::Scope warnings;
  CaptureStdout quiet;
  filter->Update();
  quiet.Stop();
  EXPECT_EQ(CountOf(warnings.window->Text(), "Some of the Diffusion Gradients equal each other."), 1u);
  for (int x = 0; x < 3; ++x)
  {
    const Dwi::IndexType voxel = {{x, 0, 2}};
    EXPECT_EQ(filter->GetBZeroImage()->GetPixel(voxel), x == 0 ? 0.0f : x == 1 ? 100.0f : 1000.0f);
    EXPECT_NEAR(filter->GetOutput()->GetPixel(voxel).GetNorm(), x == 2 ? 1.0 : 0.0, 1e-6) << "x = " << x;
  }
}

TEST(DiffusionQballReconstructionImageFilter, RefusesUnusableInput)
{
  auto gradients = Gradients(FibonacciDirections(30));
  auto dwi = TensorDwi(gradients);
  auto filter = Filter::New();
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, dwi);

  // A refused set leaves the accepted one in place.
  auto longer = Gradients(FibonacciDirections(40));
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(longer, dwi); }),
                       "40 gradients + 1baselines = 41 directions specified but image has 31 components."));
  auto nan = Gradients(FibonacciDirections(30));
  nan->ElementAt(3)[2] = std::nan("");
  // The message counts container positions, baseline included: element 3 is reported as 3. This
  // set has the 31 entries the image needs, so the count check does not refuse it first.
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(nan, dwi); }), "Gradient direction 3 has a non-finite"));
  EXPECT_EQ(filter->GetReferenceImage(), dwi.GetPointer());
  EXPECT_EQ(ErrorOf([&] { filter->Update(); }), "no error");
  // Both refused calls passed the same image as the accepted one, so this count is what shows that
  // the first gradient set survived.
  EXPECT_EQ(filter->GetNumberOfGradientDirections(), 30u);

  auto baselinesOnly = Gradients({}, 3);
  auto filter2 = Filter::New();
  filter2->SetBValue(1000);
  // Three baselines match the three volumes, so the set is accepted here and refused by Update.
  filter2->SetGradientImage(baselinesOnly, MakeDwi(baselinesOnly, 2, [](const Dwi::IndexType &, unsigned int) { return 5.0; }));
  EXPECT_TRUE(Contains(ErrorOf([&] { filter2->Update(); }), "Your image contains no diffusion gradients!"));

  auto noBaseline = Gradients(FibonacciDirections(30), 0);
  auto filter3 = Filter::New();
  filter3->SetBValue(1000);
  filter3->SetGradientImage(noBaseline, TensorDwi(noBaseline));
  EXPECT_TRUE(Contains(ErrorOf([&] { filter3->Update(); }), "No baseline image detected (no b-zero image)"));

  auto image = itk::Image<short, 3>::New();
  image->SetRegions(itk::Image<short, 3>::RegionType(itk::Image<short, 3>::SizeType{{3, 3, 3}}));
  image->Allocate(true);
  // Replaces the vector image of a filter that has already run successfully; the next Update must
  // notice the scalar type.
  filter->SetInput(image);
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->Update(); }),
                       "There is only one Gradient image. I expect that to be a VectorImage. But its of type: Image"));
}

TEST(DiffusionQballReconstructionImageFilter, DefaultsAndPrintout)
{
  auto filter = Filter::New();
  EXPECT_EQ(filter->GetNormalizationMethod(), Filter::StandardNormalization);
  // The lowest value of a 16-bit short, so by default no baseline of this pixel type lies below
  // the threshold.
  EXPECT_EQ(filter->GetThreshold(), -32768);
  EXPECT_EQ(filter->GetBValue(), 1.0f);
  EXPECT_EQ(filter->GetReferenceImage(), nullptr);
  EXPECT_EQ(filter->GetBZeroImage(), nullptr);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "DiffusionQballReconstructionImageFilter");
  std::ostringstream text;
  filter->Print(text);
  EXPECT_TRUE(Contains(text.str(), "GradientDirectionContainer: (Gradient directions not set)"));
  EXPECT_TRUE(Contains(text.str(), "NumberOfBaselineImages: 1"));
  EXPECT_TRUE(Contains(text.str(), "BValue: 1"));
}
