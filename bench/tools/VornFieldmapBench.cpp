// Times the field-map generator filter:
//
//   VornFieldmapBench NX NY NZ THREADS SOURCES...
//
// For each number of sources: a map of NX x NY x NZ voxels (spacing 2 mm) with
// a gradient and the sources spread over the volume, run on THREADS work units
// (median of three runs). One line per source count: "fieldmap SOURCES
// seconds ns_per_voxel ns_per_voxel_source" (the last is 0 without sources);
// the filter's own log lines go to the same output.
#include "itkFieldmapGeneratorFilter.h"

#include <itkMultiThreaderBase.h>
#include <itkTimeProbe.h>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <vector>

int main(int argc, char *argv[])
{
  if (argc < 6)
  {
    std::cerr << "usage: VornFieldmapBench NX NY NZ THREADS SOURCES..." << std::endl;
    return 2;
  }
  using Filter = itk::FieldmapGeneratorFilter<itk::Image<double, 3>>;
  const unsigned long size[3] = {
      std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10)};
  const unsigned int threads = static_cast<unsigned int>(std::strtoul(argv[4], nullptr, 10));
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
  const double voxels = static_cast<double>(size[0]) * size[1] * size[2];

  for (int a = 5; a < argc; ++a)
  {
    const unsigned int sources = static_cast<unsigned int>(std::strtoul(argv[a], nullptr, 10));
    std::vector<vorn::Point<double, 3>> positions;
    for (unsigned int n = 0; n < sources; ++n)
    {
      vorn::Point<double, 3> p;
      for (unsigned int d = 0; d < 3; ++d)
        p[d] = 2.0 * size[d] * ((n * (d + 3) * 7919u) % 997u) / 997.0;
      positions.push_back(p);
    }
    std::vector<double> seconds;
    for (int run = 0; run < 3; ++run)
    {
      auto filter = Filter::New();
      Filter::SpacingType spacing;
      spacing.Fill(2.0);
      filter->SetSpacing(spacing);
      filter->SetOrigin(Filter::OriginType());
      Filter::MatrixType direction;
      direction.SetIdentity();
      filter->SetDirectionMatrix(direction);
      Filter::RegionType region;
      Filter::RegionType::SizeType regionSize = {{size[0], size[1], size[2]}};
      region.SetSize(regionSize);
      filter->SetImageRegion(region);
      filter->SetGradient(vnl_vector_fixed<double, 3>(0.5, -0.25, 0.1));
      filter->SetOffset(vnl_vector_fixed<double, 3>(1, 2, 3));
      filter->SetWorldPositions(positions);
      filter->SetHeights(std::vector<double>(sources, 100.0));
      filter->SetVariances(std::vector<double>(sources, 50.0));
      filter->SetNumberOfWorkUnits(threads);
      itk::TimeProbe probe;
      probe.Start();
      filter->Update();
      probe.Stop();
      seconds.push_back(probe.GetTotal());
    }
    std::sort(seconds.begin(), seconds.end());
    const double s = seconds[1];
    std::cout << "fieldmap " << sources << ' ' << std::setprecision(6) << s << ' ' << s * 1e9 / voxels << ' '
              << (sources > 0 ? s * 1e9 / (voxels * sources) : 0.0) << std::endl;
  }
  return 0;
}
