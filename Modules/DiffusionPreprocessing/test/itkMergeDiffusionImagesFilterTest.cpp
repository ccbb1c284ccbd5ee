/*
 * Merges small synthetic diffusion images and checks the stacked volumes, the rescaled directions
 * and the common reference b-value. The Merge helper hands three parallel lists to the filter, in
 * which entry i of images, directions and b-values belong together, and leaves the update to the
 * test. Log and standard output are captured around the updates, since a run logs a message and
 * draws a progress bar. The last test reuses one filter after a good run to show that refused
 * inputs leave its results as they were.
 */
#include "itkMergeDiffusionImagesFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"
#include "vornTestCaptureStdout.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <itkImageRegionConstIteratorWithIndex.h>

#include <limits>

using namespace vorn::testing;
using FilterType = itk::MergeDiffusionImagesFilter<short>;

namespace
{
  const itk::Size<3> Size = {{ 3, 2, 2 }};

  // Unit directions spread over the sphere (a golden-angle spiral).
  GradientContainerType::Pointer UnitDirections(unsigned int count)
  {
    // Heights are the midpoints of equal slices, for example 0.5 and -0.5 for a count of 2. They
    // never reach 1 or -1, so the radius stays above zero.
    GradientContainerType::Pointer container = GradientContainerType::New();
    for (unsigned int i = 0; i < count; ++i)
    {
      const double z = 1.0 - (2.0 * i + 1.0) / count;
      const double r = std::sqrt(1.0 - z * z);
      const double phi = 2.399963229728653 * i;
      container->InsertElement(i, Direction(r * std::cos(phi), r * std::sin(phi), z));
    }
    return container;
  }

  // For the default size the voxel part is at most 37, so no two voxels or channels share a value.
  // The largest value used, 5000 + 2900 + 37 = 7937, fits in a short.
  DwiType::Pointer Dwi(unsigned int channels, short offset, itk::Size<3> size = Size)
  {
    return MakeVectorImage<short>(size, channels, [offset](const itk::Index<3> &i, unsigned int c) {
      return static_cast<short>(offset + 100 * c + 16 * i[0] + 4 * i[1] + i[2]);
    });
  }

  struct Merge
  {
    FilterType::Pointer filter = FilterType::New();
    Merge(FilterType::DwiList images, FilterType::GradientListType directions, std::vector<double> bValues)
    {
      filter->SetInputImages(images);
      filter->SetInputGradientContainers(directions);
      filter->SetInputBValues(bValues);
    }
  };
} // namespace

TEST(MergeDiffusionImagesFilter, StacksTheVolumesAndScalesDirectionsToTheLargestBValue)
{
  DwiType::Pointer low = Dwi(30, 0);
  DwiType::Pointer high = Dwi(30, 5000);
  GradientContainerType::Pointer lowDirections = UnitDirections(30);
  GradientContainerType::Pointer highDirections = UnitDirections(30);
  Merge merge({ low, high }, { lowDirections, highDirections }, { 1000, 3000 });

  // Set up before Update, so that the message and the progress bar of the run are caught.
  CapturingLogBackend sink;
  CaptureStdout capture;
  merge.filter->Update();
  const std::string progress = capture.Stop();
  // The progress display draws its scale and one star per 2 % of the voxels.
  EXPECT_NE(progress.find("0%   10   20   30   40   50   60   70   80   90   100%"), std::string::npos) << progress;
  EXPECT_NE(progress.find("***************************************************"), std::string::npos) << progress;
  ASSERT_EQ(sink.Records().size(), 1u);
  EXPECT_EQ(sink.Records()[0].message, "MergeDiffusionImagesFilter: merging images");

  EXPECT_EQ(merge.filter->GetReferenceBValue(), 3000.0);
  const DwiType::Pointer out = merge.filter->GetOutput();
  const GradientContainerType::Pointer directions = merge.filter->GetOutputGradientContainer();
  ASSERT_EQ(out->GetVectorLength(), 60u);
  ASSERT_EQ(directions->Size(), 60u);
  for (unsigned int c = 0; c < 30; ++c)
  {
    // A b-value grows with the squared length, so moving from 1000 to the reference 3000
    // multiplies a direction by sqrt(1000 / 3000). Directions of the second image already fit the
    // reference and keep their length.
    const GradientType expected = lowDirections->ElementAt(c) * std::sqrt(1.0 / 3.0);
    EXPECT_NEAR((directions->ElementAt(c) - expected).two_norm(), 0.0, 1e-15) << c;
    EXPECT_NEAR(directions->ElementAt(c).two_norm(), std::sqrt(1.0 / 3.0), 1e-15) << c;
    EXPECT_NEAR((directions->ElementAt(30 + c) - highDirections->ElementAt(c)).two_norm(), 0.0, 1e-15) << c;
  }
  EXPECT_EQ(out->GetLargestPossibleRegion(), low->GetLargestPossibleRegion());
  // Output components 0 to 29 come from the first image and 30 to 59 from the second, in input
  // order.
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(out, out->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    for (unsigned int c = 0; c < 30; ++c)
    {
      ASSERT_EQ(it.Get()[c], low->GetPixel(it.GetIndex())[c]);
      ASSERT_EQ(it.Get()[30 + c], high->GetPixel(it.GetIndex())[c]);
    }
}

TEST(MergeDiffusionImagesFilter, ShortDirectionsBecomeZeroAndSurplusComponentsAreLeftOut)
{
  // The number of directions decides how many volumes are merged: two of the four in the first
  // image, both of the second and none of the third, which has an empty container.
  DwiType::Pointer first = Dwi(4, 0);
  DwiType::Pointer second = Dwi(2, 1000);
  DwiType::Pointer third = Dwi(1, 2000);
  itk::Vector<double, 3> spacing(2.0);
  // The other two images keep the default spacing, so differing spacing is not a reason for
  // refusal.
  first->SetSpacing(spacing); // the output takes the geometry of the first input
  Merge merge({ first, second, third },
              { MakeGradients({ Direction(0, 0, 0.0001), Direction(0, 2, 0) }),
                MakeGradients({ Direction(0.00005, 0, 0), Direction(1, 0, 0) }),
                GradientContainerType::New() },
              { 500, 2000, 0 });
  CapturingLogBackend quiet;
  CaptureStdout capture;
  merge.filter->Update();

  EXPECT_EQ(merge.filter->GetReferenceBValue(), 2000.0);
  const GradientContainerType::Pointer directions = merge.filter->GetOutputGradientContainer();
  ASSERT_EQ(directions->Size(), 4u);
  // A length of 0.0001 counts as no weighting and becomes exactly zero. A length of 0.01 counts as
  // weighted in the rejection cases below.
  EXPECT_EQ(directions->ElementAt(0), Direction(0, 0, 0));
  // Length 2 at b 500 stands for b 2000: a unit direction at the reference.
  EXPECT_NEAR((directions->ElementAt(1) - Direction(0, 1, 0)).two_norm(), 0.0, 1e-15);
  EXPECT_EQ(directions->ElementAt(2), Direction(0, 0, 0));
  EXPECT_EQ(directions->ElementAt(3), Direction(1, 0, 0));

  const DwiType::Pointer out = merge.filter->GetOutput();
  ASSERT_EQ(out->GetVectorLength(), 4u);
  EXPECT_EQ(out->GetSpacing(), spacing);
  for (itk::ImageRegionConstIteratorWithIndex<DwiType> it(out, out->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const itk::Index<3> i = it.GetIndex();
    // Components 2 and 3 of the output are the second image's volumes; they follow directly after
    // the two used volumes of the first, with no gap for the surplus ones.
    EXPECT_EQ(it.Get()[0], first->GetPixel(i)[0]);
    EXPECT_EQ(it.Get()[1], first->GetPixel(i)[1]);
    EXPECT_EQ(it.Get()[2], second->GetPixel(i)[0]);
    EXPECT_EQ(it.Get()[3], second->GetPixel(i)[1]);
  }
}

TEST(MergeDiffusionImagesFilter, InputsWithoutDiffusionWeightingMergeAtBValueZero)
{
  Merge merge({ Dwi(1, 0), Dwi(2, 10) },
              { MakeGradients({ Direction(0, 0, 0) }), MakeGradients({ Direction(0, 0, 0), Direction(0, 0, 1e-5) }) },
              { 0, 0 });
  CapturingLogBackend quiet;
  CaptureStdout capture;
  merge.filter->Update();
  // With a reference of 0, a scale of b-value over reference would be 0 / 0. The directions must
  // come out as zero and not as NaN.
  EXPECT_EQ(merge.filter->GetReferenceBValue(), 0.0);
  EXPECT_EQ(merge.filter->GetOutput()->GetVectorLength(), 3u);
  for (const GradientType &g : merge.filter->GetOutputGradientContainer()->CastToSTLConstContainer())
    EXPECT_EQ(g, Direction(0, 0, 0));
}

TEST(MergeDiffusionImagesFilter, RejectsBadInputsBeforeTheOutputsChange)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Has a region and a vector length but was never allocated, so there are no voxels to read.
  DwiType::Pointer unbuffered = DwiType::New();
  unbuffered->SetLargestPossibleRegion(Dwi(1, 0)->GetLargestPossibleRegion());
  unbuffered->SetVectorLength(1);
  // Messages are compared in full, including the index of the offending image. More directions
  // than volumes is an error, whereas the surplus volumes of an earlier test are accepted.
  const struct
  {
    FilterType::DwiList images;
    FilterType::GradientListType directions;
    std::vector<double> bValues;
    const char *message;
  } cases[] = {
    { { Dwi(1, 0) }, { UnitDirections(1) }, { 1000 }, "Error: cannot combine less than two DWIs." },
    { { Dwi(1, 0), Dwi(1, 0), Dwi(1, 0) },
      { UnitDirections(1), UnitDirections(1), UnitDirections(1) },
      { 1000, 1000 },
      "Error: need same number of b-values, image volumes and gradient containers." },
    { { Dwi(1, 0), Dwi(1, 0) },
      { UnitDirections(1) },
      { 1000, 1000 },
      "Error: need same number of b-values, image volumes and gradient containers." },
    { { Dwi(1, 0, {{ 4, 4, 3 }}), Dwi(1, 0, {{ 4, 4, 2 }}) },
      { UnitDirections(1), UnitDirections(1) },
      { 1000, 1000 },
      "Error: images are not of same size." },
    { { Dwi(1, 0), nullptr }, { UnitDirections(1), UnitDirections(1) }, { 1000, 1000 },
      "Error: image 1 or its gradient container is not set." },
    { { Dwi(1, 0), Dwi(1, 0) }, { UnitDirections(1), nullptr }, { 1000, 1000 },
      "Error: image 1 or its gradient container is not set." },
    { { Dwi(1, 0), unbuffered }, { UnitDirections(1), UnitDirections(1) }, { 1000, 1000 },
      "Error: image 1 holds no voxels for part of its region." },
    { { Dwi(2, 0), Dwi(2, 0) },
      { UnitDirections(2), UnitDirections(3) },
      { 1000, 1000 },
      "Error: image 1 has 2 volumes but 3 gradient directions." },
    { { Dwi(1, 0), Dwi(1, 0) }, { UnitDirections(1), UnitDirections(1) }, { 1000, -1 },
      "Error: b-value -1 of image 1 is negative or not finite." },
    { { Dwi(1, 0), Dwi(1, 0) }, { UnitDirections(1), UnitDirections(1) }, { nan, 1000 },
      "Error: b-value nan of image 0 is negative or not finite." },
    { { Dwi(1, 0), Dwi(1, 0) },
      { MakeGradients({ Direction(0, 0, 0) }), MakeGradients({ Direction(0, 0, 0.01) }) },
      { 0, 0 },
      "Error: image 1 has diffusion-weighted directions, but all b-values are 0." },
  };

  // A first, good run: a failing run must leave its results in place.
  Merge merge({ Dwi(1, 0), Dwi(1, 0) }, { UnitDirections(1), UnitDirections(1) }, { 1000, 2000 });
  {
    // The inner block ends these captures before the loop sets up its own.
    CapturingLogBackend quiet;
    CaptureStdout capture;
    merge.filter->Update();
  }
  // Holding the pointers keeps the objects alive, so the comparisons in the loop cannot match a
  // reused address.
  const DwiType::Pointer output = merge.filter->GetOutput();
  const GradientContainerType::Pointer directions = merge.filter->GetOutputGradientContainer();

  for (const auto &c : cases)
  {
    merge.filter->SetInputImages(c.images);
    merge.filter->SetInputGradientContainers(c.directions);
    merge.filter->SetInputBValues(c.bValues);
    // Makes Update run the filter again whether or not the setters marked it as changed.
    merge.filter->Modified();
    CapturingLogBackend sink;
    CaptureStdout capture;
    try
    {
      merge.filter->Update();
      ADD_FAILURE() << c.message << ": no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), c.message);
      // "Unknown" is the location an ITK exception carries when none is given.
      EXPECT_EQ(std::string(e.GetLocation()), "Unknown");
    }
    // Empty output and an empty log show that the inputs were refused before the merge was
    // announced or its progress bar drawn.
    EXPECT_EQ(capture.Stop(), "") << c.message;
    EXPECT_TRUE(sink.Records().empty()) << c.message;
    EXPECT_EQ(merge.filter->GetOutput(), output) << c.message;
    EXPECT_EQ(merge.filter->GetOutputGradientContainer(), directions) << c.message;
    EXPECT_EQ(merge.filter->GetReferenceBValue(), 2000.0) << c.message;
    // Equal pointers alone would not reveal an image resized in place, so its two volumes are
    // checked as well.
    EXPECT_EQ(output->GetVectorLength(), 2u) << c.message;
  }
}
