// Data and measures of the global tractography benchmark.
//
//   VornGibbsBenchData phantom <folder> [tiles]
//     writes dwi.nii.gz (40 x 40 x 10 voxels of 2 mm per tile; tiles 1, 2 or 4
//     lay the tile out 1 x 1, 2 x 1 or 2 x 2; 5 b0 and 60 directions at
//     b = 3000; stick-and-ball signal of two straight bundles crossing at 90
//     degrees and one curved bundle, mild Rician noise, fixed seed) with
//     dwi.bvals and dwi.bvecs (FSL: along the voxel axes, x negated where
//     the written grid's determinant asks for it), mask.nii.gz (white matter: the bundles),
//     bundle1..3.nii.gz (one mask per bundle), single.nii.gz and dirs.nii.gz
//     (voxels of one bundle and its direction, for a manual response).
//   VornGibbsBenchData measure <folder> <tractogram> <envelope>
//     prints the share of the tractogram's segments that run within 25 degrees
//     of a bundle direction of their voxel, then each bundle's coverage by the
//     binary envelope (an image of the phantom grid), then that share of the
//     segments within each bundle (a tractogram can cover a bundle with
//     segments that run across it).
#include "vornBenchImages.h"
#include "vornBenchGradients.h"
#include "vornFiberBundle.h"
#include "vornIOUtil.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <vtkPolyData.h>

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
  const int Tile[3] = {40, 40, 10};
  const double Spacing = 2.0;
  const int B0Count = 5, DirectionCount = 60;
  const double B = 3000, S0 = 1000, Sigma = 25; // SNR 40 in the b0 images
  const double Parallel = 1.7e-3, Perpendicular = 0.2e-3, Free = 0.8e-3;

  struct Bundle
  {
    int id;
    Vec direction;
  };

  /** The bundles at a voxel (voxel coordinates, repeated every tile). */
  std::vector<Bundle> BundlesAt(double x, double y, double z)
  {
    x = std::fmod(x, Tile[0]);
    y = std::fmod(y, Tile[1]);
    std::vector<Bundle> found;
    if (x >= 2 && x <= 37 && std::hypot(y - 14, z - 4.5) <= 3)
      found.push_back({1, {1, 0, 0}});
    if (y >= 2 && y <= 37 && std::hypot(x - 14, z - 4.5) <= 3)
      found.push_back({2, {0, 1, 0}});
    const double rho = std::hypot(x - 38, y - 38);
    if (x < 38 && y < 38 && std::hypot(rho - 13, z - 4.5) <= 2.5 && rho > 0)
      found.push_back({3, {(y - 38) / rho, -(x - 38) / rho, 0}});
    return found;
  }

  int WritePhantom(const std::string &folder, int tiles)
  {
    const int size[3] = {Tile[0] * (tiles >= 2 ? 2 : 1), Tile[1] * (tiles >= 4 ? 2 : 1), Tile[2]};
    std::vector<Vec> g(B0Count, Vec{0, 0, 0});
    for (int k = 0; k < DirectionCount; ++k)
    {
      // Directions of a Fibonacci half sphere.
      const double z = 1 - (k + 0.5) / DirectionCount;
      const double phi = k * M_PI * (3 - std::sqrt(5.0));
      g.push_back({std::sqrt(1 - z * z) * std::cos(phi), std::sqrt(1 - z * z) * std::sin(phi), z});
    }
    const unsigned int volumes = static_cast<unsigned int>(g.size());
    using Dwi = itk::Image<short, 4>;
    using Mask = itk::Image<unsigned char, 3>;
    using Dirs = itk::Image<float, 4>;
    auto dwi = vorn::bench::MakeImage<Dwi>(size, Spacing, volumes);
    auto dirs = vorn::bench::MakeImage<Dirs>(size, Spacing, 3);
    auto wm = vorn::bench::MakeImage<Mask>(size, Spacing), single = vorn::bench::MakeImage<Mask>(size, Spacing);
    std::vector<Mask::Pointer> bundles;
    for (int b = 0; b < 3; ++b)
      bundles.push_back(vorn::bench::MakeImage<Mask>(size, Spacing));

    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, Sigma);
    itk::Index<3> i;
    for (i[2] = 0; i[2] < size[2]; ++i[2])
      for (i[1] = 0; i[1] < size[1]; ++i[1])
        for (i[0] = 0; i[0] < size[0]; ++i[0])
        {
          const std::vector<Bundle> here = BundlesAt(i[0], i[1], i[2]);
          for (const Bundle &b : here)
          {
            wm->SetPixel(i, 1);
            bundles[b.id - 1]->SetPixel(i, 1);
          }
          if (here.size() == 1)
          {
            single->SetPixel(i, 1);
            for (unsigned int c = 0; c < 3; ++c)
              dirs->SetPixel({{i[0], i[1], i[2], c}}, static_cast<float>(here[0].direction[c]));
          }
          for (unsigned int v = 0; v < volumes; ++v)
          {
            const double b = v < B0Count ? 0 : B;
            double signal = here.empty() ? S0 * std::exp(-b * Free) : 0;
            for (const Bundle &bundle : here)
            {
              const double c = g[v][0] * bundle.direction[0] + g[v][1] * bundle.direction[1] +
                               g[v][2] * bundle.direction[2];
              signal += S0 * std::exp(-b * (Perpendicular + (Parallel - Perpendicular) * c * c)) / here.size();
            }
            const double re = signal + noise(random), im = noise(random);
            dwi->SetPixel({{i[0], i[1], i[2], v}}, static_cast<short>(std::lround(std::hypot(re, im))));
          }
        }
    vorn::bench::WriteImage(dwi.GetPointer(), folder + "/dwi.nii.gz");
    vorn::bench::WriteImage(dirs.GetPointer(), folder + "/dirs.nii.gz");
    vorn::bench::WriteImage(wm.GetPointer(), folder + "/mask.nii.gz");
    vorn::bench::WriteImage(single.GetPointer(), folder + "/single.nii.gz");
    for (int b = 0; b < 3; ++b)
      vorn::bench::WriteImage(bundles[b].GetPointer(), folder + "/bundle" + std::to_string(b + 1) + ".nii.gz");

    std::ofstream bvals(folder + "/dwi.bvals"), bvecs(folder + "/dwi.bvecs");
    bvals.imbue(std::locale::classic());
    bvecs.imbue(std::locale::classic());
    bvecs << std::setprecision(9);
    for (unsigned int v = 0; v < volumes; ++v)
      bvals << (v < B0Count ? 0 : static_cast<int>(B)) << (v + 1 < volumes ? " " : "\n");
    // The signal above was made with g along the voxel axes; FSL's bvecs
    // negate x where the voxel-to-world matrix has a positive determinant
    // (this grid's does), and every reader of them undoes that. Written
    // unflipped, the readers see the bundles mirrored in x: the straight ones
    // along the axes are unchanged, the curved one's directions run across
    // it in its middle.
    vorn::bench::WriteFslBvecs(bvecs, *dwi, g);
    if (!bvals || !bvecs)
    {
      std::cerr << "Cannot write the gradient files in " << folder << std::endl;
      return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
  }

  int Measure(const std::string &folder, const std::string &tractogram, const std::string &envelopePath)
  {
    using Image = itk::Image<float, 3>;
    auto read = [](const std::string &path) {
      auto reader = itk::ImageFileReader<Image>::New();
      reader->SetFileName(path);
      reader->Update();
      return Image::Pointer(reader->GetOutput());
    };
    const Image::Pointer envelope = read(envelopePath);
    auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(tractogram);
    if (bundle.IsNull())
    {
      std::cerr << tractogram << " holds no tractogram" << std::endl;
      return EXIT_FAILURE;
    }
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    std::size_t segments = 0, aligned = 0;
    std::size_t bundleSegments[3] = {0, 0, 0}, bundleAligned[3] = {0, 0, 0};
    for (vtkIdType cell = 0; cell < fibers->GetNumberOfCells(); ++cell)
    {
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      fibers->GetCellPoints(cell, count, ids);
      for (vtkIdType k = 1; k < count; ++k)
      {
        const double *a = fibers->GetPoint(ids[k - 1]);
        Vec p{a[0], a[1], a[2]};
        const double *b = fibers->GetPoint(ids[k]);
        Vec s{b[0] - p[0], b[1] - p[1], b[2] - p[2]};
        const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        if (length <= 0)
          continue;
        ++segments;
        // The voxel of the segment's middle (world = index * spacing).
        const int x = static_cast<int>(std::lround((p[0] + 0.5 * s[0]) / Spacing));
        const int y = static_cast<int>(std::lround((p[1] + 0.5 * s[1]) / Spacing));
        const int z = static_cast<int>(std::lround((p[2] + 0.5 * s[2]) / Spacing));
        // A segment belongs to the bundle of its voxel it runs closest to (in a
        // crossing, one of the two), and runs along it within 25 degrees or not.
        const std::vector<Bundle> here = BundlesAt(x, y, z);
        const Bundle *closest = nullptr;
        double best = -1;
        for (const Bundle &bundle : here)
        {
          const double cosine =
            std::abs(s[0] * bundle.direction[0] + s[1] * bundle.direction[1] + s[2] * bundle.direction[2]) / length;
          if (cosine > best)
          {
            best = cosine;
            closest = &bundle;
          }
        }
        const bool along = closest != nullptr && best >= std::cos(25 * M_PI / 180);
        aligned += along;
        if (closest != nullptr)
        {
          ++bundleSegments[closest->id - 1];
          bundleAligned[closest->id - 1] += along;
        }
      }
    }
    std::cout << std::fixed << std::setprecision(4) << (segments ? double(aligned) / segments : 0.0);
    for (int b = 1; b <= 3; ++b)
    {
      const Image::Pointer mask = read(folder + "/bundle" + std::to_string(b) + ".nii.gz");
      std::size_t inside = 0, covered = 0;
      const std::size_t n = mask->GetLargestPossibleRegion().GetNumberOfPixels();
      if (envelope->GetLargestPossibleRegion().GetNumberOfPixels() != n)
      {
        std::cerr << envelopePath << " lies on another grid" << std::endl;
        return EXIT_FAILURE;
      }
      for (std::size_t v = 0; v < n; ++v)
        if (mask->GetBufferPointer()[v] != 0)
        {
          ++inside;
          covered += envelope->GetBufferPointer()[v] != 0;
        }
      std::cout << " " << (inside ? double(covered) / inside : 0.0);
    }
    for (int b = 0; b < 3; ++b)
      std::cout << " " << (bundleSegments[b] ? double(bundleAligned[b]) / bundleSegments[b] : 0.0);
    std::cout << std::endl;
    return EXIT_SUCCESS;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "phantom" && (argc == 3 || argc == 4))
    {
      const int tiles = argc == 4 ? std::atoi(argv[3]) : 1;
      if (tiles == 1 || tiles == 2 || tiles == 4)
        return WritePhantom(argv[2], tiles);
    }
    if (mode == "measure" && argc == 5)
      return Measure(argv[2], argv[3], argv[4]);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  std::cerr << "usage: " << argv[0] << " phantom <folder> [1|2|4] | measure <folder> <tractogram> <envelope>"
            << std::endl;
  return EXIT_FAILURE;
}
