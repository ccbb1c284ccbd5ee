#ifndef vornFitAppsTestDwi_h
#define vornFitAppsTestDwi_h

// The DWIs the fit app tests write: S0 times a model of the b-value in every voxel.

#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"

#include <itkVectorImage.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** A DWI of the size (reference b-value the largest b) of 10000 times the
     *  model at each b-value and the voxel's index in buffer order, the
     *  directions rotating over the axes. */
    inline void WriteFitTestDwi(const std::string &path,
                                const std::vector<double> &bValues,
                                const std::function<double(double, std::size_t)> &model,
                                const itk::Size<3> &size)
    {
      using Helper = DiffusionPropertyHelper;
      const double reference = *std::max_element(bValues.begin(), bValues.end());
      auto gradients = Helper::GradientDirectionsContainerType::New();
      for (std::size_t i = 0; i < bValues.size(); ++i)
      {
        Helper::GradientDirectionType g(0.0);
        g[i % 3] = std::sqrt(bValues[i] / reference);
        gradients->push_back(g);
      }
      auto itkDwi = itk::VectorImage<short, 3>::New();
      itkDwi->SetRegions(size);
      itkDwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(bValues.size()));
      itkDwi->Allocate();
      short *out = itkDwi->GetBufferPointer();
      for (std::size_t v = 0; v < itkDwi->GetLargestPossibleRegion().GetNumberOfPixels(); ++v)
        for (double b : bValues)
          *out++ = static_cast<short>(std::lround(10000 * model(b, v)));
      Image::Pointer dwi;
      CastToVornImage(itkDwi.GetPointer(), dwi);
      Helper::SetGradientContainer(dwi, gradients);
      Helper::SetReferenceBValue(dwi, static_cast<float>(reference));
      Helper::InitializeImage(dwi);
      IOUtil::Save(dwi, path, false);
    }
  } // namespace testing
} // namespace vorn

#endif
