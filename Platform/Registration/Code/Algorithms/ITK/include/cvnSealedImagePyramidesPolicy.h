#ifndef cvnSealedImagePyramidesPolicy_h
#define cvnSealedImagePyramidesPolicy_h

#include "itkCommand.h"

#include "cvnModificationTimeValidator.h"
#include "cvnSeparableMultiResolutionPyramidImageFilter.h"

namespace cvn
{
  namespace algorithm
  {
    /** Owns one multi-resolution pyramid filter per image for the whole life
     *  of the algorithm. Sealed: no pyramid is ever replaced, so the change
     *  commands (stored by the algorithm) are never executed and the validators
     *  never watch anything. The algorithm reads the pyramid members directly. */
    template <class TMovingImagePyramide, class TTargetImagePyramide, class TInitializationPolicy>
    class SealedImagePyramidesPolicy
    {
    public:
      using MovingImagePyramideBaseType = TMovingImagePyramide;
      using TargetImagePyramideBaseType = TTargetImagePyramide;
      using MTimeType = unsigned long;

      virtual MTimeType getMovingPyramideMTime() const { return m_MovingPyramideMTime.getMTime(); }
      virtual MTimeType getTargetPyramideMTime() const { return m_TargetPyramideMTime.getMTime(); }

    protected:
      /** Creates the target pyramid, then the moving pyramid. */
      SealedImagePyramidesPolicy()
      {
        m_spTargetPyramide = itk::PyramidModelMaker<TargetImagePyramideBaseType>::New();
        m_spMovingPyramide = itk::PyramidModelMaker<MovingImagePyramideBaseType>::New();
      }

      ~SealedImagePyramidesPolicy() = default;

      /** Called while the algorithm prepares its components; does nothing. */
      virtual void preparePyramides() {}
      /** Called after the algorithm assembled its components; does nothing. */
      virtual void preparePyramidesAfterAssembly() {}

      ::itk::Command::Pointer m_spOnMovingPyramideChange;
      ::itk::Command::Pointer m_spOnTargetPyramideChange;
      ::cvn::core::ModificationTimeValidator m_MovingPyramideMTime;
      ::cvn::core::ModificationTimeValidator m_TargetPyramideMTime;
      typename MovingImagePyramideBaseType::Pointer m_spMovingPyramide;
      typename TargetImagePyramideBaseType::Pointer m_spTargetPyramide;

    private:
      SealedImagePyramidesPolicy(const SealedImagePyramidesPolicy &) = delete;
      void operator=(const SealedImagePyramidesPolicy &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
