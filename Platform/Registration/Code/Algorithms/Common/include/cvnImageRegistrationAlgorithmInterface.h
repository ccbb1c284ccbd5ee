/*
 * Abstract access to the two input images of a registration, with images handed in as raw pointers
 * and handed out as const smart pointers, so a caller shares ownership of what it reads.
 */
#ifndef cvnImageRegistrationAlgorithmInterface_h
#define cvnImageRegistrationAlgorithmInterface_h

#include "itkSmartPointer.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** The moving and the target image of an image registration algorithm. */
      template <class TMovingImage, class TTargetImage>
      class ImageRegistrationAlgorithmInterface
      {
      public:
        using MovingImageType = TMovingImage;
        using TargetImageType = TTargetImage;
        using MovingImageConstPointer = ::itk::SmartPointer<const MovingImageType>;
        using TargetImageConstPointer = ::itk::SmartPointer<const TargetImageType>;

        virtual MovingImageConstPointer getMovingImage() const = 0;
        virtual TargetImageConstPointer getTargetImage() const = 0;
        // ImageRegistrationAlgorithmBase compares addresses only: setting the same image again
        // after editing its pixels leaves its time stamp unchanged, while null counts as a
        // different image.
        virtual void setMovingImage(const MovingImageType *pMovingImage) = 0;
        virtual void setTargetImage(const TargetImageType *pTargetImage) = 0;

        virtual ~ImageRegistrationAlgorithmInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
