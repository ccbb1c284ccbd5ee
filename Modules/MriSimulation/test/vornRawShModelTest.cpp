#include "vornRawShModel.hxx"

#include "vornDiffusionModellingHelperFunctions.h"
#include "vornException.h"
#include "vornNerosimParameters.h"
#include "vornSimulationTestFixtures.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

using vorn::testing::Unit3;
using vorn::testing::V3;
using vorn::testing::Vec3;
using Model = vorn::RawShModel<double>;

namespace
{
  vnl_vector<double> Coefficients(std::initializer_list<double> values)
  {
    vnl_vector<double> c(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (double v : values)
      c[i++] = v;
    return c;
  }

  double AngleDegrees(const Vec3 &a, const Vec3 &b)
  {
    const double c = std::abs(a * b) / (a.GetNorm() * b.GetNorm());
    return std::acos(std::min(1.0, c)) * 180 / M_PI;
  }
} // namespace

TEST(RawShModel, BasisIsOrthonormalOnTheSphere)
{
  // Midpoint quadrature over cos(theta), exact trapezoids over phi; orders 0 to 4.
  const int nt = 2000, np = 32, count = 15;
  Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(count, count);
  std::vector<double> y(count);
  for (int a = 0; a < nt; ++a)
  {
    const double theta = std::acos(-1 + (a + 0.5) * 2.0 / nt);
    for (int b = 0; b < np; ++b)
    {
      const double phi = (b + 0.5) * 2 * M_PI / np;
      for (int j = 0; j < count; ++j)
        y[j] = Model::ShBasis(j, theta, phi);
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
          gram(i, j) += y[i] * y[j] * (2.0 / nt) * (2 * M_PI / np);
    }
  }
  EXPECT_LT((gram - Eigen::MatrixXd::Identity(count, count)).cwiseAbs().maxCoeff(), 1e-4);
  // The signs and factors that tell this basis from others.
  EXPECT_NEAR(Model::ShBasis(2, 1, M_PI / 2, M_PI / 2), 0.0, 1e-12); // P(2,1)(0) = 0
  EXPECT_GT(Model::ShBasis(2, -2, M_PI / 2, 0), 0.0);                // sqrt2 K P cos(2 phi)
  EXPECT_GT(Model::ShBasis(2, 1, M_PI / 4, M_PI / 2), 0.0);          // (-1)^m sqrt2 K P sin(phi), P with its phase
  EXPECT_LT(Model::ShBasis(2, -1, M_PI / 4, 0), 0.0);                // sqrt2 K P cos(phi)
  EXPECT_NEAR(Model::ShBasis(0, 0, 1.0, 2.0), 1 / (2 * std::sqrt(M_PI)), 1e-15);
}

TEST(RawShModel, OrderFollowsTheCoefficientCount)
{
  const std::pair<unsigned int, int> cases[] = {{5, 0}, {6, 2}, {15, 4}, {16, 4}, {28, 6}, {45, 8}};
  for (const auto &c : cases)
  {
    Model model;
    model.AddPrototype(vnl_vector<double>(c.first, 0.0), 1);
    EXPECT_EQ(model.GetShOrder(), c.second) << c.first;
    EXPECT_EQ(model.m_ModelIndex, -1);
  }
}

TEST(RawShModel, EvaluatesTheSeriesAndTheBaseline)
{
  Model model;
  model.AddPrototype(Coefficients({2.0, 0, 0, 0, 0, 0}), 0.8, V3(0, 0, 1));
  model.SetGradientList({V3(0, 0, 0), V3(0.0005, 0, 0), V3(0.002, 0, 0), Unit3(1, 2, 3)});
  Vec3 f = Unit3(1, 1, 0);
  const auto s = model.SimulateMeasurement(f);
  const double isotropic = 2.0 / (2 * std::sqrt(M_PI));
  EXPECT_EQ(s[0], 0.8);
  EXPECT_EQ(s[1], 0.8); // shorter than the baseline test 0.001
  EXPECT_NEAR(s[2], isotropic, 1e-12);
  EXPECT_NEAR(s[3], isotropic, 1e-12);
  EXPECT_EQ(model.m_ModelIndex, -1);
  EXPECT_EQ(model.SimulateMeasurement(4, f), 0.0);

  // Along its own direction the prototype is its series at the gradients.
  Model turned;
  const vnl_vector<double> c = Coefficients({1.0, 0.2, -0.1, 0.3, 0.05, -0.25});
  turned.AddPrototype(c, 1, Unit3(1, -1, 2));
  const Vec3 g = Unit3(0.3, 0.4, 0.5);
  turned.SetGradientList({g});
  Vec3 along = Unit3(1, -1, 2);
  double expected = 0;
  for (int j = 0; j < 6; ++j)
    expected += c[j] * Model::ShBasis(j, std::acos(g[2]), std::atan2(g[1], g[0]));
  EXPECT_NEAR(turned.SimulateMeasurement(0, along), expected, 1e-12);
  EXPECT_NEAR(turned.SimulateMeasurement(along)[0], expected, 1e-12);
}

TEST(RawShModel, WithoutPrototypesAnEvaluationThrows)
{
  Model model;
  model.SetGradientList({V3(1, 0, 0)});
  Vec3 f = V3(1, 0, 0);
  EXPECT_THROW(model.SimulateMeasurement(f), vorn::Exception);
  EXPECT_THROW(model.SimulateMeasurement(0, f), vorn::Exception);
  EXPECT_EQ(model.SimulateMeasurement(1, f), 0.0);
  EXPECT_THROW(model.GetCoefficients(0), std::out_of_range);
}

TEST(RawShModel, DrawsEveryPrototype)
{
  Model model;
  for (int k = 0; k < 3; ++k)
    model.AddPrototype(Coefficients({double(k), 0, 0, 0, 0, 0}), k, V3(1, 0, 0));
  model.SetGradientList({V3(0, 0, 0)});
  Vec3 f = V3(1, 0, 0);
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 300; ++i)
    ++seen.at(static_cast<int>(model.SimulateMeasurement(0, f)));
  for (int k = 0; k < 3; ++k)
    EXPECT_GT(seen[k], 50);
}

namespace
{
  struct SampledFixture
  {
    std::vector<Vec3> gradients;
    Vec3 e1 = Unit3(1, 2, 3);
    vorn::Image::Pointer dwi;

    SampledFixture()
    {
      for (int i = 0; i < 5; ++i)
        gradients.push_back(V3(0, 0, 0));
      for (const Vec3 &g : vorn::testing::HemisphereDirections(60))
        gradients.push_back(g);
      dwi = vorn::testing::MakeDwi(gradients,
                                   3,
                                   [this](const itk::Index<3> &index, const Vec3 &g)
                                   {
                                     if (index[0] == 2 && index[1] == 2 && index[2] == 2) // bright, isotropic
                                       return 1500 * std::exp(-1000 * 0.0008 * g.GetSquaredNorm());
                                     if (index[0] == 1 && index[1] == 1 && index[2] == 1 && g[2] > 0.99)
                                       return 0.0; // a non-positive value
                                     if (index[0] == 0 && index[1] == 1 && index[2] == 2 && g[2] > 0.99)
                                       return 1200.0; // brighter than its baseline
                                     return 1000 * vorn::testing::TensorSignal(e1, 0.0017, 0.0003, g);
                                   });
    }

    // The normalised signal of voxel (0,0,0) and the RMS residual of an
    // order-2 least-squares fit of it in a basis of monomials.
    std::vector<double> Normalised() const
    {
      std::vector<double> s;
      for (const Vec3 &g : gradients)
        s.push_back(std::lround(1000 * vorn::testing::TensorSignal(e1, 0.0017, 0.0003, g)) / 1500.0);
      return s;
    }

    double LeastSquaresRms() const
    {
      const std::vector<double> s = Normalised();
      Eigen::MatrixXd a(60, 6);
      Eigen::VectorXd y(60);
      for (int r = 0; r < 60; ++r)
      {
        const Vec3 &g = gradients[5 + r];
        a.row(r) << 1, g[0] * g[0], g[1] * g[1], g[0] * g[1], g[0] * g[2], g[1] * g[2];
        y[r] = s[5 + r];
      }
      const Eigen::VectorXd x = a.colPivHouseholderQr().solve(y);
      return std::sqrt((a * x - y).squaredNorm() / 60);
    }

    // The RMS over the weighted volumes of a prototype model evaluated along
    // its first prototype's direction against the normalised signal.
    double ModelRms(Model &model) const
    {
      model.SetGradientList(gradients);
      Vec3 direction = model.GetPrototypeDirection(0);
      const auto signal = model.SimulateMeasurement(direction);
      const std::vector<double> s = Normalised();
      double sum = 0;
      for (int k = 5; k < 65; ++k)
        sum += (signal[k] - s[k]) * (signal[k] - s[k]);
      EXPECT_NEAR(signal[0], s[0], 1e-12);
      return std::sqrt(sum / 60);
    }
  };
} // namespace

TEST(RawShModel, SampledPrototypesReproduceTheirVoxel)
{
  SampledFixture fixture;
  vorn::testing::CapturingLogBackend log;
  Model model;
  model.m_FaRange = {0.5, 1};
  Model::TensorImageType::Pointer tensors;
  Model::ShCoefficientImageType::Pointer coefficients;
  Model::ItkDoubleImgType::Pointer adc;
  ASSERT_TRUE(model.SampleKernels(fixture.dwi, nullptr, tensors, coefficients, adc));
  ASSERT_TRUE(tensors && coefficients && adc);
  EXPECT_EQ(model.GetNumberOfPrototypes(), 24u); // 27 voxels less the isotropic and the two invalid ones

  std::vector<std::string> messages;
  for (const auto &record : log.Records())
    messages.push_back(record.message);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Sampling signal kernels.");
  EXPECT_EQ(messages[1], "KERNEL: [0, 0, 0] (1)");
  EXPECT_EQ(messages.back(), "KERNEL: [1, 2, 2] (24)");

  EXPECT_LT(AngleDegrees(model.GetPrototypeDirection(0), fixture.e1), 1.0);
  EXPECT_NEAR(model.GetB0Signal(0), 1000.0 / 1500, 1e-12);
  const double lsq = fixture.LeastSquaresRms();
  EXPECT_LT(fixture.ModelRms(model), lsq + 1e-3);

  // Without a direction the prototype lies along its axis of least signal.
  EXPECT_LT(AngleDegrees(Model::LeastSignalDirection(model.GetCoefficients(0)), fixture.e1), 1.0);

  // The derived images are reused; the limit and the mask hold.
  Model limited;
  limited.m_FaRange = {0.5, 1};
  limited.m_MaxNumKernels = 3;
  auto mask = itk::Image<unsigned char, 3>::New();
  mask->SetRegions(tensors->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(0);
  itk::Index<3> inside = {{2, 0, 0}};
  mask->SetPixel(inside, 1);
  const auto tensorsBefore = tensors;
  ASSERT_TRUE(limited.SampleKernels(fixture.dwi, mask, tensors, coefficients, adc));
  EXPECT_EQ(tensors, tensorsBefore);
  EXPECT_EQ(limited.GetNumberOfPrototypes(), 1u);
  // More from the whole image, up to the limit.
  ASSERT_TRUE(limited.SampleKernels(fixture.dwi, nullptr, tensors, coefficients, adc));
  EXPECT_EQ(limited.GetNumberOfPrototypes(), 3u);
  EXPECT_NEAR(limited.GetB0Signal(0), 1.0, 1e-12); // the masked call's brightest baseline was its own
  EXPECT_NEAR(limited.GetB0Signal(1), 1000.0 / 1500, 1e-12);

  Model none;
  none.m_MaxNumKernels = 0;
  EXPECT_FALSE(none.SampleKernels(fixture.dwi, nullptr, tensors, coefficients, adc));
  EXPECT_FALSE(none.SampleKernels(nullptr, nullptr, tensors, coefficients, adc));
  auto wrongMask = itk::Image<unsigned char, 3>::New();
  itk::Size<3> two = {{2, 2, 2}};
  wrongMask->SetRegions(itk::ImageRegion<3>(two));
  wrongMask->Allocate();
  EXPECT_THROW(none.SampleKernels(fixture.dwi, wrongMask, tensors, coefficients, adc), vorn::Exception);
  Model::ItkDoubleImgType::Pointer smallAdc = Model::ItkDoubleImgType::New();
  smallAdc->SetRegions(itk::ImageRegion<3>(two));
  smallAdc->Allocate();
  EXPECT_THROW(none.SampleKernels(fixture.dwi, nullptr, tensors, coefficients, smallAdc), vorn::Exception);
}

TEST(RawShModel, PrototypesSurviveTheParameterFile)
{
  SampledFixture fixture;
  auto model = std::make_shared<Model>();
  model->m_FaRange = {0.5, 1};
  model->m_MaxNumKernels = 1;
  model->m_CompartmentId = 1;
  Model::TensorImageType::Pointer tensors;
  Model::ShCoefficientImageType::Pointer coefficients;
  Model::ItkDoubleImgType::Pointer adc;
  ASSERT_TRUE(model->SampleKernels(fixture.dwi, nullptr, tensors, coefficients, adc));
  const double sampledRms = fixture.ModelRms(*model);

  vorn::testing::TemporaryDirectory dir;
  const std::string name = dir.File("prototype.nsx");
  vorn::NerosimParameters saved;
  saved.m_FiberModelList = {model};
  saved.SaveParameters(name);

  vorn::NerosimParameters loaded;
  loaded.LoadParameters(name);
  auto *read = dynamic_cast<Model *>(loaded.m_FiberModelList.at(0).get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetPrototypeDirection(0), model->GetPrototypeDirection(0));
  EXPECT_NEAR(fixture.ModelRms(*read), sampledRms, 1e-12);
  EXPECT_LT(fixture.ModelRms(*read), fixture.LeastSquaresRms() + 1e-3);

  // A file of a writer that stores no direction.
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::ofstream(name) << std::regex_replace(text.str(), std::regex("<dir>[^]*?</dir>"), "");
  vorn::NerosimParameters old;
  old.LoadParameters(name);
  auto *oriented = dynamic_cast<Model *>(old.m_FiberModelList.at(0).get());
  ASSERT_NE(oriented, nullptr);
  EXPECT_LT(AngleDegrees(oriented->GetPrototypeDirection(0), fixture.e1), 1.0);
  EXPECT_LT(fixture.ModelRms(*oriented), fixture.LeastSquaresRms() + 1e-3);
}

TEST(RawShModel, BaselineVolumeFromTheAcquiredDirections)
{
  // The only short acquired direction is volume 3's: its value is the baseline.
  std::vector<Vec3> gradients = vorn::testing::HemisphereDirections(8);
  gradients.insert(gradients.begin() + 3, V3(0, 0, 0));
  const Vec3 e1 = Unit3(0, 1, 1);
  auto dwi = vorn::testing::MakeDwi(gradients,
                                    2,
                                    [&](const itk::Index<3> &, const Vec3 &g)
                                    { return 800 * vorn::testing::TensorSignal(e1, 0.0017, 0.0003, g); });
  Model model;
  Model::TensorImageType::Pointer tensors;
  Model::ShCoefficientImageType::Pointer coefficients;
  Model::ItkDoubleImgType::Pointer adc;
  ASSERT_TRUE(model.SampleKernels(dwi, nullptr, tensors, coefficients, adc));
  EXPECT_EQ(model.GetNumberOfPrototypes(), 8u);
  EXPECT_NEAR(model.GetB0Signal(0), 1.0, 1e-12);
}

TEST(RawShModel, SampledTensorsTakeEveryVolumeAtItsOwnBValue)
{
  // One tensor (1.5, 0.35, 0.35 x 10⁻³ mm²/s) sampled at b = 1000 and 3000,
  // and at b = 1000 with its baseline stored at b = 5 (|g|² = 0.005, as a
  // scanner's b = 5 volume reads), volume 3 in both.
  const Vec3 e1 = Unit3(1, 2, 2);
  const double l1 = 1.5e-3, l2 = 0.35e-3;
  const std::vector<Vec3> shell = vorn::testing::HemisphereDirections(15);
  std::vector<Vec3> twoShells;
  for (const Vec3 &g : shell)
  {
    twoShells.push_back(g);
    twoShells.push_back(g * std::sqrt(3.0));
  }
  twoShells.insert(twoShells.begin() + 3, V3(0, 0, 0));
  std::vector<Vec3> smallBaseline = shell;
  smallBaseline.insert(smallBaseline.begin() + 3, V3(std::sqrt(0.005), 0, 0));
  const struct
  {
    const char *name;
    std::vector<Vec3> gradients;
  } cases[] = {{"b = 1000 and 3000", twoShells}, {"baseline at b = 5", smallBaseline}};
  // Samples a 2x2x2 DWI of the tensor at the gradients; gives back the tensors.
  const auto sample = [&](const std::vector<Vec3> &gradients, Model &model)
  {
    auto dwi = vorn::testing::MakeDwi(gradients,
                                      2,
                                      [&](const itk::Index<3> &, const Vec3 &g)
                                      { return 10000 * vorn::testing::TensorSignal(e1, l1, l2, g); });
    Model::TensorImageType::Pointer tensors;
    Model::ShCoefficientImageType::Pointer coefficients;
    Model::ItkDoubleImgType::Pointer adc;
    EXPECT_TRUE(model.SampleKernels(dwi, nullptr, tensors, coefficients, adc));
    return tensors;
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    Model model;
    const Model::TensorImageType::Pointer tensors = sample(c.gradients, model);
    ASSERT_EQ(model.GetNumberOfPrototypes(), 8u);

    itk::DiffusionTensor3D<double>::EigenValuesArrayType values;
    itk::DiffusionTensor3D<double>::EigenVectorsMatrixType vectors;
    tensors->GetPixel({{1, 0, 1}}).ComputeEigenAnalysis(values, vectors);
    EXPECT_NEAR(values[2], l1, 0.01 * l1);
    EXPECT_NEAR(values[1], l2, 0.01 * l2);
    EXPECT_NEAR(values[0], l2, 0.01 * l2);
    EXPECT_LT(AngleDegrees(model.GetPrototypeDirection(0), e1), 0.5);
    // The baseline is volume 3 (every voxel alike: the brightest is its own).
    EXPECT_NEAR(model.GetB0Signal(0), 1.0, 1e-12);
  }

  // The b = 5 baseline is no weighted volume of the coefficient fit: the
  // prototypes are those of the same DWI with its baseline at b = 0.
  std::vector<Model> models(2);
  for (unsigned int k = 0; k < 2; ++k)
  {
    std::vector<Vec3> gradients = smallBaseline;
    if (k == 1)
      gradients[3] = V3(0, 0, 0);
    sample(gradients, models[k]);
  }
  ASSERT_EQ(models[0].GetNumberOfPrototypes(), 8u);
  ASSERT_EQ(models[1].GetNumberOfPrototypes(), 8u);
  const vnl_vector<double> small = models[0].GetCoefficients(0), zero = models[1].GetCoefficients(0);
  ASSERT_EQ(small.size(), zero.size());
  // The two differ by the baselines' scale only (exp(-5 x MD) = 0.9963 ... 1).
  EXPECT_LT((small - zero).inf_norm(), 0.005 * zero.inf_norm()) << small << " / " << zero;
}

// A prototype fitted, in the SH basis the toolkit reads and writes SH files
// with, to the signal of a known tensor reproduces that tensor's signal once
// the model turns it onto a fibre direction: within 1 % at order 8 for every
// gradient. Fitted in the other convention it would not come near (the
// control below), so the model and the files share one basis.
TEST(RawShModel, SimulatesTheSignalOfAKnownTensorInTheFilesBasis)
{
  const double b = 1000, l1 = 1.7e-3, l2 = 0.3e-3;
  auto tensorSignal = [&](const Vec3 &axis, const Vec3 &g) {
    const double c = axis * g;
    return std::exp(-b * (l2 + (l1 - l2) * c * c));
  };
  auto sphere = [](unsigned int n) {
    vnl_matrix<double> d(3, n);
    for (unsigned int i = 0; i < n; ++i)
    {
      const double z = 1 - (i + 0.5) * 2.0 / n, r = std::sqrt(1 - z * z), phi = i * M_PI * (3 - std::sqrt(5.0));
      d(0, i) = r * std::cos(phi);
      d(1, i) = r * std::sin(phi);
      d(2, i) = z;
    }
    return d;
  };
  const Vec3 prototypeAxis = Unit3(1, 2, 3), fibre = Unit3(-2, 1, 0.5);
  const vnl_matrix<double> fitDirections = sphere(1500), acquired = sphere(64);
  Model::GradientListType gradients = {V3(0, 0, 0)};
  for (unsigned int i = 0; i < acquired.cols(); ++i)
    gradients.push_back(V3(acquired(0, i), acquired(1, i), acquired(2, i)));

  for (bool mrtrix : {false, true})
  {
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(8, fitDirections, mrtrix);
    Eigen::MatrixXd a(basis.rows(), basis.cols());
    Eigen::VectorXd s(basis.rows());
    for (unsigned int i = 0; i < basis.rows(); ++i)
    {
      for (unsigned int j = 0; j < basis.cols(); ++j)
        a(i, j) = basis(i, j);
      s[i] = tensorSignal(prototypeAxis, V3(fitDirections(0, i), fitDirections(1, i), fitDirections(2, i)));
    }
    const Eigen::VectorXd fit = a.colPivHouseholderQr().solve(s);
    vnl_vector<double> c(static_cast<unsigned int>(fit.size()));
    for (unsigned int j = 0; j < c.size(); ++j)
      c[j] = fit[j];

    Model model;
    model.AddPrototype(c, 1.0, prototypeAxis);
    model.SetGradientList(gradients);
    Vec3 f = fibre;
    const auto simulated = model.SimulateMeasurement(f);
    double worst = 0;
    for (unsigned int i = 1; i < gradients.size(); ++i)
      worst = std::max(worst, std::abs(simulated[i] - tensorSignal(fibre, gradients[i])) / tensorSignal(fibre, gradients[i]));
    EXPECT_EQ(simulated[0], 1.0);
    if (mrtrix)
      EXPECT_GT(worst, 0.1) << "fitted in the MRtrix-style basis";
    else
      EXPECT_LT(worst, 0.01) << "fitted in the FSL-style basis";
  }
}
