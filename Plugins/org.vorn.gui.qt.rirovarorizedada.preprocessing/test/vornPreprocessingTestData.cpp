/*
 * Builds small synthetic images for tests: a grid supplies the geometry and a formula supplies
 * each voxel. Both image builders fill an ITK image first and then cast it to a vorn image; the
 * diffusion builder goes on to attach gradients and the reference b-value. Shell produces
 * direction lists in the form Dwi takes, where a direction's length carries its b-value.
 */
#include "vornPreprocessingTestData.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <cmath>

namespace data = vorn::PreprocessingTestData;

data::Matrix data::Grid::Identity()
{
  Matrix m;
  m.SetIdentity();
  return m;
}

// Axis-angle formula for column vectors. The axis may have any length except zero, because it is
// divided by its length. With axis (0, 0, 2) and a quarter turn, m(1, 0) is 1 and m(0, 1) is -1,
// so x turns onto y.
data::Matrix data::Rotation(const Vector &axis, double angle)
{
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n, c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  Matrix m;
  m(0, 0) = t * x * x + c;     m(0, 1) = t * x * y - s * z; m(0, 2) = t * x * z + s * y;
  m(1, 0) = t * x * y + s * z; m(1, 1) = t * y * y + c;     m(1, 2) = t * y * z - s * x;
  m(2, 0) = t * x * z - s * y; m(2, 1) = t * y * z + s * x; m(2, 2) = t * z * z + c;
  return m;
}

namespace
{
  // Sets the geometry only. Callers allocate afterwards, because the buffer is sized from the
  // region set here.
  template <class TImage>
  void Place(TImage *image, const data::Grid &grid)
  {
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    for (unsigned int i = 0; i < 3; ++i)
    {
      size[i] = grid.size[i];
      spacing[i] = grid.spacing[i];
      origin[i] = grid.origin[i];
    }
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(grid.direction);
  }
} // namespace

vorn::Image::Pointer data::Dwi(const Grid &grid,
                               const std::vector<Vector> &directions,
                               double reference,
                               const std::function<short(unsigned, unsigned, unsigned, unsigned)> &value)
{
  auto image = itk::VectorImage<short, 3>::New();
  Place(image.GetPointer(), grid);
  const auto volumes = static_cast<unsigned int>(directions.size());
  // Must precede Allocate, which reserves this many values for each voxel.
  image->SetNumberOfComponentsPerPixel(volumes);
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<itk::VectorImage<short, 3>> it(image, image->GetLargestPossibleRegion());
  itk::VariableLengthVector<short> voxel(volumes);
  for (; !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    // By default voxel (1, 2, 0) of volume 3 holds 1 + 20 + 0 + 3000 = 3021, so a value tells
    // where it came from. The sum has to stay within 32767 to fit a short.
    for (unsigned int v = 0; v < volumes; ++v)
      voxel[v] = value ? value(index[0], index[1], index[2], v)
                       : static_cast<short>(index[0] + 10 * index[1] + 100 * index[2] + 1000 * v);
    it.Set(voxel);
  }
  Image::Pointer dwi;
  CastToVornImage(image.GetPointer(), dwi);
  auto container = GradientDirectionsContainerType::New();
  for (unsigned int v = 0; v < volumes; ++v)
    container->InsertElement(v, GradientDirectionType(directions[v][0], directions[v][1], directions[v][2]));
  DiffusionPropertyHelper::SetGradientContainer(dwi, container.GetPointer());
  DiffusionPropertyHelper::SetReferenceBValue(dwi, static_cast<float>(reference));
  DiffusionPropertyHelper::InitializeImage(dwi);
  return dwi;
}

// Successive directions turn by the golden angle while z falls in equal steps; a count of 4 gives
// z = 0.875, 0.625, 0.375 and 0.125. Since b grows with the squared length, a scale of 2 at
// reference 1000 means b = 4000.
std::vector<data::Vector> data::Shell(unsigned int count, double scale, bool withB0)
{
  std::vector<Vector> directions;
  if (withB0)
    directions.push_back({{0, 0, 0}});
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (unsigned int i = 0; i < count; ++i)
  {
    const double z = 1 - (i + 0.5) / count; // upper half sphere
    const double r = std::sqrt(1 - z * z);
    directions.push_back({{scale * r * std::cos(golden * i), scale * r * std::sin(golden * i), scale * z}});
  }
  return directions;
}

vorn::Image::Pointer data::Scalars(const Grid &grid, const std::function<float(unsigned, unsigned, unsigned)> &value)
{
  auto image = itk::Image<float, 3>::New();
  Place(image.GetPointer(), grid);
  image->Allocate();
  itk::ImageRegionIteratorWithIndex<itk::Image<float, 3>> it(image, image->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    // The default counts x fastest: on a 3 x 3 x 3 grid voxel (1, 2, 1) holds 1 + 3 * (2 + 3 * 1)
    // = 16.
    it.Set(value ? value(i[0], i[1], i[2]) : float(i[0] + grid.size[0] * (i[1] + grid.size[1] * i[2])));
  }
  Image::Pointer result;
  CastToVornImage(image.GetPointer(), result);
  return result;
}
