#ifndef cvnRegistration_h
#define cvnRegistration_h

#include "cvnDefaultRegistrationTopologyPolicy.h"
#include "cvnRegistrationBase.h"

namespace cvn
{
  namespace core
  {
    /** The result of a registration: a direct kernel (moving to target) and an
     *  inverse kernel (target to moving). A direction without a kernel maps
     *  nothing: it answers false and (0,...,0), like a failed mapping. */
    template <unsigned int VMovingDimensions,
              unsigned int VTargetDimensions,
              template <unsigned int, unsigned int> class TRegistrationTopologyPolicy = DefaultRegistrationTopologyPolicy>
    class Registration : public RegistrationBase,
                         public TRegistrationTopologyPolicy<VMovingDimensions, VTargetDimensions>
    {
    public:
      using Self = Registration<VMovingDimensions, VTargetDimensions, TRegistrationTopologyPolicy>;
      using Superclass = RegistrationBase;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using TopologyPolicyType = TRegistrationTopologyPolicy<VMovingDimensions, VTargetDimensions>;

      itkNewMacro(Self);
      itkTypeMacro(Registration, RegistrationBase);

      using DirectMappingType = typename TopologyPolicyType::DirectMappingType;
      using InverseMappingType = typename TopologyPolicyType::InverseMappingType;
      using MovingPointType = typename TopologyPolicyType::MovingPointType;
      using TargetPointType = typename TopologyPolicyType::TargetPointType;

      virtual unsigned int getMovingDimensions() const { return VMovingDimensions; }
      virtual unsigned int getTargetDimensions() const { return VTargetDimensions; }

      /** Whether the inverse kernel is limited to a grid; false without one. */
      virtual bool hasLimitedTargetRepresentation() const
      {
        return m_InverseMapping.IsNotNull() && m_InverseMapping->hasLimitedRepresentation();
      }

      /** Whether the direct kernel is limited to a grid; false without one. */
      virtual bool hasLimitedMovingRepresentation() const
      {
        return m_DirectMapping.IsNotNull() && m_DirectMapping->hasLimitedRepresentation();
      }

      /** Maps a moving point into the target space; false and (0,...,0) when it
       *  has no mapping. */
      virtual bool mapPoint(const MovingPointType &inPoint, TargetPointType &outPoint) const
      {
        const bool mapped = m_DirectMapping.IsNotNull() && m_DirectMapping->doMapPoint(inPoint, outPoint);
        if (!mapped)
          outPoint.Fill(0.0);
        return mapped;
      }

      /** Maps a target point into the moving space; false and (0,...,0) when it
       *  has no mapping. */
      virtual bool mapPointInverse(const TargetPointType &inPoint, MovingPointType &outPoint) const
      {
        const bool mapped = m_InverseMapping.IsNotNull() && m_InverseMapping->doMapPoint(inPoint, outPoint);
        if (!mapped)
          outPoint.Fill(0.0);
        return mapped;
      }

      /** Keeps a reference on the kernel (null allowed), always Modified(). */
      virtual void setDirectMapping(DirectMappingType *pKernel)
      {
        m_DirectMapping = pKernel;
        this->Modified();
      }

      virtual void setInverseMapping(InverseMappingType *pKernel)
      {
        m_InverseMapping = pKernel;
        this->Modified();
      }

      const DirectMappingType *getDirectMapping() const { return m_DirectMapping.GetPointer(); }
      const InverseMappingType *getInverseMapping() const { return m_InverseMapping.GetPointer(); }

    protected:
      Registration() = default;
      ~Registration() override = default;

    private:
      typename DirectMappingType::Pointer m_DirectMapping;
      typename InverseMappingType::Pointer m_InverseMapping;

      Registration(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    extern template class Registration<3, 3, DefaultRegistrationTopologyPolicy>;
  } // namespace core
} // namespace cvn

#endif
