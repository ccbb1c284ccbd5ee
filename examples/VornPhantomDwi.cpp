// Synthesises a deterministic DWI phantom: a brain-like ellipsoid of isotropic
// tissue in a zero background, crossed by two fiber bundles at 90 degrees (one
// along x, one along y), with an optional seeded Rician noise. Also writes a
// label image of the regions: 0 background, 1 bundle along x only, 2 bundle
// along y only, 3 both bundles crossing, 4 isotropic tissue; and a mask of
// the bundle voxels (labels 1 to 3).
//
// Each bundle is a tensor field turned into a DWI by the tensor-to-DWI filter;
// the two DWIs share one gradient set and are averaged per voxel, so a voxel
// in the crossing holds the mean signal of both bundles. The filter derives
// S0 from the tensor norm, rescaled over the image: the zero background maps
// to 0 and the tissue to a positive S0.
#include "itkTensorImageToDiffusionImageFilter.h"
#include "vornCommandLineParser.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"

#include <itkImageFileWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using TensorType = itk::DiffusionTensor3D<float>;
  using TensorImageType = itk::Image<TensorType, 3>;
  using DwiType = itk::VectorImage<short, 3>;
  using LabelImageType = itk::Image<unsigned char, 3>;

  TensorType AxialTensor(unsigned int axis, double along, double across)
  {
    TensorType t;
    t.Fill(0.0f);
    for (unsigned int i = 0; i < 3; ++i)
      t(i, i) = static_cast<float>(i == axis ? along : across);
    return t;
  }

  /** One baseline, then for each shell n directions spread evenly over one
   *  half of the sphere, each of length sqrt(b / largest b): the length
   *  gives a direction its b-value under the largest as reference. */
  Helper::GradientDirectionsContainerType::Pointer Gradients(unsigned int n, const std::vector<int> &shells)
  {
    auto gradients = Helper::GradientDirectionsContainerType::New();
    gradients->push_back(Helper::GradientDirectionType(0.0));
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    const double largest = *std::max_element(shells.begin(), shells.end());
    for (const int b : shells)
    {
      const double length = std::sqrt(b / largest);
      for (unsigned int i = 0; i < n; ++i)
      {
        const double z = 1.0 - (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        gradients->push_back(
          length * Helper::GradientDirectionType{r * std::cos(golden * i), r * std::sin(golden * i), z});
      }
    }
    return gradients;
  }

  template <class TImage>
  typename TImage::Pointer NewImage(const int size[3], double spacing)
  {
    auto image = TImage::New();
    image->SetRegions(typename TImage::RegionType(typename TImage::SizeType{
      {static_cast<itk::SizeValueType>(size[0]), static_cast<itk::SizeValueType>(size[1]),
       static_cast<itk::SizeValueType>(size[2])}}));
    const double spacings[3] = {spacing, spacing, spacing};
    image->SetSpacing(spacings);
    return image;
  }

  void WriteLabels(const LabelImageType *labels, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<LabelImageType>::New();
    writer->SetInput(labels);
    writer->SetFileName(path);
    writer->UseCompressionOn();
    writer->Update();
  }

  DwiType::Pointer ToDwi(TensorImageType *tensors, const Helper::GradientDirectionsContainerType *gradients, double b)
  {
    auto filter = itk::TensorImageToDiffusionImageFilter<float, short>::New();
    filter->SetInput(tensors);
    filter->SetGradientList(gradients);
    filter->SetReferenceBValue(b);
    filter->SetBaselineMinimum(0);
    filter->SetBaselineMaximum(1000);
    filter->Update();
    DwiType::Pointer dwi = filter->GetOutput();
    dwi->DisconnectPipeline();
    return dwi;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Phantom DWI");
  parser.setDescription("Synthesises a DWI of two fiber bundles crossing at 90 degrees in an ellipsoid of tissue.");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output DWI (.dwi NRRD or .nii.gz)", us::Any(),
                     false, false, false, vornCommandLineParser::Output);
  parser.addArgument("labels", "", vornCommandLineParser::String, "Labels:", "output label image of the regions",
                     us::Any(), true, false, false, vornCommandLineParser::Output);
  parser.addArgument("mask", "", vornCommandLineParser::String, "Mask:", "output mask of the bundle voxels",
                     us::Any(), true, false, false, vornCommandLineParser::Output);
  parser.addArgument("size", "", vornCommandLineParser::StringList, "Size:", "voxels along x, y and z", us::Any(),
                     true);
  parser.addArgument("directions", "", vornCommandLineParser::Int, "Directions:", "gradient directions", 60, true);
  parser.addArgument("bvalue", "", vornCommandLineParser::Int, "b-value:", "b-value of the shell", 3000, true);
  parser.addArgument("shells", "", vornCommandLineParser::StringList, "Shells:",
                     "b-values of several shells, each with --directions directions (in place of --bvalue)", us::Any(),
                     true);
  parser.addArgument("noise", "", vornCommandLineParser::Float, "Noise:", "Rician noise sigma, relative to S0", 0.0,
                     true);
  parser.addArgument("seed", "", vornCommandLineParser::Int, "Seed:", "noise seed", 1, true);
  parser.addArgument("spacing", "", vornCommandLineParser::Float, "Spacing:", "voxel size in mm", 2.0, true);
  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  int size[3] = {32, 32, 4};
  if (parsed.count("size"))
  {
    const auto values = us::any_cast<std::vector<std::string>>(parsed["size"]);
    if (values.size() != 3)
    {
      std::cerr << "--size needs three numbers" << std::endl;
      return EXIT_FAILURE;
    }
    for (int i = 0; i < 3; ++i)
      size[i] = std::stoi(values[i]);
  }
  const int directions = parsed.count("directions") ? us::any_cast<int>(parsed["directions"]) : 60;
  std::vector<int> shells{parsed.count("bvalue") ? us::any_cast<int>(parsed["bvalue"]) : 3000};
  if (parsed.count("shells"))
  {
    shells.clear();
    for (const std::string &value : us::any_cast<std::vector<std::string>>(parsed["shells"]))
      shells.push_back(std::stoi(value));
    if (shells.empty() || *std::min_element(shells.begin(), shells.end()) <= 0)
    {
      std::cerr << "--shells needs positive b-values" << std::endl;
      return EXIT_FAILURE;
    }
  }
  const int b = *std::max_element(shells.begin(), shells.end());
  const double noise = parsed.count("noise") ? us::any_cast<float>(parsed["noise"]) : 0.0;
  const int seed = parsed.count("seed") ? us::any_cast<int>(parsed["seed"]) : 1;
  const double spacing = parsed.count("spacing") ? us::any_cast<float>(parsed["spacing"]) : 2.0;

  try
  {
    // The layout scales with the size: the ellipsoid fills the volume, each
    // bundle is a band a quarter of the volume wide (at least two voxels)
    // through its centre. Field A holds the bundle along x where both cross,
    // field B the one along y; elsewhere they agree.
    auto fieldA = NewImage<TensorImageType>(size, spacing);
    auto fieldB = NewImage<TensorImageType>(size, spacing);
    auto labels = NewImage<LabelImageType>(size, spacing);
    fieldA->Allocate();
    fieldB->Allocate();
    labels->Allocate();
    const TensorType alongX = AxialTensor(0, 1.7e-3, 0.2e-3);
    const TensorType alongY = AxialTensor(1, 1.7e-3, 0.2e-3);
    const TensorType tissue = AxialTensor(0, 0.8e-3, 0.8e-3);
    TensorType zero;
    zero.Fill(0.0f);
    auto inBand = [](int i, int n) {
      const double half = std::max(1.0, n / 8.0);
      return std::abs(i + 0.5 - n / 2.0) <= half;
    };
    for (int z = 0; z < size[2]; ++z)
      for (int y = 0; y < size[1]; ++y)
        for (int x = 0; x < size[0]; ++x)
        {
          const TensorImageType::IndexType index{{x, y, z}};
          double r = 0;
          const int c[3] = {x, y, z};
          for (int i = 0; i < 3; ++i)
          {
            const double u = (c[i] + 0.5 - size[i] / 2.0) / (size[i] / 2.0);
            r += u * u;
          }
          // A flat volume (few slices) is a disc: z bounds neither it nor the bundles.
          const bool flat = size[2] < 8;
          if (flat)
            r -= std::pow((z + 0.5 - size[2] / 2.0) / (size[2] / 2.0), 2);
          const bool inside = r <= 1.0;
          const bool x1 = inside && inBand(y, size[1]) && (flat || inBand(z, size[2]));
          const bool y1 = inside && inBand(x, size[0]) && (flat || inBand(z, size[2]));
          unsigned char label = inside ? 4 : 0;
          TensorType a = inside ? tissue : zero, bb = a;
          if (x1 && y1)
            a = alongX, bb = alongY, label = 3;
          else if (x1)
            a = bb = alongX, label = 1;
          else if (y1)
            a = bb = alongY, label = 2;
          fieldA->SetPixel(index, a);
          fieldB->SetPixel(index, bb);
          labels->SetPixel(index, label);
        }

    auto gradients = Gradients(static_cast<unsigned int>(directions), shells);
    DwiType::Pointer dwi = ToDwi(fieldA, gradients, b);
    fieldA = nullptr;
    {
      DwiType::Pointer other = ToDwi(fieldB, gradients, b);
      fieldB = nullptr;
      short *out = dwi->GetBufferPointer();
      const short *in = other->GetBufferPointer();
      const std::size_t values =
        dwi->GetLargestPossibleRegion().GetNumberOfPixels() * dwi->GetNumberOfComponentsPerPixel();
      std::mt19937 random(static_cast<unsigned int>(seed));
      std::normal_distribution<double> gauss(0.0, noise * 1000.0);
      for (std::size_t i = 0; i < values; ++i)
      {
        double s = 0.5 * (out[i] + in[i]);
        if (noise > 0 && s > 0)
        {
          const double re = s + gauss(random), im = gauss(random);
          s = std::sqrt(re * re + im * im);
        }
        out[i] = static_cast<short>(std::min(32767.0, std::round(s)));
      }
    }

    vorn::Image::Pointer image;
    vorn::CastToVornImage(dwi.GetPointer(), image);
    dwi = nullptr;
    Helper::SetGradientContainer(image, gradients);
    Helper::SetReferenceBValue(image, static_cast<float>(b));
    Helper::InitializeImage(image);
    vorn::IOUtil::Save(image, us::any_cast<std::string>(parsed["o"]), false);

    if (parsed.count("labels"))
      WriteLabels(labels, us::any_cast<std::string>(parsed["labels"]));
    if (parsed.count("mask"))
    {
      for (unsigned char *label = labels->GetBufferPointer(),
                         *end = label + labels->GetLargestPossibleRegion().GetNumberOfPixels();
           label != end;
           ++label)
        *label = (*label >= 1 && *label <= 3) ? 1 : 0;
      WriteLabels(labels, us::any_cast<std::string>(parsed["mask"]));
    }
  }
  catch (const std::exception &e)
  {
    std::cerr << "Phantom DWI: " << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
