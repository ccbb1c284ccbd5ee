/*
 * Thin entry points that pass the apps' folder listing and image loading on to shared helpers,
 * plus the module's activator.
 */
#include "vornDiffusionDataIOHelper.h"

#include "vornFolderListing.h"
#include "vornLoadFilesAndFolders.h"
#include "vornLocaleSwitch.h"

#include <usModuleActivator.h>

std::vector<std::string> vorn::DiffusionDataIOHelper::get_file_list(const std::string &folder,
                                                                   std::vector<std::string> extensions)
{
  return ListFolderByExtension(folder, extensions);
}

std::vector<itk::SmartPointer<vorn::Image>> vorn::DiffusionDataIOHelper::load_vorn_images(
  std::vector<std::string> files, std::vector<std::string> *names)
{
  // Held in a local so that it covers the whole load: text parsed by the readers then has a
  // decimal point whatever the user's locale, and leaving the scope ends the switch.
  LocaleSwitch localeSwitch("C");
  const std::vector<Image::Pointer> images = LoadFilesAndFolders<Image>(files, {".nrrd", ".nii.gz", ".nii"}, names);
  VORN_INFO << "Loaded " << images.size() << " images";
  return images;
}

// The library is the module "VornDiffusionCmdApps"; it has nothing to start.
US_EXPORT_MODULE_ACTIVATOR(us::NoOpModuleActivator)
