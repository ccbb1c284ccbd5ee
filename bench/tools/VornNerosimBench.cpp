// The fiber stage of the diffusion simulation, timed at several thread counts.
//
//   VornNerosimBench <tracks.tck> <ref.nii.gz>
//
// Simulates the tractogram on the reference grid with k-space off: stick and
// tensor as fiber compartments, a ball as non-fiber compartment, 6 baselines
// and 30 directions at b = 1000, no noise, a constant seed. Each thread count
// runs once with the tractogram and once with an empty one on the same grid;
// the difference is the time of the fiber pass. Prints the time per volume,
// ns per segment and fiber compartment, the speed-up against one thread, and
// whether the one-thread and all-thread outputs are identical (exit 1 if not).
#include "itkTractsToDWIImageFilter.h"
#include "vornBenchGradients.h"
#include "vornBallModel.h"
#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornStickModel.h"
#include "vornTensorModel.h"

#include <itkImage.h>
#include <itkImageFileReader.h>

#include <omp.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

namespace
{
  using Filter = itk::TractsToDWIImageFilter<short>;

  vorn::NerosimParameters Parameters(const std::string &referencePath)
  {
    auto reader = itk::ImageFileReader<itk::Image<float, 3>>::New();
    reader->SetFileName(referencePath);
    reader->UpdateOutputInformation();
    auto *reference = reader->GetOutput();

    vorn::NerosimParameters p;
    p.m_SignalGen.m_ImageRegion = reference->GetLargestPossibleRegion();
    for (unsigned int a = 0; a < 3; ++a)
    {
      p.m_SignalGen.m_ImageSpacing[a] = static_cast<float>(reference->GetSpacing()[a]);
      p.m_SignalGen.m_ImageOrigin[a] = static_cast<float>(reference->GetOrigin()[a]);
    }
    p.m_SignalGen.m_ImageDirection = reference->GetDirection();
    p.SetGradienDirections(vorn::bench::SpiralGradients(6, 30));
    p.SetBvalue(1000);
    p.m_FiberModelList = {std::make_shared<vorn::StickModel<double>>(), std::make_shared<vorn::TensorModel<double>>()};
    p.m_NonFiberModelList = {std::make_shared<vorn::BallModel<double>>()};
    p.UpdateSignalModels();
    p.m_NoiseModel.reset();
    p.m_Misc.m_OutputPath = "";
    return p;
  }

  double Run(const vorn::NerosimParameters &p, vorn::FiberBundle *fibers, std::vector<short> *output)
  {
    auto filter = Filter::New();
    filter->SetFiberBundle(fibers);
    filter->SetParameters(p);
    filter->SetUseConstantRandSeed(true);
    // The filter's progress goes to standard output; the table below is what counts.
    std::streambuf *out = std::cout.rdbuf(nullptr);
    const auto start = std::chrono::steady_clock::now();
    filter->Update();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(out);
    if (output)
    {
      const auto *image = filter->GetOutput();
      const std::size_t n =
        image->GetLargestPossibleRegion().GetNumberOfPixels() * image->GetNumberOfComponentsPerPixel();
      output->assign(image->GetBufferPointer(), image->GetBufferPointer() + n);
    }
    return seconds;
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc != 3)
  {
    std::cerr << "usage: " << argv[0] << " <tracks.tck> <ref.nii.gz>" << std::endl;
    return 2;
  }
  try
  {
    const auto p = Parameters(argv[2]);
    auto fibers = vorn::IOUtil::Load<vorn::FiberBundle>(argv[1]);
    auto empty = vorn::FiberBundle::New(nullptr);
    const unsigned int volumes = p.m_SignalGen.GetNumVolumes();
    double segments = 0;
    vtkCellArray *lines = fibers->GetFiberPolyData()->GetLines();
    for (vtkIdType i = 0; i < lines->GetNumberOfCells(); ++i)
      segments += std::max<vtkIdType>(0, lines->GetCellSize(i) - 1);
    const std::size_t compartments = p.m_FiberModelList.size();
    std::printf("%u fibers, %.0f segments, %u volumes, %zu fiber compartments\n", fibers->GetNumFibers(), segments,
                volumes, compartments);

    const int all = omp_get_max_threads();
    std::vector<int> counts{1, 2, 4};
    if (all != 1 && all != 2 && all != 4)
      counts.push_back(all);
    std::vector<short> single, parallel;
    double oneThread = 0;
    std::printf("%8s %14s %14s %18s %9s\n", "threads", "run (s)", "fibers (s/vol)", "ns/seg/compartment", "speed-up");
    for (int threads : counts)
    {
      omp_set_num_threads(threads);
      // A fresh copy each run: the filter normalises the weights of its input.
      const double withFibers = Run(p, fibers->GetDeepCopy(), threads == 1 ? &single : threads == all ? &parallel : nullptr);
      const double without = Run(p, empty, nullptr);
      const double stage = std::max(0.0, withFibers - without);
      if (threads == 1)
        oneThread = stage;
      std::printf("%8d %14.2f %14.3f %18.1f %9.2f\n", threads, withFibers, stage / volumes,
                  1e9 * stage / (volumes * segments * compartments), stage > 0 ? oneThread / stage : 0.0);
    }
    if (all == 1)
      parallel = single;
    const bool identical = single == parallel;
    std::printf("1-thread and %d-thread outputs identical: %s\n", all, identical ? "yes" : "NO");
    return identical ? 0 : 1;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
