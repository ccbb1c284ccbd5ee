/*
 * Generates diffusion images whose signal follows exactly from known tensors, so that tests can
 * compare a fit with its input. Directions are spread over a half sphere, scaled per shell and put
 * into the exponential signal formula for a weighted sum of compartments. Every voxel receives the
 * same signal, and the gradients are attached to the image in the order of its components.
 */
#include "vornReconstructionTestData.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"

#include <itkVectorImage.h>

#include <algorithm>
#include <cmath>

std::vector<vorn::ReconstructionTestData::Direction> vorn::ReconstructionTestData::HalfSphere(unsigned int n)
{
  std::vector<Direction> directions;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (unsigned int i = 0; i < n; ++i)
  {
    // Heights are evenly spaced midpoints: n = 2 gives 0.75 and 0.25. Turning by the golden angle
    // at each step keeps neighbours apart.
    const double z = 1 - (i + 0.5) / n; // (0, 1]: the upper half
    const double r = std::sqrt(1 - z * z);
    directions.push_back({{r * std::cos(golden * i), r * std::sin(golden * i), z}});
  }
  return directions;
}

vorn::ReconstructionTestData::Tensor vorn::ReconstructionTestData::Prolate(const Direction &a, double along, double across)
{
  // D = across I + (along - across) a a^T
  const double d = along - across;
  // Upper triangle in the order xx, xy, xz, yy, yz, zz. The axis must have unit length, or the
  // eigenvalue along it is no longer the requested one.
  return {{across + d * a[0] * a[0], d * a[0] * a[1], d * a[0] * a[2], across + d * a[1] * a[1], d * a[1] * a[2],
           across + d * a[2] * a[2]}};
}

vorn::Image::Pointer vorn::ReconstructionTestData::Dwi(const Size &size,
                                                       const std::vector<Compartment> &compartments,
                                                       const std::vector<unsigned int> &shells,
                                                       unsigned int perShell,
                                                       double s0,
                                                       bool withB0)
{
  // The list of shells must not be empty, as the maximum is dereferenced. Being a double, it also
  // keeps the division below from truncating.
  const double reference = *std::max_element(shells.begin(), shells.end());
  std::vector<Direction> gradients;
  if (withB0)
    gradients.push_back({{0, 0, 0}});
  for (unsigned int b : shells)
    for (const Direction &g : HalfSphere(perShell))
    {
      // The b-value is carried by the squared gradient length. With shells 1000 and 4000 the
      // reference is 4000 and the inner shell gets length 0.5, so 0.25 * 4000 = 1000.
      const double scale = std::sqrt(b / reference);
      gradients.push_back({{g[0] * scale, g[1] * scale, g[2] * scale}});
    }

  auto image = itk::VectorImage<short, 3>::New();
  itk::VectorImage<short, 3>::SizeType itkSize;
  for (unsigned int i = 0; i < 3; ++i)
    itkSize[i] = size[i];
  image->SetRegions(itkSize);
  image->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(gradients.size()));
  image->Allocate();
  itk::VariableLengthVector<short> signal(static_cast<unsigned int>(gradients.size()));
  for (std::size_t k = 0; k < gradients.size(); ++k)
  {
    const Direction &g = gradients[k];
    double s = 0;
    for (const Compartment &c : compartments)
    {
      const Tensor &d = c.tensor;
      // Off-diagonal entries count twice, since only one half of the symmetric matrix is stored.
      const double gDg = d[0] * g[0] * g[0] + 2 * d[1] * g[0] * g[1] + 2 * d[2] * g[0] * g[2] + d[3] * g[1] * g[1] +
                         2 * d[4] * g[1] * g[2] + d[5] * g[2] * g[2];
      s += c.fraction * std::exp(-reference * gDg);
    }
    // The rounded product must fit a short, so with fractions adding up to 1 and no signal gain
    // the baseline may be at most 32767.
    signal[static_cast<unsigned int>(k)] = static_cast<short>(std::lround(s0 * s));
  }
  image->FillBuffer(signal);

  Image::Pointer dwi;
  CastToVornImage(image.GetPointer(), dwi);
  auto container = GradientDirectionsContainerType::New();
  for (std::size_t k = 0; k < gradients.size(); ++k)
    container->InsertElement(static_cast<unsigned int>(k),
                             GradientDirectionType(gradients[k][0], gradients[k][1], gradients[k][2]));
  DiffusionPropertyHelper::SetOriginalGradientContainer(dwi, container.GetPointer());
  DiffusionPropertyHelper::SetReferenceBValue(dwi, static_cast<float>(reference));
  DiffusionPropertyHelper::InitializeImage(dwi);
  return dwi;
}
