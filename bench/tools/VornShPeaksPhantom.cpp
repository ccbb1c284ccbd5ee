// Inputs for the peak-extraction benchmark, and the checks around them.
//
//   VornShPeaksPhantom phantom <dir>
//       <dir>/sh.nii.gz (order-8 SH coefficients, 100 x 100 x 60 voxels of 2 mm)
//       and <dir>/m.nii.gz (a brain-shaped mask): bundles that cross in places,
//       grey-matter-like voxels elsewhere. The same files on every run.
//   VornShPeaksPhantom slab <dir>
//       <dir>/slab_sh.nii.gz (order 8, 100 x 100 x 60 voxels of 2 mm, fibers
//       in every voxel: two families of bundles that twist with depth and
//       cross) and <dir>/slab_m.nii.gz, a mask that fills slices 25 to 34, one
//       sixth of the image, as a region of interest or a partial brain mask.
//   VornShPeaksPhantom fixture <dir>
//       <dir>/fixture_sh.nii.gz: a few voxels whose fiber axes are known
//       (single, two- and three-way crossings at oblique angles).
//   VornShPeaksPhantom rescale <in.nii.gz> <out.nii.gz> <factor>
//       a copy of an SH image whose m != 0 coefficients are multiplied by factor
//       (how SH bases with and without the sqrt(2) on m != 0 differ).
//   VornShPeaksPhantom check <fixture_sh.nii.gz> <peaks> <tolerance in degrees>
//       whether the strongest peaks per fixture voxel lie on its known axes,
//       allowing each world axis to be flipped (other tools report directions
//       in other world frames); exit 0 if they do for some flip.
//   VornShPeaksPhantom viewpeaks <sh.nii.gz> <mask.nii.gz> <out_PEAKS.nrrd>
//       the peak view's own extraction, done here without the view: the same
//       filter instance (order 8, the sphere sampled at 252 directions) with
//       the view's form defaults (MRtrix basis, 3 peaks, relative threshold
//       0.4, absolute 0.03, 15 degrees, no GFA scaling, normalized to the
//       largest peak), the inputs read as the workbench reads them, the peak
//       image written as the peak app writes it.
//   VornShPeaksPhantom odfdirections <directions.txt>
//       the 252 directions of the toolkit's ODF images in their order, as
//       world RAS "x y z" lines (sh2amp's frame), so that a peer samples an
//       SH image where VornShToOdfImage does.
//
// Every ODF is a sum of lobes (d.a)^8 plus a constant. (d.a)^8 is a
// polynomial of degree 8 in d, so order 8 holds it exactly: its coefficients
// come from an exact least-squares fit in the toolkit's own SH basis, and the
// maxima of a fixture voxel are known in closed form (on the axes for 90
// degree crossings, within a fraction of a degree for narrower ones).
#include "itkOdfMaximaExtractionFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornModelFileConvention.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <vnl/algo/vnl_svd.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  constexpr int Order = 8;
  constexpr unsigned int NumCoefficients = (Order + 1) * (Order + 2) / 2;
  constexpr double Pi = 3.14159265358979323846;

  using Vec3 = vnl_vector_fixed<double, 3>;
  using ShImageType = itk::Image<float, 4>;
  using MaskImageType = itk::Image<unsigned char, 3>;

  struct Lobe
  {
    Vec3 axis;
    double weight;
    int power = 8; // sharpness: weight * (d . axis)^power
  };

  struct Voxel
  {
    double isotropic = 0.0;
    std::vector<Lobe> lobes;
  };

  Vec3 Normalized(double x, double y, double z)
  {
    Vec3 v(x, y, z);
    return v / v.magnitude();
  }

  /** A fixed hash of a voxel index and a salt to [0, 1): the same phantom on
   *  every machine, unlike the standard library's distributions. */
  double Hash01(std::uint32_t a, std::uint32_t salt)
  {
    std::uint32_t h = a * 0x9E3779B1u ^ (salt + 0x7F4A7C15u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h / 4294967296.0;
  }

  Vec3 HashedDirection(std::uint32_t a)
  {
    const double z = 2.0 * Hash01(a, 1) - 1.0, phi = 2.0 * Pi * Hash01(a, 2);
    const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
    return Vec3(r * std::cos(phi), r * std::sin(phi), z);
  }

  /** Fits order-8 coefficients to ODF samples on a fixed spread of
   *  directions; exact for the lobe sums used here, which Check() asserts. */
  class ShFitter
  {
  public:
    ShFitter()
    {
      // Golden-spiral points: evenly spread, far more than the 45 unknowns.
      const unsigned int n = 240;
      m_Directions.set_size(3, n);
      for (unsigned int i = 0; i < n; ++i)
      {
        const double z = 1.0 - (2.0 * i + 1.0) / n, r = std::sqrt(1.0 - z * z);
        const double phi = i * Pi * (3.0 - std::sqrt(5.0));
        m_Directions(0, i) = r * std::cos(phi);
        m_Directions(1, i) = r * std::sin(phi);
        m_Directions(2, i) = z;
      }
      const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(Order, m_Directions, true);
      vnl_matrix<double> b(basis.rows(), basis.cols());
      for (unsigned int r = 0; r < basis.rows(); ++r)
        for (unsigned int c = 0; c < basis.cols(); ++c)
          b(r, c) = basis(r, c);
      vnl_svd<double> svd(b);
      if (svd.rank() != NumCoefficients)
        vornThrow() << "the fitting directions do not determine " << NumCoefficients << " SH coefficients";
      m_Pseudoinverse = svd.pinverse();
      Check();
    }

    vnl_vector<float> Fit(const Voxel &voxel) const
    {
      vnl_vector<double> samples(m_Directions.cols());
      for (unsigned int i = 0; i < m_Directions.cols(); ++i)
        samples[i] = Evaluate(voxel, m_Directions.get_column(i));
      const vnl_vector<double> c = m_Pseudoinverse * samples;
      vnl_vector<float> result(NumCoefficients);
      for (unsigned int j = 0; j < NumCoefficients; ++j)
        result[j] = static_cast<float>(c[j]);
      return result;
    }

    static double Evaluate(const Voxel &voxel, const vnl_vector<double> &d)
    {
      double value = voxel.isotropic;
      for (const Lobe &lobe : voxel.lobes)
        value += lobe.weight * std::pow(dot_product(d, lobe.axis.as_vector()), lobe.power);
      return value;
    }

  private:
    /** The fitted series must reproduce a lobe sum away from the fitting
     *  directions, else the coefficients would not describe the ODF meant. */
    void Check() const
    {
      Voxel voxel;
      voxel.isotropic = 0.2;
      voxel.lobes = {{Normalized(1, 2, 3), 1.0}, {Normalized(-2, 1, 0.5), 0.7}};
      const vnl_vector<float> c = Fit(voxel);
      double worst = 0.0;
      for (std::uint32_t i = 0; i < 500; ++i)
      {
        const Vec3 d = HashedDirection(1000 + i);
        worst = std::max(worst, std::abs(vorn::sh::GetValue(c, Order, d, true) - Evaluate(voxel, d.as_vector())));
      }
      if (worst > 1e-4)
        vornThrow() << "the order-8 fit misses a known ODF by " << worst;
    }

    vnl_matrix<double> m_Directions;
    vnl_matrix<double> m_Pseudoinverse;
  };

  template <typename TImage>
  void Write(TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->SetUseCompression(true);
    try
    {
      writer->Update();
    }
    catch (...)
    {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      throw;
    }
  }

  /** Writes the toolkit's coefficients as an SH NIfTI file holds them
   *  (MRtrix3's basis and world frame), as the SH image writer does. */
  void WriteSh(ShImageType *image, const std::string &path)
  {
    vorn::ModelFileConvention::ScaleCoefficients(
      image, vorn::ModelFileConvention::ShNiftiFactors(NumCoefficients, vorn::ShConvention::MRTRIX), false);
    Write(image, path);
  }

  ShImageType::Pointer ReadSh(const std::string &path)
  {
    auto reader = itk::ImageFileReader<ShImageType>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  /** An SH image of the given size, 2 mm voxels centred on the origin, with
   *  one voxel's coefficients from voxelAt(x, y, z). */
  template <typename TVoxelFunction>
  ShImageType::Pointer MakeShImage(const std::array<unsigned int, 3> &size, const TVoxelFunction &voxelAt)
  {
    const ShFitter fitter;
    auto image = ShImageType::New();
    ShImageType::SizeType s = {{size[0], size[1], size[2], NumCoefficients}};
    image->SetRegions(s);
    ShImageType::SpacingType spacing;
    ShImageType::PointType origin;
    for (unsigned int d = 0; d < 3; ++d)
    {
      spacing[d] = 2.0;
      origin[d] = -(size[d] - 1.0);
    }
    spacing[3] = 1.0;
    origin[3] = 0.0;
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->Allocate();
    float *buffer = image->GetBufferPointer();
    const std::size_t volume = std::size_t(size[0]) * size[1] * size[2];
    for (unsigned int z = 0; z < size[2]; ++z)
      for (unsigned int y = 0; y < size[1]; ++y)
        for (unsigned int x = 0; x < size[0]; ++x)
        {
          const std::size_t offset = (std::size_t(z) * size[1] + y) * size[0] + x;
          const vnl_vector<float> c = fitter.Fit(voxelAt(x, y, z));
          for (unsigned int j = 0; j < NumCoefficients; ++j)
            buffer[offset + j * volume] = c[j];
        }
    return image;
  }

  /** An empty mask on the grid of MakeShImage. */
  MaskImageType::Pointer MakeMask(const std::array<unsigned int, 3> &size)
  {
    auto mask = MaskImageType::New();
    MaskImageType::SizeType ms = {{size[0], size[1], size[2]}};
    mask->SetRegions(ms);
    MaskImageType::SpacingType spacing;
    spacing.Fill(2.0);
    MaskImageType::PointType origin;
    for (unsigned int d = 0; d < 3; ++d)
      origin[d] = -(size[d] - 1.0);
    mask->SetSpacing(spacing);
    mask->SetOrigin(origin);
    mask->Allocate();
    mask->FillBuffer(0);
    return mask;
  }

  // ---------------------------------------------------------------- phantom

  int Phantom(const std::string &dir)
  {
    const std::array<unsigned int, 3> size = {100, 100, 60};
    // Semi-axes of the brain ellipsoid in voxels; u, v, w run over [-1, 1] inside.
    const double ru = 42.0, rv = 47.0, rw = 27.0, cx = 49.5, cy = 49.5, cz = 31.0;

    MaskImageType::Pointer mask = MakeMask(size);

    std::array<std::size_t, 5> counts = {0, 0, 0, 0, 0}; // grey matter, 1, 2, 3 bundles; outside
    auto voxelAt = [&](unsigned int x, unsigned int y, unsigned int z) {
      const double u = (x - cx) / ru, v = (y - cy) / rv, w = (z - cz) / rw;
      const std::uint32_t id = (z * size[1] + y) * size[0] + x;
      // Flattened below, a cleft between the hemispheres on top.
      const double bottom = w < 0 ? 1.35 * w : w;
      const bool inside = u * u + v * v + bottom * bottom <= 1.0 && !(std::abs(u) < 0.03 && w > 0.35);
      Voxel voxel;
      if (!inside)
      {
        voxel.isotropic = 0.05 * Hash01(id, 3);
        voxel.lobes.push_back({HashedDirection(id), 0.02});
        ++counts[4];
        return voxel;
      }
      mask->SetPixel({{x, y, z}}, 1);
      const double vary = 0.85 + 0.3 * Hash01(id, 4);
      const double au = std::abs(u), side = u < 0 ? -1.0 : 1.0;
      // A left-right arch, a fanning superior-inferior bundle in each
      // hemisphere and an anterior-posterior bundle lateral to it.
      if (std::abs(w - 0.15) < 0.3 && std::abs(v) < 0.7)
        voxel.lobes.push_back({Normalized(1.0, 0.0, -1.2 * u), 1.0 * vary});
      if (au > 0.2 && au < 0.5 && std::abs(v) < 0.5)
        voxel.lobes.push_back({Normalized(0.35 * side, 0.2 * v, 1.0), 0.8 * vary});
      if (au > 0.4 && au < 0.75 && std::abs(w) < 0.5)
        voxel.lobes.push_back({Normalized(0.1 * side, 1.0, 0.3 * v), 0.9 * vary});
      if (voxel.lobes.empty())
      {
        // Nearly isotropic with one weak, broad lobe. A sharp lobe on a large
        // constant would leave a band of the sphere where the samples are
        // equal in float; measured ODFs carry noise and have no such flats.
        voxel.isotropic = 1.0 * vary;
        voxel.lobes.push_back({HashedDirection(id), 0.1, 2});
        ++counts[0];
      }
      else
      {
        voxel.isotropic = 0.2;
        ++counts[voxel.lobes.size()];
      }
      return voxel;
    };
    ShImageType::Pointer sh = MakeShImage(size, voxelAt);

    std::filesystem::create_directories(dir);
    WriteSh(sh.GetPointer(), dir + "/sh.nii.gz");
    Write(mask.GetPointer(), dir + "/m.nii.gz");
    std::cout << "phantom: " << size[0] << "x" << size[1] << "x" << size[2] << " voxels, SH order " << Order << " ("
              << NumCoefficients << " coefficients); mask " << counts[0] + counts[1] + counts[2] + counts[3]
              << " voxels: " << counts[1] << " single-fiber, " << counts[2] << " two-way and " << counts[3]
              << " three-way crossings, " << counts[0] << " grey-matter-like" << std::endl;
    return EXIT_SUCCESS;
  }

  // ---------------------------------------------------------------- slab

  int Slab(const std::string &dir)
  {
    const std::array<unsigned int, 3> size = {100, 100, 60};
    const unsigned int first = 25, last = 34;

    MaskImageType::Pointer mask = MakeMask(size);

    std::size_t masked = 0;
    auto voxelAt = [&](unsigned int x, unsigned int y, unsigned int z) {
      const std::uint32_t id = (z * size[1] + y) * size[0] + x;
      if (z >= first && z <= last)
      {
        mask->SetPixel({{x, y, z}}, 1);
        ++masked;
      }
      // One family turns about z with depth, the other runs across it and
      // turns with x; where a hashed share of voxels adds a third, steep one.
      const double a = 0.08 * z + 0.02 * y, b = 0.05 * x;
      const double vary = 0.85 + 0.3 * Hash01(id, 5);
      Voxel voxel;
      voxel.isotropic = 0.15 + 0.1 * Hash01(id, 6);
      voxel.lobes.push_back({Normalized(std::cos(a), std::sin(a), 0.2), 1.0 * vary});
      if ((x / 10 + y / 10) % 3 != 0)
        voxel.lobes.push_back({Normalized(-std::sin(b), 0.4, std::cos(b)), 0.8 * vary});
      if (Hash01(id, 7) < 0.2)
        voxel.lobes.push_back({Normalized(0.3, -0.5, 1.0), 0.6 * vary});
      return voxel;
    };
    ShImageType::Pointer sh = MakeShImage(size, voxelAt);

    std::filesystem::create_directories(dir);
    WriteSh(sh.GetPointer(), dir + "/slab_sh.nii.gz");
    Write(mask.GetPointer(), dir + "/slab_m.nii.gz");
    std::cout << "slab phantom: " << size[0] << "x" << size[1] << "x" << size[2] << " voxels, SH order " << Order
              << "; mask slices " << first << " to " << last << " (" << masked << " voxels)" << std::endl;
    return EXIT_SUCCESS;
  }

  // ---------------------------------------------------------------- fixture

  const std::array<unsigned int, 3> FixtureSize = {4, 3, 2};

  /** A rotation from three angles, to place axes off the coordinate planes. */
  vnl_matrix_fixed<double, 3, 3> Rotation(double a, double b, double c)
  {
    vnl_matrix_fixed<double, 3, 3> rz, ry, rx;
    rz.set_identity();
    ry.set_identity();
    rx.set_identity();
    rz(0, 0) = std::cos(a), rz(0, 1) = -std::sin(a), rz(1, 0) = std::sin(a), rz(1, 1) = std::cos(a);
    ry(0, 0) = std::cos(b), ry(0, 2) = std::sin(b), ry(2, 0) = -std::sin(b), ry(2, 2) = std::cos(b);
    rx(1, 1) = std::cos(c), rx(1, 2) = -std::sin(c), rx(2, 1) = std::sin(c), rx(2, 2) = std::cos(c);
    return rz * ry * rx;
  }

  /** The fiber axes of fixture voxel i: single fibers, crossings of 90, 75
   *  and 60 degrees and orthogonal triads, each turned to its own oblique pose. */
  std::vector<Vec3> FixtureAxes(unsigned int i)
  {
    const auto r = Rotation(0.7 + 0.9 * i, 0.4 + 0.55 * i, 0.3 + 1.3 * i);
    std::vector<Vec3> local;
    switch (i % 6)
    {
      case 0:
      case 3:
        local = {Vec3(1, 0, 0)};
        break;
      case 1:
        local = {Vec3(1, 0, 0), Vec3(0, 1, 0)};
        break;
      case 2:
        local = {Vec3(1, 0, 0), Vec3(std::cos(75 * Pi / 180), std::sin(75 * Pi / 180), 0)};
        break;
      case 4:
        local = {Vec3(1, 0, 0), Vec3(std::cos(60 * Pi / 180), std::sin(60 * Pi / 180), 0)};
        break;
      default:
        local = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
        break;
    }
    std::vector<Vec3> axes;
    for (const Vec3 &a : local)
      axes.push_back(r * a);
    return axes;
  }

  int Fixture(const std::string &dir)
  {
    auto voxelAt = [](unsigned int x, unsigned int y, unsigned int z) {
      Voxel voxel;
      voxel.isotropic = 0.2;
      for (const Vec3 &a : FixtureAxes((z * FixtureSize[1] + y) * FixtureSize[0] + x))
        voxel.lobes.push_back({a, 1.0});
      return voxel;
    };
    ShImageType::Pointer sh = MakeShImage(FixtureSize, voxelAt);
    std::filesystem::create_directories(dir);
    WriteSh(sh.GetPointer(), dir + "/fixture_sh.nii.gz");
    return EXIT_SUCCESS;
  }

  // ---------------------------------------------------------------- rescale

  double ParseNumber(const std::string &text, const char *what)
  {
    std::size_t used = 0;
    double value = 0.0;
    try
    {
      value = std::stod(text, &used);
    }
    catch (const std::exception &)
    {
      used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(value))
      vornThrow() << "the " << what << " '" << text << "' is not a number";
    return value;
  }

  int Rescale(const std::string &in, const std::string &out, const std::string &factorText)
  {
    const double factor = ParseNumber(factorText, "factor");
    ShImageType::Pointer image = ReadSh(in);
    const auto size = image->GetLargestPossibleRegion().GetSize();
    if (size[3] != NumCoefficients)
      vornThrow() << in << " holds " << size[3] << " volumes, not the " << NumCoefficients << " of SH order " << Order;
    const std::size_t volume = std::size_t(size[0]) * size[1] * size[2];
    float *buffer = image->GetBufferPointer();
    for (int l = 0; l <= Order; l += 2)
      for (int m = -l; m <= l; ++m)
        if (m != 0)
        {
          float *v = buffer + std::size_t(l * (l + 1) / 2 + m) * volume;
          for (std::size_t k = 0; k < volume; ++k)
            v[k] = static_cast<float>(v[k] * factor);
        }
    Write(image.GetPointer(), out);
    return EXIT_SUCCESS;
  }

  // ---------------------------------------------------------------- check

  double AxisAngleDegrees(const Vec3 &a, const Vec3 &b)
  {
    const double c = std::min(1.0, std::abs(dot_product(a, b)) / (a.magnitude() * b.magnitude()));
    return std::acos(c) * 180.0 / Pi;
  }

  int Check(const std::string &fixturePath, const std::string &peaksPath, const std::string &toleranceText)
  {
    const double tolerance = ParseNumber(toleranceText, "tolerance");
    ShImageType::Pointer fixture = ReadSh(fixturePath);
    auto reader = itk::ImageFileReader<itk::Image<float, 4>>::New();
    reader->SetFileName(peaksPath);
    reader->Update();
    itk::Image<float, 4>::Pointer peaks = reader->GetOutput();
    const auto peakSize = peaks->GetLargestPossibleRegion().GetSize();
    if (peakSize[3] % 3 != 0)
      vornThrow() << peaksPath << " holds " << peakSize[3] << " volumes, not three per peak";

    // The peaks of each fixture voxel, found through its position in space:
    // a tool may store its output in another voxel order.
    struct Found
    {
      std::vector<Vec3> axes;
      std::vector<Vec3> peaks; // strongest first
    };
    std::vector<Found> voxels;
    for (unsigned int z = 0; z < FixtureSize[2]; ++z)
      for (unsigned int y = 0; y < FixtureSize[1]; ++y)
        for (unsigned int x = 0; x < FixtureSize[0]; ++x)
        {
          ShImageType::PointType point;
          fixture->TransformIndexToPhysicalPoint({{x, y, z, 0}}, point);
          point[3] = peaks->GetOrigin()[3];
          itk::Index<4> index;
          if (!peaks->TransformPhysicalPointToIndex(point, index))
            vornThrow() << peaksPath << " does not cover fixture voxel (" << x << ", " << y << ", " << z << ")";
          Found found;
          found.axes = FixtureAxes((z * FixtureSize[1] + y) * FixtureSize[0] + x);
          for (unsigned int p = 0; p < peakSize[3] / 3; ++p)
          {
            Vec3 v;
            for (unsigned int c = 0; c < 3; ++c)
            {
              index[3] = 3 * p + c;
              v[c] = peaks->GetPixel(index);
            }
            if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && v.magnitude() > 1e-6)
              found.peaks.push_back(v);
          }
          std::stable_sort(found.peaks.begin(), found.peaks.end(),
                           [](const Vec3 &a, const Vec3 &b) { return a.magnitude() > b.magnitude(); });
          voxels.push_back(found);
        }

    // Flipping all three axes maps every axis onto itself, so four sign
    // patterns cover all eight flips.
    const std::array<Vec3, 4> flips = {Vec3(1, 1, 1), Vec3(-1, 1, 1), Vec3(1, -1, 1), Vec3(-1, -1, 1)};
    double bestWorst = 0.0;
    Vec3 bestFlip = flips[0];
    std::size_t bestMissing = 0;
    for (std::size_t f = 0; f < flips.size(); ++f)
    {
      const Vec3 &flip = flips[f];
      double worst = 0.0;
      std::size_t missing = 0;
      for (const Found &voxel : voxels)
      {
        // Each known axis against the strongest peaks, as many as there are axes.
        std::vector<bool> taken(voxel.peaks.size(), false);
        for (const Vec3 &axis : voxel.axes)
        {
          const Vec3 expected(flip[0] * axis[0], flip[1] * axis[1], flip[2] * axis[2]);
          double nearest = 180.0;
          std::size_t nearestPeak = 0;
          for (std::size_t p = 0; p < std::min(voxel.peaks.size(), voxel.axes.size()); ++p)
            if (!taken[p] && AxisAngleDegrees(expected, voxel.peaks[p]) < nearest)
            {
              nearest = AxisAngleDegrees(expected, voxel.peaks[p]);
              nearestPeak = p;
            }
          if (nearest >= 180.0)
            ++missing;
          else
          {
            taken[nearestPeak] = true;
            worst = std::max(worst, nearest);
          }
        }
      }
      if (f == 0 || missing < bestMissing || (missing == bestMissing && worst < bestWorst))
      {
        bestWorst = worst;
        bestFlip = flip;
        bestMissing = missing;
      }
    }
    std::size_t axes = 0;
    for (const Found &voxel : voxels)
      axes += voxel.axes.size();
    const bool pass = bestMissing == 0 && bestWorst <= tolerance;
    std::cout << std::fixed << std::setprecision(2) << (pass ? "agrees" : "DISAGREES") << ": " << axes - bestMissing
              << "/" << axes << " known axes found in " << voxels.size() << " voxels, worst " << bestWorst
              << " deg (tolerance " << tolerance << ") with world axes flipped as (" << std::setprecision(0)
              << bestFlip[0] << "," << bestFlip[1] << "," << bestFlip[2] << ")" << std::endl;
    return pass ? EXIT_SUCCESS : EXIT_FAILURE;
  }

  int ViewPeaks(const std::string &shPath, const std::string &maskPath, const std::string &outPath)
  {
    using Filter = itk::OdfMaximaExtractionFilter<float, Order, 252>;
    const vorn::PreferenceListReaderOptionsFunctor shReaders({"SH Image"}, {});
    vorn::Image::Pointer sh = vorn::IOUtil::Load<vorn::Image>(shPath, &shReaders);
    vorn::Image::Pointer mask = vorn::IOUtil::Load<vorn::Image>(maskPath);
    if (sh.IsNull() || mask.IsNull())
      throw std::runtime_error((sh.IsNull() ? shPath : maskPath) + " holds no image");

    auto filter = Filter::New();
    filter->SetToolkit(vorn::ShConvention::MRTRIX);
    auto coefficients = vorn::ImageToItk<typename Filter::InputImageType>::New();
    coefficients->SetInput(sh);
    coefficients->Update();
    filter->SetInput(coefficients->GetOutput());
    filter->SetAngularThreshold(std::cos(15.0f * 3.141592653589793 / 180.0));
    filter->SetMaxNumPeaks(3);
    filter->SetPeakThreshold(0.4);
    filter->SetAbsolutePeakThreshold(0.03);
    filter->SetScaleByGfa(false);
    typename Filter::ItkUcharImgType::Pointer itkMask;
    vorn::CastToItkImage(mask.GetPointer(), itkMask);
    filter->SetMaskImage(itkMask);
    filter->SetNormalizationMethod(Filter::MAX_VEC_NORM);
    filter->Update();

    // Through the peak writer, as the app and the view save theirs: a
    // 4-D float image written by ITK alone would be a scalar NRRD of
    // another grid.
    vorn::LocaleSwitch localeSwitch("C");
    auto peaks = vorn::PeakImage::New();
    itk::SmartPointer<vorn::Image> peakImage = peaks.GetPointer();
    vorn::CastToVornImage(filter->GetPeakImage().GetPointer(), peakImage);
    vorn::IOUtil::Save(peaks.GetPointer(), outPath);
    return EXIT_SUCCESS;
  }

  int OdfDirections(const std::string &outPath)
  {
    const auto &directions = *itk::OrientationDistributionFunction<float, 252>::InitializeDirections();
    std::ofstream out(outPath);
    out << std::setprecision(9);
    // World LPS to RAS: x and y negated.
    for (unsigned int d = 0; d < 252; ++d)
      out << -directions(0, d) << ' ' << -directions(1, d) << ' ' << directions(2, d) << '\n';
    out.close();
    if (!out)
      throw std::runtime_error("could not write " + outPath);
    return EXIT_SUCCESS;
  }

  int Usage()
  {
    std::cerr << "usage: VornShPeaksPhantom phantom <dir>\n"
                 "       VornShPeaksPhantom slab <dir>\n"
                 "       VornShPeaksPhantom fixture <dir>\n"
                 "       VornShPeaksPhantom rescale <in.nii.gz> <out.nii.gz> <factor for m != 0>\n"
                 "       VornShPeaksPhantom check <fixture_sh.nii.gz> <peak image> <tolerance in degrees>\n"
                 "       VornShPeaksPhantom viewpeaks <sh.nii.gz> <mask.nii.gz> <out_PEAKS.nrrd>\n"
                 "       VornShPeaksPhantom odfdirections <directions.txt>\n";
    return 2;
  }
} // namespace

int main(int argc, char *argv[])
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  try
  {
    if (args.size() == 2 && args[0] == "phantom")
      return Phantom(args[1]);
    if (args.size() == 2 && args[0] == "slab")
      return Slab(args[1]);
    if (args.size() == 2 && args[0] == "fixture")
      return Fixture(args[1]);
    if (args.size() == 4 && args[0] == "rescale")
      return Rescale(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "check")
      return Check(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "viewpeaks")
      return ViewPeaks(args[1], args[2], args[3]);
    if (args.size() == 2 && args[0] == "odfdirections")
      return OdfDirections(args[1]);
    return Usage();
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornShPeaksPhantom: " << e.what() << std::endl;
    return EXIT_FAILURE;
  }
}
