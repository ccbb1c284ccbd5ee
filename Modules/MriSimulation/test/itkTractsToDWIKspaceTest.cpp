// The k-space acquisition of the simulation filter: coil placement, thread
// split, coil combination, agreement with the plain sum, seeding per slice job,
// the echo-time check and errors raised inside the parallel loop.
#include "itkDftImageFilter.h"
#include "itkKspaceImageFilter.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTractsToDwiTestFixtures.h"

#include <omp.h>

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  /** An input DWI of nx x ny x nz voxels and `volumes` volumes whose values vary in space. */
  ShortDwi::Pointer PatternDwi(unsigned int nx, unsigned int ny, unsigned int nz, unsigned int volumes)
  {
    auto dwi = ShortDwi::New();
    dwi->SetRegions(ShortDwi::RegionType({{0, 0, 0}}, {{nx, ny, nz}}));
    dwi->SetVectorLength(volumes);
    dwi->Allocate();
    ShortDwi::PixelType pixel(volumes);
    for (itk::ImageRegionIteratorWithIndex<ShortDwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto &i = it.GetIndex();
      // The remainder runs from 0 to 8, so values lie between 100 and 260. Voxel (1, 1, 0) in
      // volume 0 gives (3 + 5) % 9 = 8 and thus 260; in volume 1 it gives 0 and thus 100.
      for (unsigned int g = 0; g < volumes; ++g)
        pixel[g] = static_cast<short>(100 + 20 * ((i[0] * 3 + i[1] * 5 + i[2] * 7 + g) % 9));
      it.Set(pixel);
    }
    return dwi;
  }

  vorn::NerosimParameters DwiParameters(unsigned int nx, unsigned int ny, unsigned int nz, unsigned int volumes)
  {
    auto p = TinyParameters(1, volumes);
    itk::ImageRegion<3> region;
    region.SetSize({{nx, ny, nz}});
    // The size passed to TinyParameters is only a filler, as the region replaces it and allows
    // unequal sides.
    p.m_SignalGen.m_ImageRegion = region;
    p.m_SignalGen.m_SimulateKspace = true;
    // A scale of 1 keeps the output in the units of the input, so the two can be compared
    // directly.
    p.m_SignalGen.m_SignalScale = 1;
    p.m_SignalGen.m_tEcho = 100;
    return p;
  }

  /** Runs with OpenMP limited to `threads`, restoring the caller's count. */
  TractsFilter::Pointer RunWithThreads(const vorn::NerosimParameters &p, ShortDwi *input, int threads)
  {
    // The OpenMP setting outlives the call, so without restoring it later tests would run with
    // this test's thread count.
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto filter = RunFilter(p, nullptr, input);
    omp_set_num_threads(before);
    return filter;
  }

  // Returns the largest absolute difference over all voxels and volumes. Both iterators advance
  // together and only the first is checked for its end, so the images must have equal regions and
  // vector lengths.
  double LargestDifference(ShortDwi *a, ShortDwi *b)
  {
    double largest = 0;
    itk::ImageRegionConstIterator<ShortDwi> i(a, a->GetLargestPossibleRegion()), j(b, b->GetLargestPossibleRegion());
    for (; !i.IsAtEnd(); ++i, ++j)
      for (unsigned int g = 0; g < i.Get().GetSize(); ++g)
        largest = std::max(largest, std::fabs(static_cast<double>(i.Get()[g]) - j.Get()[g]));
    return largest;
  }
} // namespace

TEST(TractsToDWIKspace, CoilsOnACircleAroundTheImage)
{
  auto p = DwiParameters(30, 40, 10, 1);
  p.m_SignalGen.m_NumberOfCoils = 4;
  p.m_SignalGen.m_ImageOrigin[0] = 10;
  auto filter = RunFilter(p, nullptr, PatternDwi(30, 40, 10, 1));
  auto coils = filter->GetCoilPointset();
  ASSERT_TRUE(coils);
  // The centre is 10 + 29 / 2 = 24.5 along x, 19.5 along y and 4.5 along z. The radius 25 is half
  // the diagonal of a 30 x 40 slice, sqrt(15^2 + 20^2). The coils start at negative y and follow
  // in quarter turns.
  const std::vector<std::array<double, 3>> expected{
    {10 + 14.5, -25 + 19.5, 4.5}, {10 + 14.5 + 25, 19.5, 4.5}, {10 + 14.5, 19.5 + 25, 4.5}, {10 + 14.5 - 25, 19.5, 4.5}};
  for (unsigned int c = 0; c < 4; ++c)
    for (unsigned int a = 0; a < 3; ++a)
      EXPECT_NEAR(coils->GetPoint(c)[a], expected[c][a], 1e-4) << c << " " << a;
  // One component per coil, although the input has a single volume.
  EXPECT_EQ(filter->GetKspaceImage()->GetNumberOfComponentsPerPixel(), 4u);
}

TEST(TractsToDWIKspace, ThreadSplitLogged)
{
  // Eight threads are shared between volumes and the work inside a slice: 3 * 2 = 6 stays within 8
  // for seven volumes, while a single volume gets all eight for its slices.
  for (const auto &[volumes, text] : std::vector<std::pair<unsigned int, std::string>>{
         {7, "Parallel volumes: 3\nThreads per slice: 2\n"}, {1, "Parallel volumes: 1\nThreads per slice: 8\n"}})
  {
    auto p = DwiParameters(4, 4, 2, volumes);
    auto filter = RunWithThreads(p, PatternDwi(4, 4, 2, volumes), 8);
    EXPECT_NE(filter->GetStatusText().find(text), std::string::npos) << filter->GetStatusText();
  }
}

TEST(TractsToDWIKspace, WithoutArtifactsEqualsThePlainSumOnBothPaths)
{
  // a tractogram with a stick and a ball, k-space off, on by FFT and on by direct sums
  auto p = TinyParameters(6, 3);
  StickAndBall(p);
  // Relaxation would weaken the k-space signal, and the runs could then not match the plain sum.
  p.m_SignalGen.m_DoSimulateRelaxation = false;
  p.m_SignalGen.m_AxonRadius = 0.5;
  auto fibers = MakeBundle({LineAlongX(2, 2, 0, 5), LineAlongX(3.5, 3, 0, 5)});
  auto off = RunOnFibers(p, fibers);
  p.m_SignalGen.m_SimulateKspace = true;
  auto fast = RunOnFibers(p, fibers);
  auto direct = TractsFilter::New();
  direct->SetFiberBundle(fibers);
  direct->SetParameters(p);
  direct->SetUseConstantRandSeed(true);
  // Has to be set before Update; this run takes the direct sums while the one above uses the FFT.
  direct->SetKspaceUseFft(false);
  direct->Update();
  // A difference of 1 is allowed because each output is rounded to short on its own.
  EXPECT_LE(LargestDifference(off->GetOutput(), fast->GetOutput()), 1);
  EXPECT_LE(LargestDifference(off->GetOutput(), direct->GetOutput()), 1);
  EXPECT_NE(fast->GetStatusText().find("Acquisition type: single shot EPI"), std::string::npos);

  // two equal coils combine to the magnitude of one (root mean square)
  auto dwi = PatternDwi(6, 5, 2, 2);
  auto one = DwiParameters(6, 5, 2, 2);
  auto two = one;
  two.m_SignalGen.m_NumberOfCoils = 2;
  // The temporary filters live until the end of the full expression, which keeps both outputs
  // valid during the comparison.
  EXPECT_LE(LargestDifference(RunFilter(one, nullptr, dwi)->GetOutput(), RunFilter(two, nullptr, dwi)->GetOutput()), 1);
  EXPECT_LE(LargestDifference(dwi, RunFilter(two, nullptr, dwi)->GetOutput()), 1);
}

TEST(TractsToDWIKspace, SliceJobSeedsRepeatNoise)
{
  // volume 3, slice 2, coil 1 of 10 volumes and 4 slices gets seed 10 * 1 * 4 + 2 * 10 + 3 = 63
  auto p = DwiParameters(6, 6, 4, 10);
  p.m_SignalGen.m_NumberOfCoils = 2;
  p.m_Misc.m_DoAddNoise = true;
  p.m_SignalGen.m_NoiseVariance = 50;
  auto dwi = PatternDwi(6, 6, 4, 10);
  auto run = RunFilter(p, nullptr, dwi);
  // Seeds depend on volume, slice and coil and not on the thread that takes the job, so a second
  // run must match exactly.
  EXPECT_EQ(LargestDifference(run->GetOutput(), RunFilter(p, nullptr, dwi)->GetOutput()), 0);

  // The filter's copy is taken after the run because the set-up has filled it in, the motion lists
  // included. It must outlive the k-space filter, which receives only its address.
  auto used = run->GetParameters();
  auto slice = itk::Image<float, 2>::New();
  slice->SetRegions(itk::ImageRegion<2>({{0, 0}}, {{6, 6}}));
  slice->Allocate();
  for (long x = 0; x < 6; ++x)
    for (long y = 0; y < 6; ++y)
      slice->SetPixel({{x, y}}, dwi->GetPixel({{x, y, 2}})[3]);
  // Repeats one slice job by hand: slice 2 of volume 3 with seed 63, then the transform back to
  // image space. If the filter seeded its jobs in another way, the noise would differ from coil
  // image 1.
  auto kspace = itk::KspaceImageFilter<float>::New();
  kspace->SetParameters(&used);
  kspace->SetCompartmentImages({slice});
  kspace->SetT2Values({100});
  kspace->SetT1Values({0});
  kspace->SetRandomSeed(63);
  kspace->SetSliceIndex(2);
  kspace->Update();
  auto dft = itk::DftImageFilter<float>::New();
  dft->SetInput(kspace->GetOutput());
  dft->Update();
  for (long x = 0; x < 6; ++x)
    for (long y = 0; y < 6; ++y)
    {
      const auto value = dft->GetOutput()->GetPixel({{x, y}});
      EXPECT_NEAR(Value(run->GetCoilImagesReal()[1].GetPointer(), x, y, 2, 3), value.real(), 1e-3);
      EXPECT_NEAR(Value(run->GetCoilImagesImag()[1].GetPointer(), x, y, 2, 3), value.imag(), 1e-3);
    }
}

TEST(TractsToDWIKspace, EchoTimeRaisedOnceBeforeTheSliceJobs)
{
  CapturingLogBackend log;
  auto p = DwiParameters(4, 64, 3, 3);
  // Reading the 64 lines takes 64 ms, so 50 is too short and has to be raised.
  p.m_SignalGen.m_tEcho = 50;
  auto filter = RunWithThreads(p, PatternDwi(4, 64, 3, 3), 4);
  EXPECT_FLOAT_EQ(filter->GetParameters().m_SignalGen.m_tEcho, 64);
  EXPECT_EQ(filter->GetParameters().m_Misc.m_AfterSimulationMessage,
            "Echo time was chosen too short! Time not sufficient to read slice. Internally adjusted to 64 ms\n");
  // Three volumes of three slices give nine jobs. A check inside the jobs could warn repeatedly
  // and would change a shared parameter from several threads, so exactly one record is expected.
  EXPECT_EQ(CountRecords(log, vorn::Warn, "Echo time is too short!"), 1u);
}

TEST(TractsToDWIKspace, ErrorInsideTheVolumeLoopReachesTheCaller)
{
  // the motion lists are filled by a run's set-up; without them every slice job fails
  auto p = DwiParameters(4, 4, 2, 6);
  // No Update runs here, so the region that the acquisition works on is set by hand.
  p.m_SignalGen.m_CroppedRegion = p.m_SignalGen.m_ImageRegion;
  auto filter = TractsFilter::New();
  filter->SetParameters(p);
  auto image = itk::VectorImage<double, 3>::New();
  image->SetRegions(p.m_SignalGen.m_ImageRegion);
  image->SetVectorLength(6);
  image->Allocate();
  std::vector<itk::VectorImage<double, 3>::Pointer> images{image};
  const int before = omp_get_max_threads();
  omp_set_num_threads(4);
  // An exception that leaves an OpenMP parallel region ends the program. It has to be caught
  // inside the loop and thrown again after the threads have joined, still as the original type.
  EXPECT_THROW(filter->AcquireKspace(images), std::out_of_range);
  omp_set_num_threads(before);
}

TEST(TractsToDWIKspace, InputDwiUpsampledForRingingByCropping)
{
  auto p = DwiParameters(6, 6, 2, 2);
  p.m_SignalGen.m_AddRinging = true;
  p.m_SignalGen.m_ZeroRinging = 0;
  auto dwi = PatternDwi(6, 6, 2, 2);
  auto filter = RunFilter(p, nullptr, dwi);
  const std::string status = filter->GetStatusText();
  EXPECT_NE(status.find("Upsampling input diffusion-weighted image for Gibbs ringing simulation."), std::string::npos);
  EXPECT_NE(status.find("Simulating ringing artifacts by cropping high resolution inputs during k-space simulation"),
            std::string::npos);
  // Only the slice plane is doubled, from 6 x 6 to 12 x 12; the two slices stay. The output below
  // is back at the input size.
  EXPECT_EQ(filter->GetCompartmentImages().at(0)->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{12, 12, 2}}));
  EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{6, 6, 2}}));
  // the low frequencies survive the cropping: the mean signal stays
  double in = 0, out = 0;
  itk::ImageRegionConstIterator<ShortDwi> i(dwi, dwi->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<ShortDwi> j(filter->GetOutput(), filter->GetOutput()->GetLargestPossibleRegion());
  for (; !i.IsAtEnd(); ++i, ++j)
  {
    in += i.Get()[0];
    // Ringing shifts single voxels, so the sums of volume 0 are compared rather than voxels. The
    // mean sits at the centre of k-space, which the cropping keeps.
    out += j.Get()[0];
  }
  EXPECT_NEAR(out / in, 1.0, 0.05);
}
