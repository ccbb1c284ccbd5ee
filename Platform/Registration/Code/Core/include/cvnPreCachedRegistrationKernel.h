/*
 * Maps points through a transform that was built elsewhere and handed in by setTransformModel. The
 * inherited doMapPoint and precomputeKernel first ask checkAndPrepareTransform, here a plain null
 * test, so both throw until a model is set. Null point settings and the grid are read from the
 * model on each call, not copied, so later changes to the model take effect at once.
 */
#ifndef cvnPreCachedRegistrationKernel_h
#define cvnPreCachedRegistrationKernel_h

#include "cvnFieldDecomposer.h"
#include "cvnPreCachedRegistrationKernelInterface.h"
#include "cvnRegistrationKernel.h"

namespace cvn
{
  namespace core
  {
    /** A kernel holding a ready transform model. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class PreCachedRegistrationKernel : public RegistrationKernel<VInputDimensions, VOutputDimensions>,
                                        public PreCachedRegistrationKernelInterface<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = PreCachedRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(PreCachedRegistrationKernel, RegistrationKernel);

      using typename Superclass::TransformType;
      using typename Superclass::TransformPointer;
      using typename Superclass::NullPointType;
      using typename Superclass::RepresentationDescriptorConstPointer;
      using FieldModelType = ::itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;

      /** Keeps a reference on the model (null allowed); no Modified(). */
      void setTransformModel(TransformType *pTransform) override { m_TransformModel = pTransform; }

      // Hands out the shared model itself, even from a const kernel; changing it affects each
      // kernel that refers to it.
      TransformType *getTransformModel() const override { return m_TransformModel.GetPointer(); }
      bool transformExists() const override { return m_TransformModel.IsNotNull(); }
      // Same answer as transformExists, because there is nothing to generate on demand.
      bool checkAndPrepareTransform() const override { return m_TransformModel.IsNotNull(); }

      /** A generic field model carries its own null point settings; no other
       *  model uses a null point. */
      bool usesNullPoint() const override
      {
        // A missing model needs no extra check: the cast of a null pointer gives null, and the
        // answer is false.
        const FieldModelType *field = dynamic_cast<const FieldModelType *>(m_TransformModel.GetPointer());
        return field && field->GetUseNullPoint();
      }
      NullPointType getNullPoint() const override
      {
        if (const FieldModelType *field = dynamic_cast<const FieldModelType *>(m_TransformModel.GetPointer()))
          return field->GetNullPoint();
        // Reached only when usesNullPoint is false, so doMapPoint never compares against this
        // value; it still appears in the printed output.
        return getDefaultNullPoint<VOutputDimensions>();
      }

      /** The grid of a field model; null (unlimited) for any other model.
       *  Throws without a model. */
      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override
      {
        // Tested first so that a missing model is not mistaken for an unlimited one, which is
        // reported as null.
        if (m_TransformModel.IsNull())
          cvnExceptionStaticMacro(ExceptionObject,
                                  "Error. Cannot get representation descriptor in PreCachedTransformPolicy. "
                                  "Transform is not set.");
        // With unequal dimensions this branch is discarded at compile time and FieldDecomposer is
        // not instantiated; a <2,3> kernel goes straight to the null return.
        if constexpr (VInputDimensions == VOutputDimensions)
        {
          typename FieldDecomposer<VInputDimensions, VOutputDimensions>::FieldConstPointer field;
          if (FieldDecomposer<VInputDimensions, VOutputDimensions>::decomposeTransform(m_TransformModel, field) &&
              field.IsNotNull())
            return createFieldRepresentation<VInputDimensions>(*field).GetPointer();
        }
        return nullptr;
      }

    protected:
      PreCachedRegistrationKernel() = default;
      ~PreCachedRegistrationKernel() override = default;

      // True in just those cases where getLargestPossibleRepresentation does not throw for want of
      // a model.
      bool canReportRepresentation() const override { return m_TransformModel.IsNotNull(); }

      /** A new kernel sharing the same model object. */
      ::itk::LightObject::Pointer InternalClone() const override
      {
        // Edits to the shared model show in both kernels, while setting another model on one
        // leaves the other as it was.
        Pointer clone = Self::New();
        clone->setTransformModel(m_TransformModel);
        return clone.GetPointer();
      }

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        this->printTransformAndNullPoint(os, indent, m_TransformModel);
      }

    private:
      TransformPointer m_TransformModel;

      PreCachedRegistrationKernel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    extern template class PreCachedRegistrationKernel<3, 3>;
  } // namespace core
} // namespace cvn

#endif
