/*
 * Checks the controls that put an ITK optimizer and a Mattes metric behind generic interfaces,
 * along with two small services: a scoped observer registration and an event that wraps another
 * event. The control tests reach the wrapped ITK object through getConcreteOptimizer or
 * getConcreteMetric, change it directly and read the effect back through the control, so both
 * views share one state. Copies are compared by identity as well as by value, to tell a separate
 * object from a shared one. The service tests count recorded events and inspect a wrapper event
 * together with its copy.
 */
#include <gtest/gtest.h>

#include "itkImage.h"
#include "itkRegularStepGradientDescentOptimizer.h"

#include "cvnAlgorithmException.h"
#include "cvnAlgorithmWrapperEvent.h"
#include "cvnITKMetricControl.h"
#include "cvnITKOptimizerControl.h"
#include "cvnObserverSentinel.h"
#include "cvnSealedImageToImageMetricPolicy.h"
#include "vornTestEventRecorder.h"

namespace
{
  using Optimizer = itk::RegularStepGradientDescentOptimizer;
  using OptimizerControl = cvn::algorithm::itk::ITKOptimizerControl<Optimizer>;
  using FloatImage = itk::Image<float, 3>;
  using Mattes = itk::MattesMutualInformationImageToImageMetric<FloatImage, FloatImage>;
  using MetricControl = cvn::algorithm::itk::ITKMetricControl<Mattes>;

  /** The sealed metric policy as an algorithm holds it. */
  struct MetricPolicyHost : cvn::algorithm::itk::SealedImageToImageMetricPolicy<Mattes>
  {
    using Policy = cvn::algorithm::itk::SealedImageToImageMetricPolicy<Mattes>;
    // Reports whether the inherited change command has been created; a newly built host is
    // expected to have none.
    bool hasChangeCommand() const { return m_spMetricChangeCommand.IsNotNull(); }
  };
} // namespace

TEST(ITKOptimizerControl, CapabilitiesAndDirection)
{
  OptimizerControl::Pointer control = OptimizerControl::New();
  // Capability questions go through the generic interface, as they would for a caller that does
  // not know the optimizer type.
  const cvn::algorithm::OptimizerControlInterface &generic = *control;
  EXPECT_STREQ(control->GetNameOfClass(), "ITKOptimizerControl");
  for (bool answer : { generic.isStoppable(), generic.hasIterationCount(), generic.hasMaxIterationCount(),
                       generic.hasCurrentValue(), generic.canMinimize(), generic.canMaximize(),
                       generic.hasCurrentPosition(), generic.hasScales() })
    EXPECT_TRUE(answer);

  // Pairs a requested minimize value with the ITK maximize flag it must produce. One is the
  // negation of the other: setMinimize(false) must give GetMaximize() == true.
  struct Case
  {
    bool minimize;
    bool maximizeFlag;
  };
  // A new optimizer has its maximize flag off, so the first case really flips it on and the second
  // flips it back. In the opposite order the loop would begin with a call that changes nothing.
  for (const Case c : { Case{ false, true }, Case{ true, false } })
  {
    // The qualified call bypasses virtual dispatch and reads the control's own time stamp. The
    // plain GetMTime() at the end of the loop must also reflect the optimizer, so it may not lie
    // before the optimizer's time.
    const auto controlTime = control->itk::Object::GetMTime();
    control->setMinimize(c.minimize);
    EXPECT_EQ(control->getConcreteOptimizer()->GetMaximize(), c.maximizeFlag);
    EXPECT_EQ(control->getMaximize(), c.maximizeFlag);
    EXPECT_EQ(control->getMinimize(), c.minimize);
    // Only the optimizer changed; the control's own time stays.
    EXPECT_EQ(control->itk::Object::GetMTime(), controlTime);
    EXPECT_GE(control->GetMTime(), control->getConcreteOptimizer()->GetMTime());
  }
  control->setMaximize(true);
  EXPECT_TRUE(control->getConcreteOptimizer()->GetMaximize());

  // The limit is set on the ITK object and read through the interface, which shows that the
  // control forwards to the optimizer.
  control->getConcreteOptimizer()->SetNumberOfIterations(200);
  EXPECT_EQ(generic.getMaxIterations(), 200u);
  EXPECT_EQ(generic.getCurrentIteration(), 0u);
  // Stopping is always accepted, also again.
  EXPECT_TRUE(control->stop());
  EXPECT_TRUE(control->stop());
}

TEST(ITKOptimizerControl, CloneCopiesTheEightSettingsAndSharesNothing)
{
  OptimizerControl::Pointer control = OptimizerControl::New();
  Optimizer *source = control->getConcreteOptimizer();
  Optimizer::ScalesType scales(6);
  scales.Fill(0.5);
  // One differing entry makes the scales non-uniform, so the comparison covers the individual
  // values and not just one repeated number.
  scales[0] = 2.0;
  Optimizer::ParametersType initial(6);
  for (unsigned int i = 0; i < 6; ++i)
    initial[i] = 0.1 * i;
  source->SetScales(scales);
  source->SetInitialPosition(initial);
  source->SetMaximize(true);
  source->SetMaximumStepLength(3.0);
  source->SetMinimumStepLength(0.5);
  source->SetRelaxationFactor(0.8);
  source->SetNumberOfIterations(200);
  source->SetGradientMagnitudeTolerance(1e-4);

  auto cloneBase = control->clone();
  // clone() hands back a base class pointer. The cast recovers the concrete control, and the
  // assertion ends the test before a null pointer could be used.
  auto *clone = dynamic_cast<OptimizerControl *>(cloneBase.GetPointer());
  ASSERT_NE(clone, nullptr);
  Optimizer *copy = clone->getConcreteOptimizer();
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->GetScales(), scales);
  EXPECT_EQ(copy->GetInitialPosition(), initial);
  EXPECT_TRUE(copy->GetMaximize());
  EXPECT_DOUBLE_EQ(copy->GetMaximumStepLength(), 3.0);
  EXPECT_DOUBLE_EQ(copy->GetMinimumStepLength(), 0.5);
  EXPECT_DOUBLE_EQ(copy->GetRelaxationFactor(), 0.8);
  EXPECT_EQ(copy->GetNumberOfIterations(), 200u);
  EXPECT_DOUBLE_EQ(copy->GetGradientMagnitudeTolerance(), 1e-4);
  EXPECT_EQ(copy->GetCostFunction(), nullptr);

  // The copy goes to 7.0 while the source must stay at 3.0; a shared optimizer would show 7.0 on
  // both sides.
  copy->SetMaximumStepLength(7.0);
  EXPECT_DOUBLE_EQ(source->GetMaximumStepLength(), 3.0);

  // CreateAnother is a default control, not a copy.
  itk::LightObject::Pointer anotherObject = control->CreateAnother();
  auto *another = dynamic_cast<OptimizerControl *>(anotherObject.GetPointer());
  ASSERT_NE(another, nullptr);
  EXPECT_NE(another->getConcreteOptimizer(), source);
  EXPECT_FALSE(another->getConcreteOptimizer()->GetMaximize());
  // The source holds six scales by now, so a size of zero proves that none of them were carried
  // over.
  EXPECT_EQ(another->getConcreteOptimizer()->GetScales().Size(), 0u);
}

TEST(ITKMetricControl, DirectionGettersAndPolicy)
{
  MetricControl::Pointer control = MetricControl::New();
  EXPECT_STREQ(control->GetNameOfClass(), "ITKMetricControl");
  EXPECT_TRUE(control->getMinimizeToOptimize());
  EXPECT_FALSE(control->getMaximizeToOptimize());
  // Changing a setting of the wrapped metric must leave the direction answer as it was.
  control->getConcreteMetric()->SetNumberOfHistogramBins(30);
  EXPECT_TRUE(control->getMinimizeToOptimize());

  const itk::Object *metric = control->getConcreteMetric();
  // Each getter's result is converted to an itk::Object pointer, so that the addresses can be
  // compared with one another and with the concrete metric.
  EXPECT_EQ(static_cast<const itk::Object *>(control->getMetric()), metric);
  EXPECT_EQ(static_cast<const itk::Object *>(control->getSVMetric()), metric);
  EXPECT_EQ(static_cast<const itk::Object *>(control->getImageToImageMetric()), metric);

  itk::LightObject::Pointer anotherObject = control->CreateAnother();
  auto *another = dynamic_cast<MetricControl *>(anotherObject.GetPointer());
  ASSERT_NE(another, nullptr);
  EXPECT_NE(another->getConcreteMetric(), control->getConcreteMetric());
  // The expected bin count comes from a new Mattes metric instead of a fixed number, so the check
  // follows the ITK default. The 30 bins set above must not show up here.
  EXPECT_EQ(another->getConcreteMetric()->GetNumberOfHistogramBins(), Mattes::New()->GetNumberOfHistogramBins());

  MetricPolicyHost host;
  ASSERT_NE(host.getConcreteMetricControl(), nullptr);
  EXPECT_FALSE(host.hasChangeCommand());
  // Calls the policy's own GetMTime. On an untouched host it equals the time of the metric
  // control.
  EXPECT_EQ(host.Policy::GetMTime(), host.getConcreteMetricControl()->GetMTime());
}

TEST(FrameworkServices, SentinelObservesWhileItLives)
{
  auto subject = itk::Object::New();
  auto recorder = vorn::testing::EventRecorder::New();
  {
    // The observer registration is tied to the life of the sentinel: it ends when the smart
    // pointer is released at the closing brace of this block.
    auto sentinel = cvn::core::ObserverSentinel::New(subject, itk::ModifiedEvent(), recorder);
    subject->Modified();
    EXPECT_EQ(recorder->Names().size(), 1u);
  }
  subject->Modified();
  EXPECT_EQ(recorder->Names().size(), 1u);
  EXPECT_FALSE(subject->HasObserver(itk::ModifiedEvent()));

  // Nothing to observe: no failure, no observer.
  auto empty = cvn::core::ObserverSentinel::New(nullptr, itk::ModifiedEvent(), recorder);
  EXPECT_EQ(empty->getSubject(), nullptr);
}

TEST(FrameworkServices, WrapperEventCarriesTheComponentEvent)
{
  // Serves as an address to compare; its value is never read here.
  int sender = 0;
  cvn::events::AlgorithmWrapperEvent wrapper(itk::ModifiedEvent(), &sender, "internal metric event");
  EXPECT_STREQ(wrapper.GetEventName(), "AlgorithmWrapperEvent");
  EXPECT_EQ(wrapper.getSender(), &sender);
  EXPECT_EQ(wrapper.getComment(), "internal metric event");
  // The ModifiedEvent given to the constructor was a temporary that no longer exists at this
  // point, so the wrapper has to hold an event of its own.
  EXPECT_STREQ(wrapper.getWrappedEvent()->GetEventName(), "ModifiedEvent");
  // An observer of algorithm events receives it; copies keep their own event.
  EXPECT_TRUE(cvn::events::AlgorithmEvent().CheckEvent(&wrapper));
  // MakeObject() creates a new event that the caller owns, so it goes into a unique_ptr. The
  // reference cast below throws std::bad_cast if the copy is not a wrapper event.
  std::unique_ptr<itk::EventObject> copy(wrapper.MakeObject());
  EXPECT_STREQ(dynamic_cast<cvn::events::AlgorithmWrapperEvent &>(*copy).getWrappedEvent()->GetEventName(),
               "ModifiedEvent");

  cvn::algorithm::AlgorithmException exception("Code/x", 3, "Exception: reason", "unkown");
  EXPECT_STREQ(exception.GetNameOfClass(), "AlgorithmException");
  // Code that catches the core ExceptionObject must receive algorithm exceptions too.
  EXPECT_NE(dynamic_cast<const cvn::core::ExceptionObject *>(&exception), nullptr);
}
