// Fits a weight to every fiber (or every tractogram) so that the tractograms
// explain a peak image, a diffusion-weighted image or a 3-D scalar image, and
// writes the weighted tractograms, optionally their weights and the fitted,
// residual, over- and underexplained images.
#include "itkFitFibersToImageFilter.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornTensorModel.h"

#include "vornStagedItkImageWrite.h"
#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
  using FilterType = itk::FitFibersToImageFilter;
  using Helper = vorn::DiffusionPropertyHelper;

  /** The regulariser of a --regu name (exact, case-sensitive); none for an unknown name. */
  std::optional<VnlCostFunction::REGU> RegularizationOf(const std::string &name)
  {
    // Built once, on the first call. The keys have to stay in step with the names listed in the
    // --regu help text and in the warning for unknown names.
    static const std::map<std::string, VnlCostFunction::REGU> names = {
        {"MSM", VnlCostFunction::MSM},
        {"Variance", VnlCostFunction::VARIANCE},
        {"Lasso", VnlCostFunction::LASSO},
        {"VoxelVariance", VnlCostFunction::VOXEL_VARIANCE},
        {"GroupLasso", VnlCostFunction::GROUP_LASSO},
        {"GroupVariance", VnlCostFunction::GROUP_VARIANCE},
        {"NONE", VnlCostFunction::NONE}};
    const auto it = names.find(name);
    // Looking up with find leaves the map unchanged and lets the caller tell an unknown name from
    // the valid name "NONE", which does return a value.
    if (it == names.end())
      return std::nullopt;
    return it->second;
  }

  /** Writes the four output images of an ITK image type with one writer. */
  template <typename TImage>
  void WriteImages(const std::vector<std::pair<typename TImage::Pointer, std::string>> &images)
  {
    // The image type appears only as a nested type in the parameter, so it cannot be deduced and
    // callers have to name it explicitly.
    for (const auto &[image, path] : images)
      vorn::WriteStagedItkImage(image.GetPointer(), path);
  }

  /** One line per fiber: its weight, widened from float. */
  void WriteWeights(const vorn::FiberBundle *bundle, const std::string &path)
  {
    // The lambda writes to the path it is handed, not to the target itself; the target's name is
    // used only in the error message, where the user will recognise it.
    vorn::WriteBesideTarget(path, [&](const std::string &staged) {
      std::ofstream file(staged, std::ios::out | std::ios::trunc);
      // Line i belongs to fiber i, with no header or index column, so the order of the lines is
      // the only link between a weight and its fiber.
      for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
        file << static_cast<double>(bundle->GetFiberWeight(i)) << "\n";
      // Closing flushes the buffer, so a disk that fills up at the last moment still shows in the
      // stream state tested next. Testing before the close would miss it.
      file.close();
      if (!file)
        throw std::runtime_error("Could not write the fiber weights to " + path + ".");
    });
  }

  /** The fitted, residual, over- and underexplained images' names: a peak
   *  image's, or a DWI's and a scalar image's. */
  std::vector<std::string> ResidualPaths(const std::string &outRoot, bool peaks)
  {
    std::vector<std::string> paths;
    // The order is fixed: callers take entries 0 to 3 as fitted, residual, overexplained and
    // underexplained. For the root "out/a" the first entry is "out/a_fitted.nii.gz" for peaks and
    // "out/a_fitted_image.nii.gz" otherwise.
    for (const char *name : {"_fitted", "_residual", "_overexplained", "_underexplained"})
      paths.push_back(outRoot + name + (peaks ? ".nii.gz" : "_image.nii.gz"));
    return paths;
  }

  /** A tractogram's own name in the outputs: its file name without the last extension. */
  std::string TractName(const std::string &path)
  {
    // The folder is dropped too, so "x/a.fib" and "y/a.trk" both give "a". Such a clash is caught
    // by the check of the output names, not here.
    return itksys::SystemTools::GetFilenameName(vorn::WithoutFileExtension(path));
  }

  /** Colours a fitted tractogram by weight and saves it. */
  void SaveFitted(vorn::FiberBundle *bundle, const std::string &path)
  {
    // Recolours the caller's bundle in place before saving, so the bundle in memory changes as
    // well as the file.
    bundle->ColorFibersByFiberWeights(false, vorn::LookupTable::JET);
    vorn::IOUtil::Save(bundle, path, false);
  }
} // namespace

// The stages depend on their order: output names are checked before loading, the loaded image's
// type decides which input the filter gets, the names are checked again, and only then does the
// fit run. The results are read back from the filter and written last.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fit Fibers To Image");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Assigns a weight to each fiber in order to optimally explain the input peak image");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("",
                     "i1",
                     vornCommandLineParser::StringList,
                     "Input tractograms:",
                     "input tractograms (files or folder)",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("",
                     "i2",
                     vornCommandLineParser::String,
                     "Input image:",
                     "input image",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("",
                     "o",
                     vornCommandLineParser::String,
                     "Output:",
                     "output root",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Output);
  parser.addArgument(
      "max_iter", "", vornCommandLineParser::Int, "Max. iterations:", "maximum number of optimizer iterations", 20);
  parser.addArgument("bundle_based",
                     "",
                     vornCommandLineParser::Bool,
                     "Bundle based fit:",
                     "fit one weight per input tractogram/bundle, not for each fiber",
                     false);
  parser.addArgument("min_g",
                     "",
                     vornCommandLineParser::Float,
                     "Min. g:",
                     "lower termination threshold for gradient magnitude",
                     0.00001);
  parser.addArgument("lambda", "", vornCommandLineParser::Float, "Lambda:", "modifier for regularization", 1.0);
  parser.addArgument("save_res", "", vornCommandLineParser::Bool, "Save Residuals:", "save residual images", false);
  parser.addArgument("save_weights",
                     "",
                     vornCommandLineParser::Bool,
                     "Save Weights:",
                     "save fiber weights in a separate text file",
                     false);
  parser.addArgument(
      "filter_zero", "", vornCommandLineParser::Bool, "Filter Zero Weights:", "filter fibers with zero weight", false);
  parser.addArgument("filter_outliers",
                     "",
                     vornCommandLineParser::Bool,
                     "Filter outliers:",
                     "perform second optimization run with an upper weight bound based on the first weight "
                     "estimation (99% quantile)",
                     false);
  parser.addArgument("join_tracts",
                     "",
                     vornCommandLineParser::Bool,
                     "Join output tracts:",
                     "outout tracts are merged into a single tractogram",
                     false);
  parser.addArgument("regu",
                     "",
                     vornCommandLineParser::String,
                     "Regularization:",
                     "MSM; Variance; VoxelVariance; Lasso; GroupLasso; GroupVariance; NONE",
                     std::string("VoxelVariance"));

  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const auto tractogramPaths = us::any_cast<std::vector<std::string>>(parsed.at("i1"));
  const std::string imagePath = us::any_cast<std::string>(parsed.at("i2"));
  const std::string outRoot = us::any_cast<std::string>(parsed.at("o"));
  // The option asks for one weight per bundle while the filter's switch asks for one per fiber,
  // hence the negation.
  const bool fitIndividualFibers = !vorn::ValueOr<bool>(parsed, "bundle_based", false);
  const bool saveResiduals = vorn::ValueOr<bool>(parsed, "save_res", false);
  const bool filterZero = vorn::ValueOr<bool>(parsed, "filter_zero", false);
  const bool saveWeights = vorn::ValueOr<bool>(parsed, "save_weights", false);
  const std::string reguName = vorn::ValueOr<std::string>(parsed, "regu", "VoxelVariance");
  const bool joinTracts = vorn::ValueOr<bool>(parsed, "join_tracts", false);
  const int maxIterations = vorn::ValueOr<int>(parsed, "max_iter", 20);
  const double gradientTolerance = vorn::ValueOr<float>(parsed, "min_g", 0.00001f);
  const double lambda = vorn::ValueOr<float>(parsed, "lambda", 1.0f);
  const bool filterOutliers = vorn::ValueOr<bool>(parsed, "filter_outliers", false);

  return vorn::GuardedRun(
      [&]
      {
        // Every name the fit writes, refused before any work when it is an
        // input or when two tractograms would give one name: first with the
        // residual images of every kind of image, the tractograms as given.
        auto outputsFor = [&](const std::vector<std::string> &tracts, const std::vector<bool> &peakKinds)
        {
          // Builds the list of names without touching the disk. It has to mirror the names used in
          // the output step at the end; a new output file needs an entry here too, or it escapes
          // both checks.
          std::vector<std::string> paths;
          // Passing both kinds lists the residual names of peak images and of other images
          // together, which is needed while the kind is still unknown.
          if (saveResiduals)
            for (const bool peaks : peakKinds)
              for (const std::string &path : ResidualPaths(outRoot, peaks))
              {
                // A scalar image shares the non-peak case with a DWI, so its check also covers
                // gradient files that only a DWI's output has.
                paths.push_back(path);
                // A DWI's gradient files beside it.
                if (!peaks)
                  for (const char *side : {".bvals", ".bvecs"})
                    paths.push_back(vorn::WithoutFileExtension(path) + side);
              }
          // When joining, the loop runs exactly once, even for an empty list, and uses the bare
          // root: "out/" gives "out/_fitted.fib". Otherwise tracts a and b give "out/a_fitted.fib"
          // and "out/b_fitted.fib".
          for (std::size_t n = 0; n < (joinTracts ? 1 : tracts.size()); ++n)
          {
            const std::string stem = outRoot + (joinTracts ? std::string() : TractName(tracts.at(n)));
            paths.push_back(stem + "_fitted.fib");
            if (saveWeights)
              paths.push_back(stem + "_weights.txt");
          }
          return paths;
        };
        // Collects everything that is read, so that no output may take the name of an input. The
        // list grows once the contents of folders are known.
        std::vector<std::string> inputs{imagePath};
        inputs.insert(inputs.end(), tractogramPaths.begin(), tractogramPaths.end());
        std::vector<std::string> givenFiles;
        // A folder's own name never becomes an output name, and the files inside it are known only
        // after loading, so folders are left to the second check.
        for (const std::string &path : tractogramPaths)
          if (!itksys::SystemTools::FileIsDirectory(path))
            givenFiles.push_back(path);
        vorn::RequireWritableOutputs(outputsFor(givenFiles, {true, false}), inputs);

        VORN_INFO << "Loading data";
        // Puts the peak reader first in the list of preferences. The choice of branch below
        // depends on the type the image was loaded as, so this list influences which kind of fit
        // is run.
        const vorn::PreferenceListReaderOptionsFunctor functor({"Peak Image", "Fiberbundles"}, {});
        std::vector<std::string> names;
        // The names run parallel to the tractograms: entry n of one belongs to entry n of the
        // other. The output step relies on this when it names the fitted bundles.
        std::vector<vorn::FiberBundle::Pointer> tractograms =
            vorn::FiberBundleIOHelper::load_fibs(tractogramPaths, &names);

        auto filter = FilterType::New();
        const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(imagePath, &functor);
        // Needed before front() is called below, which is undefined on an empty vector.
        if (data.empty())
        {
          vorn::FailureLine() << "No data could be read from " << imagePath << ".";
          return EXIT_FAILURE;
        }
        // Borrowed pointer: the vector above owns the object and stays alive until the lambda
        // ends, which the DWI output step needs. Data that is not an image gives null here and
        // ends in the last branch.
        auto *image = dynamic_cast<vorn::Image *>(data.front().GetPointer());
        // The model must outlive the fit and the output step.
        std::unique_ptr<vorn::TensorModel<double>> model;
        // The most specific type is tested first, since a peak image is also a plain image and
        // could otherwise be judged by the later tests. A null pointer fails this cast as well, so
        // no separate check is needed here.
        if (dynamic_cast<vorn::PeakImage *>(image) != nullptr)
        {
          auto caster = vorn::ImageToItk<FilterType::PeakImgType>::New();
          caster->SetInput(image);
          caster->Update();
          filter->SetPeakImage(caster->GetOutput());
        }
        else if (image != nullptr && Helper::IsDiffusionWeightedImage(image))
        {
          filter->SetDiffImage(Helper::GetItkVectorImage(image));
          model = std::make_unique<vorn::TensorModel<double>>();
          // The gradient lengths are relative to the DWI's reference b-value.
          model->SetBValue(Helper::GetReferenceBValue(image));
          const auto *directions = Helper::GetGradientContainer(image);
          vorn::TensorModel<double>::GradientListType gradients;
          // Copied component by component into the model's own vector type. No direction is left
          // out, zero vectors included, so the position in the list stays the same as in the
          // image's container.
          for (unsigned int i = 0; i < directions->Size(); ++i)
          {
            const auto &g = directions->ElementAt(i);
            vorn::TensorModel<double>::GradientType gradient;
            for (unsigned int d = 0; d < 3; ++d)
              gradient[d] = g[d];
            gradients.push_back(gradient);
          }
          model->SetGradientList(gradients);
          // The filter gets a bare pointer; ownership stays with the unique_ptr declared outside
          // this block.
          filter->SetSignalModel(model.get());
        }
        else if (image != nullptr && image->GetDimension() == 3)
        {
          // The voxel values are converted to double, whatever type the file holds. The dimension
          // test above matters because the target type is a 3-D image; a 4-D image that is neither
          // peaks nor a DWI is refused below.
          FilterType::DoubleImgType::Pointer scalar;
          vorn::CastToItkImage(image, scalar);
          filter->SetScalarImage(scalar);
        }
        else
        {
          vorn::FailureLine() << "Input image invalid. Valid options are peak image, 3D scalar image or raw diffusion-weighted "
                       "image.";
          return EXIT_FAILURE;
        }

        // Once more with the tractograms found in folders and the image's kind.
        inputs.insert(inputs.end(), names.begin(), names.end());
        // Only the first branch sets a peak image, so its presence in the filter records which
        // kind was loaded. From here on the exact set of residual names is known.
        const bool peakInput = filter->GetPeakImage() != nullptr;
        // Now a single kind and the real file names are used, so two files of the same name from
        // different folders are caught before the long fit starts.
        vorn::RequireWritableOutputs(outputsFor(names, {peakInput}), inputs);
        const std::vector<std::string> residualPaths = ResidualPaths(outRoot, peakInput);

        filter->SetTractograms(tractograms);
        filter->SetFitIndividualFibers(fitIndividualFibers);
        filter->SetMaxIterations(maxIterations);
        filter->SetGradientTolerance(gradientTolerance);
        filter->SetLambda(lambda);
        filter->SetFilterOutliers(filterOutliers);
        // An unknown name is not fatal. "lasso", for example, differs from "Lasso" in case, so the
        // setter is skipped, the filter keeps its own setting and the fit goes on after a warning.
        if (const auto regularization = RegularizationOf(reguName))
          filter->SetRegularization(*regularization);
        else
          VORN_WARN << "Unknown regularization '" << reguName
                    << "', using VoxelVariance. Valid names: MSM, Variance, VoxelVariance, Lasso, GroupLasso, "
                       "GroupVariance, NONE.";
        // Runs the optimisation; the images and tractograms fetched below are its results, so all
        // settings have to be made before this line.
        filter->Update();

        // Stays in force until the lambda ends and so covers all the output that follows, images
        // as well as weights.
        vorn::LocaleSwitch localeSwitch("C");
        // The three cases follow the input that was set on the filter. Exactly one was set, so the
        // last case, a scalar image, needs no test of its own.
        if (saveResiduals && filter->GetPeakImage() != nullptr)
        {
          WriteImages<FilterType::PeakImgType>({{filter->GetFittedImage(), residualPaths[0]},
                                                {filter->GetResidualImage(), residualPaths[1]},
                                                {filter->GetOverexplainedImage(), residualPaths[2]},
                                                {filter->GetUnderexplainedImage(), residualPaths[3]}});
        }
        else if (saveResiduals && filter->GetDiffImage() != nullptr)
        {
          // Saved as DWIs with the input's gradients and reference b-value (the
          // plain NIfTI type would drop them).
          const std::vector<std::pair<FilterType::VectorImgType::Pointer, std::string>> outputs = {
              {filter->GetFittedImageDiff(), residualPaths[0]},
              {filter->GetResidualImageDiff(), residualPaths[1]},
              {filter->GetOverexplainedImageDiff(), residualPaths[2]},
              {filter->GetUnderexplainedImageDiff(), residualPaths[3]}};
          for (const auto &[itkImage, path] : outputs)
          {
            vorn::Image::Pointer dwi = vorn::GrabItkImageMemory(itkImage.GetPointer());
            // The result images come from the filter as bare voxel data. The properties are copied
            // before the image is initialised, so that the initialisation sees the input's
            // gradients.
            Helper::CopyProperties(image, dwi, true);
            Helper::InitializeImage(dwi);
            vorn::IOUtil::Save(dwi, vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_NAME(), path, true, false);
          }
        }
        else if (saveResiduals)
        {
          WriteImages<FilterType::DoubleImgType>({{filter->GetFittedImageScalar(), residualPaths[0]},
                                                  {filter->GetResidualImageScalar(), residualPaths[1]},
                                                  {filter->GetOverexplainedImageScalar(), residualPaths[2]},
                                                  {filter->GetUnderexplainedImageScalar(), residualPaths[3]}});
        }

        // Entry n is the fitted form of input n, so it pairs with names.at(n) below.
        const std::vector<vorn::FiberBundle::Pointer> fitted = filter->GetTractograms();
        if (joinTracts)
        {
          // Starts from an empty bundle and replaces it with the merged one, since AddBundles
          // hands back its result instead of changing the object it is called on.
          vorn::FiberBundle::Pointer joined = vorn::FiberBundle::New(nullptr);
          joined = joined->AddBundles(fitted);
          // Filtering follows the merge, so the test for an empty result looks at all tracts
          // together: one tract without weight does not stop the others from being saved.
          if (filterZero)
            joined = joined->FilterByWeights(0, false);
          // An empty result is only logged. Neither the tractogram nor the weights file is
          // written, and the program still ends with success.
          if (joined->GetNumFibers() == 0)
            VORN_INFO << "Output contains no fibers!";
          else
          {
            SaveFitted(joined, outRoot + "_fitted.fib");
            if (saveWeights)
              WriteWeights(joined, outRoot + "_weights.txt");
          }
        }
        else
        {
          for (std::size_t n = 0; n < fitted.size(); ++n)
          {
            const std::string name = TractName(names.at(n));
            vorn::FiberBundle::Pointer bundle = fitted[n];
            // Only the local pointer is replaced; the entry in the list of fitted bundles stays as
            // it is.
            if (filterZero)
              bundle = bundle->FilterByWeights(0, false);
            if (bundle->GetNumFibers() == 0)
            {
              VORN_INFO << "Output contains no fibers!";
              // Skips just this tractogram; the remaining ones are still written.
              continue;
            }
            // Has to give the same name as the one checked before the fit, which is also built
            // from the root, the tract's name and this suffix.
            SaveFitted(bundle, outRoot + name + "_fitted.fib");
            if (saveWeights)
              WriteWeights(fitted[n], outRoot + name + "_weights.txt");
          }
        }
        return EXIT_SUCCESS;
      });
}
