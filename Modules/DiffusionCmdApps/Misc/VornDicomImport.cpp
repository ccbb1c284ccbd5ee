// Converts a diffusion image (DICOM or any file the DWI readers accept) into
// another image file; a ".nii" or ".nii.gz" name gets the DWI NIfTI writer
// with its b-value and gradient side files.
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
    return EXIT_FAILURE;

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer image = vorn::LoadImageFile(inputPath, &functor);

    // From the first dot of the file name: "dwi.run.nii.gz" is no NIfTI name.
    const std::string extension = itksys::SystemTools::GetFilenameExtension(outputPath);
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
