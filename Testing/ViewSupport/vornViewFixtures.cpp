/*
 * Builds small synthetic images and fiber bundles in memory, so that tests need no data files. The
 * image makers fill a plain ITK image and convert it with CastToVornImage, either into a new image
 * or, for tensor, SH and peak images, into an already created model object. ODFs are instead
 * derived from the tensor image. Voxels are all alike except in the scalar images and the mask, so
 * expected values can be worked out by hand.
 */
#include "vornViewFixtures.h"

#include "vornBoolProperty.h"
#include "vornConvert.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkVectorImage.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace
{
  // Sets the regions but allocates nothing: a vector image needs its component count before
  // Allocate. Callers must allocate before they touch the buffer.
  template <class TItkImage>
  typename TItkImage::Pointer Grid(const vorn::ViewFixtures::Size &size)
  {
    auto image = TItkImage::New();
    typename TItkImage::SizeType itkSize;
    for (unsigned int i = 0; i < 3; ++i)
      itkSize[i] = size[i];
    image->SetRegions(itkSize);
    return image;
  }

  /** Fills a toolkit model image from an ITK image of the same layout. */
  template <class TModel, class TItkImage>
  typename TModel::Pointer ModelFrom(const TItkImage *itkImage)
  {
    typename TModel::Pointer model = TModel::New();
    // A second smart pointer to the same object, typed as the base class that the cast takes. The
    // returned model is filled only because the cast writes into this object and does not put
    // another one in the pointer.
    itk::SmartPointer<vorn::Image> target = model.GetPointer();
    vorn::CastToVornImage(itkImage, target);
    return model;
  }

  // Values count up in buffer order, x fastest, and restart at 100 for every type, so even signed
  // char (at most 127) holds them exactly. In a 4 x 4 x 3 image voxel (1, 2, 1) gets 1 + 2 * 4 + 1
  // * 16 = 25.
  template <class T>
  vorn::Image::Pointer ScalarsOf(const vorn::ViewFixtures::Size &size)
  {
    auto image = Grid<itk::Image<T, 3>>(size);
    image->Allocate();
    T *values = image->GetBufferPointer();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t i = 0; i < count; ++i)
      values[i] = static_cast<T>(i % 100);
    vorn::Image::Pointer result;
    vorn::CastToVornImage(image.GetPointer(), result);
    return result;
  }
} // namespace

vorn::Image::Pointer vorn::ViewFixtures::DwiFromTensor(const Size &size,
                                                       const std::array<float, 6> &d,
                                                       bool twoShells,
                                                       unsigned int leadingB0s,
                                                       unsigned int spread)
{
  std::vector<std::array<double, 3>> directions{
    {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{0.7071, 0.7071, 0}}, {{0.7071, 0, 0.7071}}, {{0, 0.7071, 0.7071}}};
  if (spread > 0)
  {
    // A Fibonacci spiral over the upper half sphere.
    directions.clear();
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (unsigned int i = 0; i < spread; ++i)
    {
      // The half step keeps z off both pole and equator: for 30 directions it runs from 0.983 down
      // to 0.017. No two directions are then opposite, which would measure the same thing twice.
      const double z = 1.0 - (i + 0.5) / spread;
      const double r = std::sqrt(1.0 - z * z);
      directions.push_back({{r * std::cos(golden * i), r * std::sin(golden * i), z}});
    }
  }
  std::vector<std::array<double, 3>> gradients(leadingB0s, {{0, 0, 0}});
  // Shells follow one another, each with the same directions. A length of sqrt(2) gives |g|^2 = 2
  // and so b = 2000. By default there are 1 + 6 = 7 volumes, with two shells 13.
  for (const double scale : twoShells ? std::vector<double>{1, std::sqrt(2.0)} : std::vector<double>{1})
    for (const auto &g : directions)
      gradients.push_back({{g[0] * scale, g[1] * scale, g[2] * scale}});

  using ItkDwi = itk::VectorImage<short, 3>;
  auto image = Grid<ItkDwi>(size);
  // Has to precede Allocate, which sizes the buffer as voxels times components.
  image->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(gradients.size()));
  image->Allocate();
  itk::VariableLengthVector<short> signal(static_cast<unsigned int>(gradients.size()));
  for (std::size_t k = 0; k < gradients.size(); ++k)
  {
    const auto &g = gradients[k];
    // |g|^2 times the reference b-value 1000 is the volume's b-value.
    const double gDg = d[0] * g[0] * g[0] + 2 * d[1] * g[0] * g[1] + 2 * d[2] * g[0] * g[2] + d[3] * g[1] * g[1] +
                       2 * d[4] * g[1] * g[2] + d[5] * g[2] * g[2];
    // With the default tensor, g = (1, 0, 0) gives 1000 exp(-1.7) = 183, g = (0, 1, 0) gives 1000
    // exp(-0.3) = 741 and a zero gradient gives 1000.
    signal[static_cast<unsigned int>(k)] = static_cast<short>(std::lround(1000 * std::exp(-1000 * gDg)));
  }
  image->FillBuffer(signal);
  Image::Pointer dwi;
  CastToVornImage(image.GetPointer(), dwi);
  auto container = GradientDirectionsContainerType::New();
  for (std::size_t k = 0; k < gradients.size(); ++k)
  {
    GradientDirectionType direction;
    for (unsigned int i = 0; i < 3; ++i)
      direction[i] = gradients[k][i];
    // The element id is the volume index, so gradient k belongs to component k of the signal.
    container->InsertElement(static_cast<unsigned int>(k), direction);
  }
  DiffusionPropertyHelper::SetOriginalGradientContainer(dwi, container.GetPointer());
  DiffusionPropertyHelper::SetReferenceBValue(dwi, 1000);
  DiffusionPropertyHelper::InitializeImage(dwi);
  return dwi;
}

// itk::DiffusionTensor3D stores the upper triangle row by row, the same order as `d`, so the
// values are copied index for index.
vorn::TensorImage::Pointer vorn::ViewFixtures::Tensors(const Size &size, const std::array<float, 6> &d)
{
  using ItkTensors = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  auto image = Grid<ItkTensors>(size);
  image->Allocate();
  itk::DiffusionTensor3D<float> tensor;
  for (unsigned int i = 0; i < 6; ++i)
    tensor[i] = d[i];
  image->FillBuffer(tensor);
  return ModelFrom<TensorImage>(image.GetPointer());
}

vorn::OdfImage::Pointer vorn::ViewFixtures::Odfs(const Size &size)
{
  return convert::GetOdfFromTensorImage(Tensors(size).GetPointer());
}

// Even orders 0, 2 and 4 have 1 + 5 + 9 = 15 coefficients. The first outweighs the others a
// hundredfold, so the function is close to a sphere.
vorn::ShImage::Pointer vorn::ViewFixtures::ShCoefficients(const Size &size)
{
  using ItkSh = itk::Image<itk::Vector<float, 15>, 3>;
  auto image = Grid<ItkSh>(size);
  image->Allocate();
  itk::Vector<float, 15> coefficients;
  coefficients.Fill(0.01f);
  coefficients[0] = 1;
  image->FillBuffer(coefficients);
  return ModelFrom<ShImage>(image.GetPointer());
}

vorn::PeakImage::Pointer vorn::ViewFixtures::Peaks(const Size &size, const std::vector<float> &peaks)
{
  using ItkPeaks = itk::Image<float, 4>;
  auto image = ItkPeaks::New();
  ItkPeaks::SizeType itkSize;
  for (unsigned int i = 0; i < 3; ++i)
    itkSize[i] = size[i];
  // The fourth axis holds the peak components, three for each peak, so the length of `peaks`
  // should be a multiple of 3.
  itkSize[3] = peaks.size();
  image->SetRegions(itkSize);
  image->Allocate();
  const std::size_t voxels = std::size_t(size[0]) * size[1] * size[2];
  float *values = image->GetBufferPointer();
  // The fourth axis varies slowest, so each component fills one block of `voxels` values: with 48
  // voxels, the first peak's y lies at 48 to 95.
  for (std::size_t t = 0; t < peaks.size(); ++t)
    for (std::size_t v = 0; v < voxels; ++v)
      values[t * voxels + v] = peaks[t];
  auto result = PeakImage::New();
  itk::SmartPointer<Image> target = result.GetPointer();
  CastToVornImage(image.GetPointer(), target);
  // Called only once the voxels are in place.
  result->ConstructPolydata();
  return result;
}

vorn::FiberBundle::Pointer vorn::ViewFixtures::Bundle(unsigned int fibers, unsigned int points)
{
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  auto vtkPointsList = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (unsigned int f = 0; f < fibers; ++f)
  {
    // The cell announces its length first, so exactly `points` ids must follow. By default fiber 0
    // has ids 0 to 4 and fiber 1 has 5 to 9.
    lines->InsertNextCell(static_cast<int>(points));
    for (unsigned int p = 0; p < points; ++p)
      lines->InsertCellPoint(vtkPointsList->InsertNextPoint(p, f, 0));
  }
  polyData->SetPoints(vtkPointsList);
  polyData->SetLines(lines);
  return FiberBundle::New(polyData.GetPointer());
}

// Each type listed here needs its own case in Scalars, or it would come out as float; FLOAT itself
// relies on that default.
std::vector<itk::IOComponentEnum> vorn::ViewFixtures::ScalarTypes()
{
  using C = itk::IOComponentEnum;
  return {C::CHAR, C::UCHAR, C::SHORT, C::USHORT, C::INT, C::UINT, C::FLOAT, C::DOUBLE};
}

vorn::Image::Pointer vorn::ViewFixtures::Scalars(const Size &size, itk::IOComponentEnum type)
{
  using C = itk::IOComponentEnum;
  switch (type)
  {
    case C::CHAR:
      // Spelled signed, since the signedness of plain char depends on the platform.
      return ScalarsOf<signed char>(size);
    case C::UCHAR:
      return ScalarsOf<unsigned char>(size);
    case C::SHORT:
      return ScalarsOf<short>(size);
    case C::USHORT:
      return ScalarsOf<unsigned short>(size);
    case C::INT:
      return ScalarsOf<int>(size);
    case C::UINT:
      return ScalarsOf<unsigned int>(size);
    case C::DOUBLE:
      return ScalarsOf<double>(size);
    default:
      return ScalarsOf<float>(size);
  }
}

vorn::Image::Pointer vorn::ViewFixtures::BinaryMask(const Size &size, const Size &lower, const Size &upper)
{
  using ItkMask = itk::Image<unsigned char, 3>;
  auto image = Grid<ItkMask>(size);
  image->Allocate();
  // Allocate leaves the buffer uninitialised, so the voxels outside the box need this zero.
  image->FillBuffer(0);
  // The box is clipped at the image's far side: with size 4, an upper index of 9 stops at 3. A
  // lower index above the upper one on any axis leaves the mask empty.
  for (unsigned int z = lower[2]; z <= upper[2] && z < size[2]; ++z)
    for (unsigned int y = lower[1]; y <= upper[1] && y < size[1]; ++y)
      for (unsigned int x = lower[0]; x <= upper[0] && x < size[0]; ++x)
        image->SetPixel({{x, y, z}}, 1);
  Image::Pointer mask;
  CastToVornImage(image.GetPointer(), mask);
  mask->GetPropertyList()->SetBoolProperty("binary", true);
  return mask;
}
