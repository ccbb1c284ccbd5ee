#ifndef vornReconstructionAppSupport_h
#define vornReconstructionAppSupport_h

// What the reconstruction and quantification apps share: the output stem they
// derive from "-o", loading the DWI they need, writing without leaving partial
// files, and the exception reports of the reconstruction apps.

#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

namespace vorn
{
  /** The output's directory, "/" and its file name cut at the first dot
   *  (results/sub.qball.nii.gz gives results/sub); without a directory the
   *  cut file name alone. */
  inline std::string OutputStem(const std::string &output)
  {
    const std::string directory = itksys::SystemTools::GetFilenamePath(output);
    const std::string name = itksys::SystemTools::GetFilenameWithoutExtension(output);
    return directory.empty() ? name : directory + "/" + name;
  }

  /** A 16-bit baseline threshold from the command line's int: values outside
   *  the range clamp to its ends instead of wrapping to the other sign. */
  inline short BaselineThreshold(int threshold)
  {
    if (threshold > std::numeric_limits<short>::max())
      return std::numeric_limits<short>::max();
    if (threshold < std::numeric_limits<short>::min())
      return std::numeric_limits<short>::min();
    return static_cast<short>(threshold);
  }

  /** The first object of the file, read preferably by the DWI readers, as a
   *  DWI; anything else (no image, or an image without directions and
   *  reference b-value) throws vorn::Exception naming the file. Nothing read:
   *  std::out_of_range. */
  inline Image::Pointer LoadDwi(const std::string &path)
  {
    const PreferenceListReaderOptionsFunctor dwiReaders({"Diffusion Weighted Images"}, {});
    Image::Pointer dwi = IOUtil::Load<Image>(path, &dwiReaders);
    if (!DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi))
      vornThrow() << path << " is not a DWI";
    return dwi;
  }

  /** Runs the app's work; what it throws is reported on standard output
   *  without a line end ("Exception: " and ITK's print-out or the message,
   *  "Exception!" for anything else) and gives 1. */
  template <typename TWork>
  int ReportedRun(TWork &&work)
  {
    try
    {
      return work();
    }
    catch (const itk::ExceptionObject &e)
    {
      std::cout << "Exception: " << e;
    }
    catch (const std::exception &e)
    {
      std::cout << "Exception: " << e.what();
    }
    catch (...)
    {
      std::cout << "Exception!";
    }
    return EXIT_FAILURE;
  }
} // namespace vorn

#endif
