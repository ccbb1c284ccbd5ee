// Turns a tractogram into a tract density image (float), a binary envelope
// (unsigned char) or a fiber endpoint image (unsigned int).
#include "itkTractDensityImageFilter.h"
#include "itkTractsToFiberEndingsImageFilter.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornImageInitializeByItk.h"
#include "vornLog.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornTckStreamReader.h"
#include "vornTractDensityAccumulator.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
  template <typename TImage>
  void SaveImage(const TImage *itkImage, const std::string &path)
  {
    auto image = vorn::Image::New();
    image->InitializeByItk(itkImage);
    // The filter's output outlives the save: written from where it is.
    image->SetImportVolume(const_cast<typename TImage::PixelType *>(itkImage->GetBufferPointer()),
                           0,
                           0,
                           vorn::Image::ReferenceMemory);
    vorn::IOUtil::Save(image, path, false);
  }

  template <typename TPixel>
  void RunDensity(vorn::FiberBundle *fib,
                  const vorn::Image *reference,
                  bool binary,
                  bool normalize,
                  float upsampling,
                  const std::string &outPath)
  {
    using ImageType = itk::Image<TPixel, 3>;
    using FilterType = itk::TractDensityImageFilter<ImageType>;
    auto filter = FilterType::New();
    filter->SetFiberBundle(fib);
    filter->SetOutputMode(binary ? FilterType::BinaryEnvelope : FilterType::TractDensity);
    filter->SetKeepAbsoluteValues(!normalize);
    filter->SetUpsamplingFactor(upsampling);
    vorn::UseReferenceGrid<FilterType, ImageType>(filter, reference);
    filter->Update();
    SaveImage(filter->GetOutput(), outPath);
  }

  /** The tck file opened for streaming, or null where the in-memory path
   *  must read it: another format, or a file the stream refuses (the
   *  in-memory load then reports why, as it always has). */
  std::unique_ptr<vorn::TckStreamReader> OpenTckStream(const std::string &path)
  {
    // The files the IO registry hands to the tck reader.
    if (!vorn::FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE().AppliesTo(path))
      return nullptr;
    try
    {
      return std::make_unique<vorn::TckStreamReader>(path);
    }
    catch (const std::exception &)
    {
      return nullptr;
    }
  }

  /** A stand-in for the bundle a tck file loads as, for its grid: one fiber
   *  from the low to the high corner of the box of the file's tracks, which
   *  has their bounds, or no fiber where the file has none. */
  vorn::FiberBundle::Pointer BundleOfTheSameBounds(vorn::TckStreamReader &stream)
  {
    double bounds[6];
    if (stream.ReadTrackBounds(bounds) == 0)
      return vorn::FiberBundle::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(bounds[0], bounds[2], bounds[4]);
    points->InsertNextPoint(bounds[1], bounds[3], bounds[5]);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType corners[2] = {0, 1};
    lines->InsertNextCell(2, corners);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(std::move(polyData));
  }

  /** The density or envelope of a tck file on the reference's grid (or, with
   *  no reference, on the grid of the tracks' bounding box, found in a first
   *  pass over the file), the tracks taken in block by block rather than held
   *  as a bundle: the same voxel values as the filter gives for the loaded
   *  bundle, in a fraction of the memory. */
  template <typename TPixel>
  void StreamDensity(vorn::TckStreamReader &stream,
                     const std::string &referencePath,
                     bool binary,
                     bool normalize,
                     float upsampling,
                     const std::string &outPath)
  {
    using ImageType = itk::Image<TPixel, 3>;
    // The walking threads allocate only where a fiber's voxel list outgrows
    // its room: from the one heap, so that what they take and give back is
    // reused rather than spread over an arena per thread.
    mallopt(M_ARENA_MAX, 1);
    auto image = ImageType::New();
    if (referencePath.empty())
    {
      const vorn::FiberBundle::Pointer box = BundleOfTheSameBounds(stream);
      vorn::RequireUpsamplingFactor(upsampling, "TractDensityImageFilter");
      vorn::InitializeTractogramImage(image.GetPointer(),
                                      box.GetPointer(),
                                      static_cast<const ImageType *>(nullptr),
                                      upsampling,
                                      vorn::TractogramGridRule::CentredCeil,
                                      "TractDensityImageFilter");
    }
    else
    {
      // Only the reference's grid is needed: it is let go before the tracks
      // come in, and its memory serves them.
      const vorn::Image::Pointer reference = vorn::LoadImageFile(referencePath);
      vorn::RequireUpsamplingFactor(upsampling, "TractDensityImageFilter");
      typename ImageType::Pointer itkReference;
      vorn::CastToItkImage(reference, itkReference);
      vorn::InitializeTractogramImage(image.GetPointer(),
                                      static_cast<const vorn::FiberBundle *>(nullptr),
                                      itkReference.GetPointer(),
                                      upsampling,
                                      vorn::TractogramGridRule::CentredCeil,
                                      "TractDensityImageFilter");
    }
    const int mode = binary ? 0 : 2;
    {
      auto threader = itk::MultiThreaderBase::New();
      boost::timer::progress_display progress(static_cast<unsigned long>(stream.BlocksLeft()), std::cout);
      vorn::TractDensityAccumulator<ImageType> accumulator(image, mode, threader);
      accumulator.AddTracks(stream, &progress);
      accumulator.Finish();
    }
    VORN_INFO << "Tract density: " << stream.TracksRead() << " tracks streamed from the tck file";
    vorn::TractDensityAccumulator<ImageType>::Normalize(image, mode, !normalize, false);
    SaveImage(image.GetPointer(), outPath);
    VORN_INFO << "Tract density: image written";
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Tract Density");
  parser.setCategory("Fiber Quantification Methods");
  parser.setDescription("Generate tract density image, fiber envelope or fiber endpoints image.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input fiber bundle", us::Any(), false);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false);
  parser.addArgument(
      "binary", "", vornCommandLineParser::Bool, "Binary output:", "calculate binary tract envelope", us::Any());
  parser.addArgument(
      "normalize", "", vornCommandLineParser::Bool, "Normalized output:", "normalize output to 0-1", us::Any());
  parser.addArgument("endpoints",
                     "",
                     vornCommandLineParser::Bool,
                     "Output endpoints image:",
                     "calculate image of fiber endpoints instead of mask",
                     us::Any());
  parser.addArgument("reference_image",
                     "",
                     vornCommandLineParser::String,
                     "Reference image:",
                     "output image will have geometry of this reference image",
                     us::Any());
  parser.addArgument("upsampling", "", vornCommandLineParser::Float, "Upsampling:", "upsampling", 1);

  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return EXIT_FAILURE;

  const bool binary = vorn::ValueOr<bool>(parsed, "binary", false);
  const bool endpoints = vorn::ValueOr<bool>(parsed, "endpoints", false);
  const bool normalize = vorn::ValueOr<bool>(parsed, "normalize", false);
  const float upsampling = vorn::ValueOr<float>(parsed, "upsampling", 1.0f);
  VORN_INFO << "Upsampling: " << upsampling;
  const std::string referencePath = vorn::ValueOr<std::string>(parsed, "reference_image", "");
  const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
  const std::string outPath = us::any_cast<std::string>(parsed.at("o"));

  return vorn::GuardedRun(
      [&]
      {
        // Densities and envelopes of tck files need no more than one block of
        // tracks at a time. The endpoint image is made from the loaded bundle.
        if (!endpoints)
          if (auto stream = OpenTckStream(inputPath))
          {
            if (binary)
              StreamDensity<unsigned char>(*stream, referencePath, true, normalize, upsampling, outPath);
            else
              StreamDensity<float>(*stream, referencePath, false, normalize, upsampling, outPath);
            return EXIT_SUCCESS;
          }

        vorn::FiberBundle::Pointer fib = RequireTractogram(LoadTractogram(inputPath), inputPath);
        vorn::Image::Pointer reference;
        if (!referencePath.empty())
          reference = vorn::LoadImageFile(referencePath);

        if (endpoints)
        {
          using ImageType = itk::Image<unsigned int, 3>;
          using FilterType = itk::TractsToFiberEndingsImageFilter<ImageType>;
          auto filter = FilterType::New();
          filter->SetFiberBundle(fib);
          filter->SetUpsamplingFactor(upsampling);
          vorn::UseReferenceGrid<FilterType, ImageType>(filter, reference);
          filter->Update();
          SaveImage(filter->GetOutput(), outPath);
        }
        else if (binary)
          RunDensity<unsigned char>(fib, reference, true, normalize, upsampling, outPath);
        else
          RunDensity<float>(fib, reference, false, normalize, upsampling, outPath);
        return EXIT_SUCCESS;
      });
}
