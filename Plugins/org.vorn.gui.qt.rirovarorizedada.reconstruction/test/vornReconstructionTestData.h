#ifndef vornReconstructionTestData_h
#define vornReconstructionTestData_h

#include "vornImage.h"

#include <itkDiffusionTensor3D.h>

#include <array>
#include <vector>

namespace vorn
{
  namespace ReconstructionTestData
  {
    using Size = std::array<unsigned int, 3>;
    using Direction = std::array<double, 3>;
    using Tensor = std::array<double, 6>; // xx, xy, xz, yy, yz, zz in mm^2/s

    /** n unit directions spread over a half sphere (a Fibonacci spiral). */
    std::vector<Direction> HalfSphere(unsigned int n);

    /** A prolate tensor with the eigenvalues along the unit axis and across it. */
    Tensor Prolate(const Direction &axis, double along = 1.7e-3, double across = 0.3e-3);

    struct Compartment
    {
      Tensor tensor;
      double fraction;
    };

    /** A DWI with one b = 0 volume (unless withB0 is false), then
     *  `perShell` directions for each b-value of `shells`; the reference
     *  b-value is the largest shell. Every voxel holds
     *  S = s0 * sum(fraction * exp(-b g^T D g)) over the compartments. */
    Image::Pointer Dwi(const Size &size,
                       const std::vector<Compartment> &compartments,
                       const std::vector<unsigned int> &shells = {1000},
                       unsigned int perShell = 30,
                       double s0 = 1000,
                       bool withB0 = true);
  } // namespace ReconstructionTestData
} // namespace vorn

#endif
