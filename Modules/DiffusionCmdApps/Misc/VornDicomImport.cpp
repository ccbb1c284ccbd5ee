// Converts a diffusion image (DICOM or any file the DWI readers accept) into
// another image file; a ".nii" or ".nii.gz" name gets the DWI NIfTI writer
// with its b-value and gradient side files.
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <stdexcept>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("DIMP");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("TEMPORARY: Converts DICOM to other image types");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    // A DWI written beside its input under another NIfTI name would replace
    // the input's gradient files.
    vorn::RequireWritableOutputs(vorn::NiftiGradientFiles(outputPath), vorn::NiftiGradientFiles(inputPath));
    // Refused before any work: a format without gradients would keep the
    // volumes and lose what makes them a DWI.
    const std::string extension = vorn::FileExtension(outputPath);
    const std::string lower = itksys::SystemTools::LowerCase(extension);
    if (lower != ".dwi" && lower != ".hdwi" && lower != ".nrrd" && lower != ".nii" && lower != ".nii.gz")
      throw std::invalid_argument("Cannot write " + outputPath +
                                  ": that format cannot hold a DWI's gradients; use NRRD (.dwi, .nrrd) or NIfTI (.nii, "
                                  ".nii.gz, with FSL .bvals/.bvecs files)");
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer image = vorn::LoadImageFile(inputPath, &functor);

    // From the name's last dot: "dwi.run.nii.gz" is a NIfTI name too.
    if (extension == ".nii" || extension == ".nii.gz")
    {
      // The DWI NIfTI writer stores gradients beside the image; a plain image
      // has none to store.
      if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
        throw std::invalid_argument("File " + inputPath +
                                    " does not hold a diffusion-weighted image; a NIfTI output needs one.");
      vorn::IOUtil::Save(image, "DWI_NIFTI", outputPath, true, false);
    }
    else
    {
      vorn::IOUtil::Save(image, outputPath, false);
    }
    return EXIT_SUCCESS;
  });
}
