// Reduces a multi-shell DWI to single-shell DWIs at one target b-value, one per
// chosen signal model (mean ADC, kurtosis fit, bi-exponential fit).
#include "vornGuardedRun.h"

#include "MultishellProcessing/itkRadialMultishellToSingleshellImageFilter.h"
#include "itkADCAverageFunctor.h"
#include "itkBiExpFitFunctor.h"
#include "itkKurtosisFitFunctor.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornBValueShells.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

template class itk::RadialMultishellToSingleshellImageFilter<short, short>;

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using ItkDwiType = itk::VectorImage<short, 3>;
  using FilterType = itk::RadialMultishellToSingleshellImageFilter<short, short>;

  /** A switch counts only when given: an absent switch is off. */
  bool SwitchGiven(const std::map<std::string, us::Any> &parsed, const std::string &name)
  {
    const auto found = parsed.find(name);
    return found != parsed.end() && us::any_cast<bool>(found->second);
  }

  double TargetBValue(const vnl_vector<double> &bValues, const std::string &rule)
  {
    // No weighted shell: the filter refuses the input with its own message.
    if (bValues.empty())
      return 0.0;
    if (rule == "min")
      return bValues.min_value();
    if (rule == "max")
      return bValues.max_value();
    return bValues.mean();
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Multishell Methods");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("Reduces a multi-shell DWI to single-shell DWIs at one target b-value (the mean, smallest or "
                        "largest shell b-value), one file per model: <-o>_ADC.dwi, <-o>_AKC.dwi, <-o>_BiExp.dwi. " +
                        vorn::BaselineAndShellRule() + " Each shell is fitted at its own b-value, the mean of its "
                        "volumes' b-values; nothing is rounded.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input file", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output file", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  // The models are optional switches: a run computes only the models asked for.
  parser.addArgument("adc", "D", vornCommandLineParser::Bool, "ADC:", "ADC Average", us::Any(), true, false, false,
                     vornCommandLineParser::None);
  parser.addArgument("akc", "K", vornCommandLineParser::Bool, "Kurtosis fit:", "Kurtosis Fit", us::Any(), true, false,
                     false, vornCommandLineParser::None);
  parser.addArgument("biexp", "B", vornCommandLineParser::Bool, "BiExp fit:", "BiExp fit", us::Any(), true, false,
                     false, vornCommandLineParser::None);
  parser.addArgument("targetbvalue", "b", vornCommandLineParser::String, "b Value:", "target bValue (mean, min, max)",
                     us::Any(), false, false, false, vornCommandLineParser::None);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputStem = us::any_cast<std::string>(parsed["o"]);
  const std::string targetRule = us::any_cast<std::string>(parsed["targetbvalue"]);
  const bool adc = SwitchGiven(parsed, "adc");
  const bool akc = SwitchGiven(parsed, "akc");
  const bool biexp = SwitchGiven(parsed, "biexp");
  if (!adc && !akc && !biexp)
  {
    vorn::FailureLine() << "No model chosen: give at least one of --adc, --akc and --biexp.";
    return EXIT_FAILURE;
  }

  return vorn::GuardedRun([&] {
    struct Model
    {
      bool chosen;
      itk::DWIVoxelFunctor::Pointer functor;
      const char *suffix;
      const char *name;
      unsigned int parameters; // a fit needs a weighted shell per parameter
    };
    const Model models[] = {{adc, itk::ADCAverageFunctor::New().GetPointer(), "_ADC.dwi", "the mean ADC (--adc)", 1},
                            {akc, itk::KurtosisFitFunctor::New().GetPointer(), "_AKC.dwi", "the kurtosis fit (--akc)", 2},
                            {biexp, itk::BiExpFitFunctor::New().GetPointer(), "_BiExp.dwi",
                             "the bi-exponential fit (--biexp)", 3}};
    std::vector<std::string> outputs;
    for (const Model &model : models)
      if (model.chosen)
        outputs.push_back(outputStem + model.suffix);
    vorn::RequireWritableOutputs(outputs, {inputPath});

    // A line of its own: the log's first record follows it.
    std::cout << "Loading " << inputPath << std::endl;
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    vorn::Image::Pointer dwi = LoadAs<vorn::Image>(inputPath, &functor);
    if (!Helper::IsDiffusionWeightedImage(dwi))
    {
      vorn::FailureLine() << vorn::NotADwiText(inputPath);
      return EXIT_FAILURE;
    }

    // The shells as the toolkit forms them everywhere, each at its own b-value
    // (a b = 500 shell stays at 500): the table the reader built.
    const Helper::BValueMapType bValueMap = Helper::GetBValueMap(dwi);
    ItkDwiType::Pointer itkDwi;
    vorn::CastToItkImage(dwi.GetPointer(), itkDwi);
    Helper::GradientDirectionsContainerType::Pointer directions = Helper::GetGradientContainer(dwi);
    const double referenceBValue = static_cast<unsigned int>(Helper::GetReferenceBValue(dwi));

    // The first table entry is the baseline shell; the rest are the weighted shells, ascending.
    vnl_vector<double> bValues(bValueMap.empty() ? 0 : static_cast<unsigned int>(bValueMap.size() - 1));
    unsigned int shell = 0;
    for (auto entry = bValueMap.begin(); entry != bValueMap.end(); ++entry)
      if (entry != bValueMap.begin())
        bValues[shell++] = entry->first;
    const double targetBValue = TargetBValue(bValues, targetRule);
    // A fit with fewer shells than parameters has no solution: refused before
    // anything is computed (the fits would keep their start values in every
    // voxel, and each voxel's failed minimisation prints a line of its own).
    // Without a baseline shell the filter refuses the input itself.
    if (!bValueMap.empty() && vorn::IsBaselineBValue(bValueMap.begin()->first))
      for (const Model &model : models)
        if (model.chosen && bValues.size() < model.parameters)
          throw std::invalid_argument(inputPath + " has " + std::to_string(bValues.size()) + " weighted shell" +
                                      (bValues.size() == 1 ? "" : "s") + ": " + model.name + " needs at least " +
                                      std::to_string(model.parameters) + ", one for each parameter it fits.");

    for (const Model &model : models)
    {
      if (!model.chosen)
        continue;
      auto filter = FilterType::New();
      filter->SetInput(itkDwi);
      filter->SetGradientDirections(directions);
      filter->SetBValueMap(bValueMap);
      filter->SetReferenceBValue(referenceBValue);
      model.functor->m_ShellBValues = bValues;
      model.functor->m_TargetBValue = targetBValue;
      filter->SetFunctor(model.functor);
      filter->Update();

      vorn::Image::Pointer output = vorn::GrabItkImageMemory(filter->GetOutput(), nullptr, nullptr, true);
      Helper::SetReferenceBValue(output, static_cast<float>(targetBValue));
      Helper::SetGradientContainer(output, filter->GetTargetDirections().GetPointer());
      Helper::InitializeImage(output);
      vorn::IOUtil::Save(output, outputStem + model.suffix, false);
    }
    return EXIT_SUCCESS;
  });
}
