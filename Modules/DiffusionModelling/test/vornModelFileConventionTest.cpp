// SH and peak files against the conventions other tools use: NIfTI files
// hold MRtrix3's world RAS directions and its orthonormal SH basis with the
// Condon-Shortley phase; NRRD files hold the toolkit's world LPS values. The
// expected file contents are computed here from Boost's complex spherical
// harmonics, not from the toolkit's own basis.
#include "itkOdfMaximaExtractionFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornModelFileTestFixtures.h"
#include "vornModelImageTestFixtures.h"
#include "vornPeakImage.h"
#include "vornPeakImageWriter.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornShImage.h"
#include "vornShImageReader.h"
#include "vornSpiralDirections.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageRegionIterator.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>
#include <vtkPolyData.h>
#include <vnl/vnl_cross.h>

#include <boost/math/special_functions/spherical_harmonic.hpp>
#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
  namespace files = vorn::testing::files;
  using Vec3 = vnl_vector_fixed<double, 3>;
  using Convention = vorn::ShConvention;
  constexpr int L = 6;
  constexpr unsigned int N = (L + 1) * (L + 2) / 2;
  using CoefficientImage = itk::Image<itk::Vector<float, N>, 3>;

  /** A rotation about z by a, then about x by b: oblique axes. */
  itk::Matrix<double, 3, 3> Oblique(double a, double b, bool leftHanded)
  {
    itk::Matrix<double, 3, 3> z, x;
    z.SetIdentity();
    x.SetIdentity();
    z(0, 0) = std::cos(a), z(0, 1) = -std::sin(a), z(1, 0) = std::sin(a), z(1, 1) = std::cos(a);
    x(1, 1) = std::cos(b), x(1, 2) = -std::sin(b), x(2, 1) = std::sin(b), x(2, 2) = std::cos(b);
    itk::Matrix<double, 3, 3> d = x * z;
    if (leftHanded)
      for (unsigned int r = 0; r < 3; ++r)
        d(r, 1) = -d(r, 1);
    return d;
  }

  /** Basis function (l, m) of a file's basis at the unit direction u, from
   *  Boost's complex harmonics (which carry the Condon-Shortley phase). */
  double FileBasis(int l, int m, const Vec3 &u, Convention::SH_CONVENTION convention)
  {
    const double theta = std::acos(std::max(-1.0, std::min(1.0, u[2])));
    const double phi = std::atan2(u[1], u[0]);
    const unsigned int a = static_cast<unsigned int>(std::abs(m));
    const double re = boost::math::spherical_harmonic_r<double, double>(l, a, theta, phi);
    const double im = boost::math::spherical_harmonic_i<double, double>(l, a, theta, phi);
    if (m == 0)
      return re;
    if (convention == Convention::MRTRIX) // MRtrix3: cos(m phi) for m > 0, sin(|m| phi) for m < 0
      return std::sqrt(2.0) * (m > 0 ? re : im);
    return std::sqrt(2.0) * (m > 0 ? (m % 2 ? -im : im) : re);
  }

  double FileSeries(const std::vector<double> &c, const Vec3 &u, Convention::SH_CONVENTION convention)
  {
    double sum = 0.0;
    for (int l = 0; l <= L; l += 2)
      for (int m = -l; m <= l; ++m)
        sum += c[static_cast<std::size_t>(l * (l + 1) / 2 + m)] * FileBasis(l, m, u, convention);
    return sum;
  }

  /** Where f is largest: the best of a spiral, then climbed to within 0.01 degrees. */
  Vec3 ArgMax(const std::function<double(const Vec3 &)> &f)
  {
    const vnl_matrix<double> dirs = vorn::SpiralDirections(800);
    Vec3 best(0, 0, 1);
    double top = -1e300;
    for (unsigned int i = 0; i < dirs.cols(); ++i)
    {
      const Vec3 u(dirs(0, i), dirs(1, i), dirs(2, i));
      const double v = f(u);
      if (v > top)
        top = v, best = u;
    }
    for (double step = 0.05; step > 2e-4;)
    {
      Vec3 e1 = vnl_cross_3d(best, std::fabs(best[0]) < 0.9 ? Vec3(1, 0, 0) : Vec3(0, 1, 0)).normalize();
      const Vec3 e2 = vnl_cross_3d(best, e1);
      bool moved = false;
      for (const Vec3 &d : {e1, -e1, e2, -e2})
      {
        const Vec3 u = (best + step * d).normalize();
        const double v = f(u);
        if (v > top)
        {
          top = v, best = u, moved = true;
          break;
        }
      }
      if (!moved)
        step /= 2;
    }
    return best;
  }

  double AxisAngleDeg(const Vec3 &a, const Vec3 &b)
  {
    const double c = std::fabs(dot_product(a, b)) / (a.magnitude() * b.magnitude());
    return std::acos(std::min(1.0, c)) * 57.29577951308232;
  }

  double Lobe(const Vec3 &axis, const Vec3 &u)
  {
    const double c = dot_product(u, axis);
    return std::exp(-6.0 * (1.0 - c * c));
  }

  /** Least-squares coefficients of the lobe around axis in a basis given per
   *  (l, m) and direction. */
  std::vector<double> Fit(const Vec3 &axis, const std::function<double(int, int, const Vec3 &)> &basis)
  {
    const vnl_matrix<double> dirs = vorn::SpiralDirections(600);
    Eigen::MatrixXd b(dirs.cols(), N);
    Eigen::VectorXd v(dirs.cols());
    for (unsigned int i = 0; i < dirs.cols(); ++i)
    {
      const Vec3 u(dirs(0, i), dirs(1, i), dirs(2, i));
      for (int l = 0; l <= L; l += 2)
        for (int m = -l; m <= l; ++m)
          b(i, l * (l + 1) / 2 + m) = basis(l, m, u);
      v(i) = Lobe(axis, u);
    }
    const Eigen::VectorXd c = b.colPivHouseholderQr().solve(v);
    return std::vector<double>(c.data(), c.data() + N);
  }

  /** A 2 x 2 x 3 SH image on the given axes, every voxel holding c. */
  vorn::ShImage::Pointer ShImageOf(const std::vector<double> &c,
                                   const itk::Matrix<double, 3, 3> &direction,
                                   Convention::SH_CONVENTION convention)
  {
    auto itkImage = CoefficientImage::New();
    itkImage->SetRegions(CoefficientImage::SizeType{{2, 2, 3}});
    itkImage->SetDirection(direction);
    itkImage->Allocate();
    CoefficientImage::PixelType pixel;
    for (unsigned int j = 0; j < N; ++j)
      pixel[j] = static_cast<float>(c[j]);
    itkImage->FillBuffer(pixel);
    auto image = vorn::testing::models::ModelFrom<vorn::ShImage>(itkImage.GetPointer());
    image->SetShConvention(convention);
    return image;
  }

  std::vector<double> VoxelOf(const vorn::ShImage *image)
  {
    CoefficientImage::Pointer itkImage;
    vorn::CastToItkImage(image, itkImage);
    const auto pixel = itkImage->GetPixel({{1, 1, 2}});
    return std::vector<double>(pixel.GetDataPointer(), pixel.GetDataPointer() + N);
  }

  vorn::ShImage::Pointer ReadSh(const std::string &path, Convention::SH_CONVENTION convention)
  {
    vorn::ShImageReader reader;
    std::unique_ptr<vorn::ShImageReader> clone(reader.Clone());
    clone->SetOptions({{vorn::ShImageReader::CONVENTION_OPTION, us::Any(convention == Convention::MRTRIX)}});
    clone->SetInput(path);
    const auto data = clone->Read();
    return dynamic_cast<vorn::ShImage *>(data.at(0).GetPointer());
  }

  Vec3 Ras(const Vec3 &lps) { return Vec3(-lps[0], -lps[1], lps[2]); }
} // namespace

TEST(ShFiles, NiftiHoldsMrtrixWorldRasCoefficientsAndNrrdTheWorldLpsOnes)
{
  vorn::testing::TemporaryDirectory dir;
  const Vec3 axis = Vec3(-0.8, -0.5, 0.33).normalize(); // world LPS
  for (const auto convention : {Convention::MRTRIX, Convention::FSL})
    for (const bool leftHanded : {false, true})
    {
      SCOPED_TRACE(std::string(convention == Convention::MRTRIX ? "MRtrix" : "FSL") +
                   (leftHanded ? ", left-handed axes" : ", right-handed axes"));
      // The toolkit's coefficients of a world lobe, fitted in its own basis.
      const std::vector<double> c = Fit(axis, [&](int l, int m, const Vec3 &u) {
        return vorn::sh::Yj(m, l, static_cast<float>(std::acos(u[2])), static_cast<float>(std::atan2(u[1], u[0])),
                            convention == Convention::MRTRIX);
      });
      const auto image = ShImageOf(c, Oblique(0.5, 0.3, leftHanded), convention);
      // Names of their own: NIfTI reads "a.nii" when asked for "a.nii.gz" and both exist.
      for (const std::string name : {"a.nii.gz", "b.nii", "c.shi", "d.nrrd"})
      {
        SCOPED_TRACE(name);
        const bool nifti = name.find(".nii") != std::string::npos;
        vorn::IOUtil::Save(image, dir.File(name));
        auto file = files::Read<itk::Image<float, 4>>(dir.File(name), name == "c.shi" ? itk::NrrdImageIO::New().GetPointer() : nullptr);
        std::vector<double> stored(N);
        for (unsigned int j = 0; j < N; ++j)
          stored[j] = file->GetPixel({{1, 1, 2, static_cast<itk::IndexValueType>(j)}});
        if (nifti)
        {
          // Read as MRtrix3 (or Dipy) would: the file's basis, in world RAS.
          const Vec3 peak = ArgMax([&](const Vec3 &u) { return FileSeries(stored, u, convention); });
          EXPECT_LT(AxisAngleDeg(peak, Ras(axis)), 1.0) << peak;
        }
        else
        {
          for (unsigned int j = 0; j < N; ++j)
            EXPECT_EQ(stored[j], static_cast<float>(c[j])) << j;
        }
        const auto back = VoxelOf(ReadSh(dir.File(name), convention));
        for (unsigned int j = 0; j < N; ++j)
          EXPECT_NEAR(back[j], static_cast<float>(c[j]), 1e-6 * (1.0 + std::fabs(c[j]))) << j;
      }
    }
}

TEST(ShFiles, AnMrtrixNiftiFileGivesTheWorldPeak)
{
  // Coefficients as MRtrix3 writes them for a lobe along a world RAS axis, on
  // oblique axes of either handedness: the peak extraction of what we read
  // must point along the same axis in LPS.
  vorn::testing::TemporaryDirectory dir;
  const Vec3 ras = Vec3(0.3, -0.7, 0.65).normalize();
  const std::vector<double> c =
    Fit(ras, [](int l, int m, const Vec3 &u) { return FileBasis(l, m, u, Convention::MRTRIX); });
  for (const bool leftHanded : {false, true})
  {
    SCOPED_TRACE(leftHanded ? "left-handed axes" : "right-handed axes");
    auto file = itk::Image<float, 4>::New();
    file->SetRegions(itk::Image<float, 4>::SizeType{{2, 1, 1, N}});
    itk::Matrix<double, 4, 4> direction;
    direction.SetIdentity();
    const auto oblique = Oblique(-0.4, 0.7, leftHanded);
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int k = 0; k < 3; ++k)
        direction(r, k) = oblique(r, k);
    file->SetDirection(direction);
    file->Allocate();
    for (itk::ImageRegionIterator<itk::Image<float, 4>> it(file, file->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(static_cast<float>(c[static_cast<std::size_t>(it.GetIndex()[3])]));
    files::Write(file.GetPointer(), dir.File("mrtrix.nii.gz"));

    const auto sh = ReadSh(dir.File("mrtrix.nii.gz"), Convention::MRTRIX);
    CoefficientImage::Pointer coefficients;
    vorn::CastToItkImage(sh.GetPointer(), coefficients);
    auto filter = itk::OdfMaximaExtractionFilter<float, L, 252>::New();
    filter->SetInput(coefficients);
    filter->SetMaxNumPeaks(1);
    filter->Update();
    Vec3 peak;
    for (unsigned int k = 0; k < 3; ++k)
      peak[k] = filter->GetPeakImage()->GetPixel({{1, 0, 0, static_cast<itk::IndexValueType>(k)}});
    EXPECT_LT(AxisAngleDeg(peak, Ras(ras)), 1.0) << peak;
  }
}

TEST(PeakFiles, NiftiHoldsWorldRasVectorsAndNrrdWorldLps)
{
  vorn::testing::TemporaryDirectory dir;
  auto source = files::Scalar4D({3, 2, 2, 6}, [](const itk::Index<4> &i) { return 0.1 * (i[3] + 1) - 0.05 * i[0] + 0.01 * i[1]; });
  auto peaks = vorn::testing::models::ModelFrom<vorn::PeakImage>(source.GetPointer());
  const itk::Index<4> voxel{{2, 1, 0, 0}};
  struct Case
  {
    const char *name;
    double xy; // the sign of x and y in the file
  };
  for (const Case &c : {Case{"a.nii.gz", -1.0}, Case{"b.nii", -1.0}, Case{"c.peak", 1.0}, Case{"d.nrrd", 1.0}})
  {
    SCOPED_TRACE(c.name);
    vorn::IOUtil::Save(peaks, dir.File(c.name));
    const bool nrrd = c.xy > 0;
    // NRRD: the values of a voxel on an axis of their own; NIfTI: the fourth axis.
    auto listed = nrrd ? files::Read<itk::VectorImage<float, 3>>(dir.File(c.name), itk::NrrdImageIO::New().GetPointer())
                       : nullptr;
    auto file = nrrd ? nullptr : files::Read<itk::Image<float, 4>>(dir.File(c.name), nullptr);
    // Six values per voxel fit the SH type too: the preference decides.
    const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"});
    auto back = vorn::IOUtil::Load<vorn::PeakImage>(dir.File(c.name), &preferPeaks);
    ASSERT_TRUE(back);
    auto read = back->GetItkPeakImage();
    for (itk::IndexValueType k = 0; k < 6; ++k)
    {
      itk::Index<4> i = voxel;
      i[3] = k;
      const float stored = nrrd ? listed->GetPixel({{voxel[0], voxel[1], voxel[2]}})[k] : file->GetPixel(i);
      EXPECT_EQ(stored, static_cast<float>((k % 3 == 2 ? 1.0 : c.xy) * source->GetPixel(i))) << k;
      EXPECT_EQ(read->GetPixel(i), source->GetPixel(i)) << k;
    }
  }

  // MRtrix3 fills the peaks a voxel does not have with NaN: they are absent.
  auto withNan = files::Scalar4D({2, 1, 1, 6}, [](const itk::Index<4> &i) {
    return i[3] < 3 ? 0.5 * (i[3] + 1) : (i[0] == 0 ? std::nan("") : 0.25);
  });
  files::Write(withNan.GetPointer(), dir.File("mrtrix.nii"));
  const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"});
  auto absent = vorn::IOUtil::Load<vorn::PeakImage>(dir.File("mrtrix.nii"), &preferPeaks);
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->GetItkPeakImage()->GetPixel({{0, 0, 0, 4}}), 0.0f);
  EXPECT_EQ(absent->GetItkPeakImage()->GetPixel({{1, 0, 0, 4}}), -0.25f); // y, RAS to LPS
  EXPECT_EQ(absent->GetPolyData()->GetNumberOfCells(), 3) << "one segment in voxel 0, two in voxel 1";

  vorn::PeakImageWriter writer;
  writer.SetInput(peaks);
  writer.SetOutputLocation(dir.File("p.vtk"));
  try
  {
    writer.Write();
    ADD_FAILURE() << "a name that is neither NRRD nor NIfTI";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(dir.File("p.vtk")), std::string::npos) << e.GetDescription();
  }
}
