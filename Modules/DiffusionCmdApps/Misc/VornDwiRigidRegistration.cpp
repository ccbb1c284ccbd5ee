// Rigid registration of a moving image (a DWI registers by its first volume)
// onto a fixed image; writes the moving image and any co-registered images
// mapped by the result: with --resample resampled onto the fixed grid (DWI
// volumes one by one), without it only their geometry refined; either way the
// world vectors of a DWI (gradients), a tensor, an SH or a peak image turn
// with the grid. VORN_REGISTRATION_SEED fixes the seed of the registration's
// random sampling, so that a run repeats (tests, benchmarks).
#include "vornCVNAlgorithmHelper.h"
#include "vornCommandLineParser.h"
#include "vornDiffusionDataIOHelper.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiRegistrationMapping.h"
#include "vornDwiVolumeExtraction.h"
#include "vornCommandLineFiles.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornImageMappingHelper.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithm.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornRegistrationSamplingSeed.h"

#include <itkMinimumMaximumImageCalculator.h>
#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  using DwiType = itk::VectorImage<short, 3>;

  /** The image of a -f / -m file; anything else ends the run. */
  vorn::Image::Pointer LoadRegistrationInput(const std::string &path, const vorn::IOUtil::ReaderOptionsFunctorBase *functor)
  {
    vorn::Image::Pointer image = LoadAs<vorn::Image>(path, functor);
    if (image.IsNull())
      throw std::invalid_argument(path + " does not hold an image");
    return image;
  }

  /** What enters the registration: a DWI's first volume, else the image itself. */
  vorn::Image::Pointer RegistrationImage(const vorn::Image::Pointer &image)
  {
    if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      return image;
    DwiType::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
    return vorn::ExtractDwiVolume(dwi, 0).image;
  }

  /** Mutual information compares grey values: an image of one value in every
   *  voxel (a DWI's first volume for a DWI) has nothing to align by, and its
   *  histogram would have bins of width 0. */
  void RequireContrast(const vorn::Image::Pointer &registrationImage,
                       const vorn::Image::Pointer &image,
                       const std::string &path)
  {
    itk::Image<float, 3>::Pointer itkImage;
    vorn::CastToItkImage(registrationImage.GetPointer(), itkImage);
    auto range = itk::MinimumMaximumImageCalculator<itk::Image<float, 3>>::New();
    range->SetImage(itkImage);
    range->Compute();
    if (range->GetMinimum() < range->GetMaximum())
      return;
    std::ostringstream message;
    message << path << " has the value " << range->GetMinimum() << " in every voxel"
            << (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image) ? " of its first volume" : "")
            << ": nothing to register by.";
    throw std::invalid_argument(message.str());
  }

  vorn::Image::Pointer ApplyRegistration(const vorn::Image::Pointer &moving,
                                         const vorn::Image::Pointer &reference,
                                         const vorn::CVNRegistrationWrapper *registration,
                                         bool resample,
                                         const std::string &name)
  {
    const std::string operation = "Registration of " + name;
    if (!resample)
      return vorn::RefineImageGeometry(moving, registration, operation);
    const vorn::BaseGeometry *grid = reference->GetTimeGeometry() != nullptr ? reference->GetGeometry(0) : nullptr;
    return vorn::MapImage(moving, registration, grid, operation);
  }

  void SaveResult(const vorn::Image::Pointer &image, const std::string &path)
  {
    if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
    {
      vorn::DiffusionPropertyHelper::InitializeImage(image);
      const std::string extension = vorn::FileExtension(path);
      if (extension == ".nii" || extension == ".nii.gz")
      {
        vorn::IOUtil::Save(image, "DWI_NIFTI", path, true, false);
        return;
      }
    }
    vorn::IOUtil::Save(image, path, false);
  }

  /** Directory of the output + "/" + the input's name up to its first dot +
   *  "_registered" + the rest of its name. */
  std::string CoregisteredName(const std::string &outputPath, const std::string &inputPath)
  {
    const std::string directory = itksys::SystemTools::GetFilenamePath(outputPath);
    const std::string name = itksys::SystemTools::GetFilenameName(inputPath);
    const std::size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
    return (directory.empty() ? std::string() : directory + "/") + stem + "_registered" + rest;
  }

  /** Records that input writes name; refuses a second input for one name. */
  void RequireOneInputPerName(std::map<std::string, std::string> &named,
                              const std::string &name,
                              const std::string &input)
  {
    const auto earlier = named.find(name);
    if (earlier != named.end())
      throw std::runtime_error("Co-registered " + input + " would overwrite " + name + ", written for " +
                               earlier->second + ".");
    named[name] = input;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("DREG");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("TEMPORARY: Rigid registration of two images");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "f", vornCommandLineParser::String, "Fixed:", "fixed image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "m", vornCommandLineParser::String, "Moving:", "moving image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("resample", "", vornCommandLineParser::Bool, "Resample:", "resample moving image", us::Any(false),
                     true, false, false, vornCommandLineParser::None);
  parser.addArgument("coreg", "", vornCommandLineParser::StringList, "",
                     "additionally apply transform to these images", us::Any(), true, false, false,
                     vornCommandLineParser::Input);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string fixedPath = us::any_cast<std::string>(parsed["f"]);
  const std::string movingPath = us::any_cast<std::string>(parsed["m"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  const bool resample = parsed.count("resample") > 0;
  std::vector<std::string> coregistered;
  if (parsed.count("coreg") > 0)
    coregistered = us::any_cast<std::vector<std::string>>(parsed["coreg"]);

  return vorn::GuardedRun([&] {
    const int seed = vorn::RegistrationSamplingSeedFromEnvironment();
    // Before the work: the DWI's gradient files, and the names of the
    // co-registered files given as files (a folder's are known once listed),
    // must not replace an input or each other.
    const auto append = [](std::vector<std::string> &to, const std::vector<std::string> &files) {
      to.insert(to.end(), files.begin(), files.end());
    };
    std::vector<std::string> outputs = vorn::NiftiGradientFiles(outputPath);
    std::vector<std::string> inputs = {fixedPath, movingPath};
    append(inputs, vorn::NiftiGradientFiles(movingPath));
    std::map<std::string, std::string> named{{outputPath, movingPath}};
    for (const std::string &item : coregistered)
    {
      inputs.push_back(item);
      if (itksys::SystemTools::FileIsDirectory(item))
        continue;
      const std::string name = CoregisteredName(outputPath, item);
      RequireOneInputPerName(named, name, item);
      outputs.push_back(name);
      append(outputs, vorn::NiftiGradientFiles(name));
      append(inputs, vorn::NiftiGradientFiles(item));
    }
    vorn::RequireWritableOutputs(outputs, inputs);

    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer fixed = LoadRegistrationInput(fixedPath, &functor);
    vorn::Image::Pointer moving = LoadRegistrationInput(movingPath, &functor);

    auto algorithm = vorn::MultiModalRigidDefaultRegistrationAlgorithm<itk::Image<float, 3>>::New();
    vorn::FixRegistrationSampling(*algorithm, seed);
    vorn::CVNAlgorithmHelper helper(algorithm);
    vorn::Image::Pointer fixedRegistrationImage = RegistrationImage(fixed);
    vorn::Image::Pointer movingRegistrationImage = RegistrationImage(moving);
    RequireContrast(fixedRegistrationImage, fixed, fixedPath);
    RequireContrast(movingRegistrationImage, moving, movingPath);
    helper.SetData(movingRegistrationImage, fixedRegistrationImage);
    vorn::CVNRegistrationWrapper::Pointer registration = helper.GetVORNRegistrationWrapper();

    SaveResult(ApplyRegistration(moving, fixedRegistrationImage, registration, resample, movingPath), outputPath);

    // Two inputs that map to one output name would overwrite each other.
    std::map<std::string, std::string> written{{outputPath, movingPath}};
    std::vector<std::string> names;
    const std::vector<vorn::Image::Pointer> images = vorn::DiffusionDataIOHelper::load_vorn_images(coregistered, &names);
    for (std::size_t i = 0; i < images.size(); ++i)
    {
      const std::string name = CoregisteredName(outputPath, names[i]);
      RequireOneInputPerName(written, name, names[i]);
      SaveResult(ApplyRegistration(images[i], fixedRegistrationImage, registration, resample, names[i]), name);
    }
    return EXIT_SUCCESS;
  });
}
