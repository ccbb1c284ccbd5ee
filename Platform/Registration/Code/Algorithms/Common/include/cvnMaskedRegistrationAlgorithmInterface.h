/*
 * Declares how callers pass masks to a registration algorithm and read them back, with each mask
 * typed by the dimension of its own space, so that a 2D moving and a 3D target mask can be
 * combined.
 */
#ifndef cvnMaskedRegistrationAlgorithmInterface_h
#define cvnMaskedRegistrationAlgorithmInterface_h

#include "itkSpatialObject.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** The moving and the target mask of a registration algorithm. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class MaskedRegistrationAlgorithmInterface
      {
      public:
        using MovingMaskBaseType = ::itk::SpatialObject<VMovingDimensions>;
        using TargetMaskBaseType = ::itk::SpatialObject<VTargetDimensions>;
        using MovingMaskBaseConstPointer = typename MovingMaskBaseType::ConstPointer;
        using TargetMaskBaseConstPointer = typename TargetMaskBaseType::ConstPointer;

        // The getters return smart pointers, so a mask stays alive for the caller even when the
        // algorithm is given another one.
        virtual MovingMaskBaseConstPointer getMovingMask() const = 0;
        virtual TargetMaskBaseConstPointer getTargetMask() const = 0;
        virtual void setMovingMask(const MovingMaskBaseType *pMovingMask) = 0;
        virtual void setTargetMask(const TargetMaskBaseType *pTargetMask) = 0;

        virtual ~MaskedRegistrationAlgorithmInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
