#ifndef vornIVIMTestFixtures_h
#define vornIVIMTestFixtures_h

// Small DWIs for the IVIM module's tests, built in code: voxels along x, one
// volume per b-value, each direction along x scaled by sqrt(b / reference).

#include <itkVectorContainer.h>
#include <itkVectorImage.h>

#include <vnl/vnl_vector_fixed.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using DwiType = itk::VectorImage<short, 3>;
    using GradientContainerType = itk::VectorContainer<unsigned int, vnl_vector_fixed<double, 3>>;

    inline GradientContainerType::Pointer Gradients(const std::vector<double> &bValues, double reference = 1000)
    {
      auto gradients = GradientContainerType::New();
      for (double b : bValues)
        gradients->push_back(vnl_vector_fixed<double, 3>(std::sqrt(b / reference), 0, 0));
      return gradients;
    }

    /** A DWI of the given size whose voxels hold the raw values given per voxel
     *  (in buffer order; the last list repeats for the rest). */
    inline DwiType::Pointer MakeDwi(const std::vector<std::vector<double>> &voxels, itk::Size<3> size = {{1, 1, 1}})
    {
      auto dwi = DwiType::New();
      dwi->SetRegions(DwiType::RegionType(size));
      dwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(voxels.front().size()));
      dwi->Allocate();
      short *out = dwi->GetBufferPointer();
      const std::size_t count = dwi->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t v = 0; v < count; ++v)
        for (double value : voxels[std::min(v, voxels.size() - 1)])
          *out++ = static_cast<short>(std::lround(value));
      return dwi;
    }

    /** s0 times the model at each b-value. */
    inline std::vector<double>
    Signal(const std::vector<double> &bValues, double s0, const std::function<double(double)> &model)
    {
      std::vector<double> signal;
      for (double b : bValues)
        signal.push_back(s0 * model(b));
      return signal;
    }
  } // namespace testing
} // namespace vorn

#endif
