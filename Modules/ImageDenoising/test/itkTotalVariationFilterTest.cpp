// The total-variation filters against a naive reference, their edge cases,
// threading, requested regions and abort.
#include "itkLocalVariationImageFilter.h"
#include "itkTotalVariationDenoisingImageFilter.h"
#include "itkTotalVariationSingleIterationImageFilter.h"

#include <itkCommand.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
  using ShortImage = itk::Image<short, 3>;
  using FloatImage = itk::Image<float, 3>;
  using VariationFilter = itk::LocalVariationImageFilter<ShortImage, FloatImage>;
  using StepFilter = itk::TotalVariationSingleIterationImageFilter<ShortImage, ShortImage>;
  using DenoisingFilter = itk::TotalVariationDenoisingImageFilter<ShortImage, ShortImage>;

  // The region starts at index 0 in each direction, which the loops and fixed indices of the tests
  // rely on.
  ShortImage::Pointer MakeImage(unsigned int nx, unsigned int ny, unsigned int nz, short value = 0)
  {
    auto image = ShortImage::New();
    image->SetRegions(ShortImage::SizeType{{nx, ny, nz}});
    image->Allocate();
    image->FillBuffer(value);
    return image;
  }

  /** Values in [-range, range], the corners at the extremes of the type. */
  ShortImage::Pointer RandomImage(unsigned int nx, unsigned int ny, unsigned int nz, int range, unsigned int seed)
  {
    auto image = MakeImage(nx, ny, nz);
    // The generator is local and seeded by the caller, so equal arguments give equal images within
    // a run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-range, range);
    for (itk::ImageRegionIterator<ShortImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(static_cast<short>(value(random)));
    // The first voxel differs from its +x neighbour by 65535 and from its +y neighbour by 65534,
    // both more than a short can hold. SetPixel does not check bounds, so nx and ny must be at
    // least 2.
    image->SetPixel({{0, 0, 0}}, 32767);
    image->SetPixel({{1, 0, 0}}, -32768);
    image->SetPixel({{0, 1, 0}}, -32767);
    return image;
  }

  /** A plain reference: neighbours in the order -z, -y, -x, +x, +y, +z, clamped at the border. */
  struct Reference
  {
    // Keeps a plain pointer, so the image must outlive the reference.
    explicit Reference(const ShortImage *image) : size(image->GetLargestPossibleRegion().GetSize()), u(image) {}

    template <class F>
    void ForNeighbours(int x, int y, int z, F &&f) const
    {
      // Step truncates after every neighbour, so this order has to be the filter's order; another
      // one could change results by a unit or more.
      const int offsets[6][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (const auto &o : offsets)
      {
        // At x = 0 the -x neighbour becomes the voxel itself, so f is called six times even in a
        // corner. The sizes are unsigned and are made int before 1 is subtracted and a negative
        // coordinate is compared with them.
        const ShortImage::IndexType n{{std::clamp<int>(x + o[0], 0, int(size[0]) - 1),
                                       std::clamp<int>(y + o[1], 0, int(size[1]) - 1),
                                       std::clamp<int>(z + o[2], 0, int(size[2]) - 1)}};
        f(n);
      }
    }

    // Recomputes the value from the image at each call, which is slow but shares no state with the
    // filter under test.
    float Variation(const ShortImage::IndexType &c) const
    {
      float sum = 0;
      ForNeighbours(int(c[0]), int(c[1]), int(c[2]),
                    [&](const ShortImage::IndexType &n)
                    {
                      // The largest difference, 65535, has the square 4294836225, which does not
                      // fit into a 32-bit int.
                      const long long d = static_cast<long long>(u->GetPixel(n)) - u->GetPixel(c);
                      // The sum goes back to float after every term. A sum kept in double would
                      // round differently, and the tests compare for exact equality.
                      sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(d * d));
                    });
      // The small constant keeps the value at 0.01 or more, so that Step can divide by it on flat
      // ground.
      return static_cast<float>(std::sqrt(static_cast<double>(sum) + 0.0001));
    }

    // Mirrors one filter step at voxel c: u gives the neighbours and the variations, f only the
    // data term.
    short Step(const ShortImage::IndexType &c, const ShortImage *f, double lambda) const
    {
      std::vector<double> w;
      std::vector<short> values;
      const double centre = 1.0 / static_cast<double>(Variation(c));
      ForNeighbours(int(c[0]), int(c[1]), int(c[2]),
                    [&](const ShortImage::IndexType &n)
                    {
                      // Weights and values are pushed in one pass, so index k means the same
                      // neighbour in both vectors.
                      w.push_back(1.0 / static_cast<double>(Variation(n)) + centre);
                      values.push_back(u->GetPixel(n));
                    });
      double s = lambda;
      double weights = 0;
      for (double wn : w)
        weights += wn;
      // The weights are summed first and lambda is added last, as in the filter, because
      // floating-point sums depend on the order.
      s = weights + lambda;
      // The truncation is written out to show that it goes towards zero, for negative values too:
      // -2.7 becomes -2.
      short v = static_cast<short>(std::trunc(lambda / s * f->GetPixel(c)));
      for (std::size_t k = 0; k < 6; ++k)
        v = static_cast<short>(std::trunc(w[k] / s * values[k] + v));
      return v;
    }

    ShortImage::SizeType size;
    const ShortImage *u;
  };

  template <class F>
  void ForEachIndex(const ShortImage::SizeType &size, F &&f)
  {
    for (unsigned int z = 0; z < size[2]; ++z)
      for (unsigned int y = 0; y < size[1]; ++y)
        for (unsigned int x = 0; x < size[0]; ++x)
          f(ShortImage::IndexType{{x, y, z}});
  }

  // Runs one step over the whole image. The returned smart pointer keeps the output alive after
  // the filter is gone, so the result can be the input of the next call.
  ShortImage::Pointer Step(ShortImage *u, ShortImage *f, double lambda, unsigned int workUnits = 1)
  {
    auto step = StepFilter::New();
    step->SetInput(u);
    step->SetUnfilteredImage(f);
    step->SetLambda(lambda);
    step->SetNumberOfWorkUnits(workUnits);
    step->UpdateLargestPossibleRegion();
    return step->GetOutput();
  }

  // Runs the whole iteration and hands back what it printed if the caller asks for it. With
  // workUnits 0 the filter keeps its own default.
  ShortImage::Pointer Denoise(ShortImage *input, double lambda, int iterations, std::string *printed = nullptr,
                              unsigned int workUnits = 0)
  {
    auto filter = DenoisingFilter::New();
    filter->SetInput(input);
    filter->SetLambda(lambda);
    filter->SetNumberOfIterations(iterations);
    if (workUnits > 0)
      filter->SetNumberOfWorkUnits(workUnits);
    ::testing::internal::CaptureStdout();
    // Standard output is captured around this call alone, because the filter reports its
    // iterations there.
    filter->Update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr)
      *printed = out;
    return filter->GetOutput();
  }

  // Compares pixel values in scan order and ignores spacing, origin and direction. Image b must
  // have at least as many pixels as a.
  bool Equal(const ShortImage *a, const ShortImage *b)
  {
    itk::ImageRegionConstIterator<ShortImage> ia(a, a->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<ShortImage> ib(b, b->GetLargestPossibleRegion());
    for (; !ia.IsAtEnd(); ++ia, ++ib)
      if (ia.Get() != ib.Get())
        return false;
    // Guards against b being longer: equal values up to the end of a are not enough.
    return ib.IsAtEnd();
  }
} // namespace

TEST(TotalVariation, ConstantImageLosesFourPerStep)
{
  // LV = 0.01 everywhere, each w = 200, S = 1200.1: the data term truncates
  // to 0 and each of the six neighbour terms to 16 (100 -> 96).
  auto image = MakeImage(4, 3, 2, 100);
  auto variation = VariationFilter::New();
  variation->SetInput(image);
  variation->Update();
  for (itk::ImageRegionConstIterator<FloatImage> it(variation->GetOutput(), variation->GetOutput()->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
    ASSERT_FLOAT_EQ(0.01f, it.Get());

  // The border repeats the edge, so a constant image is flat at its border too and all 24 voxels
  // behave alike.
  auto once = Denoise(image, 0.1, 1);
  auto twice = Denoise(image, 0.1, 2);
  for (itk::ImageRegionConstIterator<ShortImage> a(once, once->GetLargestPossibleRegion()), b(twice, twice->GetLargestPossibleRegion());
       !a.IsAtEnd(); ++a, ++b)
  {
    // Each term is 100 x 200 / 1200.1 = 16.67. The running value goes 16, 32, 48, 64, 80, 96,
    // losing the fraction six times, where the exact mean would stay at 100.
    ASSERT_EQ(96, a.Get());
    ASSERT_EQ(90, b.Get()); // six terms of trunc(96 x 200 / 1200.1 + v) = 15 each
  }
}

TEST(TotalVariation, StepAndVariationMatchTheReferenceEverywhere)
{
  // Mixed signs and the extremes of the type: differences above 32767 must not wrap.
  for (unsigned int seed : {1u, 2u})
  {
    // A 6 x 6 x 4 image has an interior of 4 x 4 x 2 voxels besides its border, so voxels with and
    // without clamped neighbours are compared.
    auto u = RandomImage(6, 6, 4, 30000, seed);
    // The data image has another seed than u, so taking one for the other would show.
    auto f = RandomImage(6, 6, 4, 30000, seed + 10);
    const Reference reference(u);

    auto variation = VariationFilter::New();
    variation->SetInput(u);
    variation->Update();
    ForEachIndex(reference.size,
                 [&](const ShortImage::IndexType &c)
                 { ASSERT_EQ(reference.Variation(c), variation->GetOutput()->GetPixel(c)) << c; });

    // Differences in the ten thousands make the weights tiny, so a lambda of 0.1 already lets f
    // dominate nearly everywhere. Lambda 0 is the case that really tests the neighbour terms.
    for (double lambda : {0.0, 0.1, 1.0, 7.5})
    {
      auto out = Step(u, f, lambda);
      ForEachIndex(reference.size,
                   [&](const ShortImage::IndexType &c)
                   { ASSERT_EQ(reference.Step(c, f, lambda), out->GetPixel(c)) << "lambda " << lambda << " at " << c; });
    }
  }
}

TEST(TotalVariation, OppositeExtremesGiveTheFullDifference)
{
  // Each voxel has one real neighbour. The other five are clamped onto the voxel itself and add 0,
  // so the sum is a single square.
  auto image = MakeImage(2, 1, 1);
  image->SetPixel({{0, 0, 0}}, 32767);
  image->SetPixel({{1, 0, 0}}, -32767);
  auto variation = VariationFilter::New();
  variation->SetInput(image);
  variation->Update();
  // The inner cast repeats the rounding of the float sum before the root is taken.
  const float expected = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(65534.0 * 65534.0)) + 0.0001));
  EXPECT_FLOAT_EQ(expected, variation->GetOutput()->GetPixel({{0, 0, 0}}));
  EXPECT_FLOAT_EQ(expected, variation->GetOutput()->GetPixel({{1, 0, 0}}));
}

TEST(TotalVariation, LambdaZeroIsTheTruncatedWeightedMean)
{
  // A flat image but one voxel: the weights of a flat neighbourhood are equal.
  auto u = MakeImage(5, 5, 5, 10);
  // This voxel changes its own variation and that of its six face neighbours; voxels further away
  // keep LV = 0.01.
  u->SetPixel({{2, 2, 2}}, 70);
  auto out = Step(u, u, 0.0);
  // (2,2,4) sees only flat neighbours: v = trunc(6 * trunc-steps of 10/6).
  short v = 0;
  // Each term is 10 / 6 = 1.67, so v climbs by 1 at each step and ends at 6, not at the mean of
  // 10.
  for (int k = 0; k < 6; ++k)
    v = static_cast<short>(10.0 * (200.0 / 1200.0) + v);
  EXPECT_EQ(v, out->GetPixel({{0, 0, 0}}));
  // The centre: six flat neighbours of value 10, equal weights 1/LV(n) + 1/LV(c).
  const double lvc = std::sqrt(6.0 * 60 * 60 + 0.0001);
  const double lvn = std::sqrt(60.0 * 60 + 0.0001);
  // The variations are narrowed to float because the filter stores them in a float image.
  const double w = 1.0 / static_cast<float>(lvn) + 1.0 / static_cast<float>(lvc);
  short centre = 0;
  // Equal weights cancel to 1/6 whatever their size, so this too ends at 6. The centre's own 70
  // plays no part: u is read at the neighbours only, and lambda 0 removes the data term.
  for (int k = 0; k < 6; ++k)
    centre = static_cast<short>(w / (6 * w) * 10 + centre);
  EXPECT_EQ(centre, out->GetPixel({{2, 2, 2}}));
  EXPECT_LE(centre, 10);
}

TEST(TotalVariation, DriverIterationsAndOutput)
{
  auto input = RandomImage(5, 4, 3, 2000, 5);
  const ShortImage::SpacingType spacing{std::array<double, 3>{{1.5, 2, 2.5}}.data()};
  input->SetSpacing(spacing);
  input->SetOrigin(ShortImage::PointType{std::array<double, 3>{{-3, 4, 7}}.data()});
  ShortImage::DirectionType direction;
  // A quarter turn in the x-y plane. It differs from the identity, so a direction that was not
  // passed on would be noticed.
  direction.Fill(0);
  direction(0, 1) = 1;
  direction(1, 0) = -1;
  direction(2, 2) = 1;
  input->SetDirection(direction);

  std::string printed;
  // No iterations must still give an output equal to the input, and print nothing.
  auto copy = Denoise(input, 0.1, 0, &printed);
  EXPECT_TRUE(Equal(input, copy));
  EXPECT_EQ("", printed);
  // A negative count has to be as silent as zero.
  Denoise(input, 0.1, -3, &printed);
  EXPECT_EQ("", printed);

  auto five = Denoise(input, 0.1, 5, &printed);
  EXPECT_EQ("Iteration 1/5\nIteration 2/5\nIteration 3/5\nIteration 4/5\nIteration 5/5\n", printed);
  EXPECT_EQ(input->GetLargestPossibleRegion(), five->GetLargestPossibleRegion());
  EXPECT_EQ(input->GetSpacing(), five->GetSpacing());
  EXPECT_EQ(input->GetOrigin(), five->GetOrigin());
  EXPECT_EQ(input->GetDirection(), five->GetDirection());

  // Five single steps from the input with the input as the data term.
  ShortImage::Pointer u = input;
  // Only u moves on from step to step; the data term stays the original input. Feeding the last
  // result back as data would give another image.
  for (int k = 0; k < 5; ++k)
    u = Step(u, input, 0.1);
  EXPECT_TRUE(Equal(u, five));
}

TEST(TotalVariation, WorkUnitsDoNotChangeTheResult)
{
  // The 9 slices are fewer than the largest count of work units below, so that case asks for more
  // pieces than there are slices.
  auto input = RandomImage(17, 13, 9, 3000, 9);
  auto one = Denoise(input, 0.3, 3, nullptr, 1);
  // A step reads its input and never its own output, so the way the region is split must not show
  // in the result, not even by one unit.
  for (unsigned int units : {2u, 8u, 128u})
    EXPECT_TRUE(Equal(one, Denoise(input, 0.3, 3, nullptr, units))) << units;
}

TEST(TotalVariation, SettersMarkModifiedOnlyOnChange)
{
  auto driver = DenoisingFilter::New();
  EXPECT_EQ(1.0, driver->GetLambda());
  EXPECT_EQ(0, driver->GetNumberOfIterations());
  // Setting the values already held comes first, so that the time taken below would also hold any
  // change this caused.
  driver->SetLambda(1.0);
  driver->SetNumberOfIterations(0);
  const auto time = driver->GetMTime();
  driver->SetLambda(1.0);
  driver->SetNumberOfIterations(0);
  // An unchanged time matters because ITK runs a filter again when its modification time has moved
  // on.
  EXPECT_EQ(time, driver->GetMTime());
  driver->SetLambda(0.5);
  EXPECT_LT(time, driver->GetMTime());

  auto step = StepFilter::New();
  EXPECT_EQ(1.0, step->GetLambda());
  const auto stepTime = step->GetMTime();
  step->SetLambda(1.0);
  auto image = MakeImage(2, 2, 2);
  step->SetUnfilteredImage(image);
  // Covers both setters: an equal lambda and a newly set unfiltered image leave the time as it
  // was. Setting that image therefore does not by itself make a finished step run again.
  EXPECT_EQ(stepTime, step->GetMTime());
  EXPECT_EQ(image.GetPointer(), step->GetUnfilteredImage());
  EXPECT_STREQ("TotalVariationDenoisingImageFilter", driver->GetNameOfClass());
  EXPECT_STREQ("TotalVariationSingleIterationImageFilter", step->GetNameOfClass());
  EXPECT_STREQ("LocalVariationImageFilter", VariationFilter::New()->GetNameOfClass());
}

TEST(TotalVariation, RequestedRegionOutsideTheImage)
{
  auto image = MakeImage(4, 4, 4, 1);
  auto check = [&](itk::ImageToImageFilter<ShortImage, FloatImage> *variation,
                   itk::ImageToImageFilter<ShortImage, ShortImage> *step)
  {
    // Both filters are cast to their common base to fit into one list. The comparison below then
    // tells which one is in turn, as their output types differ.
    for (itk::ProcessObject *filter : {static_cast<itk::ProcessObject *>(variation), static_cast<itk::ProcessObject *>(step)})
    {
      // The image covers indices 0 to 3, so a region from 10 to 11 does not meet it even after
      // growing by one voxel.
      ShortImage::RegionType outside({{10, 10, 10}}, {{2, 2, 2}});
      try
      {
        if (filter == variation)
        {
          variation->SetInput(image);
          variation->GetOutput()->SetRequestedRegion(outside);
          variation->Update();
        }
        else
        {
          step->SetInput(image);
          step->GetOutput()->SetRequestedRegion(outside);
          step->Update();
        }
        // FAIL returns from the lambda, so the second filter is not tried if the first does not
        // throw.
        FAIL() << "no exception";
      }
      catch (const itk::InvalidRequestedRegionError &e)
      {
        EXPECT_STREQ("Requested region outside possible region.", e.GetDescription());
        EXPECT_STREQ("unknown", e.GetLocation());
      }
    }
  };
  auto variation = VariationFilter::New();
  auto step = StepFilter::New();
  // The step gets a valid unfiltered image, so that the region is the only thing left to refuse.
  step->SetUnfilteredImage(image);
  check(variation, step);

  // A region touching the image is grown by one voxel and cropped; a step
  // over it gives the voxels of a full step.
  auto inner = VariationFilter::New();
  inner->SetInput(image);
  inner->GetOutput()->SetRequestedRegion(ShortImage::RegionType({{3, 3, 3}}, {{1, 1, 1}}));
  inner->Update();
  // One voxel of padding turns 3..3 into 2..4, and cropping to the image leaves 2..3, a size of 2
  // in each direction.
  EXPECT_EQ(ShortImage::RegionType({{2, 2, 2}}, {{2, 2, 2}}), image->GetRequestedRegion());

  auto u = RandomImage(4, 4, 4, 500, 4);
  auto part = StepFilter::New();
  part->SetInput(u);
  part->SetUnfilteredImage(u);
  part->GetOutput()->SetRequestedRegion(ShortImage::RegionType({{3, 3, 3}}, {{1, 1, 1}}));
  part->Update();
  // The full step is given lambda 1.0 because the partial one runs with its default. The chosen
  // corner voxel has three clamped neighbours and three inside the image.
  EXPECT_EQ(Step(u, u, 1.0)->GetPixel({{3, 3, 3}}), part->GetOutput()->GetPixel({{3, 3, 3}}));
}

TEST(TotalVariation, AbortedStepRaisesProcessAborted)
{
  auto image = RandomImage(20, 20, 20, 100, 3);
  auto step = StepFilter::New();
  step->SetInput(image);
  step->SetUnfilteredImage(image);
  step->SetNumberOfWorkUnits(2);
  // The first progress event sets the abort flag from within the running filter. The worker loops
  // see the flag at a later check and throw, which must reach the caller of Update.
  auto abort = itk::SimpleMemberCommand<StepFilter>::New();
  abort->SetCallbackFunction(step.GetPointer(), &StepFilter::AbortGenerateDataOn);
  step->AddObserver(itk::ProgressEvent(), abort);
  EXPECT_THROW(step->Update(), itk::ProcessAborted);

  // The variation filter has its own threaded loop and must honour the flag as well.
  auto variation = VariationFilter::New();
  variation->SetInput(image);
  auto abortVariation = itk::SimpleMemberCommand<VariationFilter>::New();
  abortVariation->SetCallbackFunction(variation.GetPointer(), &VariationFilter::AbortGenerateDataOn);
  variation->AddObserver(itk::ProgressEvent(), abortVariation);
  EXPECT_THROW(variation->Update(), itk::ProcessAborted);
}

TEST(TotalVariation, MissingUnfilteredImageIsRefused)
{
  auto step = StepFilter::New();
  step->SetInput(MakeImage(3, 3, 3));
  // The input is valid here, so the exception comes from the missing image alone.
  EXPECT_THROW(step->Update(), itk::ExceptionObject);
  step->SetUnfilteredImage(MakeImage(2, 3, 3));
  // An image one voxel too narrow in x is refused as well. The failed update before left the
  // output out of date, so the filter does run again.
  EXPECT_THROW(step->UpdateLargestPossibleRegion(), itk::ExceptionObject);
}
