/*
 * Builds synthetic diffusion images and ROIs whose voxel values follow from closed formulas, so
 * expected results can be worked out by hand. A list of b-values goes into DirectionsOf for the
 * gradient directions and into a signal function for the voxel values; MakeDwi joins the two,
 * which fit only if both came from the same list in the same order. Roi makes float images on a
 * grid of their own, and AddRoiNode places one in a harness's storage.
 */
#include "vornIVIMPluginTestData.h"

#include "vornViewTestHarness.h"

#include "vornBoolProperty.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"


#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <cmath>

namespace
{
  // Sets region and origin only; the caller allocates, since a vector image needs its component
  // count first.
  template <class TImage>
  typename TImage::Pointer Grid(const ivimtest::Size &size, const std::array<double, 3> &origin = {{0, 0, 0}})
  {
    auto image = TImage::New();
    typename TImage::RegionType region;
    for (unsigned int i = 0; i < 3; ++i)
      region.SetSize(i, size[i]);
    image->SetRegions(region);
    typename TImage::PointType o;
    for (unsigned int i = 0; i < 3; ++i)
      o[i] = origin[i];
    image->SetOrigin(o);
    return image;
  }
} // namespace

const std::vector<double> &ivimtest::BValues()
{
  // A function-local static lives until the program ends, so the returned reference stays valid
  // for callers that keep it.
  static const std::vector<double> values{0, 0, 10, 20, 40, 80, 150, 300, 500, 800, 1000};
  return values;
}

// The squared length carries the b-value: b = 40 gives sqrt(0.04) = 0.2, and 0.2 * 0.2 * 1000 is
// 40 again.
std::vector<ivimtest::Direction> ivimtest::DirectionsOf(const std::vector<double> &bValues)
{
  std::vector<Direction> directions;
  for (double b : bValues)
    directions.push_back({{std::sqrt(b / 1000), 0, 0}});
  return directions;
}

// The fast part decays with d + dStar, not with dStar alone. With the fixture's numbers, b = 1000
// leaves 10000 * 0.9 * exp(-1), about 3311, as the fast part has vanished by then.
std::vector<double> ivimtest::IvimSignal(double s0, double f, double d, double dStar, const std::vector<double> &bValues)
{
  std::vector<double> signal;
  for (double b : bValues)
    signal.push_back(s0 * ((1 - f) * std::exp(-b * d) + f * std::exp(-b * (d + dStar))));
  return signal;
}

// With s0 10000, d 0.001 and k 1, b = 1000 gives 10000 * exp(-1 + 1/6), about 4346.
std::vector<double> ivimtest::KurtosisSignal(double s0, double d, double k, const std::vector<double> &bValues)
{
  std::vector<double> signal;
  for (double b : bValues)
    signal.push_back(s0 * std::exp(-b * d + b * b * d * d * k / 6));
  return signal;
}

vorn::Image::Pointer ivimtest::MakeDwi(const Size &size,
                                       const std::vector<Direction> &directions,
                                       const std::function<std::vector<double>(const itk::Index<3> &)> &signal)
{
  using ItkDwi = itk::VectorImage<short, 3>;
  auto image = Grid<ItkDwi>(size);
  const auto n = static_cast<unsigned int>(directions.size());
  image->SetNumberOfComponentsPerPixel(n);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<ItkDwi> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // The loop below reads n values, so signal must return at least that many, and each must fit a
    // short after rounding.
    const std::vector<double> values = signal(it.GetIndex());
    itk::VariableLengthVector<short> pixel(n);
    for (unsigned int i = 0; i < n; ++i)
      pixel[i] = static_cast<short>(std::lround(values[i]));
    it.Set(pixel);
  }
  vorn::Image::Pointer dwi;
  vorn::CastToVornImage(image.GetPointer(), dwi);
  auto container = vorn::DiffusionPropertyHelper::GradientDirectionsContainerType::New();
  for (unsigned int i = 0; i < n; ++i)
  {
    vorn::DiffusionPropertyHelper::GradientDirectionType direction;
    for (unsigned int j = 0; j < 3; ++j)
      direction[j] = directions[i][j];
    container->InsertElement(i, direction);
  }
  vorn::DiffusionPropertyHelper::SetOriginalGradientContainer(dwi, container.GetPointer());
  vorn::DiffusionPropertyHelper::SetReferenceBValue(dwi, 1000);
  vorn::DiffusionPropertyHelper::InitializeImage(dwi);
  return dwi;
}

vorn::Image::Pointer ivimtest::FixtureDwi()
{
  const std::vector<double> ivim = IvimSignal(10000, 0.1, 0.001, 0.02);
  const std::vector<double> kurtosis = KurtosisSignal(10000, 0.001, 1);
  return MakeDwi({{4, 4, 2}}, DirectionsOf(BValues()), [&](const itk::Index<3> &index)
                 { return index[0] < 2 ? ivim : kurtosis; });
}

vorn::Image::Pointer ivimtest::Roi(const Size &size,
                                   const std::array<double, 3> &origin,
                                   const std::function<float(const itk::Index<3> &)> &value)
{
  using RoiType = itk::Image<float, 3>;
  auto image = Grid<RoiType>(size, origin);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<RoiType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(value(it.GetIndex()));
  vorn::Image::Pointer roi;
  vorn::CastToVornImage(image.GetPointer(), roi);
  return roi;
}

vorn::DataNode::Pointer ivimtest::AddRoiNode(vorn::ViewTestHarness &harness, vorn::Image *roi, const std::string &name)
{
  // Binary before it is added: the ROI box offers only binary images.
  auto node = vorn::DataNode::New();
  node->SetData(roi);
  node->SetName(name);
  node->SetProperty("binary", vorn::BoolProperty::New(true));
  harness.GetDataStorage()->Add(node);
  return node;
}

