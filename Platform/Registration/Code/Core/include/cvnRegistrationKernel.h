#ifndef cvnRegistrationKernel_h
#define cvnRegistrationKernel_h

#include <string>

#include "itkIdentityTransform.h"
#include "itkMatrix.h"
#include "itkMatrixOffsetTransformBase.h"
#include "itkTransform.h"
#include "itkTranslationTransform.h"
#include "itkVector.h"

#include "cvnDefaultNullPoint.h"
#include "cvnExceptionObject.h"
#include "cvnRegistrationKernelBase.h"

namespace cvn
{
  namespace core
  {
    /** Abstract kernel whose mapping is an ITK transform model. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernel : public RegistrationKernelBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernel, RegistrationKernelBase);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using TransformType = ::itk::Transform<double, VInputDimensions, VOutputDimensions>;
      using TransformPointer = typename TransformType::Pointer;
      using MatrixType = ::itk::Matrix<double, VOutputDimensions, VInputDimensions>;
      using OffsetType = ::itk::Vector<double, VOutputDimensions>;
      using NullPointType = OutputPointType;

      /** The transform model (not counted); for a lazy kernel the first call
       *  generates it. */
      virtual TransformType *getTransformModel() const = 0;
      /** Whether the model exists; never generates. */
      virtual bool transformExists() const = 0;

      /** The model's class name, "Unkown" while there is no model. */
      virtual std::string getModelName() const
      {
        if (!this->transformExists())
          return "Unkown";
        const TransformType *model = this->getTransformModel();
        return model ? model->GetNameOfClass() : "Unkown";
      }

      /** For a matrix-and-offset, translation or identity model: out = matrix ×
       *  in + offset, and true. False (outputs unchanged) for other models or
       *  no model; a lazy kernel is not generated for this. */
      virtual bool getAffineMatrixDecomposition(MatrixType &matrix, OffsetType &offset) const
      {
        if (!this->transformExists())
          return false;
        const TransformType *model = this->getTransformModel();
        if (!model)
          return false;

        using MatrixOffsetType = ::itk::MatrixOffsetTransformBase<double, VInputDimensions, VOutputDimensions>;
        if (const auto *matrixOffset = dynamic_cast<const MatrixOffsetType *>(model))
        {
          matrix = matrixOffset->GetMatrix();
          offset = matrixOffset->GetOffset();
          return true;
        }
        if constexpr (VInputDimensions == VOutputDimensions)
        {
          if (const auto *translation =
                dynamic_cast<const ::itk::TranslationTransform<double, VInputDimensions> *>(model))
          {
            matrix.SetIdentity();
            offset = translation->GetOffset();
            return true;
          }
          if (dynamic_cast<const ::itk::IdentityTransform<double, VInputDimensions> *>(model))
          {
            matrix.SetIdentity();
            offset.Fill(0.0);
            return true;
          }
        }
        return false;
      }

      virtual NullPointType getNullPoint() const = 0;
      virtual bool usesNullPoint() const = 0;

      /** True when the model exists or could be made to exist. */
      virtual bool checkAndPrepareTransform() const = 0;

      void precomputeKernel() const override
      {
        if (!this->checkAndPrepareTransform())
          cvnExceptionInstanceMacro(ExceptionObject, "Error. Cannot precompute kernel/field.");
      }

      /** Maps through the model; false when the result is the null point. */
      bool doMapPoint(const InputPointType &inPoint, OutputPointType &outPoint) const override
      {
        if (!this->checkAndPrepareTransform())
          cvnExceptionInstanceMacro(ExceptionObject,
                                    "Error. Transform is not ready and cannot be prepared. Unable to map point.");
        outPoint = this->getTransformModel()->TransformPoint(inPoint);
        if (this->usesNullPoint() && isSamePoint(outPoint, this->getNullPoint()))
          return false;
        return true;
      }

    protected:
      RegistrationKernel() = default;
      ~RegistrationKernel() override = default;

      /** Prints the model as "Transform : " and the null point lines. */
      void printTransformAndNullPoint(std::ostream &os, ::itk::Indent indent, const TransformType *model) const
      {
        if (model)
        {
          os << indent << "Transform : " << std::endl;
          model->Print(os, 0);
          os << std::endl;
        }
        else
          os << indent << "Transform : NULL" << std::endl;
        os << indent << "Use null vector: " << this->usesNullPoint() << std::endl;
        os << indent << "Null vector: " << this->getNullPoint() << std::endl;
      }

    private:
      RegistrationKernel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
