// Inputs of the IVIM and kurtosis fit benchmarks: block phantoms of known
// parameters, written as NRRD DWI and as NIfTI DWI with .bvals/.bvecs, with
// the true parameter maps as NIfTI. The same files on every run (fixed seed).
//
//   VornFitBenchPhantom ivim <dir>
//       64 x 64 x 16 voxels; b = 0 twice and 14 b-values from 10 to 1000, one
//       direction each (rotating over the axes); blocks of 8 x 8 x 2 voxels,
//       f 0.05-0.3 along x, D 0.0005-0.002 along y, D* 0.01-0.08 along z.
//       <dir>/ivim.nrrd, ivim.nii.gz (+ .bvals/.bvecs) noise-free;
//       ivim_noisy.nrrd, ivim_noisy.nii.gz Rician noise at SNR 50;
//       truth_f.nii.gz, truth_D.nii.gz, truth_Dstar.nii.gz.
//   VornFitBenchPhantom dki <dir>
//       96 x 96 x 48 voxels of 2 mm; 6 b = 0, 30 directions at b 1000 and at
//       b 2000; isotropic blocks of 8 voxels a side, D 0.0006-0.0015 along x,
//       K 0.3-1.2 along y; noise-free. <dir>/dki.nrrd, dki.nii.gz (+ .bvals,
//       .bvecs), truth_D.nii.gz, truth_K.nii.gz and interior.nii.gz (1 where a
//       voxel lies at least 2 voxels, 4 mm, inside its block).
//
// The IVIM model of these files: S/S0 = (1 - f) exp(-b D) + f exp(-b (D + D*)).
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using DwiType = itk::VectorImage<short, 3>;
  using MapType = itk::Image<float, 3>;
  constexpr double S0 = 10000;
  constexpr double Pi = 3.14159265358979323846;

  struct Volume
  {
    double b;
    Helper::GradientDirectionType direction;
  };

  MapType::Pointer NewMap(const itk::Size<3> &size, double spacing)
  {
    auto map = MapType::New();
    map->SetRegions(size);
    map->SetSpacing(spacing);
    map->Allocate(true);
    return map;
  }

  void WriteMap(const MapType *map, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<MapType>::New();
    writer->SetInput(map);
    writer->SetFileName(path);
    writer->Update();
  }

  /** Saves the DWI whose voxels hold S0 times signal(index, b) (plus noise
   *  when a generator is given) as <stem>.nrrd and <stem>.nii.gz. */
  void WriteDwi(const std::string &stem,
                const itk::Size<3> &size,
                double spacing,
                const std::vector<Volume> &volumes,
                const std::function<double(const itk::Index<3> &, double)> &signal,
                std::mt19937 *noise)
  {
    double reference = 0;
    for (const Volume &v : volumes)
      reference = std::max(reference, v.b);
    auto gradients = Helper::GradientDirectionsContainerType::New();
    for (const Volume &v : volumes)
      gradients->push_back(v.direction * std::sqrt(v.b / reference));

    auto dwi = DwiType::New();
    dwi->SetRegions(size);
    dwi->SetSpacing(spacing);
    dwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(volumes.size()));
    dwi->Allocate();
    std::normal_distribution<double> gauss(0.0, S0 / 50);
    itk::VariableLengthVector<short> pixel(static_cast<unsigned int>(volumes.size()));
    for (itk::ImageRegionIteratorWithIndex<DwiType> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      for (unsigned int c = 0; c < volumes.size(); ++c)
      {
        double value = S0 * signal(it.GetIndex(), volumes[c].b);
        if (noise)
          value = std::hypot(value + gauss(*noise), gauss(*noise));
        pixel[c] = static_cast<short>(std::min(32767.0, std::lround(value) * 1.0));
      }
      it.Set(pixel);
    }

    vorn::Image::Pointer image;
    vorn::CastToVornImage(dwi.GetPointer(), image);
    Helper::SetGradientContainer(image, gradients);
    Helper::SetReferenceBValue(image, static_cast<float>(reference));
    Helper::InitializeImage(image);
    vorn::IOUtil::Save(image, stem + ".nrrd", false);
    vorn::IOUtil::Save(image, vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_NAME(), stem + ".nii.gz", false, false);
  }

  /** Value i of n evenly spaced from low to high. */
  double Step(double low, double high, long i, long n)
  {
    return low + (high - low) * i / (n - 1);
  }

  void Ivim(const std::string &dir)
  {
    const itk::Size<3> size{{64, 64, 16}};
    const double bs[] = {10, 20, 30, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000};
    const Helper::GradientDirectionType axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<Volume> volumes{{0, {0, 0, 0}}, {0, {0, 0, 0}}};
    for (unsigned int i = 0; i < 14; ++i)
      volumes.push_back({bs[i], axes[i % 3]});

    auto f = [](const itk::Index<3> &i) { return Step(0.05, 0.3, i[0] / 8, 8); };
    auto d = [](const itk::Index<3> &i) { return Step(0.0005, 0.002, i[1] / 8, 8); };
    auto dStar = [](const itk::Index<3> &i) { return Step(0.01, 0.08, i[2] / 2, 8); };
    auto signal = [&](const itk::Index<3> &i, double b)
    { return (1 - f(i)) * std::exp(-b * d(i)) + f(i) * std::exp(-b * (d(i) + dStar(i))); };
    WriteDwi(dir + "/ivim", size, 1.0, volumes, signal, nullptr);
    std::mt19937 noise(20240917);
    WriteDwi(dir + "/ivim_noisy", size, 1.0, volumes, signal, &noise);

    const std::pair<const char *, std::function<double(const itk::Index<3> &)>> truths[] = {
        {"truth_f", f}, {"truth_D", d}, {"truth_Dstar", dStar}};
    for (const auto &truth : truths)
    {
      auto map = NewMap(size, 1.0);
      for (itk::ImageRegionIteratorWithIndex<MapType> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        it.Set(static_cast<float>(truth.second(it.GetIndex())));
      WriteMap(map, dir + "/" + truth.first + ".nii.gz");
    }
  }

  void Dki(const std::string &dir)
  {
    const itk::Size<3> size{{96, 96, 48}};
    std::vector<Volume> volumes(6, Volume{0, {0, 0, 0}});
    // 30 directions spread over the half sphere (Fibonacci spiral).
    for (double b : {1000.0, 2000.0})
      for (int i = 0; i < 30; ++i)
      {
        const double z = 1 - (i + 0.5) / 30;
        const double r = std::sqrt(1 - z * z);
        const double phi = i * Pi * (3 - std::sqrt(5.0));
        volumes.push_back({b, {r * std::cos(phi), r * std::sin(phi), z}});
      }
    auto d = [](const itk::Index<3> &i) { return Step(0.0006, 0.0015, i[0] / 8, 12); };
    auto k = [](const itk::Index<3> &i) { return Step(0.3, 1.2, i[1] / 8, 12); };
    auto signal = [&](const itk::Index<3> &i, double b)
    { return std::exp(-b * d(i) + b * b * d(i) * d(i) * k(i) / 6); };
    WriteDwi(dir + "/dki", size, 2.0, volumes, signal, nullptr);

    auto interior = [](const itk::Index<3> &i)
    {
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        const long p = i[axis] % 8;
        if (p < 2 || p > 5)
          return 0.0;
      }
      return 1.0;
    };
    const std::pair<const char *, std::function<double(const itk::Index<3> &)>> maps[] = {
        {"truth_D", d}, {"truth_K", k}, {"interior", interior}};
    for (const auto &m : maps)
    {
      auto map = NewMap(size, 2.0);
      for (itk::ImageRegionIteratorWithIndex<MapType> it(map, map->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        it.Set(static_cast<float>(m.second(it.GetIndex())));
      WriteMap(map, dir + "/" + m.first + ".nii.gz");
    }
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc != 3 || (std::string(argv[1]) != "ivim" && std::string(argv[1]) != "dki"))
  {
    std::cerr << "usage: VornFitBenchPhantom ivim|dki <dir>\n";
    return 2;
  }
  try
  {
    std::filesystem::create_directories(argv[2]);
    if (std::string(argv[1]) == "ivim")
      Ivim(argv[2]);
    else
      Dki(argv[2]);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
