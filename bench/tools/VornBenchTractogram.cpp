// Inputs and checks of the tract density benchmark.
//
//   VornBenchTractogram write <folder> [fibers]
//     writes <folder>/tracks.tck (smooth curved streamlines, 1 mm steps,
//     default 20000) and <folder>/ref.nii.gz (100 x 100 x 60 voxels of 2 mm)
//   VornBenchTractogram dice <a> <b>
//     prints the Dice coefficient of the voxels above 0 in two images on the
//     same grid
//
// Points are generated in the toolkit's (ITK, LPS) world frame of the
// reference image; the .tck file holds them in RAS, x and y negated.
#include "vornBenchFiles.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIterator.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using FloatImage = itk::Image<float, 3>;
  constexpr double Spacing = 2.0;
  constexpr unsigned int Size[3] = {100, 100, 60};

  void WriteReference(const std::string &path)
  {
    auto image = FloatImage::New();
    FloatImage::RegionType region;
    region.SetSize({{Size[0], Size[1], Size[2]}});
    image->SetRegions(region);
    image->SetSpacing(Spacing);
    image->Allocate(true);
    auto writer = itk::ImageFileWriter<FloatImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  /** A streamline that bends smoothly: its direction turns at a slowly
   *  changing rate; it ends when it leaves the volume or after 300 mm. */
  std::vector<std::array<float, 3>> Streamline(std::mt19937 &random)
  {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double extent[3] = {(Size[0] - 1) * Spacing, (Size[1] - 1) * Spacing, (Size[2] - 1) * Spacing};
    std::array<double, 3> p;
    for (int d = 0; d < 3; ++d)
      p[d] = extent[d] * (0.15 + 0.7 * unit(random));
    const double theta = std::acos(2 * unit(random) - 1);
    const double phi = 2 * M_PI * unit(random);
    std::array<double, 3> dir = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    // A fixed bending axis and a rate that varies along the track.
    std::array<double, 3> axis = {unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
    const double rate = 0.01 + 0.02 * unit(random);
    const double wobble = 2 * M_PI * unit(random);

    std::vector<std::array<float, 3>> points;
    for (int step = 0; step <= 300; ++step)
    {
      bool inside = true;
      for (int d = 0; d < 3; ++d)
        inside = inside && p[d] >= 0 && p[d] <= extent[d];
      if (!inside)
        break;
      points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
      // dir += angle * (axis x dir), renormalised: a turn of about `angle` radians per mm.
      const double angle = rate * std::sin(wobble + 0.02 * step);
      const std::array<double, 3> turn = {axis[1] * dir[2] - axis[2] * dir[1],
                                          axis[2] * dir[0] - axis[0] * dir[2],
                                          axis[0] * dir[1] - axis[1] * dir[0]};
      double norm = 0;
      for (int d = 0; d < 3; ++d)
      {
        dir[d] += angle * turn[d];
        norm += dir[d] * dir[d];
      }
      for (int d = 0; d < 3; ++d)
      {
        dir[d] /= std::sqrt(norm);
        p[d] += dir[d]; // 1 mm steps
      }
    }
    return points;
  }

  void WriteTracks(const std::string &path, unsigned int count)
  {
    std::mt19937 random(20000);
    vorn::bench::TckWriter tracks;
    unsigned int written = 0;
    while (written < count)
    {
      const auto points = Streamline(random);
      if (points.size() < 20)
        continue;
      for (const auto &p : points)
        tracks.AddPoint(-p[0], -p[1], p[2]);
      tracks.EndTrack();
      ++written;
    }
    tracks.Write(path);
  }

  double Dice(const std::string &a, const std::string &b)
  {
    auto read = [](const std::string &path)
    {
      auto reader = itk::ImageFileReader<FloatImage>::New();
      reader->SetFileName(path);
      reader->Update();
      return FloatImage::Pointer(reader->GetOutput());
    };
    FloatImage::Pointer first = read(a);
    FloatImage::Pointer second = read(b);
    if (first->GetLargestPossibleRegion().GetSize() != second->GetLargestPossibleRegion().GetSize())
      throw std::runtime_error("the images differ in size");
    itk::ImageRegionConstIterator<FloatImage> i(first, first->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<FloatImage> j(second, second->GetLargestPossibleRegion());
    double both = 0, inFirst = 0, inSecond = 0;
    for (; !i.IsAtEnd(); ++i, ++j)
    {
      const bool x = i.Get() > 0;
      const bool y = j.Get() > 0;
      both += x && y;
      inFirst += x;
      inSecond += y;
    }
    return inFirst + inSecond > 0 ? 2 * both / (inFirst + inSecond) : 1.0;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && (argc == 3 || argc == 4))
    {
      const std::string folder = argv[2];
      const unsigned int count = argc == 4 ? static_cast<unsigned int>(std::stoul(argv[3])) : 20000;
      WriteTracks(folder + "/tracks.tck", count);
      WriteReference(folder + "/ref.nii.gz");
      return EXIT_SUCCESS;
    }
    if (mode == "dice" && argc == 4)
    {
      std::cout << Dice(argv[2], argv[3]) << std::endl;
      return EXIT_SUCCESS;
    }
    std::cerr << "usage: " << argv[0] << " write <folder> [fibers] | dice <a> <b>" << std::endl;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
  }
  return EXIT_FAILURE;
}
