/*
 * Runs the rigid and affine default algorithms on phantom images related by a known transform and
 * checks the maps they recover. getRegistration determines the result on demand and hands back the
 * stored one while nothing relevant has changed, so the tests also look at when a result counts as
 * outdated. Observers follow the events, stop a run or make it fail from inside; after each such
 * ending the settings must be back at their defaults. Exact comparisons between runs need the
 * sampling seed fixed before each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "itkAffineTransform.h"
#include "itkEuler3DTransform.h"

#include "vornRegistrationSamplingSeed.h"
#include "vornRegistrationTestAlgorithms.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestEventRecorder.h"

using namespace vorn::testing;

namespace
{
  constexpr double Pi = 3.14159265358979323846;

  // The parameters are three angles in radians about x, y and z, then the translation: here 3, -2
  // and 4 degrees and (2, -3, 1.5).
  itk::Euler3DTransform<double>::Pointer rigidTruth()
  {
    auto truth = itk::Euler3DTransform<double>::New();
    itk::Euler3DTransform<double>::ParametersType p(6);
    p[0] = 3.0 * Pi / 180.0;
    p[1] = -2.0 * Pi / 180.0;
    p[2] = 4.0 * Pi / 180.0;
    p[3] = 2.0;
    p[4] = -3.0;
    p[5] = 1.5;
    truth->SetParameters(p);
    return truth;
  }

  /** The rigid truth with a scaling by 1 + scale and a small shear. */
  itk::AffineTransform<double, 3>::Pointer affineTruth(double scale, double shear)
  {
    auto rigid = rigidTruth();
    auto truth = itk::AffineTransform<double, 3>::New();
    truth->SetMatrix(rigid->GetMatrix());
    truth->SetOffset(rigid->GetOffset());
    auto linear = itk::AffineTransform<double, 3>::New();
    itk::AffineTransform<double, 3>::MatrixType m;
    m.SetIdentity();
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0 + scale;
    m(0, 1) = shear;
    linear->SetMatrix(m);
    // With true as the second argument the linear part is applied first and the rigid motion after
    // it. The linear part has no offset, so the rigid offset stays as set. For scale 0.03 and
    // shear 0.02, x first becomes 1.03 x + 0.02 y, then the rotation and translation follow.
    truth->Compose(linear, true);
    return truth;
  }

  using Registration = cvn::core::Registration<3, 3>;

  // Mean distance over the grid between the true map and the registration's inverse mapping. The
  // inverse is compared because it is the direction that the optimised transform describes itself;
  // the direct mapping is covered by roundTripError.
  double inverseMappingError(const FloatImage &grid, const itk::Transform<double, 3, 3> &truth,
                             const Registration &registration)
  {
    return MeanDisplacementError(grid, truth, [&registration](const itk::Point<double, 3> &x) {
      itk::Point<double, 3> y;
      EXPECT_TRUE(registration.mapPointInverse(x, y));
      return y;
    });
  }

  /** The largest distance of direct(inverse(x)) from x over a few points. */
  double roundTripError(const Registration &registration)
  {
    double worst = 0.0;
    // The points lie on a slanted line, so all three coordinates vary together: c = -30 gives
    // (-30, 18, -13). A mapping that mixes up or drops an axis can't cancel out.
    for (double c : { -30.0, -7.5, 0.0, 12.0, 29.0 })
    {
      itk::Point<double, 3> x, y, back;
      x[0] = c;
      x[1] = -0.5 * c + 3.0;
      x[2] = 0.3 * c - 4.0;
      EXPECT_TRUE(registration.mapPointInverse(x, y));
      EXPECT_TRUE(registration.mapPoint(y, back));
      worst = std::max(worst, x.EuclideanDistanceTo(back));
    }
    return worst;
  }

  // Parameters of the transform behind the inverse mapping. The registration must hold a kernel
  // with a transform model there, as the default algorithms' registrations do; a mapping of
  // another kind can't be read this way.
  itk::OptimizerParameters<double> inverseKernelParameters(const Registration &registration)
  {
    const auto *kernel = dynamic_cast<const cvn::core::RegistrationKernel<3, 3> *>(registration.getInverseMapping());
    EXPECT_NE(kernel, nullptr);
    return kernel->getTransformModel()->GetParameters();
  }

  // Reads a property by name as type T. A failed read is recorded under that name but does not end
  // the test, so the comparison that follows may report a second failure.
  template <class T>
  T read(const cvn::algorithm::MetaPropertyAlgorithmBase &algorithm, const std::string &name)
  {
    T value{};
    EXPECT_TRUE(cvn::core::MetaPropertyAccessor<T>::unwrapPropertyValue(algorithm.getProperty(name), value)) << name;
    return value;
  }

  /** The settings a default algorithm has after New() (and after every run). */
  void expectDefaults(const cvn::algorithm::MetaPropertyAlgorithmBase &algorithm, unsigned int parameters)
  {
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "MaximumStepLength"), 3.0);
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "MinimumStepLength"), 0.5);
    EXPECT_TRUE(read<bool>(algorithm, "UseAllPixels"));
    const auto scales = read<itk::Array<double>>(algorithm, "Scales");
    // ASSERT leaves only this helper, not the calling test, but it does protect the two index
    // accesses below.
    ASSERT_EQ(scales.Size(), parameters);
    EXPECT_DOUBLE_EQ(scales[0], 1.0);
    EXPECT_DOUBLE_EQ(scales[parameters - 1], 0.001);
    const auto transform = read<itk::OptimizerParameters<double>>(algorithm, "TransformParameters");
    EXPECT_DOUBLE_EQ(transform[parameters - 1], 0.0);
    // The first affine parameter is a matrix diagonal element, 1 for the identity; the first rigid
    // one is an angle, 0 for the identity. Together with the zero translation this shows that the
    // found transform is not left in the algorithm.
    EXPECT_DOUBLE_EQ(transform[0], parameters == 12 ? 1.0 : 0.0);
  }

  /** Calls a function for every framework event of an algorithm, in the
   *  determining thread. */
  class EventHook : public itk::Command
  {
  public:
    using Pointer = itk::SmartPointer<EventHook>;
    itkNewMacro(EventHook);
    std::function<void(const itk::EventObject &)> onEvent;
    void Execute(itk::Object *caller, const itk::EventObject &event) override
    {
      // The cast picks the const overload, where the work is done; without it this overload would
      // call itself without end.
      Execute(static_cast<const itk::Object *>(caller), event);
    }
    void Execute(const itk::Object *, const itk::EventObject &event) override
    {
      if (onEvent)
        onEvent(event);
    }
  };

  // The comment of a framework event, or an empty string for a plain ITK event, so callers need no
  // check of their own.
  std::string comment(const itk::EventObject &event)
  {
    const auto *framework = dynamic_cast<const cvn::core::EventObject *>(&event);
    return framework ? framework->getComment() : std::string();
  }
} // namespace

TEST(DefaultRegistrationRun, RigidRecoversTheMapAndReportsItsRun)
{
  auto truth = rigidTruth();
  auto target = MakeTarget<FloatImage>(100.0);
  auto moving = MakeMoving<FloatImage>(*truth, 100.0);
  auto algorithm = Probe<RigidFloat>::New();
  algorithm->setMovingImage(moving);
  algorithm->setTargetImage(target);
  auto recorder = vorn::testing::EventRecorder::New();
  // Added before the first getRegistration, as the determination starts in that call and its
  // earliest events would be missed otherwise.
  algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);

  auto registration = algorithm->getRegistration();
  ASSERT_TRUE(registration.IsNotNull());
  EXPECT_LE(inverseMappingError(*target, *truth, *registration), 0.5);
  EXPECT_LE(roundTripError(*registration), 1e-9);
  EXPECT_EQ(registration->getTagValues().at("AlgorithmUID"), algorithm->getUID()->toStr());
  EXPECT_EQ(algorithm->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Finalized);
  // Levels count from 0, so 2 is the last of the three.
  EXPECT_EQ(algorithm->getCurrentLevel(), 2u);
  expectDefaults(*algorithm, 6);

  // The events of the run, in order (iteration events summarised).
  std::vector<std::string> seen;
  std::vector<unsigned long> firstIterations;
  bool levelStarted = false;
  for (const auto &record : recorder->Records())
  {
    if (record.name == "AlgorithmIterationEvent")
    {
      EXPECT_EQ(record.sender, static_cast<const void *>(algorithm.GetPointer()));
      // Only the first iteration after a level change is noted. stoul reads the digits after the
      // "Iteration #" prefix and stops at the first other character.
      if (levelStarted)
        firstIterations.push_back(std::stoul(record.comment.substr(std::string("Iteration #").size())));
      levelStarted = false;
      continue;
    }
    // These events wrap those of the inner ITK components and are left out of the expected order.
    if (record.name == "AlgorithmWrapperEvent")
      continue;
    if (record.name == "AlgorithmResolutionLevelEvent")
    {
      levelStarted = true;
      seen.push_back(record.comment.substr(record.comment.rfind("New Level #")));
      continue;
    }
    // Plain AlgorithmEvents are told apart by their comment; the derived ones are identified well
    // enough by their class name.
    seen.push_back(record.name == "AlgorithmEvent" ? record.comment : record.name);
  }
  const std::vector<std::string> expected = {
    "Registration is outdated. Redetermine registration.",
    "InitializingAlgorithmEvent",
    "Transfer cached MetaProperties.",
    "Initializing registration components.",
    "Initializing itk multi resolution registration method.",
    "Initializing/Preparing input data.",
    "Target mask: none -> use complete target image.",
    "Moving mask: none -> use complete moving image.",
    "Passing input data to internal algorithm.",
    "Connect images to itk registration method.",
    "Connect masks to registration metric.",
    "Pass resolution schedules to itk registration method.",
    "Set start transformation parameters to: ",
    "Preinitialize transform.",
    "Preinitialize by image geometry.",
    "Preinitialized transform to: ",
    "Finalizing initialization...",
    "StartingAlgorithmEvent",
    "New Level #0",
    "New Level #1",
    "New Level #2",
    "StoppedAlgorithmEvent",
    "FinalizingAlgorithmEvent",
    "FinalizedAlgorithmEvent",
  };
  ASSERT_EQ(seen.size(), expected.size());
  // Only the beginning is compared, since some comments go on with run-dependent values, such as
  // the parameters after "Preinitialized transform to: ". The size check above keeps the index
  // within both lists.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(seen[i].substr(0, expected[i].size()), expected[i]) << i;
  // One entry for each level, each 1: the iteration count starts again on every level.
  EXPECT_EQ(firstIterations, (std::vector<unsigned long>{ 1, 1, 1 }));

  // Outdated only by what changes the problem.
  EXPECT_FALSE(algorithm->registrationIsOutdated());
  // Setting the same image object again is no change, so the next call returns the stored
  // registration without a new run.
  algorithm->setMovingImage(moving);
  EXPECT_FALSE(algorithm->registrationIsOutdated());
  EXPECT_EQ(algorithm->getRegistration(), registration);
  algorithm->getTransformModel()->Modified();
  EXPECT_TRUE(algorithm->registrationIsOutdated());
}

TEST(DefaultRegistrationRun, AffineRecoversScaleAndShearOnFloatAndShort)
{
  auto truth = affineTruth(0.03, 0.02);

  auto target = MakeTarget<FloatImage>(100.0);
  auto floatAlgorithm = Probe<AffineFloat>::New();
  floatAlgorithm->setMovingImage(MakeMoving<FloatImage>(*truth, 100.0));
  floatAlgorithm->setTargetImage(target);
  auto floatRegistration = floatAlgorithm->getRegistration();
  ASSERT_TRUE(floatRegistration.IsNotNull());
  EXPECT_LE(inverseMappingError(*target, *truth, *floatRegistration), 0.5);
  EXPECT_LE(roundTripError(*floatRegistration), 1e-9);
  expectDefaults(*floatAlgorithm, 12);

  // Another target image object makes the registration outdated.
  EXPECT_FALSE(floatAlgorithm->registrationIsOutdated());
  // The new target has the same content as the old one. The check goes by object, not by voxel
  // values.
  floatAlgorithm->setTargetImage(MakeTarget<FloatImage>(100.0));
  EXPECT_TRUE(floatAlgorithm->registrationIsOutdated());

  auto shortAlgorithm = AffineShort::New();
  shortAlgorithm->setMovingImage(MakeMoving<ShortImage>(*truth, 1000.0));
  shortAlgorithm->setTargetImage(MakeTarget<ShortImage>(1000.0));
  auto shortRegistration = shortAlgorithm->getRegistration();
  ASSERT_TRUE(shortRegistration.IsNotNull());
  // The float target serves here only as the grid of points at which the error is measured.
  EXPECT_LE(inverseMappingError(*target, *truth, *shortRegistration), 0.5);
  EXPECT_LE(roundTripError(*shortRegistration), 1e-9);
  EXPECT_EQ(shortRegistration->getTagValues().at("AlgorithmUID"), shortAlgorithm->getUID()->toStr());
}

// With the sampling seed fixed, an instance that ran before gives what a fresh
// one gives, to the last bit: nothing of the earlier run is left in it.
TEST(DefaultRegistrationRun, OneInstanceServesManyPairsLikeFreshOnes)
{
  auto target = MakeTarget<ShortImage>(1000.0);
  auto grid = MakeTarget<FloatImage>(1.0);
  auto reused = AffineShort::New();
  // Compares the inverse mappings exactly at every fifth index along each axis. No tolerance is
  // wanted: equal seeds and equal input must give equal bits, and a tiny difference would already
  // betray state left from an earlier run.
  const auto sameMapping = [&](const auto &a, const auto &b) {
    const auto size = grid->GetLargestPossibleRegion().GetSize();
    FloatImage::IndexType index;
    for (index[2] = 0; index[2] < static_cast<long>(size[2]); index[2] += 5)
      for (index[1] = 0; index[1] < static_cast<long>(size[1]); index[1] += 5)
        for (index[0] = 0; index[0] < static_cast<long>(size[0]); index[0] += 5)
        {
          itk::Point<double, 3> x, pa, pb;
          grid->TransformIndexToPhysicalPoint(index, x);
          a.mapPointInverse(x, pa);
          b.mapPointInverse(x, pb);
          if (pa != pb)
            return false;
        }
    return true;
  };
  for (int pair = 0; pair < 2; ++pair)
  {
    SCOPED_TRACE(pair);
    // Pair 0 has scale 0.01 and no shear, pair 1 scale 0.02 and shear 0.01. The differing truths
    // make leftovers from the first pair visible in the second.
    auto truth = affineTruth(0.01 + 0.01 * pair, 0.01 * pair);
    auto moving = MakeMoving<ShortImage>(*truth, 1000.0);
    reused->setMovingImage(moving);
    reused->setTargetImage(target);
    // The seed is fixed again before each run, with the same value for both instances. If they
    // drew different samples, the exact comparison below could not hold.
    vorn::FixRegistrationSampling(*reused, 3);
    auto fromReused = reused->getRegistration();
    EXPECT_DOUBLE_EQ(read<double>(*reused, "MinimumStepLength"), 0.5);

    auto fresh = AffineShort::New();
    fresh->setMovingImage(moving);
    fresh->setTargetImage(target);
    vorn::FixRegistrationSampling(*fresh, 3);
    auto fromFresh = fresh->getRegistration();
    ASSERT_TRUE(fromReused.IsNotNull() && fromFresh.IsNotNull());
    EXPECT_LE(inverseMappingError(*grid, *truth, *fromReused), 0.5);
    EXPECT_TRUE(sameMapping(*fromReused, *fromFresh));
  }

  // The same pair again (as another image object) gives the same result.
  auto truth = affineTruth(0.03, 0.01);
  // A new image object makes the registration outdated, which forces a real run although the
  // voxels are the same as in the next call.
  reused->setMovingImage(MakeMoving<ShortImage>(*truth, 1000.0));
  vorn::FixRegistrationSampling(*reused, 3);
  auto first = reused->getRegistration();
  reused->setMovingImage(MakeMoving<ShortImage>(*truth, 1000.0));
  vorn::FixRegistrationSampling(*reused, 3);
  auto second = reused->getRegistration();
  ASSERT_TRUE(first.IsNotNull() && second.IsNotNull());
  // Different objects prove that the second result was determined anew and not handed back from
  // the first run.
  EXPECT_NE(first, second);
  EXPECT_LE(inverseMappingError(*grid, *truth, *first), 0.5);
  EXPECT_TRUE(sameMapping(*first, *second));
  expectDefaults(*reused, 12);
}

TEST(DefaultRegistrationRun, StopFromAnotherThreadAndInterimRegistrations)
{
  auto truth = rigidTruth();
  auto algorithm = RigidFloat::New();
  algorithm->setMovingImage(MakeMoving<FloatImage>(*truth, 100.0));
  algorithm->setTargetImage(MakeTarget<FloatImage>(100.0));

  int interimChecks = 0;
  bool emptyAfterLevelChange = false;
  bool stopAccepted = false;
  std::string lastStopComment;
  auto hook = EventHook::New();
  // The hook captures the algorithm by reference. A captured smart pointer would close a cycle, as
  // the algorithm already owns its observers, and neither would be freed.
  hook->onEvent = [&](const itk::EventObject &event) {
    if (dynamic_cast<const cvn::events::AlgorithmResolutionLevelEvent *>(&event))
    {
      if (algorithm->getCurrentLevel() == 1)
        emptyAfterLevelChange = algorithm->getInterimRegistration(nullptr, nullptr).IsNull();
    }
    else if (dynamic_cast<const cvn::events::AlgorithmIterationEvent *>(&event))
    {
      // The parameters the event reports are the ones an interim registration
      // uses now.
      const std::string text = comment(event);
      // Cuts the parameters out of the comment: from just behind "; params: " up to "; optimizer
      // position: ".
      const auto start = text.find("; params: ") + std::string("; params: ").size();
      const std::string reported = text.substr(start, text.find("; optimizer position: ") - start);
      auto interim = algorithm->getInterimRegistration(nullptr, nullptr);
      // ASSERT returns from the hook only, so the run goes on and the test fails at the end.
      ASSERT_TRUE(interim.IsNotNull());
      // The interim parameters are printed through a stream as well, so the two are compared as
      // text, at the precision of the printout.
      std::ostringstream used;
      used << inverseKernelParameters(*interim);
      EXPECT_EQ(used.str(), reported);
      ++interimChecks;
      if (algorithm->getCurrentLevel() == 1 && algorithm->getCurrentIteration() == 3)
      {
        // The stop request comes from a second thread, which is joined inside the event handler.
        // The determining thread therefore waits here until stopAlgorithm returns, so that call
        // must only request the stop; if it waited for the run to end, both threads would block
        // each other.
        std::thread stopper([&] { stopAccepted = algorithm->stopAlgorithm(); });
        stopper.join();
      }
    }
    else if (dynamic_cast<const cvn::events::StoppedAlgorithmEvent *>(&event))
      lastStopComment = comment(event);
  };
  algorithm->AddObserver(cvn::events::AlgorithmEvent(), hook);

  // A stopped run yields no registration, even though interim ones were available on the way.
  EXPECT_TRUE(algorithm->getRegistration().IsNull());
  EXPECT_TRUE(stopAccepted);
  EXPECT_TRUE(emptyAfterLevelChange);
  // The stop comes at the third iteration of level 1, so more than three checks means that level 0
  // was covered too.
  EXPECT_GT(interimChecks, 3);
  EXPECT_EQ(lastStopComment, "aborted by user");
  EXPECT_EQ(algorithm->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Stopped);
  expectDefaults(*algorithm, 6);
}

// Shows that an exception thrown in the middle of a run leaves the algorithm usable, and that its
// components can outlive it without calling back.
TEST(DefaultRegistrationRun, FailureRestoresTheDefaultsAndTeardownDetachesTheObservers)
{
  auto truth = rigidTruth();
  auto algorithm = RigidFloat::New();
  algorithm->setMovingImage(MakeMoving<FloatImage>(*truth, 100.0));
  algorithm->setTargetImage(MakeTarget<FloatImage>(100.0));
  // Set through the property interface, the value is kept aside and applied when a run starts.
  // This explains the two readings below: 200 after the failed run, when the defaults are back,
  // and 20 during the next one.
  algorithm->setProperty("NumberOfIterations", cvn::core::MetaProperty<unsigned long>::New(20));

  // A failure inside the second level, after the level rule changed settings.
  auto hook = EventHook::New();
  hook->onEvent = [&](const itk::EventObject &event) {
    if (dynamic_cast<const cvn::events::AlgorithmIterationEvent *>(&event) && algorithm->getCurrentLevel() == 1)
      throw itk::ExceptionObject(__FILE__, __LINE__, "forced failure", "test");
  };
  const auto tag = algorithm->AddObserver(cvn::events::AlgorithmIterationEvent(), hook);
  EXPECT_THROW(algorithm->getRegistration(), itk::ExceptionObject);
  EXPECT_EQ(algorithm->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Idle);
  expectDefaults(*algorithm, 6);
  EXPECT_EQ(read<unsigned long>(*algorithm, "NumberOfIterations"), 200u);

  // A run without the failure completes, with the value set through the
  // property interface applied again; afterwards the components that outlive
  // the algorithm no longer call back into it.
  algorithm->RemoveObserver(tag);
  unsigned long limit = 0;
  auto limitHook = EventHook::New();
  limitHook->onEvent = [&](const itk::EventObject &) { limit = algorithm->getMaxIterations(); };
  algorithm->AddObserver(cvn::events::AlgorithmIterationEvent(), limitHook);
  // No input was changed since the failure, so this also shows that a failed determination leaves
  // nothing behind that would pass for a result.
  ASSERT_TRUE(algorithm->getRegistration().IsNotNull());
  EXPECT_EQ(limit, 20u);
  // These pointers keep the components alive after the algorithm is gone; otherwise they could be
  // destroyed with it and there would be nothing left to examine.
  itk::Object::Pointer metric = algorithm->getConcreteMetricControl()->getConcreteMetric();
  itk::Object::Pointer optimizer = algorithm->getITKOptimizerControl()->getConcreteOptimizer();
  itk::Object::Pointer transform = algorithm->getTransformModel();
  // Confirms that an observer is there beforehand, so that its absence after the teardown means
  // something.
  EXPECT_TRUE(metric->HasObserver(itk::AnyEvent()));
  // Drops the test's own reference, the last one as the hooks capture by reference, and so
  // destroys the algorithm.
  algorithm = nullptr;
  EXPECT_FALSE(metric->HasObserver(itk::AnyEvent()));
  EXPECT_FALSE(optimizer->HasObserver(itk::AnyEvent()));
  EXPECT_FALSE(transform->HasObserver(itk::AnyEvent()));
  // Either call would reach into the destroyed algorithm if one of its observers were still
  // attached.
  metric->Modified();
  transform->Modified();
}

TEST(DefaultRegistrationRun, AMovingImageTooSmallToSampleFailsTheDetermination)
{
  // Three voxels give no samples from the second level on: the metric's own
  // error ends the determination; nothing is reported as a result.
  auto algorithm = RigidFloat::New();
  // The rigid share is 0.15: 3 * 0.15 = 0.45, doubled plus 0.5 gives 1.4, rint makes it 1 and the
  // shift leaves 0 samples. Level 0 uses all pixels and doesn't depend on this count. The affine
  // share of 0.3 would still give 1 sample, so the case needs the rigid algorithm.
  algorithm->setMovingImage(MakeImage<FloatImage>({ 3, 1, 1 }, [](const itk::Point<double, 3> &p) { return p[0]; }));
  algorithm->setTargetImage(MakeTarget<FloatImage>(100.0));
  auto finalized = vorn::testing::EventRecorder::New();
  algorithm->AddObserver(cvn::events::FinalizedAlgorithmEvent(), finalized);
  EXPECT_THROW(algorithm->getRegistration(), itk::ExceptionObject);
  // The recorder listens to the finalized event alone, so an empty list means that no completed
  // run was announced.
  EXPECT_TRUE(finalized->Names().empty());
  EXPECT_NE(algorithm->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Finalized);
  expectDefaults(*algorithm, 6);
}
