// The per-volume denoising of the denoising view, run without Qt on a DWI
// file (bench/denoising_bench.sh).
//
//   VornDenoisingBench <dwi> [threads]
//
// With 1 thread and with `threads` (default: all cores) it times, per volume:
// total variation (lambda 0.1; 1 and 10 iterations), the discrete Gaussian
// (variance 1) and non-local means (the form's defaults, first 3 volumes);
// then the nanoseconds per voxel and iteration of total variation on the full
// volume and on a quarter of it, the speed-up, whether 1 and all threads give
// bit-identical total-variation output, and the mean signal change per
// iteration. Every figure is one line "key value".
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiDenoising.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itkExtractImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkMultiThreaderBase.h>

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
  namespace dn = vorn::DwiDenoising;
  using Dwi = dn::DwiType;

  /** The filters' own lines ("Iteration k/n", log records) go nowhere while a run is timed. */
  class QuietStdout
  {
  public:
    QuietStdout() : m_Saved(std::cout.rdbuf(m_Sink.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(m_Saved); }

  private:
    std::ostringstream m_Sink;
    std::streambuf *m_Saved;
  };

  struct Run
  {
    Dwi::Pointer result;
    double seconds = 0;
  };

  Run Denoise(const Dwi *dwi, const dn::Parameters &parameters, unsigned int volumes)
  {
    QuietStdout quiet;
    const auto start = std::chrono::steady_clock::now();
    Run run;
    run.result = dn::DenoiseChannels(dwi, parameters, volumes);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
  }

  void SetThreads(unsigned int threads)
  {
    itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(std::max(threads, 1u));
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
  }

  /** Mean of (result - input) over the first `volumes` channels. */
  double MeanChange(const Dwi *input, const Dwi *result, unsigned int volumes)
  {
    double sum = 0;
    std::size_t count = 0;
    itk::ImageRegionConstIterator<Dwi> a(input, input->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Dwi> b(result, result->GetLargestPossibleRegion());
    for (; !a.IsAtEnd(); ++a, ++b)
      for (unsigned int k = 0; k < volumes; ++k, ++count)
        sum += double(b.Get()[k]) - double(a.Get()[k]);
    return count ? sum / double(count) : 0;
  }

  bool Identical(const Dwi *a, const Dwi *b)
  {
    const std::size_t values =
      a->GetLargestPossibleRegion().GetNumberOfPixels() * a->GetNumberOfComponentsPerPixel();
    if (b->GetLargestPossibleRegion() != a->GetLargestPossibleRegion() ||
        b->GetNumberOfComponentsPerPixel() != a->GetNumberOfComponentsPerPixel())
      return false;
    return std::equal(a->GetBufferPointer(), a->GetBufferPointer() + values, b->GetBufferPointer());
  }

  Dwi::Pointer Quarter(const Dwi *dwi)
  {
    // Half the extent along x and y: a quarter of the voxels.
    auto extract = itk::ExtractImageFilter<Dwi, Dwi>::New();
    Dwi::RegionType region = dwi->GetLargestPossibleRegion();
    region.SetSize(0, region.GetSize(0) / 2);
    region.SetSize(1, region.GetSize(1) / 2);
    extract->SetInput(dwi);
    extract->SetExtractionRegion(region);
    extract->SetDirectionCollapseToIdentity();
    extract->Update();
    return extract->GetOutput();
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc < 2 || argc > 3)
  {
    std::cerr << "usage: " << argv[0] << " <dwi> [threads]" << std::endl;
    return EXIT_FAILURE;
  }
  try
  {
    const unsigned int all = argc == 3 ? static_cast<unsigned int>(std::stoul(argv[2]))
                                       : std::max(1u, std::thread::hardware_concurrency());
    const vorn::PreferenceListReaderOptionsFunctor dwiReaders({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer image = vorn::IOUtil::Load<vorn::Image>(argv[1], &dwiReaders);
    if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
    {
      std::cerr << argv[1] << " is not a DWI" << std::endl;
      return EXIT_FAILURE;
    }
    Dwi::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
    const auto size = dwi->GetLargestPossibleRegion().GetSize();
    const unsigned int volumes = dwi->GetNumberOfComponentsPerPixel();
    const unsigned int timedVolumes = std::min(volumes, 10u);
    const unsigned int nlmVolumes = std::min(volumes, 3u);
    const double voxels = double(dwi->GetLargestPossibleRegion().GetNumberOfPixels());
    std::cout << std::fixed;
    std::cout << "size " << size[0] << "x" << size[1] << "x" << size[2] << "x" << volumes << "\n";
    std::cout << "threads " << all << "\n";
    std::cout << "timed_volumes " << timedVolumes << " nlm_volumes " << nlmVolumes << "\n";

    dn::Parameters tv1;
    dn::Parameters tv10;
    tv10.tvIterations = 10;
    dn::Parameters gauss;
    gauss.method = dn::DiscreteGaussian;
    dn::Parameters nlm;
    nlm.method = dn::NonLocalMeans;

    Dwi::Pointer quarter = Quarter(dwi);
    const double quarterVoxels = double(quarter->GetLargestPossibleRegion().GetNumberOfPixels());
    Dwi::Pointer tvOutput[2];
    double tvSeconds[2] = {0, 0};
    // All threads first: ITK's thread pool is made with the thread count of
    // its first use and does not grow for later filters.
    for (unsigned int pass = 0; pass < 2; ++pass)
    {
      const unsigned int threads = pass == 0 ? all : 1;
      SetThreads(threads);
      const std::string tag = "_t" + std::to_string(threads);
      const Run a = Denoise(dwi, tv1, timedVolumes);
      const Run b = Denoise(dwi, tv10, timedVolumes);
      const Run c = Denoise(dwi, gauss, timedVolumes);
      const Run d = Denoise(dwi, nlm, nlmVolumes);
      tvOutput[pass] = b.result;
      tvSeconds[pass] = b.seconds;
      std::cout << std::setprecision(4);
      std::cout << "tv1_s_per_volume" << tag << " " << a.seconds / timedVolumes << "\n";
      std::cout << "tv10_s_per_volume" << tag << " " << b.seconds / timedVolumes << "\n";
      std::cout << "gauss_s_per_volume" << tag << " " << c.seconds / timedVolumes << "\n";
      std::cout << "nlm_s_per_volume" << tag << " " << d.seconds / nlmVolumes << "\n";
      // Growth: 10 iterations on the full volume and on a quarter of it.
      const Run q = Denoise(quarter, tv10, timedVolumes);
      std::cout << std::setprecision(2);
      std::cout << "tv_ns_per_voxel_iteration_full" << tag << " "
                << b.seconds * 1e9 / (voxels * timedVolumes * 10) << "\n";
      std::cout << "tv_ns_per_voxel_iteration_quarter" << tag << " "
                << q.seconds * 1e9 / (quarterVoxels * timedVolumes * 10) << "\n";
      if (pass == 1)
      {
        std::cout << std::setprecision(4);
        std::cout << "tv_mean_change_1_iteration " << MeanChange(dwi, a.result, timedVolumes) << "\n";
        std::cout << "tv_mean_change_per_iteration_of_10 " << MeanChange(dwi, b.result, timedVolumes) / 10 << "\n";
      }
    }
    std::cout << std::setprecision(2) << "tv10_speedup " << tvSeconds[1] / tvSeconds[0] << "\n";
    std::cout << "tv_threads_identical " << (Identical(tvOutput[0], tvOutput[1]) ? "yes" : "no") << std::endl;
    return Identical(tvOutput[0], tvOutput[1]) ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
}
