#ifndef cvnMaskBoundingBoxHelper_h
#define cvnMaskBoundingBoxHelper_h

#include <limits>

#include "itkImageBase.h"
#include "itkImageRegion.h"
#include "itkMath.h"
#include "itkSpatialObject.h"

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace algorithm
  {
    /** The index region of an image that a mask's bounding box covers. */
    template <unsigned int VDimensions>
    class MaskBoundingBoxHelper
    {
    public:
      using MaskType = ::itk::SpatialObject<VDimensions>;
      using ImageBaseType = ::itk::ImageBase<VDimensions>;
      using ImageRegionType = ::itk::ImageRegion<VDimensions>;

      /** Brings the mask up to date, maps the corners of its world bounding
       *  box into the reference image's index space (rounding halves up) and
       *  writes the region spanning them. The region is not clipped: it may
       *  reach beyond the image or lie outside it. A null mask or image throws
       *  (the mask is tested first) and leaves region unchanged. */
      static bool computeBoundingImageRegion(const MaskType *mask,
                                             const ImageBaseType *referenceImage,
                                             ImageRegionType &region)
      {
        if (!mask)
          cvnExceptionStaticMacro(::cvn::core::ExceptionObject, "Cannot compute bounding box. Mask pointer is Null.");
        if (!referenceImage)
          cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                  "Cannot compute bounding box. Reference image pointer is Null.");

        const_cast<MaskType *>(mask)->Update();
        const auto corners = mask->GetMyBoundingBoxInWorldSpace()->ComputeCorners();

        // The image's physical-point-to-index matrix: (direction × spacing)⁻¹.
        using MatrixType = typename ImageBaseType::DirectionType;
        MatrixType indexToPhysical;
        for (unsigned int i = 0; i < VDimensions; ++i)
          for (unsigned int j = 0; j < VDimensions; ++j)
            indexToPhysical[i][j] = referenceImage->GetDirection()[i][j] * referenceImage->GetSpacing()[j];
        const MatrixType toIndex(indexToPhysical.GetInverse());
        const auto &origin = referenceImage->GetOrigin();
        ::itk::IndexValueType minIndex[VDimensions];
        ::itk::IndexValueType maxIndex[VDimensions];
        for (unsigned int i = 0; i < VDimensions; ++i)
        {
          minIndex[i] = std::numeric_limits<::itk::IndexValueType>::max();
          maxIndex[i] = std::numeric_limits<::itk::IndexValueType>::lowest();
        }
        for (const auto &corner : corners)
        {
          for (unsigned int i = 0; i < VDimensions; ++i)
          {
            double sum = 0.0;
            for (unsigned int j = 0; j < VDimensions; ++j)
              sum += toIndex[i][j] * (corner[j] - origin[j]);
            const auto index = ::itk::Math::RoundHalfIntegerUp<::itk::IndexValueType>(sum);
            minIndex[i] = std::min(minIndex[i], index);
            maxIndex[i] = std::max(maxIndex[i], index);
          }
        }

        typename ImageRegionType::IndexType regionIndex;
        typename ImageRegionType::SizeType regionSize;
        for (unsigned int i = 0; i < VDimensions; ++i)
        {
          regionIndex[i] = minIndex[i];
          regionSize[i] = static_cast<::itk::SizeValueType>(maxIndex[i] - minIndex[i] + 1);
        }
        region.SetIndex(regionIndex);
        region.SetSize(regionSize);
        return true;
      }
    };
  } // namespace algorithm
} // namespace cvn

#endif
