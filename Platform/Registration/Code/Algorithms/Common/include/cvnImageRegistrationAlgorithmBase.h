#ifndef cvnImageRegistrationAlgorithmBase_h
#define cvnImageRegistrationAlgorithmBase_h

#include <ostream>

#include "itkIndent.h"
#include "itkTimeStamp.h"

#include "cvnImageRegistrationAlgorithmInterface.h"

namespace cvn
{
  namespace algorithm
  {
    /** Holds the moving and the target image and the time each was last set to
     *  a different image. Setting an image does not call the algorithm's
     *  Modified(): the algorithm compares these times with its registration. */
    template <class TMovingImage, class TTargetImage>
    class ImageRegistrationAlgorithmBase : public facet::ImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage>
    {
    public:
      using InterfaceType = facet::ImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage>;
      using typename InterfaceType::MovingImageType;
      using typename InterfaceType::TargetImageType;
      using typename InterfaceType::MovingImageConstPointer;
      using typename InterfaceType::TargetImageConstPointer;
      using MTimeType = unsigned long;

      MovingImageConstPointer getMovingImage() const override { return m_spMovingImage; }
      TargetImageConstPointer getTargetImage() const override { return m_spTargetImage; }

      /** The same image again changes nothing; another one (or null) is stored
       *  and stamps the moving image time. */
      void setMovingImage(const MovingImageType *pMovingImage) override
      {
        if (pMovingImage == m_spMovingImage.GetPointer())
          return;
        m_spMovingImage = pMovingImage;
        m_MovingImageMTime.Modified();
      }

      void setTargetImage(const TargetImageType *pTargetImage) override
      {
        if (pTargetImage == m_spTargetImage.GetPointer())
          return;
        m_spTargetImage = pTargetImage;
        m_TargetImageMTime.Modified();
      }

      /** The time the moving (target) image was last set; 0 before any. */
      MTimeType getMovingImageMTime() const { return m_MovingImageMTime.GetMTime(); }
      MTimeType getTargetImageMTime() const { return m_TargetImageMTime.GetMTime(); }

      ~ImageRegistrationAlgorithmBase() override = default;

    protected:
      ImageRegistrationAlgorithmBase() = default;

      virtual void PrintSelf(std::ostream &os, ::itk::Indent indent) const
      {
        os << indent << "Moving image: " << static_cast<const void *>(m_spMovingImage.GetPointer()) << std::endl;
        os << indent << "Target image: " << static_cast<const void *>(m_spTargetImage.GetPointer()) << std::endl;
      }

    private:
      MovingImageConstPointer m_spMovingImage;
      ::itk::TimeStamp m_MovingImageMTime;
      TargetImageConstPointer m_spTargetImage;
      ::itk::TimeStamp m_TargetImageMTime;

      ImageRegistrationAlgorithmBase(const ImageRegistrationAlgorithmBase &) = delete;
      void operator=(const ImageRegistrationAlgorithmBase &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
