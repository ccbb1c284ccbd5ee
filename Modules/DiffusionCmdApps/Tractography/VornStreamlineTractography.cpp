// Streamline tractography on a peak, tensor, ODF or SH image; writes a
// tractogram (.fib, .trk) or a visitation-probability map (.nii, .nii.gz,
// .nrrd).
#include "itkStreamlineTrackingFilter.h"
#include "vornCommandLineFiles.h"
#include "vornConvert.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornFiberCompression.h"
#include "vornGuardedRun.h"
#include "vornStreamlineTractographyOptions.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornSetItkImageGeometry.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornTractogramStreamWriter.h"
#include "vornTrackingHandlerOdf.h"
#include "vornTrackingHandlerPeaks.h"
#include "vornTrackingHandlerTensor.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  using ItkFloatImgType = itk::StreamlineTrackingFilter::ItkFloatImgType;
  using namespace vorn::streamline_app;

  /** A region or additional image as float ITK image; null for an empty path. */
  ItkFloatImgType::Pointer LoadFloatImage(const std::string &path, const char *message)
  {
    // Null is the value for a region that was not given, and it is passed on to the tracker as it
    // is. Callers therefore need no check of their own.
    if (path.empty())
      return nullptr;
    // The additional images are loaded with a null message, as one line before their loop
    // announces them all.
    if (message)
      VORN_INFO << message;
    vorn::Image::Pointer image = vorn::LoadImageFile(path);
    ItkFloatImgType::Pointer itkImage = ItkFloatImgType::New();
    vorn::CastToItkImage(image.GetPointer(), itkImage);
    return itkImage;
  }

  /** The first object of the file as T; anything else names the file and the expected type. */
  template <typename T>
  typename T::Pointer LoadTyped(const std::string &path,
                                const char *expected,
                                const vorn::IOUtil::ReaderOptionsFunctorBase *functor = nullptr)
  {
    typename T::Pointer data = LoadAs<T>(path, functor);
    // A file may load well and still hold another type, which shows up here as null. The caller's
    // text completes the sentence, for example "does not hold a peak image."
    if (data.IsNull())
      throw std::invalid_argument("File " + path + " does not hold " + expected + ".");
    return data;
  }

  /** A tensor image, or a refusal that names the file; a NIfTI file of six
   *  volumes without the symmetric-matrix intent (read as SH coefficients)
   *  is told apart, with the ways to track dwi2tensor's tensor. */
  vorn::TensorImage::Pointer LoadTensorImage(const std::string &path)
  {
    vorn::TensorImage::Pointer data = LoadAs<vorn::TensorImage>(path, nullptr);
    if (data.IsNotNull())
      return data;
    // The mix-up arises because a symmetric tensor has six distinct elements and an SH series of
    // order 2 has six coefficients as well, (2 + 1) * (2 + 2) / 2 = 6. The volume count alone
    // cannot tell them apart.
    if (vorn::DiffusionIOMimeTypes::IsUnmarkedSixVolumeNifti(path))
      throw std::invalid_argument("File " + path + " does not hold a tensor image: " +
                                  vorn::DiffusionIOMimeTypes::UnmarkedSixVolumeNote(path) +
                                  ". For dwi2tensor's tensor, track its principal direction as peaks (tensor2metric " +
                                  path + " -vector peaks.nii.gz, then --type Peaks -i peaks.nii.gz) or fit the "
                                  "tensors from the DWI with VornTensorReconstruction (a .dti).");
    throw std::invalid_argument("File " + path + " does not hold a tensor image.");
  }

  /** Drops the points compression removes, as FiberBundle::Compress does for each fiber. */
  void CompressStreamline(itk::StreamlineTrackingFilter::FiberType &fiber, float error)
  {
    // The removal routine works on double triples, so the points are copied; the fiber itself
    // keeps its own point type.
    std::vector<std::array<double, 3>> vertices(fiber.size());
    for (std::size_t j = 0; j < fiber.size(); ++j)
      vertices[j] = {fiber[j][0], fiber[j][1], fiber[j][2]};
    std::vector<char> removed;
    // Without removals the fiber stays as it is and the flags are not read.
    if (vorn::CompressionRemovals(vertices, error, removed) == 0)
      return;
    // Moves the kept points to the front in place. `kept` never runs ahead of `j`, so no point is
    // overwritten before it has been read. With the flags {0, 1, 1, 0}, point 3 moves to position
    // 1 and the fiber is cut to two points.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < fiber.size(); ++j)
      if (!removed[j])
        fiber[kept++] = fiber[j];
    fiber.resize(kept);
  }

  // Checks the output format and the tracking type first, then loads the images, builds the
  // handler for the type, and connects everything to the tracker before Update. The tracker gets
  // raw pointers to the handlers, which are owned here and must live until Update has returned.
  int Run(const ParsedArguments &parsed)
  {
    const auto inputs = us::any_cast<std::vector<std::string>>(parsed.at("i"));
    const std::string outFile = us::any_cast<std::string>(parsed.at("o"));
    const std::string type = us::any_cast<std::string>(parsed.at("type"));

    ImagePaths paths;
    // Fills `paths` as well as the parameters, so it has to come before any image is loaded.
    std::shared_ptr<Parameters> params = AssembleParameters(parsed, paths);

    // From the name's last dot: tracts.v2.fib is a .fib file, sub.v2.nii.gz a .nii.gz one.
    const std::string extension = vorn::FileExtension(outFile);
    // This flag decides between the two outputs at the end: a streamed tractogram, or a
    // probability map for the image formats.
    const bool tractogramOutput = extension == ".fib" || extension == ".trk";
    if (!tractogramOutput && extension != ".nii" && extension != ".nii.gz" && extension != ".nrrd")
    {
      vorn::FailureLine() << "Output file format not supported. Use one of .fib, .trk, .nii, .nii.gz, .nrrd";
      return EXIT_FAILURE;
    }
    // A type no handler takes is refused before any image is loaded.
    if (!IsTrackingType(type))
    {
      vorn::FailureLine() << "Unknown tractography algorithm (" << type << "). Known types are "
                          << TrackingTypeList(", ") << ".";
      return EXIT_FAILURE;
    }
    Take(parsed, "additional_images", paths.additional);

    ItkFloatImgType::Pointer mask = LoadFloatImage(paths.mask, "loading mask image");
    ItkFloatImgType::Pointer seed = LoadFloatImage(paths.seed, "loading seed ROI image");
    ItkFloatImgType::Pointer stop = LoadFloatImage(paths.stop, "loading stop ROI image");
    ItkFloatImgType::Pointer target = LoadFloatImage(paths.target, "loading target ROI image");
    ItkFloatImgType::Pointer exclusion = LoadFloatImage(paths.exclusion, "loading exclusion ROI image");

    VORN_INFO << "loading additional images";
    // The outer list has a single entry, and all additional images go into it in the order given.
    std::vector<std::vector<ItkFloatImgType::Pointer>> additionalImages(1);
    for (const std::string &path : paths.additional)
      additionalImages.at(0).push_back(LoadFloatImage(path, nullptr));
    // Only the first additional image is used below, as the FA image of tensors or the GFA image
    // of ODFs. The pointer does not own it; `additionalImages` keeps it alive.
    const ItkFloatImgType *firstAdditional =
      additionalImages.at(0).empty() ? nullptr : additionalImages.at(0).front().GetPointer();

    auto tracker = itk::StreamlineTrackingFilter::New();

    std::unique_ptr<vorn::TrackingHandlerPeaks> priorHandler;
    // The prior is a second peak handler besides the main one, and it works with any tracking
    // type.
    if (!paths.prior.empty())
    {
      const vorn::PreferenceListReaderOptionsFunctor peakReaders({"Peak Image"}, {});
      vorn::PeakImage::Pointer prior = LoadAs<vorn::PeakImage>(paths.prior, &peakReaders);
      if (prior.IsNull())
      {
        vorn::FailureLine() << "Only peak images are supported as prior at the moment!";
        return EXIT_FAILURE;
      }
      priorHandler = std::make_unique<vorn::TrackingHandlerPeaks>();
      priorHandler->SetPeakImage(prior->GetItkPeakImage().GetPointer());
      // The prior needs a copy of its own, since its cutoff and flips differ from those of the
      // main image; changing `params` itself would alter the main tracking too. The copy is taken
      // here, so changes made to `params` further down do not reach it.
      auto priorParams = std::make_shared<Parameters>(*params);
      priorParams->m_Cutoff = 0;
      priorParams->m_FlipX = params->m_PriorFlipX;
      priorParams->m_FlipY = params->m_PriorFlipY;
      priorParams->m_FlipZ = params->m_PriorFlipZ;
      priorHandler->SetParameters(priorParams);
      tracker->SetTrackingPriorHandler(priorHandler.get());
    }

    std::unique_ptr<vorn::TrackingDataHandler> handler;
    // Each branch below sets this to its input image, whose geometry later serves the length check
    // and the tractogram writer. With several tensor images it is the last one.
    vorn::Image::Pointer reference;
    const bool probabilistic = params->m_Mode == Parameters::PROBABILISTIC;
    if (type == "Peaks")
    {
      auto peaks = std::make_unique<vorn::TrackingHandlerPeaks>();
      VORN_INFO << "loading input peak image";
      // Other readers also take a 4-D image but would not give a peak image.
      const vorn::PreferenceListReaderOptionsFunctor peakReaders({"Peak Image"}, {});
      vorn::PeakImage::Pointer image = LoadTyped<vorn::PeakImage>(inputs.at(0), "a peak image", &peakReaders);
      peaks->SetPeakImage(image->GetItkPeakImage().GetPointer());
      reference = image;
      handler = std::move(peaks);
    }
    else if (type == "Tensor" && !probabilistic)
    {
      // Deterministic tensor tracking is the one case that uses all input files; the other
      // branches read only the first.
      auto tensor = std::make_unique<vorn::TrackingHandlerTensor>();
      VORN_INFO << "loading input tensor images";
      for (const std::string &path : inputs)
      {
        vorn::TensorImage::Pointer image = LoadTensorImage(path);
        tensor->AddTensorImage(vorn::convert::GetItkTensorFromTensorImage(image.GetPointer()).GetPointer());
        reference = image;
      }
      if (firstAdditional)
        tensor->SetFaImage(firstAdditional);
      handler = std::move(tensor);
    }
    else if (type == "ODF" || type == "ODF-DIPY/FSL" || type == "Tensor")
    {
      // Serves both ODF types and also probabilistic tensor tracking: deterministic tensors were
      // taken by the branch before, so a "Tensor" that arrives here is always probabilistic and is
      // turned into ODFs.
      auto odf = std::make_unique<vorn::TrackingHandlerOdf>();
      vorn::convert::ItkOdfImageType::Pointer itkOdf;
      if (type == "Tensor")
      {
        VORN_INFO << "Converting Tensor to ODF image";
        vorn::TensorImage::Pointer image = LoadTensorImage(inputs.at(0));
        itkOdf = vorn::convert::GetItkOdfFromTensorImage(image.GetPointer());
        odf->SetIsOdfFromTensor(true);
        reference = image;
      }
      else
      {
        // The file may hold either SH coefficients or ODFs, so it is loaded without a fixed type
        // and sorted by what comes out.
        const vorn::PreferenceListReaderOptionsFunctor modelReaders({"SH Image", "ODF Image"}, {});
        const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(inputs.at(0), &modelReaders);
        // This pointer does not own the object, and `data` ends with this block. Assigning it to
        // `reference` below keeps the image alive for the geometry lookup.
        vorn::BaseData *first = data.at(0).GetPointer();
        if (auto *sh = dynamic_cast<vorn::ShImage *>(first))
        {
          VORN_INFO << "Converting SH to ODF image";
          // The convention determines how the coefficients are read, so it must be set before the
          // conversion further down. For plain "ODF" the image keeps the convention it already
          // has.
          if (type == "ODF-DIPY/FSL")
            sh->SetShConvention(vorn::ShImage::FSL);
          // Only the ODFs a streamline within the mask can read are computed;
          // the others stay 0 and take no memory.
          vorn::TrackingHandlerOdf::VoxelMaskType::Pointer readable;
          // Without a mask `readable` stays null, and the conversion gets no restriction.
          if (mask)
          {
            // The grid describes the voxels of the SH image and nothing more: it takes over the
            // geometry, has one component per voxel and is given no voxel values here.
            auto grid = vorn::TrackingHandlerOdf::VoxelMaskType::New();
            vorn::SetItkImageGeometry(sh, grid.GetPointer());
            grid->SetNumberOfComponentsPerPixel(1);
            readable = vorn::TrackingHandlerOdf::ReadableVoxels(mask, grid);
          }
          itkOdf = vorn::convert::GetItkOdfFromShImage(sh, readable.GetPointer());
          reference = sh;
        }
        else if (auto *odfImage = dynamic_cast<vorn::OdfImage *>(first))
        {
          itkOdf = vorn::convert::GetItkOdfFromOdfImage(odfImage);
          reference = odfImage;
        }
        else
          throw std::invalid_argument("File " + inputs.at(0) + " does not hold an SH or ODF image.");
      }
      odf->SetOdfImage(itkOdf.GetPointer());
      if (firstAdditional)
        odf->SetGfaImage(firstAdditional);
      handler = std::move(odf);
    }
    else
      throw std::logic_error("tracking type " + type + " has no handler");

    vorn::BaseGeometry *geometry = reference->GetGeometry(0);
    // The longest side of the image in mm is the yardstick for the minimum tract length.
    float maxExtent = 0;
    for (unsigned int axis = 0; axis < 3; ++axis)
      maxExtent = std::max(maxExtent, static_cast<float>(geometry->GetExtentInMM(axis)));
    // For an extent of 200 mm, a minimum of 20 mm passes silently, 30 mm prints both values and a
    // warning, and 200 mm prints them and is refused. The values come first so that the message
    // after them can be understood.
    if (params->m_MinTractLength >= maxExtent || params->m_MinTractLength > maxExtent / 10.0)
    {
      VORN_INFO << "Max. image size: " << maxExtent << "mm";
      VORN_INFO << "Min. tract length: " << params->m_MinTractLength << "mm";
    }
    if (params->m_MinTractLength >= maxExtent)
    {
      vorn::FailureLine() << "Minimum tract length exceeds the maximum image extent! Recommended value is about 1/10 of the "
                    "image extent.";
      return EXIT_FAILURE;
    }
    if (params->m_MinTractLength > maxExtent / 10.0)
      VORN_WARN << "Minimum tract length is larger than 1/10 the maximum image extent! Decrease recommended.";

    VORN_INFO << "Tractography algorithm: " << type;
    // Regions that were not given arrive here as null pointers.
    tracker->SetMaskImage(mask);
    tracker->SetSeedImage(seed);
    tracker->SetStopImage(stop);
    tracker->SetTargetImage(target);
    tracker->SetExclusionImage(exclusion);
    tracker->SetTrackingHandler(handler.get());
    // An image as output needs the map to be collected during tracking, so the switch is set
    // before the parameters are handed over.
    if (!tractogramOutput)
      params->m_OutputProbMap = true;
    tracker->SetParameters(params);

    if (tractogramOutput)
    {
      // Streamlines go to the file as they are finished, in seed order; the
      // file stands at its name once the run is complete.
      std::unique_ptr<vorn::TractogramStreamWriter> writer = vorn::TractogramStreamWriter::Create(outFile, geometry);
      // One buffer is reused for all streamlines to avoid an allocation for each. It has no lock,
      // so the output callback depends on receiving one streamline at a time.
      std::vector<float> xyz;
      tracker->SetStreamlineOutput([&](const itk::StreamlineTrackingFilter::FiberType &fiber) {
        xyz.resize(3 * fiber.size());
        // The writer takes a flat array in which point j occupies 3j to 3j + 2; point 2, for
        // example, sits at 6, 7 and 8.
        for (std::size_t j = 0; j < fiber.size(); ++j)
          for (unsigned int c = 0; c < 3; ++c)
            xyz[3 * j + c] = fiber[j][c];
        writer->Append(xyz.data(), fiber.size(), 1.0f);
      });
      // Declared outside the condition because the finisher refers to it throughout Update.
      std::once_flag compressionError;
      // The finisher changes the streamline itself, so the output callback sees the compressed
      // points.
      if (params->m_CompressFibers)
        tracker->SetStreamlineFinisher([&](itk::StreamlineTrackingFilter::FiberType &fiber) {
          // The error from the data's voxel size, known once tracking has begun.
          std::call_once(compressionError, [&] {
            // The call_once lets a single caller compute the error while others wait, so the value
            // is complete before anyone compresses with it. The error is a tenth of the smallest
            // voxel side: 2 x 2 x 2.5 mm voxels give 0.2 mm. The value overwrites whatever
            // `m_Compression` held before.
            const auto spacing = handler->GetSpacing();
            const double smallest = std::min({999.0, spacing[0], spacing[1], spacing[2]});
            params->m_Compression = static_cast<float>(smallest / 10.0);
            VORN_INFO << "Compressing fibers with max. error " << params->m_Compression << "mm";
          });
          CompressStreamline(fiber, params->m_Compression);
        });
      tracker->Update();
      // An empty result is only a warning: the file is still finished and the run counts as a
      // success.
      if (writer->GetNumberOfStreamlines() == 0)
        VORN_WARN << "No streamline was accepted; the tractogram " << outFile << " is empty.";
      // Must follow Update, when the last streamline has been appended. If Update throws, this
      // line is not reached.
      writer->Finish();
      VORN_INFO << writer->GetNumberOfStreamlines() << " streamlines written to " << outFile;
    }
    else
    {
      // The map counts each streamline as it is handed on; none is kept.
      tracker->SetStreamlineOutput([](const itk::StreamlineTrackingFilter::FiberType &) {});
      tracker->Update();
      // The map is complete only after Update, which is why it is fetched here.
      auto map = tracker->GetOutputProbabilityMap();
      vorn::Image::Pointer image = vorn::Image::New();
      // The image first takes its layout from the map and then its voxel values from the buffer,
      // so `map` has to stay alive until SetVolume is done.
      image->InitializeByItk(map.GetPointer(), 1, -1, -1);
      image->SetVolume(map->GetBufferPointer());
      vorn::IOUtil::Save(image, outFile);
    }
    return EXIT_SUCCESS;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  DeclareOptions(parser);
  const ParsedArguments parsed = parser.parseArguments(argc, argv, nullptr);
  // An empty map means that there is nothing to run, and the parser supplies the exit code.
  if (parsed.empty())
    return parser.exitCode();
  // Run returns a failure code for some refusals and throws for others; GuardedRun is there for
  // the ones that throw.
  return vorn::GuardedRun([&] { return Run(parsed); });
}
