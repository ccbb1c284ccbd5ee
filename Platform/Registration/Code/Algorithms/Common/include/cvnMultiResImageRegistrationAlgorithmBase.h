/*
 * Joins the schedules of a multi-resolution algorithm with a policy class that holds the image
 * pyramids, and routes pyramid change events to the concrete algorithm. The constructor creates
 * one ITK command per pyramid and stores it in the policy's command members. When such a command
 * is executed, it calls a helper here, which forwards the event to a pure virtual handler. The
 * policy must therefore supply both command members and both pyramid pointers under the names used
 * here.
 */
#ifndef cvnMultiResImageRegistrationAlgorithmBase_h
#define cvnMultiResImageRegistrationAlgorithmBase_h

#include <ostream>

#include "itkCommand.h"
#include "itkIndent.h"

#include "cvnMultiResRegistrationAlgorithmBase.h"

namespace cvn
{
  namespace algorithm
  {
    /** Multi-resolution base of an image algorithm: the schedules plus the
     *  pyramides policy, whose two change commands it creates (bound to the
     *  change handlers of the concrete algorithm). */
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    class MultiResImageRegistrationAlgorithmBase : public MultiResRegistrationAlgorithmBase, public TPyramidesPolicy
    {
    public:
      using Self = MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
      using PyramidesPolicyType = TPyramidesPolicy;

      // The column count of a moving schedule follows from the image type: a 3D image needs three
      // shrink factors per level.
      unsigned int getMovingResolutionDimensions() const override { return TMovingImage::ImageDimension; }
      unsigned int getTargetResolutionDimensions() const override { return TTargetImage::ImageDimension; }

      ~MultiResImageRegistrationAlgorithmBase() override = default;

    protected:
      MultiResImageRegistrationAlgorithmBase()
      {
        using CommandType = ::itk::ReceptorMemberCommand<Self>;
        typename CommandType::Pointer onMoving = CommandType::New();
        // The command keeps a plain pointer to this object and adds no reference, which avoids an
        // ownership cycle but means that it must not be executed once the algorithm is destroyed.
        // Binding it here calls nothing; the handlers are still pure virtual while this
        // constructor runs.
        onMoving->SetCallbackFunction(this, &Self::onMovingImagePyramideChangeHelper);
        this->m_spOnMovingPyramideChange = onMoving;
        typename CommandType::Pointer onTarget = CommandType::New();
        onTarget->SetCallbackFunction(this, &Self::onTargetImagePyramideChangeHelper);
        this->m_spOnTargetPyramideChange = onTarget;
      }

      // Neither the policy nor the schedules are printed by this function, only the addresses of
      // the two pyramids.
      virtual void PrintSelf(std::ostream &os, ::itk::Indent indent) const
      {
        os << indent << "Moving pyramide: " << static_cast<const void *>(this->m_spMovingPyramide.GetPointer())
           << std::endl;
        os << indent << "Target pyramide: " << static_cast<const void *>(this->m_spTargetPyramide.GetPointer())
           << std::endl;
      }

      // Gives the command a member of exactly this class to bind to; the virtual call inside then
      // reaches the subclass's handler.
      void onMovingImagePyramideChangeHelper(const ::itk::EventObject &eventObject)
      {
        this->onMovingImagePyramideChange(eventObject);
      }

      void onTargetImagePyramideChangeHelper(const ::itk::EventObject &eventObject)
      {
        this->onTargetImagePyramideChange(eventObject);
      }

      virtual void onMovingImagePyramideChange(const ::itk::EventObject &eventObject) = 0;
      virtual void onTargetImagePyramideChange(const ::itk::EventObject &eventObject) = 0;

    private:
      MultiResImageRegistrationAlgorithmBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
