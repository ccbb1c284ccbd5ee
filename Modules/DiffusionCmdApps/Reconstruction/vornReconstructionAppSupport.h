#ifndef vornReconstructionAppSupport_h
#define vornReconstructionAppSupport_h

// What the reconstruction and quantification apps share: the output name they
// derive from "-o", loading the DWI they need, writing without leaving partial
// files, and the exception reports of the reconstruction apps.

#include "vornAppFailure.h"
#include "vornCommandLineFiles.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornFileExtension.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornPolledProgress.h"
#include "vornPreferenceListReaderOptionsFunctor.h"


#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace vorn
{
  /** The file written for "-o" in a format with a fixed extension: the name as
   *  given when it has that extension in any case (T.DTI stays T.DTI), else
   *  the name with its own last extension (".nii.gz" counts as one) replaced
   *  by it: results/sub.v2.nii gives results/sub.v2.dti, results/sub gives
   *  results/sub.dti. */
  inline std::string OutputWithExtension(const std::string &output, const std::string &extension)
  {
    if (HasFileExtension(output, extension))
      return output;
    return WithoutFileExtension(output) + extension;
  }

  /** Says in one line which file was written when it is not the name the user gave. */
  inline void NoteWrittenName(const std::string &given, const std::string &written, const std::string &why)
  {
    if (written != given)
      std::cout << "Wrote " << written << " (" << why << ")" << std::endl;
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
      vornThrow() << NotADwiText(path);
    return dwi;
  }

  /** Runs the filter on the DWI read from input; a failure (too few
   *  directions, no baseline ...) names that file. With a label, the
   *  filter's progress is shown on standard error under it while it runs. */
  template <class TFilter>
  void UpdateOn(TFilter *filter, const std::string &input, const std::string &progressLabel = std::string())
  {
    std::optional<PolledProgress> progress;
    if (!progressLabel.empty())
      progress.emplace(progressLabel, [filter] { return static_cast<double>(filter->GetProgress()); });
    try
    {
      filter->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      vornThrow() << input << ": " << FailureText(e);
    }
    if (progress)
      progress->Done();
  }

  /** Runs the app's work; what it throws is reported in one line on standard
   *  error (ReportFailure) and gives 1. */
  template <typename TWork>
  int ReportedRun(TWork &&work)
  {
    return RunReportingFailure(std::forward<TWork>(work), "Exception!");
  }
} // namespace vorn

#endif
