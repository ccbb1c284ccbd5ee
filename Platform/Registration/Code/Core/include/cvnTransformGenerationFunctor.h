#ifndef cvnTransformGenerationFunctor_h
#define cvnTransformGenerationFunctor_h

#include "itkObject.h"
#include "itkTransform.h"

#include "cvnDefaultNullPoint.h"
#include "cvnFieldRepresentationDescriptor.h"
#include "cvnLogbook.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      /** Base of the functors that generate a kernel's transform on first use
       *  (lazy kernels). Knows the grid of the field to generate and the null
       *  point settings the generated transform shall carry. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class TransformGenerationFunctor : public ::itk::Object
      {
      public:
        using Self = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(TransformGenerationFunctor, ::itk::Object);

        using TransformType = ::itk::Transform<double, VInputDimensions, VOutputDimensions>;
        using TransformPointer = typename TransformType::Pointer;
        using InFieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
        using InFieldRepresentationConstPointer = typename InFieldRepresentationType::ConstPointer;
        using NullPointType = ::itk::Point<double, VOutputDimensions>;

        virtual TransformPointer generateTransform() const = 0;

        /** Store the value; Modified() only when it differs (exact comparison,
         *  a NaN coordinate always differs). */
        virtual void setNullPoint(NullPointType nullPoint)
        {
          cvnLogDebugObjMacro("setting NullPoint to " << nullPoint);
          if (!isSamePoint(m_NullPoint, nullPoint))
          {
            m_NullPoint = nullPoint;
            this->Modified();
          }
        }

        virtual NullPointType getNullPoint() const
        {
          cvnLogDebugObjMacro("returning NullPoint of " << m_NullPoint);
          return m_NullPoint;
        }

        virtual void setNullPointUsage(bool use)
        {
          cvnLogDebugObjMacro("setting NullPointUsage to " << use);
          if (m_UsesNullPoint != use)
          {
            m_UsesNullPoint = use;
            this->Modified();
          }
        }

        virtual bool getNullPointUsage() const
        {
          cvnLogDebugObjMacro("returning NullPointUsage of " << m_UsesNullPoint);
          return m_UsesNullPoint;
        }

        const InFieldRepresentationType *getInFieldRepresentation() const { return m_InFieldRepresentation; }

      protected:
        explicit TransformGenerationFunctor(const InFieldRepresentationType *pInFieldRepresentation)
          : m_InFieldRepresentation(pInFieldRepresentation),
            m_NullPoint(getDefaultNullPoint<VOutputDimensions>()),
            m_UsesNullPoint(false)
        {
        }

        ~TransformGenerationFunctor() override = default;

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          os << indent << "In field representation: " << std::endl;
          if (m_InFieldRepresentation.IsNotNull())
            m_InFieldRepresentation->Print(os, 0);
          else
            os << "(null)";
          os << std::endl;
        }

      private:
        InFieldRepresentationConstPointer m_InFieldRepresentation;
        NullPointType m_NullPoint;
        bool m_UsesNullPoint;

        TransformGenerationFunctor(const Self &) = delete;
        void operator=(const Self &) = delete;
      };

      extern template class TransformGenerationFunctor<3, 3>;
    } // namespace functors
  } // namespace core
} // namespace cvn

#endif
