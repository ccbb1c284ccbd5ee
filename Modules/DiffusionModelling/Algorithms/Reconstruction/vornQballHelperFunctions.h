#ifndef vornQballHelperFunctions_h
#define vornQballHelperFunctions_h

#include "vornBValueShells.h"
#include "vornDiffusionPropertyTypes.h"

#include <itkDataObject.h>
#include <itkIndent.h>
#include <vnl/vnl_matrix.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

namespace vorn
{
  /** What the Q-ball reconstruction filters share about gradient sets. */
  namespace qball
  {
    /** A gradient set split into baseline and diffusion-weighted volumes. */
    struct GradientSplit
    {
      /** A copy of the caller's directions, the diffusion-weighted ones at unit length. */
      GradientDirectionsContainerType::Pointer directions;
      /** Volume indices of each kind, in volume order. */
      std::vector<unsigned int> baselines;
      std::vector<unsigned int> weighted;

      /** Whether the fit takes the diffusion-weighted volumes twice (a set on
       *  one half of the sphere), and the volume read by each fit column. */
      bool doubled = false;
      std::vector<unsigned int> fit;

      void SetDoubled(bool twice);
    };

    /** Copies and splits a gradient set by the filter's baseline rule. Throws
     *  itk::ExceptionObject for a direction with a non-finite component: it
     *  would poison every matrix built from the set. */
    GradientSplit SplitGradients(const GradientDirectionsContainerType *directions,
                                 const std::function<bool(const GradientDirectionType &)> &isBaseline);

    /** Throws itk::ExceptionObject unless the DWI has one component per direction. */
    void CheckComponentCount(std::size_t weighted, std::size_t baselines, unsigned int components);

    /** True when two entries at different positions are equal in x, y and z
     *  (baselines take part, so two zero vectors count). */
    bool HasEqualDirections(const GradientDirectionsContainerType *directions);

    /** True when the mean of the given unit directions is longer than 0.1:
     *  the set covers only one half of the sphere. */
    bool OnHalfSphere(const GradientDirectionsContainerType *directions, const std::vector<unsigned int> &indices);

    /** The filters' PrintSelf lines on the gradient set and settings. */
    void PrintGradientSettings(std::ostream &os,
                               itk::Indent indent,
                               const GradientDirectionsContainerType *directions,
                               unsigned int numberOfGradientDirections,
                               unsigned int numberOfBaselineImages,
                               int threshold,
                               float bValue);

    [[noreturn]] void ThrowNotAVectorImage(const itk::DataObject *input);

    /** Input 0 as the filter's DWI type, checked to be one and to hold one
     *  component per direction of the split; throws itk::ExceptionObject. */
    template <class TDwi>
    const TDwi *CheckedDwi(const itk::DataObject *input, const GradientSplit &split)
    {
      const auto *dwi = dynamic_cast<const TDwi *>(input);
      if (dwi == nullptr)
        ThrowNotAVectorImage(input);
      // The DWI may have been updated upstream since SetGradientImage.
      CheckComponentCount(split.weighted.size(), split.baselines.size(), dwi->GetNumberOfComponentsPerPixel());
      return dwi;
    }

    /** A new zeroed image on the DWI's grid (spacing, origin, direction and
     *  largest possible region); zeroed, so that voxels outside a smaller
     *  requested region hold no garbage. */
    template <class TImage, class TDwi>
    typename TImage::Pointer ImageOnGrid(const TDwi *dwi)
    {
      auto image = TImage::New();
      image->SetSpacing(dwi->GetSpacing());
      image->SetOrigin(dwi->GetOrigin());
      image->SetDirection(dwi->GetDirection());
      image->SetRegions(dwi->GetLargestPossibleRegion());
      image->Allocate(true);
      return image;
    }

    /** The integer mean of a voxel's baseline samples, truncated toward zero. */
    template <class TPixel>
    int BaselineMean(const TPixel &samples, const std::vector<unsigned int> &baselines)
    {
      long long sum = 0;
      for (unsigned int idx : baselines)
        sum += samples[idx];
      return static_cast<int>(sum / static_cast<long long>(baselines.size()));
    }

    /** out = m * v, each row summed in float in column order. */
    void MultiplyFloat(const vnl_matrix<float> &m, const float *v, float *out);

    /** out = m * v from mT, m transposed, with MultiplyFloat's result bit for
     *  bit: every row is still summed in float in column order, but the rows
     *  are summed side by side, so the sums vectorise and do not wait for
     *  each other. */
    void MultiplyFloatTransposed(const vnl_matrix<float> &mT, const float *v, float *out);
  } // namespace qball
} // namespace vorn

#endif
