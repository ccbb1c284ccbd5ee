/*
 * Resamples scalar images and DWIs to a new voxel spacing, or scalar images onto the grid of a
 * reference. Both scalar entry points build a Grid and hand it to ResampleOnto, which picks pixel
 * type and interpolator and lets Resample run the ITK filter. DWIs go through a filter of their
 * own, after which the gradients and the reference b value are put on the result. The size rule in
 * ResampledSize is shared: scalar sizes are rounded, DWI sizes truncated, and an axis left without
 * voxels throws std::invalid_argument. The inputs' voxels are not modified; each result is a new
 * image.
 */
#include "vornImageResampling.h"

#include "itkResampleDwiImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageAccessByItk.h"
#include "vornImageCast.h"
#include "vornSetItkImageGeometry.h"

#include <itkIdentityTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace
{
  using DoubleImageType = itk::Image<double, 3>;

  /** The grid an image is resampled onto. */
  struct Grid
  {
    // GridOfImage fills these by position, so their order must match its return statement.
    itk::Point<double, 3> origin;
    itk::Vector<double, 3> spacing;
    itk::Matrix<double, 3, 3> direction;
    itk::Size<3> size;
  };

  /** The image's grid (time step 0), read without touching its voxels. */
  Grid GridOfImage(const vorn::Image *image)
  {
    // Serves only as a carrier for the geometry: it is never allocated, so the pixel type does not
    // matter and no voxel memory is used.
    auto itkGrid = itk::Image<unsigned char, 3>::New();
    vorn::SetItkImageGeometry(image, itkGrid.GetPointer());
    return {itkGrid->GetOrigin(), itkGrid->GetSpacing(), itkGrid->GetDirection(),
            itkGrid->GetLargestPossibleRegion().GetSize()};
  }

  // Strips blanks and tabs at both ends, as from_chars accepts no leading white space; " 0.25 "
  // becomes "0.25".
  std::string Trimmed(const std::string &text)
  {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone gives an empty string, which the parser then reports as not a number.
    if (first == std::string::npos)
      return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  /** Voxels along one axis after resampling; rounded (scalar images) or
   *  truncated (DWIs), and never 0. */
  itk::SizeValueType ResampledSize(itk::SizeValueType size,
                                   double inputSpacing,
                                   double newSpacing,
                                   bool round,
                                   unsigned int axis)
  {
    // Expects a positive finite new spacing, which is what ParseResamplingSpacing lets through.
    // 101 voxels of 1 mm at 2 mm are 50.5: rounded 51, truncated 50. 10 voxels of 1 mm at 25 mm
    // are 0.4, or 0.9 with the half added, and both end as 0.
    const double voxels = static_cast<double>(size) * inputSpacing / newSpacing + (round ? 0.5 : 0.0);
    const auto result = static_cast<itk::SizeValueType>(voxels);
    if (result == 0)
    {
      std::ostringstream message;
      message << "A spacing of " << newSpacing << " mm leaves no voxel along axis " << axis << " (" << size
              << " voxels of " << inputSpacing << " mm).";
      throw std::invalid_argument(message.str());
    }
    return result;
  }

  // The radius is a template parameter because ITK fixes the window size at compile time, so each
  // radius in use needs its own instantiation.
  template <typename TImage, unsigned int VRadius>
  typename itk::InterpolateImageFunction<TImage, double>::Pointer WindowedSinc()
  {
    using Window = itk::Function::HammingWindowFunction<VRadius, double, double>;
    using Boundary = itk::ZeroFluxNeumannBoundaryCondition<TImage>;
    return itk::WindowedSincInterpolateImageFunction<TImage, VRadius, Window, Boundary, double>::New().GetPointer();
  }

  /** The image resampled onto the grid with the identity transform, as a new
   *  toolkit image that takes over the output buffer. */
  template <typename TImage>
  vorn::Image::Pointer Resample(const TImage *input,
                                const Grid &grid,
                                itk::InterpolateImageFunction<TImage, double> *interpolator)
  {
    using FilterType = itk::ResampleImageFilter<TImage, TImage, double>;
    auto filter = FilterType::New();
    filter->SetInput(input);
    filter->SetTransform(itk::IdentityTransform<double, 3>::New());
    filter->SetInterpolator(interpolator);
    filter->SetOutputOrigin(grid.origin);
    filter->SetOutputSpacing(grid.spacing);
    filter->SetOutputDirection(grid.direction);
    filter->SetSize(grid.size);
    filter->Update();
    // Holds a reference to the output while its buffer is handed to the toolkit image.
    typename TImage::Pointer output = filter->GetOutput();
    return vorn::GrabItkImageMemory(output.GetPointer(), nullptr, nullptr, false);
  }

  /** Nearest neighbour in the image's own pixel type, so that labels keep
   *  their values; the others in double. */
  vorn::Image::Pointer ResampleOnto(vorn::Image *image,
                                    const Grid &grid,
                                    vorn::ResamplingInterpolation interpolation,
                                    bool referenceMode)
  {
    // Filled from inside the lambda below, which hands nothing back itself.
    vorn::Image::Pointer result;
    if (interpolation == vorn::ResamplingInterpolation::NearestNeighbour)
    {
      // Calls the lambda with the image as its actual ITK type, so an unsigned short label image
      // is resampled as unsigned short and a label such as 40000 comes through unchanged.
      vorn::AccessByItk(image, [&](auto *itkImage) {
        using ImageType = std::remove_pointer_t<decltype(itkImage)>;
        auto interpolator = itk::NearestNeighborInterpolateImageFunction<ImageType, double>::New();
        result = Resample<ImageType>(itkImage, grid, interpolator);
      });
      return result;
    }

    // Interpolated values fall between the input's, so they are computed and returned as double
    // instead of being rounded to the input type.
    DoubleImageType::Pointer input;
    vorn::CastToItkImage(image, input);
    itk::InterpolateImageFunction<DoubleImageType, double>::Pointer interpolator;
    // The radius depends on the mode: 3 for a reference grid, 4 for a new spacing. Changing either
    // one changes the voxel values for that mode.
    if (interpolation == vorn::ResamplingInterpolation::WindowedSinc)
      interpolator = referenceMode ? WindowedSinc<DoubleImageType, 3>() : WindowedSinc<DoubleImageType, 4>();
    else
      interpolator = itk::LinearInterpolateImageFunction<DoubleImageType, double>::New().GetPointer();
    return Resample<DoubleImageType>(input, grid, interpolator);
  }
} // namespace

// Turns "x,y,z" in mm into three positive finite numbers or throws std::invalid_argument quoting
// the text. Items after the third are not looked at, so "1,2,3,x" gives 1, 2, 3.
std::array<double, 3> vorn::ParseResamplingSpacing(const std::string &text)
{
  std::vector<std::string> items;
  std::istringstream stream(text);
  // An empty item in the middle is kept, so "1,,1" has three items and fails later as not a
  // number. A trailing comma adds none: "1,1," has two items and is refused for its count.
  for (std::string item; std::getline(stream, item, ',');)
    items.push_back(item);
  if (items.size() < 3)
    throw std::invalid_argument("Spacing \"" + text + "\" needs three values in mm, x,y,z.");

  std::array<double, 3> spacing{};
  for (unsigned int d = 0; d < 3; ++d)
  {
    // Read whole and without the locale: "2.5" is 2.5 everywhere, "2.5mm" is an error.
    const std::string item = Trimmed(items[d]);
    double value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The end pointer must reach the end of the item: for "2.5mm" it stops at the "m". A number
    // too large for a double, such as "1e999", sets the error code and is reported here too.
    if (item.empty() || error != std::errc() || end != item.data() + item.size())
      throw std::invalid_argument("Spacing \"" + text + "\": \"" + items[d] + "\" is not a number.");
    // from_chars reads "inf" and "nan" as valid numbers, so they are caught here. The finite test
    // is needed for nan, because nan <= 0 is false.
    if (!std::isfinite(value) || value <= 0)
      throw std::invalid_argument("Spacing \"" + text + "\": \"" + items[d] + "\" is not a positive finite value.");
    spacing[d] = value;
  }
  return spacing;
}

// Resamples all channels linearly and returns a DWI with the encoding of the input. Throws
// std::invalid_argument when an axis would end up empty.
vorn::Image::Pointer vorn::ResampleDwiBySpacing(const Image *dwi, const std::array<double, 3> &spacing)
{
  using Helper = DiffusionPropertyHelper;
  using DwiType = itk::VectorImage<short, 3>;
  DwiType::Pointer itkDwi;
  CastToItkImage(dwi, itkDwi);

  // Refuse an empty grid here, with the axis named, before the filter runs.
  const auto inputSize = itkDwi->GetLargestPossibleRegion().GetSize();
  // Called only for its exception; the size it returns is not used. Passing false selects
  // truncation, so 3 voxels of 1 mm at 4 mm are refused here, whereas rounding would leave one.
  for (unsigned int d = 0; d < 3; ++d)
    ResampledSize(inputSize[d], itkDwi->GetSpacing()[d], spacing[d], false, d);

  auto filter = itk::ResampleDwiImageFilter<short>::New();
  filter->SetInput(itkDwi);
  filter->SetInterpolation(itk::ResampleDwiImageFilter<short>::Linear);
  filter->SetNewSpacing(itk::Vector<double, 3>(spacing.data()));
  filter->Update();
  DwiType::Pointer output = filter->GetOutput();

  Image::Pointer result = GrabItkImageMemory(output.GetPointer(), nullptr, nullptr, false);
  // A copy, so that completing the result's properties cannot change the input's.
  auto gradients = Helper::GradientDirectionsContainerType::New();
  // An input without a gradient container leaves the new one empty.
  if (const auto *inputGradients = Helper::GetGradientContainer(dwi))
    gradients->CastToSTLContainer() = inputGradients->CastToSTLConstContainer();
  // Gradients and reference b value must be on the result before InitializeImage, which completes
  // the remaining properties from them.
  Helper::SetGradientContainer(result, gradients);
  Helper::SetReferenceBValue(result, Helper::GetReferenceBValue(dwi));
  Helper::InitializeImage(result);
  return result;
}

vorn::Image::Pointer vorn::ResampleImageBySpacing(Image *image,
                                                  const std::array<double, 3> &spacing,
                                                  ResamplingInterpolation interpolation)
{
  const Grid inputGrid = GridOfImage(image);
  // Starts as a copy, so origin and direction carry over. The centre of voxel 0 therefore stays in
  // place, whereas the DWI path keeps its outer corner and moves the origin.
  Grid grid = inputGrid;
  // An oblique image stays oblique: only the voxel size changes.
  for (unsigned int d = 0; d < 3; ++d)
  {
    grid.spacing[d] = spacing[d];
    // Uses the untouched inputGrid for the old size and spacing, since grid.spacing has just been
    // overwritten. 100 voxels of 2 mm at 1 mm become 200.
    grid.size[d] = ResampledSize(inputGrid.size[d], inputGrid.spacing[d], spacing[d], true, d);
  }
  // The false marks spacing mode, which matters only for the windowed sinc, where it selects
  // radius 4.
  return ResampleOnto(image, grid, interpolation, false);
}

vorn::Image::Pointer vorn::ResampleImageToReference(Image *image,
                                                    const Image *reference,
                                                    ResamplingInterpolation interpolation)
{
  // Only the reference's grid counts; its voxels are never read.
  const Grid grid = GridOfImage(reference);
  // Size and spacing are taken from the reference as they are, without the rounding of spacing
  // mode; true selects radius 3 for the windowed sinc.
  return ResampleOnto(image, grid, interpolation, true);
}
