/*
 * Drives a rigid registration algorithm and checks it mainly by what it reports. A recorder keeps
 * the name and comment of the events it observes, and the tests search those texts, then compare
 * regions, mask pointers and observers. The registration starts inside getRegistration(), so
 * images, masks, properties and observers are set before that call. The first test aborts during
 * the preparation, which is far enough to see cropping and masks; the second lets a short run
 * finish and then withdraws and restores the observation of the components.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "itkBoxSpatialObject.h"
#include "itkEuler3DTransform.h"

#include "vornRegistrationTestAlgorithms.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestEventRecorder.h"

using namespace vorn::testing;

namespace
{
  /** A box mask from index "from" of the grid, extending by size (mm). */
  itk::BoxSpatialObject<3>::Pointer boxMask(const FloatImage &grid, const std::array<double, 3> &from,
                                            const std::array<double, 3> &size)
  {
    auto box = itk::BoxSpatialObject<3>::New();
    itk::BoxSpatialObject<3>::PointType position;
    itk::BoxSpatialObject<3>::SizeType extent;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // Origin plus spacing times index leaves out the direction matrix, so the box meets the
      // wanted index only on an axis-aligned grid. The index may be negative or outside the image.
      position[d] = grid.GetOrigin()[d] + grid.GetSpacing()[d] * from[d];
      extent[d] = size[d];
    }
    // The position is the corner with the lowest coordinates, not the centre. Update() comes last
    // because it derives the world-space bounds from the values set before it.
    box->SetPositionInObjectSpace(position);
    box->SetSizeInObjectSpace(extent);
    box->Update();
    return box;
  }

  /** Stops the algorithm when the preparation reports its last step. */
  class StopBeforeRun : public itk::Command
  {
  public:
    using Pointer = itk::SmartPointer<StopBeforeRun>;
    itkNewMacro(StopBeforeRun);
    // Not owned: the algorithm holds this command as an observer, so a smart pointer back would
    // keep both alive. Set it before the first event, as Execute uses it without a check.
    cvn::algorithm::facet::StoppableAlgorithmInterface *algorithm = nullptr;
    void Execute(itk::Object *caller, const itk::EventObject &event) override
    {
      // The cast selects the const overload; without it this method would call itself without end.
      Execute(static_cast<const itk::Object *>(caller), event);
    }
    void Execute(const itk::Object *, const itk::EventObject &event) override
    {
      // Events of other types give null here and are ignored. The step is recognised by its exact
      // text, so rewording that report in the algorithm would let the run go on and fail the first
      // test.
      const auto *framework = dynamic_cast<const cvn::core::EventObject *>(&event);
      if (framework && framework->getComment() == "Finalizing initialization...")
      {
        EXPECT_TRUE(algorithm->stopAlgorithm());
      }
    }
  };

  // Keeps the order of arrival, which the check of the final metric report relies on.
  std::vector<std::string> comments(const vorn::testing::EventRecorder &recorder, const std::string &name)
  {
    std::vector<std::string> result;
    for (const auto &record : recorder.Records())
      if (record.name == name)
        result.push_back(record.comment);
    return result;
  }

  // Compares whole strings; a text that only includes the wanted one does not count.
  bool contains(const std::vector<std::string> &texts, const std::string &text)
  {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
} // namespace

TEST(ITKImageRegistrationAlgorithm, MasksCropTheInputsAndReachTheMetric)
{
  auto target = MakeTarget<FloatImage>(100.0);
  auto algorithm = Probe<RigidFloat>::New();
  algorithm->setTargetImage(target);
  algorithm->setMovingImage(target);
  // Target mask from index (10, 10, 5) on, reaching past the image in x.
  auto targetMask = boxMask(*target, { 10, 10, 5 }, { 200, 20, 20 });
  // Starts 500 voxels before the grid and extends only 10 mm, so it misses the image entirely.
  auto movingMask = boxMask(*target, { -500, -500, -500 }, { 10, 10, 10 });
  algorithm->setTargetMask(targetMask);
  algorithm->setMovingMask(movingMask);
  auto recorder = vorn::testing::EventRecorder::New();
  algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);
  auto stop = StopBeforeRun::New();
  stop->algorithm = algorithm;
  algorithm->AddObserver(cvn::events::AlgorithmEvent(), stop);

  // A stop during the preparation: no run, no registration.
  EXPECT_TRUE(algorithm->getRegistration().IsNull());
  const auto names = recorder->Names();
  EXPECT_FALSE(contains(names, "StartingAlgorithmEvent"));
  EXPECT_EQ(comments(*recorder, "StoppedAlgorithmEvent"), std::vector<std::string>{ "aborted by user" });

  const auto texts = comments(*recorder, "AlgorithmEvent");
  // In x the 200 mm box is cut at the image border, leaving indices 10 to 47, which is 38 voxels.
  // In y and z, 20 mm gives 11 voxels (10 to 20 and 5 to 15), which fits a 2 mm spacing with both
  // end planes counted.
  const FloatImage::RegionType expected({ 10, 10, 5 }, { 38, 11, 11 });
  const std::string regionText = "Target mask: set -> target image space region is set to: \n";
  const auto cropped = std::find_if(texts.begin(), texts.end(), [&](const std::string &t) {
    return t.rfind(regionText, 0) == 0 && t.find("Index: [10, 10, 5]") != std::string::npos &&
           t.find("Size: [38, 11, 11]") != std::string::npos;
  });
  EXPECT_NE(cropped, texts.end());
  EXPECT_TRUE(contains(texts, "Moving mask: set, but invalid (not within the bufferd moving image) -> use complete "
                              "moving image."));
  EXPECT_EQ(algorithm->getInternalTargetImage()->GetLargestPossibleRegion(), expected);
  // The fallback is the very same image object, not a copy of it.
  EXPECT_EQ(algorithm->getInternalMovingImage(), algorithm->getMovingImage());
  const auto *metric = algorithm->getConcreteMetricControl()->getConcreteMetric();
  // The metric receives both masks as they were set, even the moving one that was rejected for
  // cropping.
  EXPECT_EQ(metric->GetFixedImageMask(), targetMask.GetPointer());
  EXPECT_EQ(metric->GetMovingImageMask(), movingMask.GetPointer());

  // Without cropping: no mask reports, the complete images, the same masks.
  recorder->Clear();
  algorithm->setCropInputImagesByMask(false);
  // The stopping observer is still attached, so this second preparation is aborted as well and
  // again yields null.
  EXPECT_TRUE(algorithm->getRegistration().IsNull());
  for (const auto &text : comments(*recorder, "AlgorithmEvent"))
    EXPECT_EQ(text.find("mask: "), std::string::npos) << text;
  EXPECT_EQ(algorithm->getInternalTargetImage(), algorithm->getTargetImage());
  EXPECT_EQ(metric->GetFixedImageMask(), targetMask.GetPointer());
}

TEST(ITKImageRegistrationAlgorithm, ReportFinalMetricWrappersAndComponentChanges)
{
  auto algorithm = Probe<RigidFloat>::New();
  std::ostringstream fresh;
  algorithm->Print(fresh);
  EXPECT_NE(fresh.str().find("Current itertation count: 0\n"), std::string::npos);
  EXPECT_NE(fresh.str().find("Finalized registration: (null)"), std::string::npos);
  EXPECT_NE(fresh.str().find("Current level count: 0\n"), std::string::npos);

  // Left at identity, so the moving image is made without any displacement; the reports matter
  // here, not the accuracy.
  auto truth = itk::Euler3DTransform<double>::New();
  algorithm->setTargetImage(MakeTarget<FloatImage>(100.0));
  algorithm->setMovingImage(MakeMoving<FloatImage>(*truth, 100.0));
  algorithm->setProperty("NumberOfIterations", cvn::core::MetaProperty<unsigned long>::New(5));
  algorithm->setProperty("ComputeFinalMetricValue", cvn::core::MetaProperty<bool>::New(true));
  auto recorder = vorn::testing::EventRecorder::New();
  algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);
  ASSERT_TRUE(algorithm->getRegistration().IsNotNull());

  const auto texts = comments(*recorder, "AlgorithmEvent");
  const auto finalParameters = std::find_if(texts.begin(), texts.end(), [](const std::string &t) {
    return t.rfind("Final transform parameters: [", 0) == 0;
  });
  ASSERT_NE(finalParameters, texts.end());
  // Guards the next check, which reads the entry after the parameters: the metric value must be
  // the very next report.
  ASSERT_NE(finalParameters + 1, texts.end());
  EXPECT_EQ((finalParameters + 1)->rfind("Final metric value: ", 0), 0u);
  const auto wrapped = comments(*recorder, "AlgorithmWrapperEvent");
  // (The toolkit's transforms send no events while they are modified.)
  for (const char *source :
       { "internal registration method event", "internal optimizer event", "internal metric event" })
    EXPECT_TRUE(contains(wrapped, source)) << source;

  std::ostringstream after;
  algorithm->Print(after);
  EXPECT_NE(after.str().find("Current level count: 2\n"), std::string::npos);
  EXPECT_EQ(after.str().find("Finalized registration: (null)"), std::string::npos);

  // Only the withdrawal of a component ends its observation; the next
  // preparation observes it again.
  auto *metric = algorithm->getConcreteMetricControl()->getConcreteMetric();
  algorithm->signalComponentChange(itk::ModifiedEvent());
  // HasObserver(AnyEvent) is met only by an observer registered for AnyEvent itself; one for a
  // narrower event, such as the optimizer's iteration observer, does not count.
  EXPECT_TRUE(metric->HasObserver(itk::AnyEvent()));
  algorithm->signalComponentChange(cvn::events::UnregisterAlgorithmComponentEvent());
  EXPECT_FALSE(metric->HasObserver(itk::AnyEvent()));
  EXPECT_FALSE(algorithm->getTransformModel()->HasObserver(itk::AnyEvent()));
  // The optimizer keeps its iteration observer.
  EXPECT_TRUE(algorithm->getITKOptimizerControl()->getConcreteOptimizer()->HasObserver(itk::IterationEvent()));
  // Makes a component newer than the finished registration, so the next getRegistration() prepares
  // again and observes the metric anew.
  algorithm->getTransformModel()->Modified();
  ASSERT_TRUE(algorithm->getRegistration().IsNotNull());
  EXPECT_TRUE(metric->HasObserver(itk::AnyEvent()));
}
