// The k-space acquisition of the diffusion simulation.
//
//   VornKspaceBench write <folder>   curved bundles (bundles.fib) through 64 x 64 x 40
//                                    voxels of 2 mm and coils1.nsx, coils4.nsx: stick
//                                    + ball, 6 b0 + 30 directions at b = 1000, EPI,
//                                    relaxation, noise, k-space on
//   VornKspaceBench slices           one slice job (k-space filter + inverse DFT,
//                                    two compartments, relaxation, one work unit) at
//                                    in-plane sizes 32 ... 128 by FFT and by direct
//                                    sums: ms per slice per coil, the log-log growth
//                                    between sizes and the largest path difference
//                                    (relative to the slice's largest sample); exit 1
//                                    when the paths differ by more than 1e-4
#include "itkDftImageFilter.h"
#include "itkKspaceImageFilter.h"
#include "vornBallModel.h"
#include "vornBenchGradients.h"
#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornNerosimParameters.h"
#include "vornStickModel.h"

#include <itkImageRegionIterator.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
  using Complex = std::complex<float>;
  using Kspace = itk::Image<Complex, 2>;
  using Slice = itk::Image<float, 2>;

  // Both modes build their acquisition here, so they differ only in grid size, coil count and what
  // the caller overrides afterwards.
  vorn::NerosimParameters Parameters(unsigned int nx, unsigned int ny, unsigned int nz, unsigned int coils)
  {
    vorn::NerosimParameters p;
    auto &s = p.m_SignalGen;
    itk::ImageRegion<3> region;
    region.SetSize({{nx, ny, nz}});
    s.m_ImageRegion = region;
    s.m_CroppedRegion = region;
    s.m_ImageSpacing.Fill(2);
    s.m_ImageDirection.SetIdentity();
    p.SetGradienDirections(vorn::bench::SpiralGradients(6, 30));
    p.SetBvalue(1000);
    p.m_FiberModelList = {std::make_shared<vorn::StickModel<double>>()};
    p.m_NonFiberModelList = {std::make_shared<vorn::BallModel<double>>()};
    // Comes after the gradients, the b-value and both model lists, so that it works on the final
    // ones.
    p.UpdateSignalModels();
    s.m_SimulateKspace = true;
    s.m_DoSimulateRelaxation = true;
    s.m_AcquisitionType = vorn::SignalGenerationParameters::EpiSingleShot;
    s.m_NumberOfCoils = coils;
    s.m_CoilSensitivityProfile = vorn::SignalGenerationParameters::CoilExponential;
    s.m_NoiseVariance = 20;
    s.m_tEcho = 200; // long enough for a 128-line EPI readout
    p.m_Misc.m_DoAddNoise = true;
    p.m_NoiseModel.reset();
    return p;
  }

  int Write(const std::string &folder)
  {
    // arcs in the x-y plane at several depths, through the middle of the 128 x 128 x 80 mm box
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The fixed seed makes repeated runs of one build write the same bundles.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-6, 6);
    for (int bundle = 0; bundle < 3; ++bundle)
      for (int f = 0; f < 300; ++f)
      {
        // The radii centre on 30, 42 and 54 mm, each varied by up to 3 mm. With the depths of 20,
        // 40 and 60 mm, their jitter of 6 and the wave of 8, z stays within 6 to 74 mm, inside the
        // 80 mm box.
        const double radius = 30 + 12 * bundle + jitter(random) * 0.5;
        const double z = 20 + 20 * bundle + jitter(random);
        const double cx = 64 + jitter(random), cy = 20 + 10 * bundle;
        std::vector<vtkIdType> ids;
        // The arc runs from 27 to 153 degrees in 110 points. Even at the largest radius, 57 mm,
        // neighbouring points are about 1.2 mm apart, less than a voxel.
        for (double t = 0.15 * M_PI; t <= 0.85 * M_PI; t += 0.02)
          ids.push_back(points->InsertNextPoint(cx + radius * std::cos(t), cy + radius * std::sin(t),
                                                z + 8 * std::sin(2 * t)));
        lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
      }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    vorn::IOUtil::Save(vorn::FiberBundle::New(polyData.GetPointer()), folder + "/bundles.fib", false);
    // The two parameter files differ only in the coil count, so their runs can be compared
    // directly.
    for (unsigned int coils : {1u, 4u})
    {
      auto p = Parameters(64, 64, 40, coils);
      p.m_Misc.m_OutputPath = folder + "/";
      p.SaveParameters(folder + "/coils" + std::to_string(coils) + ".nsx");
    }
    return 0;
  }

  // Result of one job. The smart pointers keep both images alive after the filters that made them
  // are gone.
  struct SliceRun
  {
    double seconds;
    Kspace::Pointer image;
    Kspace::Pointer kspace;
  };

  // Runs the k-space filter and then the inverse DFT, with the same fft choice in both, so a job
  // is either all FFT or all direct sums. The time also includes creating and setting up the
  // filters. The k-space filter is given the address of p, which must outlive the call.
  SliceRun Job(vorn::NerosimParameters &p, const std::vector<Slice::Pointer> &slices, bool fft)
  {
    const auto start = std::chrono::steady_clock::now();
    auto kspace = itk::KspaceImageFilter<float>::New();
    kspace->SetParameters(&p);
    kspace->SetCompartmentImages(slices);
    // One relaxation entry per compartment image; Slices passes two, so a further compartment
    // needs a further T2 and T1 value.
    kspace->SetT2Values({90, 2000});
    kspace->SetT1Values({0, 0});
    // The same seed for each job, so that random draws do not tell the two paths apart.
    kspace->SetRandomSeed(3);
    kspace->SetNumberOfWorkUnits(1);
    kspace->SetUseFft(fft);
    kspace->Update();
    auto dft = itk::DftImageFilter<float>::New();
    dft->SetInput(kspace->GetOutput());
    dft->SetNumberOfWorkUnits(1);
    dft->SetUseFft(fft);
    dft->Update();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, dft->GetOutput(), kspace->GetOutput()};
  }

  double Largest(Kspace *image)
  {
    double largest = 0;
    for (itk::ImageRegionConstIterator<Kspace> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      largest = std::max(largest, static_cast<double>(std::abs(it.Get())));
    return largest;
  }

  // Largest magnitude of the complex difference, so phase errors count as well. Only i is tested
  // for the end, so both images must cover the same number of pixels.
  double Difference(Kspace *a, Kspace *b)
  {
    double difference = 0;
    itk::ImageRegionConstIterator<Kspace> i(a, a->GetLargestPossibleRegion()), j(b, b->GetLargestPossibleRegion());
    for (; !i.IsAtEnd(); ++i, ++j)
      difference = std::max(difference, static_cast<double>(std::abs(i.Get() - j.Get())));
    return difference;
  }

  int Slices()
  {
    std::printf("%6s %14s %14s %9s %12s %12s %14s %14s\n", "size", "direct ms", "fft ms", "speed-up", "growth dir",
                "growth fft", "k-space diff", "image diff");
    double previousDirect = 0, previousFft = 0, previousSize = 0;
    bool agree = true;
    // One slice and one coil per size, which makes the job time the time per slice per coil.
    for (unsigned int n : {32u, 48u, 64u, 96u, 128u})
    {
      auto p = Parameters(n, n, 1, 1);
      p.m_Misc.m_DoAddNoise = false; // the paths share the noise; leave it out of the comparison
      std::mt19937 random(n);
      std::uniform_real_distribution<float> value(0, 100);
      std::vector<Slice::Pointer> slices;
      for (int c = 0; c < 2; ++c)
      {
        auto slice = Slice::New();
        slice->SetRegions(itk::ImageRegion<2>({{0, 0}}, {{n, n}}));
        slice->Allocate();
        for (itk::ImageRegionIterator<Slice> it(slice, slice->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
          it.Set(value(random));
        slices.push_back(slice);
      }
      // The slow direct path is repeated only at 32 and 48; the FFT path runs five times at each
      // size. The fastest run is kept, as it is the least disturbed by other load.
      const int repeats = n <= 48 ? 3 : 1;
      // The huge start time lets the first job replace the entry, so the null images are gone
      // before the comparison.
      SliceRun direct{1e300, nullptr, nullptr}, fast{1e300, nullptr, nullptr};
      for (int r = 0; r < repeats; ++r)
      {
        auto d = Job(p, slices, false);
        if (d.seconds < direct.seconds)
          direct = d;
      }
      for (int r = 0; r < 5; ++r)
      {
        auto f = Job(p, slices, true);
        if (f.seconds < fast.seconds)
          fast = f;
      }
      // Relative to the largest direct sample, not pixel by pixel, so samples near zero do not
      // inflate the result: a difference of 0.1 against a peak of 5000 gives 2e-5 and passes.
      const double kspaceDifference = Difference(direct.kspace, fast.kspace) / Largest(direct.kspace);
      const double imageDifference = Difference(direct.image, fast.image) / Largest(direct.image);
      // Once false it stays false, yet the remaining sizes are still measured and printed.
      agree = agree && kspaceDifference <= 1e-4 && imageDifference <= 1e-4;
      // Exponent e in time ~ n^e between two neighbouring sizes. If 32 takes 8 ms and 48 takes 27
      // ms, log(3.375) / log(1.5) gives 3. The first size has no predecessor and prints 0.
      auto growth = [&](double now, double before) {
        return previousSize > 0 ? std::log(now / before) / std::log(n / previousSize) : 0.0;
      };
      std::printf("%6u %14.2f %14.3f %9.0f %12.2f %12.2f %14.2e %14.2e\n", n, 1e3 * direct.seconds, 1e3 * fast.seconds,
                  direct.seconds / fast.seconds, growth(direct.seconds, previousDirect), growth(fast.seconds, previousFft),
                  kspaceDifference, imageDifference);
      // Updated only after the row is printed, because growth reads previousSize by reference when
      // it is called.
      previousDirect = direct.seconds;
      previousFft = fast.seconds;
      previousSize = n;
    }
    std::printf("paths agree within 1e-4: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    if (argc == 3 && std::string(argv[1]) == "write")
      return Write(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "slices")
      return Slices();
    // Wrong arguments give 2; exit code 1 stands for an exception as well as for paths that
    // disagree.
    std::cerr << "usage: " << argv[0] << " write <folder> | slices" << std::endl;
    return 2;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
