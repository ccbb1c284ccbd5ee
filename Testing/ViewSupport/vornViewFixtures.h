#ifndef vornViewFixtures_h
#define vornViewFixtures_h

#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornTensorImage.h"

#include <itkImageIOBase.h>

#include <array>
#include <vector>

namespace vorn
{
  /** Small data for view tests, made in code. Every image has the given
   *  size, spacing 1 and origin 0 unless said otherwise. */
  namespace ViewFixtures
  {
    using Size = std::array<unsigned int, 3>;

    /** A DWI simulated from one diffusion tensor (xx, xy, xz, yy, yz, zz, in
     *  mm^2/s) in every voxel: S = S0 exp(-b g^T D g) for a b = 0 volume
     *  first, then six directions at b = 1000 and, with twoShells, six at
     *  b = 2000; short voxels, S0 = 1000. With `spread` above 0 the six
     *  directions of a shell become that many spread over a half sphere. */
    Image::Pointer DwiFromTensor(const Size &size,
                                 const std::array<float, 6> &tensor = {{1.7e-3f, 0, 0, 0.3e-3f, 0, 0.3e-3f}},
                                 bool twoShells = false,
                                 unsigned int leadingB0s = 1,
                                 unsigned int spread = 0);
    /** A tensor image of that tensor in every voxel. */
    TensorImage::Pointer Tensors(const Size &size,
                                 const std::array<float, 6> &tensor = {{1.7e-3f, 0, 0, 0.3e-3f, 0, 0.3e-3f}});
    /** An ODF image (252 values a voxel) from the tensor. */
    OdfImage::Pointer Odfs(const Size &size);
    /** An order-4 SH image (15 coefficients, c0 = 1, the rest small). */
    ShImage::Pointer ShCoefficients(const Size &size);
    /** A peak image with the given peaks (x, y, z each) in every voxel. */
    PeakImage::Pointer Peaks(const Size &size, const std::vector<float> &peaks = {1, 0, 0});
    /** A bundle of fibers along x at y = 0, 1, ... through z = 0, each with `points` points 1 mm apart. */
    FiberBundle::Pointer Bundle(unsigned int fibers = 2, unsigned int points = 5);
    /** A scalar image of the component type, voxel value = linear index (wrapped to the type). */
    Image::Pointer Scalars(const Size &size, itk::IOComponentEnum type = itk::IOComponentEnum::FLOAT);
    /** The eight scalar component types, signed and unsigned char to double. */
    std::vector<itk::IOComponentEnum> ScalarTypes();
    /** An unsigned char mask with 1 inside the box [lower, upper] (voxel indices, inclusive) and "binary" true. */
    Image::Pointer BinaryMask(const Size &size, const Size &lower, const Size &upper);
  } // namespace ViewFixtures
} // namespace vorn

#endif
