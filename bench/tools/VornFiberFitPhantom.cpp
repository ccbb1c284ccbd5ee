// Inputs and checks of the fiber weight fit benchmark.
//
//   VornFiberFitPhantom write <folder>
//     a 60 x 60 x 30 grid of 2 mm voxels with three bundles of true fiber
//     densities 1 : 2 : 3 (a bundle along x and one along y that cross at 90
//     degrees, and a curved one in a slab of its own):
//       <folder>/tracts.tck    20000 streamlines, drawn equally from the bundles
//       <folder>/peaks.nrrd    one peak per bundle present, length = density
//       <folder>/fod.nii.gz    order-8 SH in the peer's convention, lobe
//                              amplitude proportional to the density
//       <folder>/truth.nii.gz  the true density map (sum over the bundles)
//   VornFiberFitPhantom evaluate <folder> <weights>
//     for a weight file (one weight per streamline, in track order): the
//     length-weighted mean weight of each bundle relative to the first
//     ("ratios 1 : a : b", true 1 : 2 : 3) and the Pearson correlation of the
//     weighted density map with the truth ("density correlation r")
//   VornFiberFitPhantom correlate <weights> <weights>
//     the Pearson correlation of two weight files
//
// The images are rasterised from the streamlines (each step of 1 mm adds
// its bundle's density to the voxel of its midpoint), so that they are what
// the streamlines with their true weights explain. All bundles run in axial
// planes, so their directions do not depend on the
// handedness of the world frame nor on the sign convention of the SH basis
// for odd m. Points are generated in the toolkit's (LPS) world frame; the
// .tck file holds them in RAS, x and y negated.
#include "vornBenchFiles.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <vnl/algo/vnl_svd.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  constexpr double Spacing = 2.0;
  constexpr unsigned int Size[3] = {60, 60, 30};
  constexpr unsigned int NumStreamlines = 20000;
  constexpr double Density[3] = {1, 2, 3};
  constexpr int Order = 8;
  constexpr unsigned int NumCoefficients = (Order + 1) * (Order + 2) / 2;
  constexpr double Pi = 3.14159265358979323846;

  using Vec3 = std::array<double, 3>;
  using Track = std::vector<Vec3>;

  // Bundle 0 along x and bundle 1 along y share the slab z in [24, 44] mm
  // and cross where x, y in [50, 70] mm; bundle 2 is a quarter arc of radius
  // 60 to 80 mm around (0, 0) in the slab z in [2, 22] mm: all three have
  // cross-sections of 20 x 20 mm, so that equal numbers of streamlines make
  // mean weights in the ratio of the densities.
  constexpr double CrossLow = 50, CrossHigh = 70, SlabLow = 24, SlabHigh = 44;
  constexpr double ArcInner = 60, ArcOuter = 80, ArcLow = 2, ArcHigh = 22;
  constexpr double Start = 4, End = 114;

  /** Streamline k of bundle k % 3, in 1 mm steps. */
  Track Streamline(unsigned int k, std::mt19937 &random)
  {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Track track;
    const int bundle = k % 3;
    if (bundle < 2)
    {
      const double across = CrossLow + (CrossHigh - CrossLow) * unit(random);
      const double z = SlabLow + (SlabHigh - SlabLow) * unit(random);
      for (double s = Start; s <= End + 1e-9; s += 1.0)
        track.push_back(bundle == 0 ? Vec3{s, across, z} : Vec3{across, s, z});
    }
    else
    {
      const double r = ArcInner + (ArcOuter - ArcInner) * unit(random);
      const double z = ArcLow + (ArcHigh - ArcLow) * unit(random);
      const unsigned int steps = static_cast<unsigned int>(std::ceil(r * Pi / 2));
      for (unsigned int i = 0; i <= steps; ++i)
      {
        const double t = Pi / 2 * i / steps;
        track.push_back({r * std::cos(t), r * std::sin(t), z});
      }
    }
    return track;
  }

  std::vector<Track> AllStreamlines()
  {
    std::mt19937 random(36);
    std::vector<Track> tracks;
    for (unsigned int k = 0; k < NumStreamlines; ++k)
      tracks.push_back(Streamline(k, random));
    return tracks;
  }

  void WriteTracks(const std::vector<Track> &tracks, const std::string &path)
  {
    vorn::bench::TckWriter writer;
    for (const Track &track : tracks)
    {
      for (const Vec3 &p : track)
        writer.AddPoint(static_cast<float>(-p[0]), static_cast<float>(-p[1]), static_cast<float>(p[2]));
      writer.EndTrack();
    }
    writer.Write(path);
  }

  template <typename TImage>
  typename TImage::Pointer Grid(unsigned int components = 0)
  {
    auto image = TImage::New();
    typename TImage::RegionType region;
    for (unsigned int d = 0; d < 3; ++d)
      region.SetSize(d, Size[d]);
    if (TImage::ImageDimension == 4)
      region.SetSize(3, components);
    image->SetRegions(region);
    image->SetSpacing(Spacing);
    image->Allocate(true);
    return image;
  }

  constexpr std::size_t NumVoxels = std::size_t(Size[0]) * Size[1] * Size[2];
  /** Streamlines per mm^2 of a bundle's 20 x 20 mm cross-section, per mm^3 of a voxel. */
  constexpr double StreamlineScale = 400.0 / (NumStreamlines / 3.0) / (Spacing * Spacing * Spacing);

  /** Calls visit(k, voxel, length, direction) for every 1 mm step of every
   *  streamline k whose midpoint lies in the grid, voxel the linear index of
   *  the voxel of the midpoint. */
  template <typename TVisit>
  void ForEachStep(const std::vector<Track> &tracks, TVisit &&visit)
  {
    for (std::size_t k = 0; k < tracks.size(); ++k)
      for (std::size_t i = 0; i + 1 < tracks[k].size(); ++i)
      {
        const Vec3 &p = tracks[k][i], &q = tracks[k][i + 1];
        const Vec3 step = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double length = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
        std::size_t voxel = 0;
        bool inside = true;
        for (int d = 2; d >= 0; --d)
        {
          const long v = std::lround((p[d] + q[d]) / 2 / Spacing);
          inside = inside && v >= 0 && v < static_cast<long>(Size[d]);
          voxel = voxel * Size[d] + static_cast<std::size_t>(std::max(0l, v));
        }
        if (inside)
          visit(k, voxel, length, Vec3{step[0] / length, step[1] / length, step[2] / length});
      }
  }

  /** The real orthonormal SH basis of the peer: index l (l + 1) / 2 + m for
   *  even l; sqrt(2) N P_l^|m| sin(|m| phi) for m < 0, N P_l^0 for m = 0,
   *  sqrt(2) N P_l^m cos(m phi) for m > 0. */
  vnl_vector<double> ShBasis(const Vec3 &u)
  {
    const double theta = std::acos(std::max(-1.0, std::min(1.0, u[2])));
    const double phi = std::atan2(u[1], u[0]);
    vnl_vector<double> row(NumCoefficients);
    for (int l = 0; l <= Order; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        const int a = std::abs(m);
        const double norm =
            std::sqrt((2 * l + 1) / (4 * Pi) * std::exp(std::lgamma(l - a + 1) - std::lgamma(l + a + 1)));
        const double legendre = norm * std::assoc_legendre(l, a, std::cos(theta));
        double value = legendre;
        if (m < 0)
          value = std::sqrt(2.0) * legendre * std::sin(a * phi);
        else if (m > 0)
          value = std::sqrt(2.0) * legendre * std::cos(a * phi);
        row[l * (l + 1) / 2 + m] = value;
      }
    return row;
  }

  /** Least-squares order-8 coefficients of functions sampled on a spiral. */
  class ShFitter
  {
  public:
    ShFitter()
    {
      const unsigned int n = 300;
      vnl_matrix<double> basis(n, NumCoefficients);
      for (unsigned int i = 0; i < n; ++i)
      {
        const double z = 1.0 - (2.0 * i + 1.0) / n, r = std::sqrt(1.0 - z * z);
        const double phi = i * Pi * (3.0 - std::sqrt(5.0));
        m_Directions.push_back({r * std::cos(phi), r * std::sin(phi), z});
        basis.set_row(i, ShBasis(m_Directions.back()));
      }
      m_Pseudoinverse = vnl_svd<double>(basis).pinverse();
    }

    /** A sum of sharp lobes (u . e)^8, scaled by the densities. */
    vnl_vector<double> Fit(const std::vector<std::pair<double, Vec3>> &lobes) const
    {
      vnl_vector<double> samples(m_Directions.size(), 0.0);
      for (unsigned int i = 0; i < m_Directions.size(); ++i)
        for (const auto &[density, e] : lobes)
        {
          const Vec3 &u = m_Directions[i];
          samples[i] += density * std::pow(u[0] * e[0] + u[1] * e[1] + u[2] * e[2], 8);
        }
      return m_Pseudoinverse * samples;
    }

  private:
    std::vector<Vec3> m_Directions;
    vnl_matrix<double> m_Pseudoinverse;
  };

  /** The images are rasterised from the streamlines themselves, each
   *  carrying its bundle's true density, so that voxels at a bundle's border
   *  hold what its streamlines put there. */
  void WritePhantom(const std::string &folder)
  {
    const std::vector<Track> tracks = AllStreamlines();
    WriteTracks(tracks, folder + "/tracts.tck");
    // Per voxel and bundle: the density and the sum of the step directions.
    std::vector<std::array<double, 3>> density(NumVoxels, {0, 0, 0});
    std::vector<std::array<Vec3, 3>> direction(NumVoxels);
    ForEachStep(tracks,
                [&](std::size_t k, std::size_t voxel, double length, const Vec3 &u)
                {
                  density[voxel][k % 3] += Density[k % 3] * length * StreamlineScale;
                  for (int d = 0; d < 3; ++d)
                    direction[voxel][k % 3][d] += length * u[d];
                });

    using Image3 = itk::Image<float, 3>;
    using Image4 = itk::Image<float, 4>;
    auto truth = Grid<Image3>();
    auto peaks = Grid<Image4>(9);
    auto fod = Grid<Image4>(NumCoefficients);
    const ShFitter fitter;
    for (unsigned int z = 0; z < Size[2]; ++z)
      for (unsigned int y = 0; y < Size[1]; ++y)
        for (unsigned int x = 0; x < Size[0]; ++x)
        {
          const std::size_t voxel = (std::size_t(z) * Size[1] + y) * Size[0] + x;
          double sum = 0;
          unsigned int p = 0;
          std::vector<std::pair<double, Vec3>> lobes;
          for (int bundle = 0; bundle < 3; ++bundle)
          {
            const double value = density[voxel][bundle];
            if (value <= 0)
              continue;
            Vec3 e = direction[voxel][bundle];
            const double norm = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            for (int d = 0; d < 3; ++d)
              e[d] /= norm;
            sum += value;
            lobes.push_back({value, e});
            for (unsigned int c = 0; c < 3; ++c)
              peaks->SetPixel({{x, y, z, 3 * p + c}}, static_cast<float>(value * e[c]));
            ++p;
          }
          if (lobes.empty())
            continue;
          truth->SetPixel({{x, y, z}}, static_cast<float>(sum));
          const vnl_vector<double> coefficients = fitter.Fit(lobes);
          for (unsigned int j = 0; j < NumCoefficients; ++j)
            fod->SetPixel({{x, y, z, j}}, static_cast<float>(coefficients[j]));
        }
    vorn::bench::WriteImage(truth.GetPointer(), folder + "/truth.nii.gz");
    vorn::bench::WriteImage(peaks.GetPointer(), folder + "/peaks.nrrd");
    vorn::bench::WriteImage(fod.GetPointer(), folder + "/fod.nii.gz");
  }

  /** Every number of a text file, lines starting with '#' left out. */
  std::vector<double> ReadWeights(const std::string &path)
  {
    std::ifstream in(path);
    if (!in)
      throw std::runtime_error("cannot read " + path);
    std::vector<double> values;
    for (std::string line; std::getline(in, line);)
    {
      if (!line.empty() && line[0] == '#')
        continue;
      std::istringstream tokens(line);
      for (double v; tokens >> v;)
        values.push_back(v);
    }
    return values;
  }

  double Pearson(const std::vector<double> &a, const std::vector<double> &b)
  {
    if (a.size() != b.size() || a.empty())
      throw std::runtime_error("cannot correlate " + std::to_string(a.size()) + " with " + std::to_string(b.size()) +
                               " values");
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
      ma += a[i];
      mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
      ab += (a[i] - ma) * (b[i] - mb);
      aa += (a[i] - ma) * (a[i] - ma);
      bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
  }

  void Evaluate(const std::string &folder, const std::string &weightsPath)
  {
    const std::vector<Track> tracks = AllStreamlines();
    const std::vector<double> weights = ReadWeights(weightsPath);
    if (weights.size() != tracks.size())
      throw std::runtime_error(weightsPath + " holds " + std::to_string(weights.size()) + " weights for " +
                               std::to_string(tracks.size()) + " streamlines");
    auto reader = itk::ImageFileReader<itk::Image<float, 3>>::New();
    reader->SetFileName(folder + "/truth.nii.gz");
    reader->Update();
    auto truth = reader->GetOutput();

    // Weighted density: every 1 mm step adds weight x length to the voxel of its midpoint.
    std::vector<double> density(NumVoxels, 0.0);
    double weightedLength[3] = {0, 0, 0}, length[3] = {0, 0, 0};
    for (std::size_t k = 0; k < tracks.size(); ++k)
      for (std::size_t i = 0; i + 1 < tracks[k].size(); ++i)
      {
        const Vec3 &p = tracks[k][i], &q = tracks[k][i + 1];
        const double l =
            std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
        weightedLength[k % 3] += weights[k] * l;
        length[k % 3] += l;
      }
    ForEachStep(tracks,
                [&](std::size_t k, std::size_t voxel, double l, const Vec3 &) { density[voxel] += weights[k] * l; });
    std::vector<double> expected(density.size());
    for (unsigned int z = 0; z < Size[2]; ++z)
      for (unsigned int y = 0; y < Size[1]; ++y)
        for (unsigned int x = 0; x < Size[0]; ++x)
          expected[(z * Size[1] + y) * Size[0] + x] = truth->GetPixel({{x, y, z}});
    const double first = weightedLength[0] / length[0];
    std::cout << "ratios 1 : " << weightedLength[1] / length[1] / first << " : "
              << weightedLength[2] / length[2] / first << "\n";
    std::cout << "density correlation r " << Pearson(density, expected) << std::endl;
  }
} // namespace

int main(int argc, char *argv[])
{
  try
  {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 3)
    {
      WritePhantom(argv[2]);
      return EXIT_SUCCESS;
    }
    if (mode == "evaluate" && argc == 4)
    {
      Evaluate(argv[2], argv[3]);
      return EXIT_SUCCESS;
    }
    if (mode == "correlate" && argc == 4)
    {
      std::cout << Pearson(ReadWeights(argv[2]), ReadWeights(argv[3])) << std::endl;
      return EXIT_SUCCESS;
    }
    std::cerr << "usage: " << argv[0] << " write <folder> | evaluate <folder> <weights> | correlate <a> <b>"
              << std::endl;
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
  }
  return EXIT_FAILURE;
}
