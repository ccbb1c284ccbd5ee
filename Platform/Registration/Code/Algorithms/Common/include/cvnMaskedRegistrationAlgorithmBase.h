/*
 * Keeps the two optional masks of a registration algorithm and makes changes to them detectable.
 * Each setter stores the mask in a smart pointer and hands the same object to a modification time
 * validator, so the pointer and the validator describe one mask. The getters give callers a shared
 * reference, while the validators can be read by callers and used directly by subclasses.
 */
#ifndef cvnMaskedRegistrationAlgorithmBase_h
#define cvnMaskedRegistrationAlgorithmBase_h

#include <ostream>

#include "itkIndent.h"

#include "cvnMaskedRegistrationAlgorithmInterface.h"
#include "cvnModificationTimeValidator.h"

namespace cvn
{
  namespace algorithm
  {
    /** Holds the moving and the target mask, each with a validator that
     *  follows the mask's modification time. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class MaskedRegistrationAlgorithmBase
      : public facet::MaskedRegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>
    {
    public:
      using InterfaceType = facet::MaskedRegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>;
      using typename InterfaceType::MovingMaskBaseType;
      using typename InterfaceType::TargetMaskBaseType;
      using typename InterfaceType::MovingMaskBaseConstPointer;
      using typename InterfaceType::TargetMaskBaseConstPointer;

      MovingMaskBaseConstPointer getMovingMask() const override { return m_spMovingMask; }
      TargetMaskBaseConstPointer getTargetMask() const override { return m_spTargetMask; }

      /** Stores the mask (null clears; the same mask again stays alive
       *  throughout) and points the validator at it. */
      void setMovingMask(const MovingMaskBaseType *pMovingMask) override
      {
        // The member takes its reference before the validator receives the raw pointer, so this
        // object already co-owns the mask when watching begins.
        m_spMovingMask = pMovingMask;
        m_MovingMaskMTime.setWatchedObject(pMovingMask);
      }

      void setTargetMask(const TargetMaskBaseType *pTargetMask) override
      {
        m_spTargetMask = pTargetMask;
        m_TargetMaskMTime.setWatchedObject(pTargetMask);
      }

      // The reference is to a member, so it is valid only as long as this algorithm lives; after
      // another setter call it reports on the new mask.
      const ::cvn::core::ModificationTimeValidator &getMovingMaskValidator() const { return m_MovingMaskMTime; }
      const ::cvn::core::ModificationTimeValidator &getTargetMaskValidator() const { return m_TargetMaskMTime; }

      ~MaskedRegistrationAlgorithmBase() override = default;

    protected:
      MaskedRegistrationAlgorithmBase() = default;

      // The mask interface declares no PrintSelf, so this one overrides nothing; a subclass that
      // is also an ITK object has to call it from its own PrintSelf. The casts to void pointers
      // print the addresses, not the contents of the masks.
      virtual void PrintSelf(std::ostream &os, ::itk::Indent indent) const
      {
        os << indent << "Moving mask: " << static_cast<const void *>(m_spMovingMask.GetPointer()) << std::endl;
        os << indent << "Target mask: " << static_cast<const void *>(m_spTargetMask.GetPointer()) << std::endl;
      }

      ::cvn::core::ModificationTimeValidator m_MovingMaskMTime;
      ::cvn::core::ModificationTimeValidator m_TargetMaskMTime;

    private:
      // Both start null, which means that no mask is set.
      MovingMaskBaseConstPointer m_spMovingMask;
      TargetMaskBaseConstPointer m_spTargetMask;

      MaskedRegistrationAlgorithmBase(const MaskedRegistrationAlgorithmBase &) = delete;
      void operator=(const MaskedRegistrationAlgorithmBase &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
