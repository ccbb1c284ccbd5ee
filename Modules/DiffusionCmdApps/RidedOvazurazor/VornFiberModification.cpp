// Modifies a tractogram: subsampling, curvature pruning, length filters,
// resampling, compression, cutting by a mask, mirroring, rotation,
// translation and scaling, in this fixed order, each when its option is given.
#include "itkFiberCurvatureFilter.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornDiffusionDataIOHelper.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace
{
  using Options = std::map<std::string, us::Any>;
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Processing");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Modify input tractogram: fiber resampling, compression, pruning and transformation.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  using P = vornCommandLineParser;
  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument("", "i", P::String, "Input:", "Input fiber bundle (.fib, .trk, .tck)", us::Any(), false, false,
                     false, P::Input);
  parser.addArgument("", "o", P::String, "Output:", "Output fiber bundle (.fib, .trk)", us::Any(), false, false, false,
                     P::Output);
  parser.endGroup();

  parser.beginGroup("2. Resampling:");
  parser.addArgument("spline_resampling", "", P::Float, "Spline resampling:",
                     "Resample fiber using splines with the given point distance (in mm)");
  parser.addArgument("linear_resampling", "", P::Float, "Linear resampling:",
                     "Resample fiber linearly with the given point distance (in mm)");
  parser.addArgument("num_resampling", "", P::Int, "Num. fiber points resampling:",
                     "Resample all fibers to the given number of points");
  parser.addArgument("compress", "", P::Float, "Compress:", "Compress fiber using the given error threshold (in mm)");
  parser.endGroup();

  parser.beginGroup("3. Filtering:");
  parser.addArgument("min_length", "", P::Float, "Minimum length:", "Minimum fiber length (in mm)");
  parser.addArgument("max_length", "", P::Float, "Maximum length:", "Maximum fiber length (in mm)");
  parser.addArgument("max_angle", "", P::Float, "Maximum angle:",
                     "Maximum angular STDEV (in degree) over given distance");
  parser.addArgument("max_angle_dist", "", P::Float, "Distance:", "Distance in mm", 10);
  parser.addArgument("remove", "", P::Bool, "Remove fibers exceeding curvature threshold:",
                     "If false, only the high curvature parts are removed");
  parser.addArgument("subsample", "", P::Float, "Randomly select fraction of streamlines:",
                     "Randomly select the specified fraction of streamlines from the input tractogram");
  parser.addArgument("random_subsample", "", P::Bool, "Randomly seed subsampling:",
                     "Randomly seed subsampling. Else, use seed 0.");
  parser.endGroup();

  parser.beginGroup("4. Transformation:");
  parser.addArgument("mirror", "", P::Int, "Invert coordinates:",
                     "Invert fiber coordinates XYZ (e.g. 010 to invert y-coordinate of each fiber point)");
  parser.addArgument("rotate_x", "", P::Float, "Rotate x-axis:", "Rotate around x-axis (in deg)");
  parser.addArgument("rotate_y", "", P::Float, "Rotate y-axis:", "Rotate around y-axis (in deg)");
  parser.addArgument("rotate_z", "", P::Float, "Rotate z-axis:", "Rotate around z-axis (in deg)");
  parser.addArgument("scale_x", "", P::Float, "Scale x-axis:", "Scale in direction of x-axis");
  parser.addArgument("scale_y", "", P::Float, "Scale y-axis:", "Scale in direction of y-axis");
  parser.addArgument("scale_z", "", P::Float, "Scale z-axis", "Scale in direction of z-axis");
  parser.addArgument("translate_x", "", P::Float, "Translate x-axis:", "Translate in direction of x-axis (in mm)");
  parser.addArgument("translate_y", "", P::Float, "Translate y-axis:", "Translate in direction of y-axis (in mm)");
  parser.addArgument("translate_z", "", P::Float, "Translate z-axis:", "Translate in direction of z-axis (in mm)");
  parser.endGroup();

  parser.beginGroup("5. Remove fiber parts:");
  parser.addArgument("remove_inside", "", P::Bool, "Remove fibers inside mask:", "remove fibers inside mask");
  parser.addArgument("remove_outside", "", P::Bool, "Remove fibers outside mask:", "remove fibers outside mask");
  parser.addArgument("mask", "", P::String, "Mask image:", "mask image", us::Any(), true, false, false, P::Input);
  parser.endGroup();

  // The map is const, so a lookup cannot add a key; required values use at() and optional ones
  // ValueOr.
  const Options parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  // If both removal options are given, removing the outside wins and the inside option is dropped,
  // so at most one of the two flags is true.
  const bool removeOutside = vorn::ValueOr(parsed, "remove_outside", false);
  const bool removeInside = !removeOutside && vorn::ValueOr(parsed, "remove_inside", false);
  using MaskType = itk::Image<unsigned char, 3>;
  // The pointer stays null unless a removal was asked for, and the cutting step tests just this
  // pointer. A mask given without a removal option is therefore not loaded.
  MaskType::Pointer mask;
  if (removeOutside || removeInside)
  {
    // The mask is settled before the tractogram is read, so a missing or unreadable one ends the
    // run early.
    if (!parsed.count("mask"))
    {
      vorn::FailureLine() << "Mask needed to remove fibers inside or outside mask!";
      return EXIT_FAILURE;
    }
    const std::string maskPath = us::any_cast<std::string>(parsed.at("mask"));
    mask = vorn::DiffusionDataIOHelper::load_itk_image<MaskType>(maskPath);
    if (mask.IsNull())
    {
      // Without its mask the cut cannot be made; a tractogram saved uncut would pass for a cut one.
      vorn::FailureLine() << "Mask image " << maskPath
                << " could not be loaded as a 3-D image of unsigned 8-bit pixels. No fibers were cut, nothing saved.";
      return EXIT_FAILURE;
    }
  }

  const bool removeFibers = vorn::ValueOr(parsed, "remove", false);
  const bool randomSubsample = vorn::ValueOr(parsed, "random_subsample", false);
  // For the numeric options from here to maxAngle, apart from the distance of the angle filter, -1
  // stands for an absent option. The steps test for values above 0, so an explicit 0 or negative
  // value skips the step too.
  const float splineDistance = vorn::ValueOr(parsed, "spline_resampling", -1.0f);
  const float linearDistance = vorn::ValueOr(parsed, "linear_resampling", -1.0f);
  const int numPoints = vorn::ValueOr(parsed, "num_resampling", -1);
  const float subsample = vorn::ValueOr(parsed, "subsample", -1.0f);
  const float compress = vorn::ValueOr(parsed, "compress", -1.0f);
  const float minLength = vorn::ValueOr(parsed, "min_length", -1.0f);
  const float maxLength = vorn::ValueOr(parsed, "max_length", -1.0f);
  // This distance has an effect only together with max_angle, which alone decides whether the
  // curvature filter runs.
  const float maxAngleDistance = vorn::ValueOr(parsed, "max_angle_dist", 10.0f);
  const float maxAngle = vorn::ValueOr(parsed, "max_angle", -1.0f);
  // The option is a number whose decimal digits serve as switches; the default 0 has none set and
  // mirrors nothing.
  const int mirror = vorn::ValueOr(parsed, "mirror", 0);
  // An angle or shift of 0 is neutral, so an axis that was not named can be passed along with the
  // others unchanged.
  const float rotateX = vorn::ValueOr(parsed, "rotate_x", 0.0f);
  const float rotateY = vorn::ValueOr(parsed, "rotate_y", 0.0f);
  const float rotateZ = vorn::ValueOr(parsed, "rotate_z", 0.0f);
  // An absent factor leaves its axis as it is.
  const float scaleX = vorn::ValueOr(parsed, "scale_x", 1.0f);
  const float scaleY = vorn::ValueOr(parsed, "scale_y", 1.0f);
  const float scaleZ = vorn::ValueOr(parsed, "scale_z", 1.0f);
  const float translateX = vorn::ValueOr(parsed, "translate_x", 0.0f);
  const float translateY = vorn::ValueOr(parsed, "translate_y", 0.0f);
  const float translateZ = vorn::ValueOr(parsed, "translate_z", 0.0f);
  const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
  const std::string outputPath = us::any_cast<std::string>(parsed.at("o"));

  return vorn::GuardedRun([&] {
    // From here on fib is the one working bundle. Some steps change it in place, while others
    // return a new bundle that must be assigned back, or their result would be lost.
    vorn::FiberBundle::Pointer fib = RequireTractogram(LoadTractogram(inputPath), inputPath);

    // Subsampling comes first, so the later steps work on the selected fibers alone. Without
    // random_subsample the selection uses a fixed seed.
    if (subsample > 0)
      fib = fib->SubsampleFibers(subsample, randomSubsample);

    // The pruning precedes the length filters, so what it leaves of a fiber is judged by its
    // remaining length.
    if (maxAngle > 0)
    {
      auto filter = itk::FiberCurvatureFilter::New();
      filter->SetInputFiberBundle(fib);
      filter->SetAngularDeviation(maxAngle);
      filter->SetDistance(maxAngleDistance);
      // When true, a fiber that exceeds the curvature threshold is dropped as a whole; when false,
      // just its strongly curved parts are cut out.
      filter->SetRemoveFibers(removeFibers);
      filter->Update();
      fib = filter->GetOutputFiberBundle();
    }

    // Both length limits apply to the fibers as they are before the mask cut, so pieces made by
    // the mask are not measured again. With both options given, a fiber has to satisfy both.
    if (minLength > 0)
      fib->RemoveShortFibers(minLength);
    if (maxLength > 0)
      fib->RemoveLongFibers(maxLength);
    // The three resampling methods do not exclude each other. If several are given they run in
    // turn on each other's result, and the last one decides the final spacing: with
    // linear_resampling and num_resampling, each fiber ends with the requested number of points.
    if (splineDistance > 0)
      fib->ResampleSpline(splineDistance);
    if (linearDistance > 0)
      fib->ResampleLinear(linearDistance);
    if (numPoints > 0)
      fib->ResampleToNumPoints(static_cast<unsigned int>(numPoints));
    // Compression follows the resampling because it thins out points; in the opposite order the
    // resampling would fill them in again.
    if (compress > 0)
      fib->Compress(compress);

    if (mask.IsNotNull())
    {
      // One flag is enough to choose the side: a mask is present only if exactly one removal flag
      // is true, so false here means that the parts outside are removed.
      fib = fib->RemoveFibersOutside(mask, removeInside);
      if (fib.IsNull())
      {
        VORN_WARN << "No fiber part of two or more points remains after cutting with the mask; the tractogram is empty.";
        // An empty bundle replaces the null pointer, because the steps below and the final save
        // still use fib. The run then ends with an empty tractogram instead of an error.
        fib = vorn::FiberBundle::New();
      }
    }

    // The digits of mirror, as written (so 010 arrives as 10): x, y, z.
    if (mirror >= 100 && mirror <= 199)
      fib->MirrorFibers(0);
    // The remainder by 100 drops the x digit, and 10 to 19 means a tens digit of 1. For 110 it is
    // 10, so y is mirrored; for 101 it is 1, so y is left alone.
    if (mirror % 100 >= 10 && mirror % 100 <= 19)
      fib->MirrorFibers(1);
    // The last digit stands for z: 101 gives 1 and mirrors it, 110 gives 0 and does not. For each
    // axis just the digit 1 counts, so 222 mirrors nothing.
    if (mirror % 10 == 1)
      fib->MirrorFibers(2);

    // One non-zero angle is enough to run the step, and the other axes then receive 0. Rotation
    // comes before translation, so the shift itself is not turned.
    if (rotateX != 0 || rotateY != 0 || rotateZ != 0)
    {
      std::cout << "Rotate " << rotateX << " " << rotateY << " " << rotateZ;
      fib->RotateAroundAxis(rotateX, rotateY, rotateZ);
    }
    // The shift is applied before the scaling, so swapping the two steps could change where the
    // fibers end up.
    if (translateX != 0 || translateY != 0 || translateZ != 0)
      fib->TranslateFibers(translateX, translateY, translateZ);
    // Scaling recolours by orientation, so it runs only when it changes something.
    if (scaleX != 1 || scaleY != 1 || scaleZ != 1)
      fib->ScaleFibers(scaleX, scaleY, scaleZ, true);

    // The result is written once, after all steps, so an exception in any of them leaves no output
    // from this run.
    vorn::IOUtil::Save(fib, outputPath, false);
    return EXIT_SUCCESS;
  });
}
