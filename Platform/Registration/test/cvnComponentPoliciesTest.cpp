/*
 * Checks the policies that hold an algorithm's transform, interpolator, metric and optimizer, and
 * the controls that wrap the last two. One host inherits the four policies, as an algorithm does,
 * so names they share must be qualified with the policy. The tests follow modification times from
 * component to policy, and make sure that a refused null leaves the old component in place and is
 * logged. They also pin down what a cloned control takes over and that values read from a control
 * can be changed without touching the optimizer.
 */
#include <gtest/gtest.h>

#include "itkAffineTransform.h"
#include "itkLinearInterpolateImageFunction.h"

#include "cvnFixedImageToImageMetricPolicy.h"
#include "cvnFixedInterpolatorPolicy.h"
#include "cvnFixedSVNLOptimizerPolicy.h"
#include "cvnFixedTransformPolicy.h"
#include "cvnTestControls.h"
#include "vornTestCapturingLogBackend.h"

using namespace cvn::testing;

namespace
{
  using Interpolator = itk::LinearInterpolateImageFunction<FloatImage, double>;
  using Transform = itk::AffineTransform<double, 3>;

  /** The four fixed policies as an algorithm holds them. */
  struct PolicyHost : cvn::algorithm::itk::FixedTransformPolicy<Transform>,
                      cvn::algorithm::itk::FixedInterpolatorPolicy<Interpolator>,
                      cvn::algorithm::itk::FixedImageToImageMetricPolicy<MattesMetric, TestMetricControl>,
                      cvn::algorithm::itk::FixedSVNLOptimizerPolicy<RSGDOptimizer, TestOptimizerControl>
  {
    using TransformPolicy = cvn::algorithm::itk::FixedTransformPolicy<Transform>;
    using InterpolatorPolicy = cvn::algorithm::itk::FixedInterpolatorPolicy<Interpolator>;
    using MetricPolicy = cvn::algorithm::itk::FixedImageToImageMetricPolicy<MattesMetric, TestMetricControl>;
    using OptimizerPolicy = cvn::algorithm::itk::FixedSVNLOptimizerPolicy<RSGDOptimizer, TestOptimizerControl>;

    // Makes the policy's method callable from a test. The qualified name is needed: an unqualified
    // call would find this method again and recurse without end.
    void prepareOptimizerAfterAssembly(bool minimize) { OptimizerPolicy::prepareOptimizerAfterAssembly(minimize); }
  };

  /** An optimizer whose current position a test can set. */
  class PositionedOptimizer : public RSGDOptimizer
  {
  public:
    using Self = PositionedOptimizer;
    using Pointer = itk::SmartPointer<Self>;
    // Without its own New(), the inherited one would create a plain RSGDOptimizer, which lacks the
    // public SetCurrentPosition below.
    itkNewMacro(Self);
    using RSGDOptimizer::SetCurrentPosition;
  };
} // namespace

TEST(ComponentPolicies, MTimeFollowsTheComponent)
{
  PolicyHost host;
  // Each policy has a GetMTime, so an unqualified call on the host would be ambiguous. With no
  // change made yet, a policy's time equals that of the component or control it holds.
  EXPECT_EQ(host.TransformPolicy::GetMTime(), host.getTransformModel()->GetMTime());
  EXPECT_EQ(host.InterpolatorPolicy::GetMTime(), host.getInterpolator()->GetMTime());
  EXPECT_EQ(host.MetricPolicy::GetMTime(), host.getMetricControl()->GetMTime());
  EXPECT_EQ(host.OptimizerPolicy::GetMTime(), host.getITKOptimizerControl()->GetMTime());
  // Both getters must lead to one control object. The cast brings the pointers to the same
  // interface type before their addresses are compared.
  EXPECT_EQ(static_cast<cvn::algorithm::OptimizerControlInterface *>(host.getITKOptimizerControl()),
            host.getOptimizerControl());

  // The component is modified behind the policy's back; the policy must report the new time and
  // not one remembered from construction.
  host.getTransformModel()->Modified();
  EXPECT_EQ(host.TransformPolicy::GetMTime(), host.getTransformModel()->GetMTime());

  // A replaced (even the same) metric advances the control and the policy.
  const auto metricTime = host.MetricPolicy::GetMTime();
  host.getConcreteMetricControl()->setMetric(host.getConcreteMetricControl()->getConcreteMetric());
  EXPECT_GT(host.MetricPolicy::GetMTime(), metricTime);
  EXPECT_GE(host.getMetricControl()->GetMTime(), host.getMetricControl()->getConcreteMetric()->GetMTime());

  // Minimising an optimizer that already minimises does not touch it.
  RSGDOptimizer *optimizer = host.getITKOptimizerControl()->getConcreteOptimizer();
  // Read before the first prepare call, since that call is the one that must leave the time alone.
  // The later call with false has to switch the optimizer to maximising.
  const auto optimizerTime = optimizer->GetMTime();
  host.prepareOptimizerAfterAssembly(true);
  EXPECT_EQ(optimizer->GetMTime(), optimizerTime);
  host.prepareOptimizerAfterAssembly(false);
  EXPECT_TRUE(optimizer->GetMaximize());
}

// Each row makes one refused call and compares the exception and the log entry with the expected
// text. The components noted at the start must still be held at the end.
TEST(ComponentPolicies, NullComponentsAreRefused)
{
  // Created before the calls so that it is in place when the exceptions are logged.
  vorn::testing::CapturingLogBackend log;
  auto optimizerControl = TestOptimizerControl::New();
  auto metricControl = TestMetricControl::New();
  RSGDOptimizer *optimizer = optimizerControl->getConcreteOptimizer();
  MattesMetric *metric = metricControl->getConcreteMetric();

  // One refused call with the parts of its expected message. Class name and object address form
  // the prefix, as in "Exception: TestMetricControl(address): ".
  struct Row
  {
    std::function<void()> call;
    std::string className;
    const void *address;
    std::string message;
    std::string file;
  };
  const std::vector<Row> rows = {
    { [&] { optimizerControl->setOptimizer(nullptr); }, "TestOptimizerControl", optimizerControl.GetPointer(),
      "Cannot set optimizer. Passe pointer to optimizer is NULL",
      "Code/Algorithms/ITK/include/cvnITKSVNLOptimizerControlBase" },
    { [&] { metricControl->setMetric(nullptr); }, "TestMetricControl", metricControl.GetPointer(),
      "Cannot set metric. Passed pointer to metric is NULL",
      "Code/Algorithms/ITK/include/cvnITKImageToImageMetricControlBase" },
  };
  for (const auto &row : rows)
  {
    // Emptied for each row, so the count of one record below refers to this call alone.
    log.Clear();
    std::ostringstream expected;
    // Put together at run time because the object's address differs between runs.
    expected << "Exception: " << row.className << "(" << row.address << "): " << row.message;
    try
    {
      row.call();
      ADD_FAILURE() << "no exception for " << row.message;
    }
    catch (const cvn::core::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), expected.str());
      EXPECT_EQ(std::string(e.GetFile()), row.file);
      EXPECT_EQ(std::string(e.GetLocation()), "unkown");
    }
    const auto records = log.Records();
    // Fatal on a mismatch, because the lines below read records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, vorn::Error);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(records[0].message.rfind("Throw exception: ", 0), 0u);
    EXPECT_NE(records[0].message.find(expected.str()), std::string::npos);
  }
  EXPECT_EQ(optimizerControl->getConcreteOptimizer(), optimizer);
  EXPECT_EQ(metricControl->getConcreteMetric(), metric);
}

TEST(ComponentPolicies, CloneCopiesInitialPositionAndScalesIntoANewOptimizer)
{
  auto control = TestOptimizerControl::New();
  RSGDOptimizer::ParametersType initial(3);
  initial[0] = 1.0;
  initial[1] = -2.0;
  initial[2] = 3.5;
  RSGDOptimizer::ScalesType scales(3);
  scales.Fill(0.25);
  control->getConcreteOptimizer()->SetInitialPosition(initial);
  control->getConcreteOptimizer()->SetScales(scales);
  // A value that must not reach the copy; the last check looks for its absence.
  control->getConcreteOptimizer()->SetNumberOfIterations(7);

  // The clone comes back under a base type. The cast shows that the concrete control class was
  // kept and gives access to its optimizer.
  auto copy = control->clone();
  auto *concrete = dynamic_cast<TestOptimizerControl *>(copy.GetPointer());
  ASSERT_NE(concrete, nullptr);
  EXPECT_NE(concrete, control.GetPointer());
  // A separate optimizer object, so that running or changing one control's optimizer does not
  // disturb the other's.
  EXPECT_NE(concrete->getConcreteOptimizer(), control->getConcreteOptimizer());
  EXPECT_EQ(concrete->getConcreteOptimizer()->GetInitialPosition(), initial);
  EXPECT_EQ(concrete->getConcreteOptimizer()->GetScales(), scales);
  // The base copies these two settings only.
  EXPECT_NE(concrete->getConcreteOptimizer()->GetNumberOfIterations(), 7u);
}

TEST(ComponentPolicies, PositionAndScalesAreCopies)
{
  auto control = TestOptimizerControl::New();
  auto optimizer = PositionedOptimizer::New();
  RSGDOptimizer::ParametersType position(2);
  position[0] = 4.0;
  position[1] = 5.0;
  // Sets a position directly, so that there is one to read without running an optimization.
  optimizer->SetCurrentPosition(position);
  RSGDOptimizer::ScalesType scales(2);
  scales.Fill(2.0);
  optimizer->SetScales(scales);
  control->setOptimizer(optimizer);

  auto readPosition = control->getCurrentPosition();
  // The size is checked fatally first, as the next lines index into the array.
  ASSERT_EQ(readPosition.Size(), 2u);
  // The write reaches the local array alone: the optimizer still holds 4.0 here, and likewise 2.0
  // for the scale further down.
  readPosition[0] = -1.0;
  EXPECT_EQ(optimizer->GetCurrentPosition()[0], 4.0);

  auto readScales = control->getScales();
  ASSERT_EQ(readScales.Size(), 2u);
  readScales[1] = -1.0;
  EXPECT_EQ(optimizer->GetScales()[1], 2.0);
}
