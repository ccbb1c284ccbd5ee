// Global (Gibbs) tractography on a tensor, ODF or SH image inside a mask, with
// the parameters of a ".gtp" file; writes a tractogram (.fib, .trk).
// VORN_GLOBAL_TRACKING_SEED fixes the seed of the annealing's random choices
// (tests, benchmarks); unset, the filter draws one from the clock as before.
#include "itkGibbsTrackingFilter.h"
#include "vornCommandLineParser.h"
#include "vornConvert.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornOdfImage.h"
#include "vornPolledProgress.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornSeedFromEnvironment.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornIOUtil.h"

#include <vtkPolyData.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
  using FilterType = itk::GibbsTrackingFilter<itk::Image<itk::Vector<float, 252>, 3>>;
  using ParsedArguments = std::map<std::string, us::Any>;

  /** The mask as a float image; anything that does not load as an image is
   *  an error naming the file. */
  FilterType::ItkFloatImageType::Pointer LoadMask(const std::string &path)
  {
    // Stays null both when loading throws and when it yields no image, so the two failures end in
    // the same message below.
    vorn::Image::Pointer image;
    try
    {
      image = LoadAs<vorn::Image>(path, nullptr);
    }
    catch (const std::exception &)
    {
    }
    if (image.IsNull())
      throw std::invalid_argument("Mask file " + path + " could not be loaded as an image.");
    FilterType::ItkFloatImageType::Pointer mask;
    // The filter takes masks of one pixel type only, so the image is converted to float whatever
    // type the file has.
    vorn::CastToItkImage(image.GetPointer(), mask);
    return mask;
  }

  // Loads the input, hands it to the filter as ODFs or tensors, runs the annealing and saves the
  // fibers. Each refusal or failure is thrown as an exception, so the save at the end is reached
  // only after a valid run.
  int Run(const ParsedArguments &parsed,
          const std::string &inFileName,
          const std::string &paramFileName,
          const std::string &outFileName)
  {
    FilterType::Pointer filter = FilterType::New();
    filter->SetRandomSeed(vorn::SeedFromEnvironment("VORN_GLOBAL_TRACKING_SEED", "the global tracking's random seed"));

    // The reader preference matters for files that more than one reader accepts. The type of the
    // loaded object, not the file name, then selects the branch below.
    const vorn::PreferenceListReaderOptionsFunctor functor({"SH Image"}, {});
    vorn::Image::Pointer image = LoadAs<vorn::Image>(inFileName, &functor);
    // Built once because two cases share it: a file that gives no image, and an image of some
    // other type.
    const std::string refused =
      "File " + inFileName + " is no tensor, ODF or SH image; global tractography needs one of them.";
    if (image.IsNull())
      throw std::invalid_argument(refused);

    if (dynamic_cast<vorn::OdfImage *>(image.GetPointer()))
    {
      FilterType::ItkOdfImagePointer odf;
      vorn::CastToItkImage(image.GetPointer(), odf);
      filter->SetOdfImage(odf);
    }
    else if (dynamic_cast<vorn::TensorImage *>(image.GetPointer()))
    {
      FilterType::ItkTensorImageType::Pointer tensor;
      vorn::CastToItkImage(image.GetPointer(), tensor);
      filter->SetTensorImage(tensor);
    }
    else if (dynamic_cast<vorn::ShImage *>(image.GetPointer()))
    {
      VORN_INFO << "Assuming Vorn/MRtrix style SH convention!";
      // The filter has no input for SH coefficients, so they are converted to ODFs here and take
      // the same way as an ODF image.
      filter->SetOdfImage(vorn::convert::GetItkOdfFromShImage(image));
    }
    else
      throw std::invalid_argument(refused);

    if (parsed.count("mask"))
      filter->SetMaskImage(LoadMask(us::any_cast<std::string>(parsed.at("mask"))));

    filter->SetDuplicateImage(false);
    vorn::IOUtil::RequireRegularFile(paramFileName);
    filter->SetLoadParameterFile(paramFileName);
    {
      // The annealing's steps done of those the parameters ask for, on
      // standard error; the filter's own bar of stars is on standard output,
      // so on one terminal for both that bar alone is shown.
      std::optional<vorn::PolledProgress> progress;
      // When both streams share a terminal, `progress` stays empty and the check after Update
      // skips it. The callback holds `filter` by reference, which is sound because the enclosing
      // block destroys the progress first.
      if (!vorn::PolledProgress::OutputSharesTheTerminal())
        progress.emplace("Global tracking", [&filter] {
          const double iterations = filter->GetIterations();
          // The step count is 0 until the parameters are known, and the test avoids a division by
          // zero then. The double makes the quotient a fraction: step 50 of 200 gives 0.25.
          return iterations > 0 ? filter->GetCurrentStep() / iterations : 0.0;
        });
      filter->Update();
      // A failed run must not be shown as completed, so Done is called only in a valid state;
      // otherwise the block just ends and the error follows.
      if (progress && filter->GetValidState())
        progress->Done();
    }
    // Update can return normally although tracking failed, so the state has to be asked for before
    // any fibers are fetched.
    if (!filter->GetValidState())
    {
      const std::string reason = filter->GetFailureReason();
      throw std::runtime_error(reason.empty() ? "Global tractography failed (the log above names the cause); no tractogram written."
                                              : reason + "; no tractogram written.");
    }

    if (!filter->m_AbortTracking)
    {
      filter->m_BuildFibers = true;
      while (filter->m_BuildFibers)
        std::this_thread::yield();
    }
    vtkSmartPointer<vtkPolyData> fibers = vtkSmartPointer<vtkPolyData>::New();
    // The bundle gets a copy of its own, independent of the data the filter holds. `fibers` is
    // moved into the bundle two lines on and must not be used after that.
    fibers->DeepCopy(filter->GetFiberPolyData());

    vorn::FiberBundle::Pointer bundle = vorn::FiberBundle::New(std::move(fibers));
    // A .trk file stores its points relative to a voxel grid, so the header needs the geometry of
    // the input image. It has to be set before the bundle is saved.
    bundle->SetTrackVisHeader(image->GetGeometry(0));
    vorn::IOUtil::Save(bundle, outFileName);
    return EXIT_SUCCESS;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Gibbs Tracking");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Perform global fiber tractography (Gibbs tractography)");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("",
                     "i",
                     vornCommandLineParser::String,
                     "Input:",
                     "input image (tensor, ODF or SH-coefficient image)",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument(
    "", "o", vornCommandLineParser::String, "Output:", "output tractogram", us::Any(), false, false, false,
    vornCommandLineParser::Output);
  parser.addArgument("parameters",
                     "",
                     vornCommandLineParser::String,
                     "Parameters:",
                     "parameter file (.gtp)",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("mask",
                     "",
                     vornCommandLineParser::String,
                     "Mask:",
                     "binary mask image",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);

  const ParsedArguments parsed = parser.parseArguments(argc, argv, nullptr);
  // An empty map means that there is nothing to run, and the parser decides which exit code that
  // deserves.
  if (parsed.empty())
    return parser.exitCode();

  // Arguments declared without a long name are found under their short one, hence "i" and "o" next
  // to "parameters". A change to a declared name above must be repeated here and in Run.
  const std::string inFileName = us::any_cast<std::string>(parsed.at("i"));
  const std::string paramFileName = us::any_cast<std::string>(parsed.at("parameters"));
  const std::string outFileName = us::any_cast<std::string>(parsed.at("o"));
  // Run signals its errors by throwing, so it is called through GuardedRun and not directly. The
  // lambda may capture by reference because it is used only within this statement.
  return vorn::GuardedRun([&] { return Run(parsed, inFileName, paramFileName, outFileName); });
}
