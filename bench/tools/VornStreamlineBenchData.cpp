// Data and measures of the streamline tractography benchmark.
//
//   VornStreamlineBenchData phantom <folder>
//     writes dwi.nii.gz (100 x 100 x 60 voxels of 2 mm, 5 b0 and 60 directions
//     at b = 1000; tensor signal of a straight, a curved and two crossing
//     bundles with mild Rician noise, fixed seed) with dwi.bvals and dwi.bvecs
//     (FSL), seeds.nii.gz (exactly 20000 bundle voxels) and reference.nii.gz
//     (the grid, zeros).
//   VornStreamlineBenchData dice <a> <b>
//     prints the Dice coefficient of the non-zero voxels of two images of one grid.
#include "vornBenchFiles.h"
#include "vornBenchImages.h"
#include "vornBenchGradients.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIterator.h>
#include <itkNiftiImageIOFactory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace
{
  using Vec = std::array<double, 3>;
  const unsigned int Size[3] = {100, 100, 60};
  const double Spacing = 2.0;
  const unsigned int NumB0 = 5, NumDirections = 60, NumSeeds = 20000;
  const double BValue = 1000, S0 = 1000, NoiseSigma = 20; // SNR 50 in the b0 images
  const double Lambda1 = 1.7e-3, Lambda2 = 0.3e-3, Isotropic = 0.7e-3;
  const double TubeRadius = 5.5; // voxels

  Vec Normalised(const Vec &v)
  {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
  }

  /** The fiber directions at a voxel (voxel coordinates): none, one or two. */
  std::vector<Vec> Fibers(double x, double y, double z)
  {
    std::vector<Vec> fibers;
    // Straight bundle along x.
    if (x >= 10 && x <= 90 && std::hypot(y - 15, z - 15) <= TubeRadius)
      fibers.push_back({1, 0, 0});
    // Half ring of radius 30 around (50, 60) in the plane z = 15, on the side y >= 60.
    const double rho = std::hypot(x - 50, y - 60);
    if (y >= 60 && std::hypot(rho - 30, z - 15) <= TubeRadius)
      fibers.push_back(Normalised({-(y - 60), x - 50, 0}));
    // Two bundles crossing at right angles in the plane z = 45.
    if (x >= 10 && x <= 90 && std::hypot(y - 50, z - 45) <= TubeRadius)
      fibers.push_back({1, 0, 0});
    if (y >= 10 && y <= 90 && std::hypot(x - 50, z - 45) <= TubeRadius)
      fibers.push_back({0, 1, 0});
    return fibers;
  }

  template <typename TImage>
  typename TImage::Pointer MakeImage(unsigned int fourth = 0)
  {
    return vorn::bench::MakeImage<TImage>(Size, Spacing, fourth);
  }

  template <typename TImage>
  void Write(TImage *image, const std::string &path)
  {
    vorn::bench::WriteImage(image, path);
  }

  int Phantom(const std::string &folder)
  {
    // Gradient directions spread over a half sphere (golden spiral).
    std::vector<Vec> gradients(NumB0, Vec{0, 0, 0});
    for (unsigned int i = 0; i < NumDirections; ++i)
    {
      const double z = 1.0 - (i + 0.5) / NumDirections;
      const double r = std::sqrt(1 - z * z);
      const double phi = i * M_PI * (3.0 - std::sqrt(5.0));
      gradients.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    const unsigned int volumes = static_cast<unsigned int>(gradients.size());

    using DwiImage = itk::Image<short, 4>;
    using MaskImage = itk::Image<unsigned char, 3>;
    auto dwi = MakeImage<DwiImage>(volumes);
    auto seeds = MakeImage<MaskImage>();
    auto reference = MakeImage<MaskImage>();

    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, NoiseSigma);
    std::vector<itk::Index<3>> bundleVoxels;
    itk::Index<3> i;
    for (i[2] = 0; i[2] < Size[2]; ++i[2])
      for (i[1] = 0; i[1] < Size[1]; ++i[1])
        for (i[0] = 0; i[0] < Size[0]; ++i[0])
        {
          const std::vector<Vec> fibers = Fibers(i[0], i[1], i[2]);
          if (!fibers.empty())
            bundleVoxels.push_back(i);
          for (unsigned int v = 0; v < volumes; ++v)
          {
            const Vec &g = gradients[v];
            const double b = v < NumB0 ? 0.0 : BValue;
            double signal = 0;
            if (fibers.empty())
              signal = S0 * std::exp(-b * Isotropic);
            for (const Vec &e : fibers)
            {
              // g' D g with D = l2 I + (l1 - l2) e e'.
              const double c = g[0] * e[0] + g[1] * e[1] + g[2] * e[2];
              const double gg = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
              signal += S0 * std::exp(-b * (Lambda2 * gg + (Lambda1 - Lambda2) * c * c)) / fibers.size();
            }
            const double re = signal + noise(random), im = noise(random);
            const double value = std::sqrt(re * re + im * im);
            dwi->SetPixel({{i[0], i[1], i[2], v}}, static_cast<short>(std::min(32767.0, std::lround(value) * 1.0)));
          }
        }
    if (bundleVoxels.size() < NumSeeds)
    {
      std::cerr << "The bundles hold only " << bundleVoxels.size() << " voxels, fewer than " << NumSeeds << " seeds."
                << std::endl;
      return EXIT_FAILURE;
    }
    std::shuffle(bundleVoxels.begin(), bundleVoxels.end(), random);
    for (unsigned int s = 0; s < NumSeeds; ++s)
      seeds->SetPixel(bundleVoxels[s], 1);

    vorn::bench::WriteImage(dwi.GetPointer(), folder + "/dwi.nii.gz");
    vorn::bench::WriteImage(seeds.GetPointer(), folder + "/seeds.nii.gz");
    vorn::bench::WriteImage(reference.GetPointer(), folder + "/reference.nii.gz");

    // FSL side files: one b-value per volume, the directions as three rows, in
    // voxel axes with x negated where the voxel-to-world matrix has a positive
    // determinant (as FSL's bvecs are, and every reader of them undoes): the
    // signal above was made with g along the voxel axes, and written unflipped
    // the readers would see the curved bundle mirrored, across itself.
    std::ofstream bvals(folder + "/dwi.bvals"), bvecs(folder + "/dwi.bvecs");
    bvals.imbue(std::locale::classic());
    bvecs.imbue(std::locale::classic());
    for (unsigned int v = 0; v < volumes; ++v)
      bvals << (v < NumB0 ? 0 : static_cast<int>(BValue)) << (v + 1 < volumes ? " " : "\n");
    bvecs << std::setprecision(9);
    vorn::bench::WriteFslBvecs(bvecs, *dwi, gradients);
    if (!bvals || !bvecs)
    {
      std::cerr << "Cannot write the gradient files in " << folder << std::endl;
      return EXIT_FAILURE;
    }
    std::cout << bundleVoxels.size() << " bundle voxels, " << NumSeeds << " seeds" << std::endl;
    return EXIT_SUCCESS;
  }

  int Dice(const std::string &a, const std::string &b)
  {
    using Image = itk::Image<float, 3>;
    auto read = [](const std::string &path) {
      auto reader = itk::ImageFileReader<Image>::New();
      reader->SetFileName(path);
      reader->Update();
      return Image::Pointer(reader->GetOutput());
    };
    Image::Pointer first = read(a), second = read(b);
    if (first->GetLargestPossibleRegion().GetSize() != second->GetLargestPossibleRegion().GetSize())
    {
      std::cerr << a << " and " << b << " lie on different grids" << std::endl;
      return EXIT_FAILURE;
    }
    std::size_t inA = 0, inB = 0, both = 0;
    itk::ImageRegionConstIterator<Image> ia(first, first->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Image> ib(second, second->GetLargestPossibleRegion());
    for (; !ia.IsAtEnd(); ++ia, ++ib)
    {
      const bool pa = ia.Get() != 0, pb = ib.Get() != 0;
      inA += pa;
      inB += pb;
      both += pa && pb;
    }
    std::cout << std::fixed << std::setprecision(4) << (inA + inB ? 2.0 * both / (inA + inB) : 1.0) << std::endl;
    return EXIT_SUCCESS;
  }
} // namespace

int main(int argc, char *argv[])
{
  itk::NiftiImageIOFactory::RegisterOneFactory();
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "phantom" && argc == 3)
      return Phantom(argv[2]);
    if (mode == "dice" && argc == 4)
      return Dice(argv[2], argv[3]);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  std::cerr << "usage: " << argv[0] << " phantom <folder> | dice <image a> <image b>" << std::endl;
  return EXIT_FAILURE;
}
