// The k-space of one slice: closed forms on the direct sums, artifacts, the
// timing images, seeding, refused settings, and the FFT path against the direct one.
#include "itkDftImageFilter.h"
#include "itkKspaceImageFilter.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornNerosimParameters.h"

#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
  using Complex = std::complex<float>;
  using Kspace = itk::Image<Complex, 2>;
  using Slice = itk::Image<float, 2>;
  using Filter = itk::KspaceImageFilter<float>;

  /** An n x m slice on a 1 mm grid, no artifacts, no relaxation, scale 1. */
  vorn::NerosimParameters Plain(unsigned int nx, unsigned int ny)
  {
    // Both regions start out equal, so the acquired field of view is the whole slice. The aliasing
    // cases later make m_CroppedRegion shorter than m_ImageRegion along y.
    vorn::NerosimParameters p;
    auto &s = p.m_SignalGen;
    itk::ImageRegion<3> region;
    region.SetSize({{nx, ny, 1}});
    s.m_ImageRegion = region;
    s.m_CroppedRegion = region;
    s.m_ImageSpacing.Fill(1);
    s.m_ImageDirection.SetIdentity();
    s.m_SignalScale = 1;
    s.m_DoSimulateRelaxation = false;
    // Times are in milliseconds. One line per millisecond makes the phase a frequency offset adds
    // from line to line easy to work out: f / 1000 turns.
    s.m_tEcho = 1000;
    s.m_tLine = 1;
    s.m_NoiseVariance = 0;
    return p;
  }

  // Allocate leaves the pixels uninitialised, so the buffer is filled even when the wanted value
  // is 0. Several tests set only some pixels and rely on the rest being 0.
  Slice::Pointer MakeSlice(unsigned int nx, unsigned int ny, float value = 0)
  {
    auto slice = Slice::New();
    slice->SetRegions(itk::ImageRegion<2>({{0, 0}}, {{nx, ny}}));
    slice->Allocate();
    slice->FillBuffer(value);
    return slice;
  }

  // The same seed gives the same slice, so a test can compare separate acquisitions. The values
  // are not negative, which makes the centre of k-space its largest sample; the spike test relies
  // on that.
  Slice::Pointer RandomSlice(unsigned int nx, unsigned int ny, unsigned int seed)
  {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0, 100);
    auto slice = MakeSlice(nx, ny);
    for (itk::ImageRegionIterator<Slice> it(slice, slice->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(value(random));
    return slice;
  }

  // The filter is kept beside its output because the tests also ask it for the tick and time
  // images, the spike log and whether the FFT was used.
  struct Run
  {
    Filter::Pointer filter;
    Kspace::Pointer kspace;
  };

  // Runs one acquisition. The optional setup is called after the defaults and before Update, so
  // whatever it sets replaces them. The filter gets a pointer to the caller's p, so p has to stay
  // alive during the run, and a change to p affects only acquisitions started after it.
  Run Acquire(vorn::NerosimParameters &p, const std::vector<Slice::Pointer> &slices, bool fft,
              const std::function<void(Filter *)> &setup = {})
  {
    Run run;
    run.filter = Filter::New();
    run.filter->SetParameters(&p);
    run.filter->SetCompartmentImages(slices);
    // The lists get one entry per compartment slice. The relaxation test keeps this T2 of 80 and
    // uses it in its expected value.
    run.filter->SetT2Values(std::vector<float>(slices.size(), 80));
    run.filter->SetT1Values(std::vector<float>(slices.size(), 0));
    run.filter->SetUseFft(fft);
    if (setup)
      setup(run.filter);
    run.filter->Update();
    run.kspace = run.filter->GetOutput();
    return run;
  }

  // Takes a k-space back to image space. The returned smart pointer keeps the image alive after
  // the local filter is gone.
  Kspace::Pointer Dft(Kspace *kspace)
  {
    auto dft = itk::DftImageFilter<float>::New();
    dft->SetInput(kspace);
    dft->Update();
    return dft->GetOutput();
  }

  // Largest magnitude in the image. The tests multiply it by a small factor to get a tolerance
  // that follows the size of the signal.
  double Largest(Kspace *image)
  {
    double largest = 0;
    for (itk::ImageRegionConstIterator<Kspace> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      largest = std::max(largest, static_cast<double>(std::abs(it.Get())));
    return largest;
  }

  // Largest magnitude of the sample-by-sample difference. Only the first iterator is tested for
  // its end, so both images must have the same size.
  double Difference(Kspace *a, Kspace *b)
  {
    double difference = 0;
    itk::ImageRegionConstIterator<Kspace> i(a, a->GetLargestPossibleRegion()), j(b, b->GetLargestPossibleRegion());
    for (; !i.IsAtEnd(); ++i, ++j)
      difference = std::max(difference, static_cast<double>(std::abs(i.Get() - j.Get())));
    return difference;
  }

  /** The y centroid of the rows that hold at least a tenth of the largest row (ghosts left out). */
  double CentroidY(Kspace *image)
  {
    // Each row is weighted by its summed magnitude. With equal signal in rows 6 to 9 and nothing
    // elsewhere the result is (6 + 7 + 8 + 9) / 4 = 7.5. The image must hold some signal, since
    // the weighted sum is divided by the total weight.
    const auto size = image->GetLargestPossibleRegion().GetSize();
    std::vector<double> rows(size[1], 0);
    for (itk::ImageRegionConstIteratorWithIndex<Kspace> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      rows[it.GetIndex()[1]] += std::abs(it.Get());
    const double largest = *std::max_element(rows.begin(), rows.end());
    double weight = 0, sum = 0;
    for (std::size_t y = 0; y < rows.size(); ++y)
      if (rows[y] >= 0.1 * largest)
      {
        weight += rows[y];
        sum += rows[y] * static_cast<double>(y);
      }
    return sum / weight;
  }
} // namespace

// Checks the scaling and the sample order together: the DFT of the k-space must return the sum of
// the compartments, and a constant slice must leave a single sample at the centre.
TEST(KspaceImageFilter, InvertedByTheDftAndConstantsGiveOneSample)
{
  // One size is even and one odd along both axes, because the centre index is found differently
  // for each.
  for (const auto &[nx, ny] : std::vector<std::pair<unsigned int, unsigned int>>{{8, 8}, {7, 5}})
  {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    auto p = Plain(nx, ny);
    auto a = RandomSlice(nx, ny, 1), b = RandomSlice(nx, ny, 2);
    auto run = Acquire(p, {a, b}, false);
    EXPECT_FALSE(run.filter->GetUsedFft());
    EXPECT_EQ(run.kspace->GetLargestPossibleRegion().GetSize(), (itk::Size<2>{{nx, ny}}));
    auto image = Dft(run.kspace);
    for (itk::ImageRegionConstIteratorWithIndex<Kspace> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      // The signals of the compartments add up, so each pixel must come back as the sum of both
      // slices, with no imaginary part.
      const float expected = a->GetPixel(it.GetIndex()) + b->GetPixel(it.GetIndex());
      EXPECT_NEAR(it.Get().real(), expected, 1e-3);
      EXPECT_NEAR(it.Get().imag(), 0, 1e-3);
    }

    // The forward sums are divided by the number of pixels: for 8 x 8 a constant 3 adds up to 192,
    // and 192 / 64 gives 3 again at the centre.
    auto constant = Acquire(p, {MakeSlice(nx, ny, 3)}, false);
    // Index of the zero frequency: 8 gives 4, 7 gives 3 and 5 gives 2.
    const long hx = nx % 2 ? (nx - 1) / 2 : nx / 2, hy = ny % 2 ? (ny - 1) / 2 : ny / 2;
    for (itk::ImageRegionConstIteratorWithIndex<Kspace> it(constant.kspace, constant.kspace->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      const bool centre = it.GetIndex()[0] == hx && it.GetIndex()[1] == hy;
      EXPECT_NEAR(std::abs(it.Get() - Complex(centre ? 3.0f : 0.0f, 0)), 0, 1e-4) << it.GetIndex();
    }
  }
}

TEST(KspaceImageFilter, RelaxationScalesEachSample)
{
  auto p = Plain(8, 8);
  p.m_SignalGen.m_DoSimulateRelaxation = true;
  p.m_SignalGen.m_tRep = 3000;
  p.m_SignalGen.m_tInv = 500;
  p.m_SignalGen.m_tInhom = 50;
  auto run = Acquire(p, {MakeSlice(8, 8, 2)}, false, [](Filter *f) {
    // Replaces the T1 of 0 that Acquire sets. The timing images have to be requested before
    // Update, as the test reads the sample times from them.
    f->SetT1Values({900});
    f->SetStoreTimingImages(true);
  });
  // only the centre sample carries the constant; its time gives the factor
  const itk::Index<2> centre{{4, 4}};
  // The time is read back from the filter, so the expected value does not depend on a second copy
  // of the readout timing in the test.
  const float tRf = run.filter->GetRfImage()->GetPixel(centre);
  // Signed distance from the echo. Samples before it give a negative value, hence the absolute
  // value in the T2' term below.
  const float te = tRf - p.m_SignalGen.m_tEcho;
  // Recovery over the repetition time multiplied by the inversion term: about 0.964 * -0.148 =
  // -0.142. The inversion time is short against T1, so the factor is negative.
  const double t1 = (1 - std::exp(-3000.0 / 900)) * (1 - 2 * std::exp(-500.0 / 900));
  EXPECT_NEAR(run.kspace->GetPixel(centre).real(), 2 * t1 * std::exp(-tRf / 80.0 - std::fabs(te) / 50.0), 1e-4);
  // every acquired sample has a time; the tick image numbers all of them
  for (itk::ImageRegionConstIterator<Slice> it(run.filter->GetTickImage(), run.kspace->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
    EXPECT_GE(it.Get(), 0);
}

// A constant frequency offset adds the same phase from each line to the next, which moves the
// whole image along y. The test measures that move as the change of the y centroid.
TEST(KspaceImageFilter, OffResonanceShiftsAlongThePhaseDirection)
{
  auto p = Plain(16, 16);
  auto slice = MakeSlice(16, 16);
  // A bar over rows 6 to 9 in all columns, with its centroid at 7.5. A move by two rows either way
  // keeps it inside the 16 rows, so it does not wrap around and upset the centroid.
  for (long x = 0; x < 16; ++x)
    for (long y = 6; y < 10; ++y)
      slice->SetPixel({{x, y}}, 10);
  // Has to be measured before the distortions are switched on below, because the same p is used
  // for both acquisitions.
  const double before = CentroidY(Dft(Acquire(p, {slice}, false).kspace));
  p.m_Misc.m_DoAddDistortions = true;
  auto map = itk::Image<float, 3>::New();
  map->SetRegions(p.m_SignalGen.m_ImageRegion);
  map->Allocate();
  // 125 Hz over 1 ms per line is 1/8 turn per line, or 2 turns over 16 lines, which is a shift of
  // 2 rows.
  map->FillBuffer(125);
  p.m_SignalGen.m_FrequencyMap = map;
  // The FFT is requested here on purpose, to see that the filter falls back to the direct sums.
  auto run = Acquire(p, {slice}, true);
  EXPECT_FALSE(run.filter->GetUsedFft()); // a per-sample phase needs the direct sums
  // The absolute value leaves the direction of the shift open; only its size is checked.
  EXPECT_NEAR(std::fabs(CentroidY(Dft(run.kspace)) - before), 2.0, 0.05);
}

// Compares a partial acquisition with a full one that has the same phase direction. The values
// must agree on all lines, while the tick image shows which lines were filled in and not acquired.
TEST(KspaceImageFilter, PartialFourierSkipsAndCompletesConjugate)
{
  struct Case
  {
    unsigned int ny;
    bool reverse;
    // Lines that are not acquired and have to be filled from their conjugate partners.
    std::vector<long> skipped;
  };
  for (const Case &c : std::vector<Case>{{8, false, {1}}, {8, true, {7}}, {7, false, {0}}})
  {
    SCOPED_TRACE(std::to_string(c.ny) + (c.reverse ? " reversed" : ""));
    auto p = Plain(6, c.ny);
    p.m_SignalGen.m_PartialFourier = 0.75f;
    p.m_SignalGen.m_ReversePhase = c.reverse;
    auto slice = RandomSlice(6, c.ny, 3);
    auto full = Plain(6, c.ny);
    full.m_SignalGen.m_ReversePhase = c.reverse;
    auto reference = Acquire(full, {slice}, false);
    auto run = Acquire(p, {slice}, false, [](Filter *f) { f->SetStoreTimingImages(true); });
    for (long y = 0; y < static_cast<long>(c.ny); ++y)
    {
      const bool skipped = std::find(c.skipped.begin(), c.skipped.end(), y) != c.skipped.end();
      for (long x = 0; x < 6; ++x)
      {
        // a real image has a conjugate-symmetric k-space: the completion is exact
        EXPECT_NEAR(std::abs(run.kspace->GetPixel({{x, y}}) - reference.kspace->GetPixel({{x, y}})), 0, 1e-3)
          << x << "," << y;
        // A completed line carries a valid value but keeps a negative tick, so the tick tells
        // acquired samples from completed ones.
        EXPECT_EQ(run.filter->GetTickImage()->GetPixel({{x, y}}) < 0, skipped) << x << "," << y;
        EXPECT_EQ(run.filter->GetRfImage()->GetPixel({{x, y}}), -1); // no relaxation: no times
      }
    }
  }
}

TEST(KspaceImageFilter, RingingBandAndGhosts)
{
  auto p = Plain(16, 16);
  p.m_SignalGen.m_AddRinging = true;
  // Percentage of the samples to zero along each axis. 25 % of 16 is 4, split into 2 at each end,
  // so indices 0, 1, 14 and 15 are empty.
  p.m_SignalGen.m_ZeroRinging = 25;
  auto run = Acquire(p, {RandomSlice(16, 16, 4)}, false, [](Filter *f) { f->SetStoreTimingImages(true); });
  for (long x = 0; x < 16; ++x)
    for (long y = 0; y < 16; ++y)
    {
      const bool band = x < 2 || x > 13 || y < 2 || y > 13;
      // The comparison works both ways: samples in the band must be exactly zero, and those inside
      // it must not be, which the random slice provides.
      EXPECT_EQ(run.kspace->GetPixel({{x, y}}) == Complex(0, 0), band) << x << "," << y;
      EXPECT_EQ(run.filter->GetKspaceMagnitudeImage()->GetPixel({{x, y}}) == 0, band);
      EXPECT_GE(run.filter->GetTickImage()->GetPixel({{x, y}}), 0); // zeroed samples keep their tick
    }

  // a ghost offset moves even lines by +offset and odd ones by -offset along x:
  // 5 + 4 cos(2 pi (y - 4) / 8) has the even line 4 and the odd lines 3 and 5
  auto g = Plain(8, 8);
  g.m_Misc.m_DoAddGhosts = true;
  // An offset of one whole sample puts the moved signal exactly on the grid, so it can be checked
  // at single indices.
  g.m_SignalGen.m_KspaceLineOffset = 1;
  // The wave does not vary along x, so without ghosts all of its signal is in column 4.
  auto waves = MakeSlice(8, 8);
  for (long x = 0; x < 8; ++x)
    for (long y = 0; y < 8; ++y)
      waves->SetPixel({{x, y}}, static_cast<float>(5 + 4 * std::cos(2 * M_PI * (y - 4) / 8.0)));
  auto ghosted = Acquire(g, {waves}, false);
  EXPECT_NEAR(std::abs(ghosted.kspace->GetPixel({{3, 4}}) - Complex(5, 0)), 0, 1e-4);
  EXPECT_NEAR(std::abs(ghosted.kspace->GetPixel({{5, 3}}) - Complex(2, 0)), 0, 1e-4);
  EXPECT_NEAR(std::abs(ghosted.kspace->GetPixel({{5, 5}}) - Complex(2, 0)), 0, 1e-4);
  EXPECT_NEAR(std::abs(ghosted.kspace->GetPixel({{4, 4}})), 0, 1e-4);
}

TEST(KspaceImageFilter, NoiseAndSpikesRepeatWithASeed)
{
  auto p = Plain(8, 8);
  p.m_Misc.m_DoAddNoise = true;
  p.m_SignalGen.m_NoiseVariance = 4;
  p.m_SignalGen.m_SpikesScale = 1;
  auto slice = RandomSlice(8, 8, 5);
  // Builds a new filter for each call, so two runs with the same seed share no random state.
  auto seeded = [&](int seed) {
    return Acquire(p, {slice}, false, [seed](Filter *f) {
      f->SetRandomSeed(seed);
      f->SetNumberOfSpikes(2);
      f->SetSliceIndex(2);
    });
  };
  auto a = seeded(63), b = seeded(63), c = seeded(64);
  // Exact equality is meant: the same seed must repeat both the noise and the spike positions.
  EXPECT_EQ(Difference(a.kspace, b.kspace), 0);
  EXPECT_EQ(a.filter->GetSpikeLog(), b.filter->GetSpikeLog());
  EXPECT_GT(Difference(a.kspace, c.kspace), 0);
  // the spike is the largest signal sample, noise left out: the centre of a positive image
  auto plain = Plain(8, 8);
  // Same slice without noise or spikes. Its centre sample is the largest, because the slice has no
  // negative values.
  auto noiseless = Acquire(plain, {slice}, false);
  EXPECT_EQ(a.filter->GetSpikeValue(), noiseless.kspace->GetPixel({{4, 4}}));
  std::istringstream log(a.filter->GetSpikeLog());
  std::string line;
  int lines = 0;
  while (std::getline(log, line))
  {
    ++lines;
    // Each spike writes one line to the log, and its position ends with the slice index, set to 2
    // above.
    EXPECT_NE(line.find(",2] Magnitude: "), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 2);
  // no spikes: no log, no spike value
  auto quiet = Acquire(p, {slice}, false);
  EXPECT_EQ(quiet.filter->GetSpikeLog(), "");
  EXPECT_EQ(quiet.filter->GetSpikeValue(), Complex(0, 0));
}

TEST(KspaceImageFilter, RefusesSettingsThatDivideByZero)
{
  struct Case
  {
    // Text the exception must contain, so that the message tells the user which setting was
    // refused.
    std::string field;
    std::function<void(vorn::NerosimParameters &)> change;
  };
  // Each case changes one setting of an otherwise valid 4 x 4 acquisition, along with any switch
  // that brings the setting into use. The partial Fourier factor is tried both below and above its
  // range.
  const std::vector<Case> cases{
    {"m_tLine", [](auto &p) { p.m_SignalGen.m_tLine = 0; }},
    {"m_PartialFourier", [](auto &p) { p.m_SignalGen.m_PartialFourier = 0.4f; }},
    {"m_PartialFourier", [](auto &p) { p.m_SignalGen.m_PartialFourier = 1.5f; }},
    {"m_EchoTrainLength",
     [](auto &p) {
       p.m_SignalGen.m_AcquisitionType = vorn::SignalGenerationParameters::SpinEchoFast;
       p.m_SignalGen.m_EchoTrainLength = 0;
     }},
    {"m_tInhom",
     [](auto &p) {
       p.m_SignalGen.m_DoSimulateRelaxation = true;
       p.m_SignalGen.m_tInhom = 0;
     }},
    {"m_EddyTau",
     [](auto &p) {
       p.m_Misc.m_DoAddEddyCurrents = true;
       p.m_SignalGen.m_EddyTau = -1;
     }},
    {"m_CroppedRegion", [](auto &p) { p.m_SignalGen.m_CroppedRegion.SetSize(1, 0); }},
    {"T2 relaxation time of compartment 0",
     [](auto &p) {
       p.m_SignalGen.m_DoSimulateRelaxation = true;
     }},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.field);
    auto p = Plain(4, 4);
    c.change(p);
    try
    {
      // The T2 of 0 is passed in all cases but is refused only where relaxation is on. The
      // m_tInhom case has both faults, and its message must still name m_tInhom.
      Acquire(p, {MakeSlice(4, 4, 1)}, false, [](Filter *f) { f->SetT2Values({0}); });
      ADD_FAILURE() << "accepted";
    }
    catch (const itk::ExceptionObject &e)
    {
      // Besides the setting, the message must name the filter that refused it.
      EXPECT_NE(std::string(e.GetDescription()).find(c.field), std::string::npos) << e.GetDescription();
      EXPECT_NE(std::string(e.GetDescription()).find("KspaceImageFilter"), std::string::npos);
    }
  }
}

// Runs the same parameters and slices through both paths and compares the k-space samples. A new
// setting that the FFT path supports can be covered by adding a case.
TEST(KspaceImageFilter, FftPathMatchesTheDirectSums)
{
  struct Case
  {
    std::string name;
    unsigned int nx, ny;
    std::function<void(vorn::NerosimParameters &)> change;
    unsigned int compartments = 1;
    unsigned int working = 1; ///< the compartment grid is this many times finer in-plane
  };
  const std::vector<Case> cases{
    {"plain 8 x 8", 8, 8, [](auto &) {}},
    {"plain 7 x 5", 7, 5, [](auto &) {}},
    {"relaxation, four compartments, FSE", 12, 10,
     [](auto &p) {
       p.m_SignalGen.m_DoSimulateRelaxation = true;
       p.m_SignalGen.m_AcquisitionType = vorn::SignalGenerationParameters::SpinEchoFast;
       p.m_SignalGen.m_EchoTrainLength = 4;
     },
     4},
    {"partial Fourier 0.75", 8, 8, [](auto &p) { p.m_SignalGen.m_PartialFourier = 0.75f; }},
    {"ringing band 25 %", 16, 16,
     [](auto &p) {
       p.m_SignalGen.m_AddRinging = true;
       p.m_SignalGen.m_ZeroRinging = 25;
     }},
    {"ringing by a twice finer grid", 8, 8, [](auto &p) { p.m_SignalGen.m_AddRinging = true; }, 1, 2},
    {"aliasing 0.8", 10, 8,
     [](auto &p) {
       // The full field of view has 10 rows and the cropped one 0.8 * 10 = 8. In the next case 0.5
       // * 12 gives 6.
       p.m_Misc.m_DoAddAliasing = true;
       p.m_SignalGen.m_AliasingFactor = 0.8f;
       p.m_SignalGen.m_CroppedRegion.SetSize(1, 8);
     }},
    {"aliasing 0.5", 10, 6,
     [](auto &p) {
       p.m_Misc.m_DoAddAliasing = true;
       p.m_SignalGen.m_AliasingFactor = 0.5f;
       p.m_SignalGen.m_CroppedRegion.SetSize(1, 6);
     }},
    {"ghosts", 8, 8,
     [](auto &p) {
       p.m_Misc.m_DoAddGhosts = true;
       // A fraction of a sample, so the shifted lines fall between the grid points, unlike the
       // whole offset in the ghost test above.
       p.m_SignalGen.m_KspaceLineOffset = 0.3f;
     }},
    {"linear coil", 9, 8,
     [](auto &p) { p.m_SignalGen.m_CoilSensitivityProfile = vorn::SignalGenerationParameters::CoilLinear; }},
    {"exponential coil", 9, 8,
     [](auto &p) { p.m_SignalGen.m_CoilSensitivityProfile = vorn::SignalGenerationParameters::CoilExponential; }},
    {"reversed phase", 6, 7, [](auto &p) { p.m_SignalGen.m_ReversePhase = true; }},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    // c.nx and c.ny are the size of the acquired k-space, which can be smaller than the slices
    // that go in.
    auto p = Plain(c.nx, c.ny);
    // the aliasing cases keep the full field of view in m_ImageRegion (y 10 or 12)
    if (c.name.rfind("aliasing", 0) == 0)
      p.m_SignalGen.m_ImageRegion.SetSize(1, c.name == "aliasing 0.8" ? 10 : 12);
    c.change(p);
    // The slices cover the full m_ImageRegion, not the cropped one, so their height is read after
    // the region is set. The 0.8 case gets 10 x 10 slices for 10 x 8 samples, and the finer grid
    // 16 x 16 for 8 x 8.
    const unsigned int wx = c.nx * c.working;
    const unsigned int wy = static_cast<unsigned int>(p.m_SignalGen.m_ImageRegion.GetSize(1)) * c.working;
    std::vector<Slice::Pointer> slices;
    // A different seed for each compartment, so that swapping two of them would change the result.
    for (unsigned int i = 0; i < c.compartments; ++i)
      slices.push_back(RandomSlice(wx, wy, 10 + i));
    // Shared by both runs, so they differ only in the path taken. The lists are long enough for
    // the case with four compartments.
    auto setup = [](Filter *f) {
      f->SetT2Values({80, 60, 120, 40});
      f->SetT1Values({0, 800, 1200, 0});
      itk::Vector<float, 3> coil;
      coil[0] = 0;
      coil[1] = -0.008f;
      coil[2] = 0;
      f->SetCoilPosition(coil);
      f->SetSlicePosition(1);
    };
    auto direct = Acquire(p, slices, false, setup);
    auto fast = Acquire(p, slices, true, setup);
    // Without this check a fallback to the direct sums would compare that path with itself and
    // pass.
    EXPECT_TRUE(fast.filter->GetUsedFft());
    EXPECT_LE(Difference(direct.kspace, fast.kspace), 1e-4 * Largest(direct.kspace));
    // Two empty k-spaces would also agree, so the reference must hold some signal.
    EXPECT_GT(Largest(direct.kspace), 0);
  }
}

TEST(KspaceImageFilter, FrequencyMapMovesWithTheSubject)
{
  // The volume moved by rotation R' and translation t is acquired with the map
  // sampled at q = O + R (w - O - t), R the handed (inverse) rotation and O the
  // tractogram's centre: the same k-space as the unmoved map given pre-moved.
  auto p = Plain(8, 8);
  // Three slices, so that slice 1 lies in the plane z = 1 of the rotation centre and the rotation
  // about z keeps it there.
  p.m_SignalGen.m_ImageRegion.SetSize(2, 3);
  p.m_Misc.m_DoAddDistortions = true;
  p.m_SignalGen.m_DoAddMotion = true;
  using Map = itk::Image<float, 3>;
  auto map = Map::New();
  map->SetRegions(p.m_SignalGen.m_ImageRegion);
  map->Allocate();
  // The map is linear with a different slope along each axis, so swapped or mirrored axes give
  // other frequencies.
  for (itk::ImageRegionIteratorWithIndex<Map> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(static_cast<float>(3 * it.GetIndex()[0] + 5 * it.GetIndex()[1] + 7 * it.GetIndex()[2]));
  p.m_SignalGen.m_FrequencyMap = map;
  // fibers whose bounding box is centred on (3.5, 3.5, 1)
  auto fibers = vorn::testing::MakeBundle({{{0, 0, 0}, {7, 7, 2}}});
  itk::Matrix<float, 3, 3> rotation;
  // A quarter turn about z: (a, b) becomes (-b, a).
  rotation.Fill(0);
  rotation[0][1] = -1;
  rotation[1][0] = 1;
  rotation[2][2] = 1;
  itk::Vector<float, 3> translation;
  translation[0] = 1;
  translation[1] = 0;
  translation[2] = 0;
  auto slice = RandomSlice(8, 8, 21);
  auto moved = Acquire(p, {slice}, false, [&](Filter *f) {
    f->SetFiberBundle(fibers);
    f->SetMotionRotation(rotation);
    f->SetMotionTranslation(translation);
    f->SetSliceIndex(1);
  });

  auto expected = Map::New();
  expected->SetRegions(p.m_SignalGen.m_ImageRegion);
  expected->Allocate();
  // Voxels whose sampling point falls outside the map keep the frequency 0.
  expected->FillBuffer(0);
  for (long x = 0; x < 8; ++x)
    for (long y = 0; y < 8; ++y)
    {
      // q = O + R (w - O - t) with O = (3.5, 3.5, 1), R (a, b) = (-b, a)
      const double a = x - 3.5 - 1, b = y - 3.5;
      // For x = 3, y = 2 this gives a = -1.5 and b = -1.5, so q = (5, 2) and the frequency is 15 +
      // 10 + 7 = 32. For x = 0, qy is -1, which is outside.
      const double qx = 3.5 - b, qy = 3.5 + a;
      if (qx >= 0 && qx <= 7 && qy >= 0 && qy <= 7)
        expected->SetPixel({{x, y, 1}}, static_cast<float>(3 * qx + 5 * qy + 7));
    }
  // A copy, because p with its motion and its original map is needed again for the last
  // comparison.
  auto still = p;
  still.m_SignalGen.m_DoAddMotion = false;
  still.m_SignalGen.m_FrequencyMap = expected;
  // Only the plane z = 1 of the expected map is filled, so the slice index must be 1 here as well.
  auto reference = Acquire(still, {slice}, false, [](Filter *f) { f->SetSliceIndex(1); });
  EXPECT_LE(Difference(moved.kspace, reference.kspace), 1e-4 * Largest(reference.kspace));
  // Counter-check with an identity rotation and no translation set: the result must differ clearly
  // from the moved one, or the agreement above would also hold for a filter that ignores the
  // motion.
  EXPECT_GT(Difference(moved.kspace, Acquire(p, {slice}, false, [&](Filter *f) {
                                       f->SetFiberBundle(fibers);
                                       f->SetSliceIndex(1);
                                       itk::Matrix<float, 3, 3> identity;
                                       identity.SetIdentity();
                                       f->SetMotionRotation(identity);
                                     }).kspace),
            1e-3 * Largest(reference.kspace));
}
