/*
 * Checks the signals of the stick, ball, tensor, dot and astro-stick models against values worked
 * out independently in the tests. A table pairs a fresh model with a gradient, a fibre and an
 * expected-value function, and one loop runs every row through both the single-gradient and the
 * whole-list call. Separate tests cover rounding in the tensor rotation, fixed and random stick
 * sets, and what copies share. A model needs its gradient list set before it is evaluated, and the
 * expected values rely on default parameters wherever a test sets none.
 */
#include "vornAstroStickModel.h"
#include "vornBallModel.h"
#include "vornDotModel.h"
#include "vornSimulationTestFixtures.h"
#include "vornStickModel.h"
#include "vornTensorModel.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
  using Model = vorn::DiffusionSignalModel<double>;
  using Vec = itk::Vector<double, 3>;

  Vec V(double x, double y, double z)
  {
    return vorn::testing::V3(x, y, z);
  }
  Vec Unit(double x, double y, double z)
  {
    return vorn::testing::Unit3(x, y, z);
  }

  // The tensor signal computed independently: the kernel turned onto f with
  // Eigen's quaternion between the two directions.
  double TensorClosedForm(const vorn::TensorModel<double> &model, const Vec &g, const Vec &f)
  {
    // This cut-off only catches a zero gradient; table rows at or below the b = 20 baseline limit
    // expect the constant 1 instead of calling this function.
    if (g.GetNorm() <= 1e-4)
      return 1;
    const Eigen::Vector3d k(model.m_KernelDirection[0], model.m_KernelDirection[1], model.m_KernelDirection[2]);
    const Eigen::Vector3d fe(f[0], f[1], f[2]);
    Eigen::Matrix3d q = Eigen::Matrix3d::Identity();
    // A zero fibre has no direction to turn onto, so the kernel keeps its own orientation.
    if (fe.norm() > 0)
      q = Eigen::Quaterniond::FromTwoVectors(k, fe).toRotationMatrix();
    Eigen::Matrix3d kernel;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        kernel(r, c) = model.m_KernelTensor(r, c);
    // Turning a tensor takes the rotation on both sides, so the eigenvalues stay and only the axes
    // move from k to f.
    const Eigen::Matrix3d d = q * kernel * q.transpose();
    const Eigen::Vector3d ge(g[0], g[1], g[2]);
    const double x = ge.dot(d * ge);
    // A negative quadratic form would make the exponential exceed 1; the expected signal is 0
    // there.
    return x < 0 ? 0 : std::exp(-model.m_BValue * x);
  }

  // One table row. The expected function receives the model itself so that the tensor form can
  // read the kernel and b-value actually in use.
  struct ModelCase
  {
    const char *name;
    std::function<std::shared_ptr<Model>()> make;
    Vec g;
    Vec f;
    std::function<double(Model &, const Vec &, const Vec &)> expected;
  };
} // namespace

TEST(SignalModels, ClosedFormsForEveryKindAndGradient)
{
  // These must equal the models' default b-value and diffusivity, because no row configures its
  // model.
  const double b = 1000, d = 0.001;
  auto stick = [] { return std::make_shared<vorn::StickModel<double>>(); };
  auto ball = [] { return std::make_shared<vorn::BallModel<double>>(); };
  auto tensor = [] { return std::make_shared<vorn::TensorModel<double>>(); };
  auto dot = [] { return std::make_shared<vorn::DotModel<double>>(); };
  auto stickForm = [=](Model &, const Vec &g, const Vec &f)
  { return g.GetNorm() > 1e-4 ? std::exp(-b * d * std::pow(g * f, 2)) : 1.0; };
  auto ballForm = [=](Model &, const Vec &g, const Vec &)
  { return g.GetSquaredNorm() > 1e-4 ? std::exp(-g.GetSquaredNorm() * b * d) : 1.0; };
  auto tensorForm = [](Model &m, const Vec &g, const Vec &f)
  { return TensorClosedForm(dynamic_cast<vorn::TensorModel<double> &>(m), g, f); };
  auto one = [](Model &, const Vec &, const Vec &) { return 1.0; };

  // The fixed exponents follow from the defaults. A gradient of length 2 along the stick gives
  // 1000 * 0.001 * 4 = 4. For the tensor, a gradient along the fibre meets the large eigenvalue,
  // 1000 * 0.002 = 2, and one across it the small, 1000 * 0.0005 = 0.5.
  const ModelCase cases[] = {
      {"stick along", stick, V(1, 0, 0), V(1, 0, 0), stickForm},
      {"stick oblique", stick, Unit(1, 2, 3), Unit(-1, 0.5, 2), stickForm},
      {"stick perpendicular", stick, V(0, 1, 0), V(1, 0, 0), one},
      {"stick zero gradient", stick, V(0, 0, 0), Unit(1, 1, 0), one},
      {"stick doubled gradient",
       stick,
       V(2, 0, 0),
       V(1, 0, 0),
       [](Model &, const Vec &, const Vec &) { return std::exp(-4.0); }},
      // One baseline rule for every model: b = 1000 |g|^2 <= 20 is a baseline, 21 is weighted.
      {"stick short gradient is 1", stick, V(0.005, 0, 0), V(1, 0, 0), one},
      {"stick at b 20 is 1", stick, V(std::sqrt(0.02), 0, 0), V(1, 0, 0), one},
      {"stick at b 21", stick, V(std::sqrt(0.021), 0, 0), V(1, 0, 0), stickForm},
      {"ball at b 20 is 1", ball, V(0, std::sqrt(0.02), 0), V(1, 0, 0), one},
      {"ball at b 21", ball, V(0, std::sqrt(0.021), 0), V(1, 0, 0), ballForm},
      {"tensor at b 20 is 1", tensor, V(0, 0, std::sqrt(0.02)), Unit(0, 0, 1), one},
      {"tensor at b 21", tensor, V(0, 0, std::sqrt(0.021)), Unit(0, 0, 1), tensorForm},
      {"ball unit",
       ball,
       Unit(0.3, -2, 1),
       Unit(1, 0, 0),
       [=](Model &, const Vec &, const Vec &) { return std::exp(-b * d); }},
      {"ball short gradient is 1", ball, V(0.005, 0, 0), V(1, 0, 0), one},
      {"ball shell", ball, V(0, 0.5, 0), V(0, 0, 1), ballForm},
      {"tensor across",
       tensor,
       V(0, 1, 0),
       V(0, 1, 0),
       [](Model &, const Vec &, const Vec &) { return std::exp(-2.0); }},
      {"tensor along x",
       tensor,
       V(1, 0, 0),
       V(0, 1, 0),
       [](Model &, const Vec &, const Vec &) { return std::exp(-0.5); }},
      {"tensor oblique", tensor, Unit(1, 2, 3), Unit(2, -1, 0.5), tensorForm},
      {"tensor shell", tensor, Unit(0, 1, 1) * 0.7, Unit(1, 1, 1), tensorForm},
      {"tensor opposite fiber", tensor, Unit(1, 1, 0), V(-1, 0, 0), tensorForm},
      {"tensor zero fiber", tensor, Unit(1, 1, 0), V(0, 0, 0), tensorForm},
      {"tensor zero gradient", tensor, V(0, 0, 0), Unit(1, 1, 0), one},
      {"dot", dot, Unit(1, 1, 1), Unit(0, 1, 0), one},
  };
  for (const ModelCase &c : cases)
  {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Model> model = c.make();
    // The row's gradient sits at index 1, between a baseline and another weighted direction, so a
    // result taken from the wrong index would usually show.
    model->SetGradientList({V(0, 0, 0), c.g, Unit(1, 0, 0)});
    Vec f = c.f;
    const double expected = c.expected(*model, c.g, f);
    EXPECT_NEAR(model->SimulateMeasurement(1, f), expected, 1e-12);
    const itk::VariableLengthVector<double> all = model->SimulateMeasurement(f);
    ASSERT_EQ(all.Size(), 3u);
    EXPECT_NEAR(all[1], expected, 1e-12);
    EXPECT_EQ(all[0], 1.0); // baseline
    // Beyond the list: 0, the dot model 1.
    EXPECT_EQ(model->SimulateMeasurement(3, f), dynamic_cast<vorn::DotModel<double> *>(model.get()) ? 1.0 : 0.0);
    // An empty list is valid and yields a measurement of length zero.
    model->SetGradientList({});
    EXPECT_EQ(model->SimulateMeasurement(f).Size(), 0u);
  }
}

TEST(SignalModels, TensorIsFiniteForAFiberAlongItsKernelAfterNormalising)
{
  // Normalising can leave k.f = 1 + 2^-52: the angle must not become NaN.
  Vec f;
  bool found = false;
  // Rounding decides which directions overshoot, so nearby ones are tried until the squared length
  // exceeds 1.
  for (int i = 1; i < 1000 && !found; ++i)
  {
    f = Unit(1, 0.001 * i, 0.37);
    found = f * f > 1.0;
  }
  // Without such a vector the arc cosine would never see an argument above 1 and the test would
  // prove nothing.
  ASSERT_TRUE(found);
  vorn::TensorModel<double> model;
  model.m_KernelDirection = f;
  // The second gradient is perpendicular to f, since -f[1] * f[0] + f[0] * f[1] = 0.
  model.SetGradientList({f, Unit(-f[1], f[0], 0)});
  const auto signal = model.SimulateMeasurement(f);
  EXPECT_TRUE(std::isfinite(signal[0]));
  // The rotation is the identity: the kernel tensor as it stands.
  for (unsigned int i = 0; i < 2; ++i)
  {
    const Vec g = model.GetGradientList()[i];
    // The large eigenvalue stays on x although f does not lie along x: only the kernel direction
    // was changed, not the tensor.
    const double x = 0.002 * g[0] * g[0] + 0.0005 * (g[1] * g[1] + g[2] * g[2]);
    EXPECT_NEAR(signal[i], std::exp(-1000 * x), 1e-12);
  }

  // A kernel with a negative form in one direction gives 0 there.
  model.m_KernelDirection = V(1, 0, 0);
  // Along y the form is now -0.001, which would give exp(1), about 2.7, if it were not cut to 0.
  model.m_KernelTensor(1, 1) = -0.001;
  model.SetGradientList({V(0, 1, 0)});
  Vec x = V(1, 0, 0);
  EXPECT_EQ(model.SimulateMeasurement(0, x), 0.0);
}

TEST(SignalModels, FixedAstroSticksAreTheMeanOverTheShellWhateverTheFiber)
{
  vorn::AstroStickModel<double> model;
  ASSERT_EQ(model.m_StickDirections.size(), 42u);
  const Vec g = Unit(0.2, 0.7, -0.4);
  model.SetGradientList({V(0, 0, 0), g});
  double mean = 0;
  for (const Vec &s : model.m_StickDirections)
  {
    EXPECT_NEAR(s.GetNorm(), 1.0, 1e-12);
    // Dividing each term by 42 accumulates the mean directly; the count was asserted above.
    mean += std::exp(-1000 * 0.001 * std::pow(g * s, 2)) / 42;
  }
  Vec f1 = V(1, 0, 0), f2 = Unit(0, 1, 1);
  const auto a = model.SimulateMeasurement(f1);
  const auto b = model.SimulateMeasurement(f2);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_NEAR(a[1], mean, 1e-12);
  // Exact equality is intended: the fixed sticks do not turn with the fibre, so both calls sum the
  // same terms.
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(model.SimulateMeasurement(2, f1), 0.0);
}

TEST(SignalModels, RandomAstroSticksAverageToThePowderSignal)
{
  vorn::AstroStickModel<double> model;
  model.m_RandomizeSticks = true;
  // A fixed seed makes the statistical check below repeatable.
  model.m_RandomGenerator->SetSeed(42);
  const double bd = 1000 * 0.001;
  model.SetGradientList({Unit(0.3, 0.1, 0.9)});
  Vec f = V(1, 0, 0);
  const int calls = 10000;
  double sum = 0, sumSquares = 0;
  for (int i = 0; i < calls; ++i)
  {
    const double s = model.SimulateMeasurement(0, f);
    // The stick count is random but must stay within 30 to 60, checked after every call.
    ASSERT_GE(model.m_NumSticks, 30u);
    ASSERT_LE(model.m_NumSticks, 60u);
    sum += s;
    sumSquares += s * s;
  }
  const double mean = sum / calls;
  // Standard error of the mean, from the spread of the single calls; it sets the tolerance below.
  const double se = std::sqrt((sumSquares / calls - mean * mean) / calls);
  // The average of exp(-bd * x^2) for x from 0 to 1, x being the cosine between stick and
  // gradient, which is uniform over the sphere. With bd = 1 it is about 0.886 * 0.843 = 0.747,
  // whatever the stick count.
  const double powder = std::sqrt(M_PI / (4 * bd)) * std::erf(std::sqrt(bd));
  EXPECT_NEAR(mean, powder, 4 * se);

  // The all-directions call draws the count once.
  model.SetGradientList({Unit(1, 0, 0), Unit(0, 1, 0), V(0, 0, 0)});
  const auto all = model.SimulateMeasurement(f);
  EXPECT_EQ(all[2], 1.0);
  EXPECT_GE(model.m_NumSticks, 30u);
  EXPECT_LE(model.m_NumSticks, 60u);
}

TEST(SignalModels, CopiesShareTheGeneratorAndKeepTheirOwnLists)
{
  vorn::AstroStickModel<double> model;
  model.SetGradientList({V(1, 0, 0)});
  vorn::AstroStickModel<double> copy(model);
  // Both hold the same generator object, so draws made through one model advance the sequence of
  // the other.
  EXPECT_EQ(copy.m_RandomGenerator, model.m_RandomGenerator);
  // Emptying the copy's list must leave the original's single gradient in place.
  copy.SetGradientList({});
  EXPECT_EQ(model.GetGradientList().size(), 1u);
}
