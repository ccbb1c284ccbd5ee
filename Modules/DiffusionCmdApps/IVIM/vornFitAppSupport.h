#ifndef vornFitAppSupport_h
#define vornFitAppSupport_h

// What the IVIM and kurtosis fit apps share: loading the DWI they fit,
// turning a filter failure into one message, and saving the maps in order.

#include "vornAppFailure.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineLoadHelpers.h"
#include "vornCommandLineParser.h"
#include "vornConsoleProgress.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDynamicRowsFilter.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageToItk.h"
#include "vornLog.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** What both apps declare first: title, category, contributor and
   *  description, the prefixes "--" and "-", then the input "-i", the output
   *  prefix "-o" and "--output_type" (its declared default for the help only). */
  inline void DeclareFitAppOptions(vornCommandLineParser &parser,
                                   const std::string &title,
                                   const std::string &description,
                                   const std::string &outputHelp,
                                   const us::Any &outputTypeDefault)
  {
    parser.setTitle(title);
    parser.setCategory("Diffusion Related Measures");
    parser.setContributor("ZOL");
    parser.setDescription(description);
    parser.setArgumentPrefix("--", "-");
    parser.addArgument("",
                       "i",
                       vornCommandLineParser::String,
                       "Input: ",
                       "input image (DWI)",
                       us::Any(),
                       false,
                       false,
                       false,
                       vornCommandLineParser::Input);
    parser.addArgument("",
                       "o",
                       vornCommandLineParser::String,
                       "Output Preifx: ",
                       outputHelp,
                       us::Any(),
                       false,
                       false,
                       false,
                       vornCommandLineParser::Output);
    parser.addArgument("output_type",
                       "",
                       vornCommandLineParser::String,
                       "Output Type: ",
                       "choose data type of output image, e.g. '.nii' or '.nrrd' ",
                       outputTypeDefault,
                       true,
                       false,
                       false,
                       vornCommandLineParser::None);
  }

  /** The maps' file names: prefix + suffix + "." + the output type, which may
   *  be given with or without its dot ("nrrd", ".nii.gz"). Refuses, before any
   *  work, a name that is one of the inputs or that cannot be written. */
  inline std::vector<std::string> FitMapPaths(const std::string &prefix,
                                              const std::vector<std::string> &suffixes,
                                              const std::string &outputType,
                                              const std::vector<std::string> &inputs)
  {
    const std::string extension = outputType.empty() || outputType[0] == '.' ? outputType : "." + outputType;
    std::vector<std::string> paths;
    for (const std::string &suffix : suffixes)
      paths.push_back(prefix + suffix + extension);
    RequireWritableOutputs(paths, inputs);
    return paths;
  }

  /** The first object of the file, read preferably by the DWI readers, when
   *  it is a DWI; otherwise vorn::Exception naming the file. Nothing read:
   *  std::out_of_range; the readers' failures pass. */
  inline Image::Pointer LoadDwiToFit(const std::string &path)
  {
    const PreferenceListReaderOptionsFunctor dwiReaders({"Diffusion Weighted Images"}, {});
    Image::Pointer image = LoadAs<Image>(path, &dwiReaders);
    if (DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      return image;
    vornThrow() << NotADwiText(path);
  }

  /** The DWI's voxels as an ITK vector image, in place (the DWI is the
   *  largest thing the apps hold and is not copied). */
  inline itk::VectorImage<short, 3>::Pointer DwiView(Image *dwi)
  {
    auto view = ImageToItk<itk::VectorImage<short, 3>>::New();
    view->SetInput(dwi);
    view->Update();
    return view->GetOutput();
  }

  /** Refuses, before any work, a DWI whose acquisition the fit cannot
   *  determine: the filter's CheckAcquisition, its reason after the file's name. */
  template <class TFilter>
  void CheckFitAcquisition(const TFilter *filter, const std::string &path)
  {
    try
    {
      filter->CheckAcquisition();
    }
    catch (const itk::ExceptionObject &e)
    {
      vornThrow() << "Cannot fit " << path << ": " << FailureText(e);
    }
  }

  /** A fit filter whose voxel rows run one at a time (on the threads the
   *  filter allows) and count towards a progress line on standard error. */
  template <class TFilter>
  class FitWithProgress : public DynamicRowsFilter<TFilter>
  {
  public:
    using Self = FitWithProgress;
    using Superclass = DynamicRowsFilter<TFilter>;
    using Pointer = itk::SmartPointer<Self>;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

    itkFactorylessNewMacro(Self);

  protected:
    FitWithProgress() = default;

    void BeforeThreadedGenerateData() override
    {
      TFilter::BeforeThreadedGenerateData();
      m_Progress = std::make_unique<ConsoleProgress>(
          "Fitting", this->GetOutput()->GetRequestedRegion().GetNumberOfPixels());
    }
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override
    {
      TFilter::DynamicThreadedGenerateData(region);
      m_Progress->Advance(region.GetNumberOfPixels());
    }
    void AfterThreadedGenerateData() override
    {
      m_Progress.reset();
      TFilter::AfterThreadedGenerateData();
    }

  private:
    std::unique_ptr<ConsoleProgress> m_Progress;
  };

  /** Updates the fit filter; its failure becomes a vorn::Exception of the
   *  given text followed by the failure's own. */
  template <class TFilter>
  void UpdateFit(TFilter *filter, const std::string &failure)
  {
    try
    {
      filter->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      vornThrow() << failure << e.GetDescription();
    }
  }

  /** A map for saving that uses the filter output's voxels in place. */
  template <class TItkImage>
  Image::Pointer MapImage(TItkImage *map)
  {
    return GrabItkImageMemory(map, nullptr, nullptr, false);
  }

  /** Saves the maps one after the other, the writer chosen by each name; the
   *  first failure ends the saving (the maps saved before it stay). */
  inline void SaveFitMaps(const std::vector<std::pair<Image::Pointer, std::string>> &maps)
  {
    for (const auto &map : maps)
    {
      try
      {
        IOUtil::Save(map.first, map.second, false);
      }
      catch (const itk::ExceptionObject &e)
      {
        vornThrow() << "Failed to save the KurtosisFit Results due to exception: " << e.GetDescription();
      }
    }
  }
} // namespace vorn

#endif
