// Command-line simulation: a tractogram, or a DWI whose acquisition alone is
// simulated, plus a ".nsx" parameter file become a simulated DWI with its
// b-values and gradients; -v adds the amended parameter file and the side
// images of the run (volume fractions, timing, phase, k-space, coils).
//
// Everything after parsing runs guarded: a missing file, an input of the
// wrong kind or a pipeline error prints its message and exits with 1, and
// nothing is written before the run has succeeded.
#include "itkTractsToDWIImageFilter.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineLoadHelpers.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornGrabItkImageMemory.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornNerosimParameters.h"
#include "vornPolledProgress.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itksys/SystemTools.hxx>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

namespace
{
  using DwiType = itk::VectorImage<short, 3>;

  /** The simulation's progress on standard error, one display for each bar
   *  of stars the filter draws on standard output (its stages: fibres, then
   *  the acquisition): read from the filter's status text, which holds those
   *  bars too, while the simulation runs. On one terminal for both streams
   *  the bars alone are shown. */
  class SimulationProgress
  {
  public:
    explicit SimulationProgress(itk::TractsToDWIImageFilter<short> *filter)
    {
      if (vorn::ConsoleProgress::IsQuiet() || vorn::PolledProgress::OutputSharesTheTerminal())
        return;
      m_Poller = std::thread([this, filter] {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_Stop; }))
          Show(filter->GetStatusText());
      });
    }
    ~SimulationProgress()
    {
      Stop();
      if (m_Bar)
        m_Bar->Abandon();
    }
    /** The simulation has finished: its last stage at 100 %. */
    void Done(itk::TractsToDWIImageFilter<short> *filter)
    {
      const bool shown = m_Poller.joinable();
      Stop();
      if (!shown)
        return;
      Show(filter->GetStatusText());
      if (m_Bar)
        m_Bar->Finish();
      m_Bar.reset();
    }

  private:
    void Stop()
    {
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
      }
      m_Wake.notify_all();
      if (m_Poller.joinable())
        m_Poller.join();
    }
    void Show(const std::string &status)
    {
      // A bar is its ruler, then up to 51 stars (one at once, fifty as the stage goes).
      static const std::string ruler = "|----|----|----|----|----|----|----|----|----|----|\n";
      std::size_t bars = 0, last = std::string::npos;
      for (std::size_t at = status.find(ruler); at != std::string::npos; at = status.find(ruler, at + 1))
      {
        ++bars;
        last = at + ruler.size();
      }
      if (bars == 0)
        return;
      if (bars != m_Bars)
      {
        if (m_Bar)
          m_Bar->Finish();
        m_Bar.emplace("Simulation, stage " + std::to_string(bars), 50);
        m_Bars = bars;
      }
      std::size_t stars = 0;
      while (last + stars < status.size() && status[last + stars] == '*')
        ++stars;
      m_Bar->SetFraction(stars > 1 ? static_cast<double>(stars - 1) / 50.0 : 0.0);
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    std::thread m_Poller;
    std::size_t m_Bars = 0;
    std::optional<vorn::ConsoleProgress> m_Bar;
  };

  struct OutputNaming
  {
    std::string folder;    ///< the output folder, ending in "/"
    std::string prefix;    ///< the file name without extension
    std::string base;      ///< folder + prefix
    std::string extension; ///< the file name's last extension (".nii.gz" whole); may be empty
  };

  std::string WithoutTrailingSlashes(std::string path)
  {
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    return path;
  }

  /** An existing directory gets "nerosim" inside it; a file name keeps its
   *  stem and extension. The directory must exist: nothing is written to
   *  another place than the one asked for. */
  OutputNaming NameOutputs(const std::string &value)
  {
    OutputNaming naming;
    naming.prefix = "nerosim";
    if (itksys::SystemTools::FileIsDirectory(value))
    {
      const std::string directory = WithoutTrailingSlashes(value);
      naming.folder = directory == "/" ? "/" : directory + "/";
    }
    else
    {
      const std::string file = WithoutTrailingSlashes(value);
      const std::string directory = itksys::SystemTools::GetFilenamePath(file);
      if (directory.empty())
        naming.folder = itksys::SystemTools::GetCurrentWorkingDirectory() + "/";
      else if (itksys::SystemTools::FileIsDirectory(directory))
        naming.folder = directory + "/";
      else
        throw std::invalid_argument("The output directory " + directory + " does not exist.");
      naming.extension = vorn::FileExtension(file);
      const std::string name = itksys::SystemTools::GetFilenameName(vorn::WithoutFileExtension(file));
      if (!name.empty())
        naming.prefix = name;
    }
    naming.base = naming.folder + naming.prefix;
    return naming;
  }

  /** Refuses, before any work, every name the run may write that is one of
   *  its inputs: the DWI (NIfTI with its gradient files where the extension
   *  asks for it or is missing; ".nii.gz" for a simulation without weighted
   *  volumes), the simulation's log and, verbose, the parameter file and the side images, whose
   *  compartments and coils are numbered. */
  void RequireOutputsFree(const OutputNaming &naming, bool verbose, const std::vector<std::string> &inputs)
  {
    std::vector<std::string> outputs{naming.base + ".nii.gz", naming.base + ".log"};
    if (!naming.extension.empty() && naming.extension != ".nii.gz")
      outputs.push_back(naming.base + naming.extension);
    if (naming.extension.empty() || naming.extension == ".nii" || naming.extension == ".nii.gz")
      outputs.insert(outputs.end(), {naming.base + ".bvals", naming.base + ".bvecs"});
    if (verbose)
      for (const char *side : {".nsx", "_Ticks.nii.gz", "_TimeFromRf.nii.gz", "_Phase.nii.gz", "_kSpace.nii.gz"})
        outputs.push_back(naming.base + side);
    vorn::RequireWritableOutputs(outputs, inputs);
    if (verbose)
    {
      vorn::RequireWritableOutputFamily(naming.base + "_Compartment", "[0-9]+", ".nii.gz", inputs);
      for (const char *part : {"-real.nii.gz", "-imag.nii.gz"})
        vorn::RequireWritableOutputFamily(naming.base + "_Coil-", "[0-9]+", part, inputs);
    }
  }

  template <class TImage>
  void CopyGeometry(const TImage *image, vorn::NerosimParameters &parameters)
  {
    auto &s = parameters.m_SignalGen;
    s.m_ImageRegion = image->GetLargestPossibleRegion();
    for (unsigned int a = 0; a < 3; ++a)
    {
      s.m_ImageSpacing[a] = static_cast<float>(image->GetSpacing()[a]);
      s.m_ImageOrigin[a] = static_cast<float>(image->GetOrigin()[a]);
    }
    s.m_ImageDirection = image->GetDirection();
  }

  /** Geometry, reference b-value and gradients of a DWI. The DWI's (world)
   *  gradients enter the scheme along its voxel axes, the frame the direction
   *  matrix is applied to, whatever frame its file stored them in. */
  DwiType::Pointer TakeDwiSettings(vorn::Image *image, vorn::NerosimParameters &parameters)
  {
    DwiType::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
    CopyGeometry(dwi.GetPointer(), parameters);
    parameters.SetBvalue(static_cast<double>(vorn::DiffusionPropertyHelper::GetReferenceBValue(image)));
    parameters.SetWorldGradientDirections(vorn::SignalGenerationParameters::GradientContainerType::ConstPointer(
      vorn::DiffusionPropertyHelper::GetGradientContainer(image)));
    return dwi;
  }

  template <class TItkImage>
  void SaveSideImage(TItkImage *image, const std::string &path)
  {
    vorn::IOUtil::Save(vorn::GrabItkImageMemory(image), path, false);
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Nerosim");
  parser.setCategory("Diffusion Simulation Tools");
  parser.setContributor("ZOL");
  parser.setDescription("Command line interface to Nerosim. Simulate a diffusion-weighted image from a tractogram "
                        "using the specified parameter file.");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "o", vornCommandLineParser::String, "Output root:", "output folder and file prefix", us::Any(),
                     false, false, false, vornCommandLineParser::Output);
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input tractogram or diffusion-weighted image",
                     us::Any(), false, false, false, vornCommandLineParser::Input);
  parser.addArgument("parameters", "p", vornCommandLineParser::String, "Parameter file:",
                     "nerosim parameter file (.nsx)", us::Any(), false, false, false, vornCommandLineParser::Input);
  parser.addArgument("template", "t", vornCommandLineParser::String, "Template image:",
                     "use parameters of the template image", us::Any(), true, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("verbose", "v", vornCommandLineParser::Bool, "Output additional images:",
                     "output volume fraction images etc.", us::Any());
  parser.addArgument("dont_apply_direction_matrix", "", vornCommandLineParser::Bool, "Don't apply direction matrix:",
                     "don't rotate gradients by image direction matrix", us::Any());
  parser.addArgument("fix_seed", "", vornCommandLineParser::Bool, "Use fix random seed:",
                     "always use same sequence of random numbers", us::Any());

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string outputRoot = us::any_cast<std::string>(parsed["o"]);
  const std::string parameterFile = us::any_cast<std::string>(parsed["parameters"]);
  const std::string inputFile = vorn::ValueOr<std::string>(parsed, "i", "");
  const bool fixSeed = vorn::ValueOr<bool>(parsed, "fix_seed", false);
  const bool verbose = vorn::ValueOr<bool>(parsed, "verbose", false);
  const bool applyDirectionMatrix = parsed.find("dont_apply_direction_matrix") == parsed.end();
  const bool haveTemplate = parsed.find("template") != parsed.end();
  const std::string templateFile = vorn::ValueOr<std::string>(parsed, "template", "");

  return vorn::GuardedRun([&] {
    const OutputNaming naming = NameOutputs(outputRoot);
    RequireOutputsFree(naming, verbose, {inputFile, parameterFile, templateFile});

    vorn::NerosimParameters parameters;
    parameters.LoadParameters(parameterFile, fixSeed);
    // Keys the file lacks keep their defaults: said once, where the user
    // looks for what went wrong.
    if (!parameters.m_MissingTags.empty())
    {
      std::string tags = parameters.m_MissingTags;
      for (std::size_t at = 0; (at = tags.find("\n- ", at)) != std::string::npos;)
        tags.replace(at, 3, at == 0 ? "" : ", ");
      std::cerr << "Warning: \"" << parameterFile << "\" lacks " << tags << "; their defaults are used" << std::endl;
    }
    parameters.m_Misc.m_OutputPath = naming.folder;
    parameters.m_Misc.m_OutputPrefix = naming.prefix;

    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images", "Fiberbundles"}, {});
    const std::vector<vorn::BaseData::Pointer> loaded = vorn::IOUtil::Load(inputFile, &functor);
    if (loaded.empty() || loaded.front().IsNull())
      throw std::invalid_argument("File " + inputFile +
                                  " could not be read: expected a tractogram or a diffusion-weighted image.");

    auto filter = itk::TractsToDWIImageFilter<short>::New();
    // A DWI's gradients are world directions already: the direction-matrix
    // switch concerns only a parameter file's scheme.
    std::string worldGradientsOf;
    if (auto *fibers = dynamic_cast<vorn::FiberBundle *>(loaded.front().GetPointer()))
    {
      filter->SetFiberBundle(fibers);
      if (haveTemplate)
      {
        VORN_INFO << "Loading template image";
        const std::vector<vorn::BaseData::Pointer> templates = vorn::IOUtil::Load(templateFile, &functor);
        auto *image = templates.empty() ? nullptr : dynamic_cast<vorn::Image *>(templates.front().GetPointer());
        if (!image)
          throw std::invalid_argument("File " + templateFile + " does not hold an image: the template must be an image.");
        if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
        {
          TakeDwiSettings(image, parameters);
          worldGradientsOf = templateFile;
        }
        else
        {
          itk::Image<short, 3>::Pointer plain;
          vorn::CastToItkImage(image, plain);
          CopyGeometry(plain.GetPointer(), parameters);
        }
      }
    }
    else if (auto *image = dynamic_cast<vorn::Image *>(loaded.front().GetPointer()))
    {
      if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
        throw std::invalid_argument("File " + inputFile +
                                    " holds an image without diffusion properties: expected a tractogram or a "
                                    "diffusion-weighted image.");
      parameters.m_SignalGen.m_SignalScale = 1.0f;
      filter->SetInputImage(TakeDwiSettings(image, parameters));
      worldGradientsOf = inputFile;
    }
    else
      throw std::invalid_argument("File " + inputFile + " holds a " + loaded.front()->GetNameOfClass() +
                                  ": expected a tractogram or a diffusion-weighted image.");

    parameters.m_Misc.m_OutputVolumeFractions = verbose;
    // The copy written with -v holds the set as amended, before the gradients are rotated.
    const vorn::NerosimParameters amended(parameters);
    if (!applyDirectionMatrix && !worldGradientsOf.empty())
      VORN_WARN << "--dont_apply_direction_matrix: the gradients of " << worldGradientsOf
                << " are world directions; they are used as they stand.";
    if (applyDirectionMatrix || !worldGradientsOf.empty())
    {
      // The scheme taken from a DWI runs along the voxel axes (D^T g): D gives the world directions back.
      VORN_INFO << "Applying direction matrix to gradient directions.";
      parameters.ApplyDirectionMatrix();
    }

    const bool weighted = parameters.m_SignalGen.GetNumWeightedVolumes() != 0;
    const bool dwiNifti =
      weighted && (naming.extension.empty() || naming.extension == ".nii" || naming.extension == ".nii.gz");
    const std::string resultPath =
      naming.base + (!weighted || naming.extension.empty() ? std::string(".nii.gz") : naming.extension);

    filter->SetParameters(parameters);
    filter->SetUseConstantRandSeed(fixSeed);
    {
      SimulationProgress progress(filter.GetPointer());
      filter->Update();
      progress.Done(filter.GetPointer());
    }

    vorn::Image::Pointer result = vorn::GrabItkImageMemory(filter->GetOutput());
    if (!weighted)
      vorn::IOUtil::Save(result, resultPath, false);
    else
    {
      // The directions the signal was simulated with are the DWI's world gradients.
      auto gradients = parameters.m_SignalGen.GetItkGradientContainer();
      vorn::DiffusionPropertyHelper::SetGradientContainer(result, gradients.GetPointer());
      vorn::DiffusionPropertyHelper::SetReferenceBValue(result, static_cast<float>(parameters.m_SignalGen.GetBvalue()));
      vorn::DiffusionPropertyHelper::InitializeImage(result);
      if (dwiNifti)
        vorn::IOUtil::Save(result, "DWI_NIFTI", resultPath, true, false);
      else
        vorn::IOUtil::Save(result, resultPath, false);
    }

    if (verbose)
    {
      amended.SaveParameters(naming.base + ".nsx");
      if (auto ticks = filter->GetTickImage())
        SaveSideImage(ticks.GetPointer(), naming.base + "_Ticks.nii.gz");
      if (auto rf = filter->GetRfImage())
        SaveSideImage(rf.GetPointer(), naming.base + "_TimeFromRf.nii.gz");
      const auto fractions = filter->GetVolumeFractions();
      for (std::size_t n = 0; n < fractions.size(); ++n)
        SaveSideImage(fractions[n].GetPointer(), naming.base + "_Compartment" + std::to_string(n + 1) + ".nii.gz");
      if (auto phase = filter->GetPhaseImage())
        SaveSideImage(phase.GetPointer(), naming.base + "_Phase.nii.gz");
      if (auto kspace = filter->GetKspaceImage())
        SaveSideImage(kspace.GetPointer(), naming.base + "_kSpace.nii.gz");
      const auto real = filter->GetCoilImagesReal();
      for (std::size_t n = 0; n < real.size(); ++n)
        SaveSideImage(real[n].GetPointer(), naming.base + "_Coil-" + std::to_string(n + 1) + "-real.nii.gz");
      const auto imaginary = filter->GetCoilImagesImag();
      for (std::size_t n = 0; n < imaginary.size(); ++n)
        SaveSideImage(imaginary[n].GetPointer(), naming.base + "_Coil-" + std::to_string(n + 1) + "-imag.nii.gz");
    }
    return EXIT_SUCCESS;
  });
}
