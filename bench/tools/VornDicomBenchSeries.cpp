// Writes synthetic diffusion DICOM series (Siemens, one file a slice) for the
// DICOM import benchmark:
//   VornDicomBenchSeries <folder> <series> <size> <slices> <volumes>
// Every series gets its own UID and the description dwi_<k>; one b = 0 volume,
// then directions spread over the sphere at b = 1000. Prints the file count.
#include "vornDiffusionDicomSeriesWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char *argv[])
{
  if (argc != 6)
  {
    std::fprintf(stderr, "usage: VornDicomBenchSeries <folder> <series> <size> <slices> <volumes>\n");
    return 2;
  }
  try
  {
    const int count = std::atoi(argv[2]);
    const unsigned int size = static_cast<unsigned int>(std::atoi(argv[3]));
    const unsigned int slices = static_cast<unsigned int>(std::atoi(argv[4]));
    const unsigned int volumes = static_cast<unsigned int>(std::atoi(argv[5]));
    if (count < 1 || size < 1 || slices < 1 || volumes < 2)
      throw std::invalid_argument("series, size and slices must be positive, volumes at least 2");
    std::size_t files = 0;
    for (int k = 0; k < count; ++k)
    {
      vorn::testing::DicomSeries series;
      series.size = size;
      series.slices = slices;
      series.seriesUid = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(k + 1);
      series.seriesDescription = "dwi_" + std::to_string(k);
      series.prefix = "s" + std::to_string(k);
      series.volumes = {{0, {}}};
      const double golden = M_PI * (3 - std::sqrt(5.0));
      const unsigned int directions = volumes - 1;
      for (unsigned int d = 0; d < directions; ++d)
      {
        const double z = 1 - (d + 0.5) / directions; // upper half sphere
        const double r = std::sqrt(1 - z * z);
        series.volumes.push_back({1000, {r * std::cos(golden * d), r * std::sin(golden * d), z}});
      }
      files += vorn::testing::WriteSeries(argv[1], series).size();
    }
    std::printf("%zu\n", files);
    return 0;
  }
  catch (const std::exception &e)
  {
    std::fprintf(stderr, "VornDicomBenchSeries: %s\n", e.what());
    return 1;
  }
}
