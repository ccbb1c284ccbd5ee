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

#include <cstdlib>
#include <stdexcept>
#include <string>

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
