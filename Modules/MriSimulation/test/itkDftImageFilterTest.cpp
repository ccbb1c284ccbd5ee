// The inverse DFT of a k-space slice: closed forms, and the FFT against the direct sum.
#include "itkDftImageFilter.h"

#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
  using Complex = std::complex<float>;
  using Slice = itk::Image<Complex, 2>;

  // The region starts at index 0 and the buffer is filled with zeros, so a test sets just the
  // samples it needs and the others add nothing to the transform.
  Slice::Pointer MakeSlice(unsigned int nx, unsigned int ny)
  {
    auto slice = Slice::New();
    slice->SetRegions(itk::ImageRegion<2>({{0, 0}}, {{nx, ny}}));
    slice->Allocate();
    slice->FillBuffer(Complex(0, 0));
    return slice;
  }

  // The output is returned as a smart pointer, which keeps the image alive after the local filter
  // is destroyed.
  Slice::Pointer Transform(Slice *input, bool fft)
  {
    auto filter = itk::DftImageFilter<float>::New();
    filter->SetInput(input);
    filter->SetUseFft(fft);
    filter->Update();
    return filter->GetOutput();
  }
} // namespace

TEST(DftImageFilter, ClosedForms)
{
  for (bool fft : {false, true})
    for (const auto &size : std::vector<std::pair<unsigned int, unsigned int>>{{5, 4}, {6, 7}, {8, 8}})
    {
      SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second) + (fft ? " fft" : " direct"));
      // Zero frequency sits at the integer half of the size: 5 gives 2, 6 gives 3 and 7 gives 3.
      // Both tests of the image values below count from this index.
      const long hx = size.first % 2 ? (size.first - 1) / 2 : size.first / 2;
      const long hy = size.second % 2 ? (size.second - 1) / 2 : size.second / 2;
      if (size.first == 5)
      {
        EXPECT_EQ(hx, 2);
        EXPECT_EQ(hy, 2);
      }
      // a single sample at the centre gives a constant image
      auto centre = MakeSlice(size.first, size.second);
      centre->SetPixel({{hx, hy}}, Complex(2, -1));
      auto constant = Transform(centre, fft);
      // one sample beside it gives a plane wave along x
      auto beside = MakeSlice(size.first, size.second);
      // The neighbour stays inside the slice because the smallest width here is 5, where hx + 1 is
      // 3.
      beside->SetPixel({{hx + 1, hy}}, Complex(1, 0));
      auto wave = Transform(beside, fft);
      for (long x = 0; x < static_cast<long>(size.first); ++x)
        for (long y = 0; y < static_cast<long>(size.second); ++y)
        {
          EXPECT_NEAR(std::abs(constant->GetPixel({{x, y}}) - Complex(2, -1)), 0, 1e-5);
          // The phase is zero at the centre column and does not depend on y. For width 5 and x = 3
          // it is -2 pi / 5, so the sign of the exponent is checked too.
          const double phase = -2 * M_PI * (x - hx) / size.first;
          EXPECT_NEAR(std::abs(wave->GetPixel({{x, y}}) - Complex(std::cos(phase), std::sin(phase))), 0, 1e-5);
        }
      EXPECT_EQ(constant->GetLargestPossibleRegion(), centre->GetLargestPossibleRegion());
    }
}

TEST(DftImageFilter, FftMatchesTheDirectSum)
{
  // The fixed seed gives the same samples in each run, so a failing size can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1, 1);
  // The loops add all 289 pairs from 1 to 17, which cover single rows and columns, odd and even
  // lengths and primes.
  std::vector<std::pair<unsigned int, unsigned int>> sizes{{64, 64}, {96, 80}};
  for (unsigned int nx = 1; nx <= 17; ++nx)
    for (unsigned int ny = 1; ny <= 17; ++ny)
      sizes.emplace_back(nx, ny);
  for (const auto &[nx, ny] : sizes)
  {
    auto slice = MakeSlice(nx, ny);
    for (itk::ImageRegionIterator<Slice> it(slice, slice->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(Complex(value(random), value(random)));
    auto direct = Transform(slice, false);
    auto fast = Transform(slice, true);
    double largest = 0, difference = 0;
    itk::ImageRegionIterator<Slice> d(direct, direct->GetLargestPossibleRegion());
    itk::ImageRegionIterator<Slice> f(fast, fast->GetLargestPossibleRegion());
    for (; !d.IsAtEnd(); ++d, ++f)
    {
      largest = std::max(largest, static_cast<double>(std::abs(d.Get())));
      difference = std::max(difference, static_cast<double>(std::abs(d.Get() - f.Get())));
    }
    // The bound is relative to the largest magnitude of the direct sum, because the values grow
    // with the number of samples added up.
    EXPECT_LE(difference, 1e-4 * largest) << nx << " x " << ny;
  }
}
