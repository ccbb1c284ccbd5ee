#ifndef vornDiffusionPropertyTypes_h
#define vornDiffusionPropertyTypes_h

#include <itkVectorContainer.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>

#include <map>
#include <vector>

namespace vorn
{
  /** One gradient direction; its length encodes the volume's b-value relative
   *  to the reference b-value (the zero vector stands for b = 0). */
  using GradientDirectionType = vnl_vector_fixed<double, 3>;

  /** The gradient directions of a DWI, one per volume, indexed by volume. */
  using GradientDirectionsContainerType = itk::VectorContainer<unsigned int, GradientDirectionType>;

  /** b-value to the ascending volume indices acquired with it. */
  using BValueMapType = std::map<unsigned int, std::vector<unsigned int>>;

  using MeasurementFrameType = vnl_matrix_fixed<double, 3, 3>;
} // namespace vorn

#endif
