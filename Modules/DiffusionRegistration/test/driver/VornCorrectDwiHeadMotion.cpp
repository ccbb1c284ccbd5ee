// Test driver, not installed: reads a DWI, corrects it for head motion with
// DWIHeadMotionCorrectionFilter and writes the corrected DWI through the
// toolkit's writers (the writer is chosen by the output's extension), so that
// outside tools can judge the result.
//
//   VornCorrectDwiHeadMotion INPUT OUTPUT
//
// VORN_REGISTRATION_SEED fixes the registrations' sampling, as for the apps.
// Exit code 0 when the output was written; otherwise the reason on stderr.
#include "vornDWIHeadMotionCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornRegistrationSamplingSeed.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
  if (argc != 3)
  {
    std::cerr << "Usage: " << argv[0] << " INPUT OUTPUT\n";
    return EXIT_FAILURE;
  }
  const std::string input = argv[1], output = argv[2];
  try
  {
    const vorn::PreferenceListReaderOptionsFunctor dwiFirst({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer dwi = vorn::IOUtil::Load<vorn::Image>(input, &dwiFirst);
    if (dwi.IsNull() || !vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi))
    {
      std::cerr << input << " does not hold a diffusion-weighted image\n";
      return EXIT_FAILURE;
    }
    auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
    filter->SetRegistrationSeed(vorn::RegistrationSamplingSeedFromEnvironment());
    filter->SetInput(dwi);
    filter->Update();
    vorn::IOUtil::Save(filter->GetCorrectedImage(), output);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
