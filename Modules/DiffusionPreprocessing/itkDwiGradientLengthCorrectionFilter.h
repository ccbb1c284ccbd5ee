#ifndef itkDwiGradientLengthCorrectionFilter_h
#define itkDwiGradientLengthCorrectionFilter_h

#include <itkProcessObject.h>
#include <itkVectorContainer.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class DwiGradientLengthCorrectionFilter
   * Rounds the b-values of a DWI (reference b-value times the squared gradient length) to multiples of the rounding
   * value, halves upward, and writes them back as gradient lengths relative to the new reference b-value: the
   * smallest rounded b-value that is not a baseline. Volumes whose b-values differed only slightly then fall into one
   * shell; those rounded to a baseline by the toolkit's rule (b <= 20, vorn::IsBaselineBValue) get the zero vector.
   * Voxel data is not touched.
   *
   * Every Update recomputes; each run hands out a new output container.
   */
  class DwiGradientLengthCorrectionFilter : public ProcessObject
  {
  public:
    using Self = DwiGradientLengthCorrectionFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DwiGradientLengthCorrectionFilter, ProcessObject);

    virtual void SetRoundingValue(int value);
    virtual void SetReferenceBValue(double value);
    virtual void SetReferenceGradientDirectionContainer(SmartPointer<const GradientDirectionContainerType> directions);
    /** The container of the last successful run; null before the first. */
    virtual GradientDirectionContainerType::Pointer GetOutputGradientDirectionContainer() const
    {
      return m_OutputGradientDirectionContainer;
    }
    virtual double GetNewBValue() const { return m_NewBValue; }

    /** Runs GenerateData on every call. */
    void Update() override;

  protected:
    DwiGradientLengthCorrectionFilter() = default;
    ~DwiGradientLengthCorrectionFilter() override = default;

    /** Throws "Wrong initialization" without a reference b-value, a rounding value or directions. */
    void GenerateData() override;

  private:
    /** b-value of direction index i rounded to a multiple of the rounding value. */
    int RoundedBValue(unsigned int index) const;

    double m_NewBValue = 0.0;
    double m_ReferenceBValue = 0.0;
    int m_RoundingValue = 0;
    SmartPointer<const GradientDirectionContainerType> m_ReferenceGradientDirectionContainer;
    GradientDirectionContainerType::Pointer m_OutputGradientDirectionContainer;
  };
} // namespace itk

#endif
