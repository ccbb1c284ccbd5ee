/*
 * Warps points through a dense displacement field and presents that field to ITK's registration
 * framework as a transform with parameters. SetDisplacementField is the hub: it hands the image to
 * the interpolator, ties the parameter array to the pixel buffer and has the fixed parameters
 * rewritten; SetFixedParameters builds a blank field and goes through it too. TransformPoint then
 * reads the field by way of the interpolator, so it needs both to be set, and settles whether a
 * point is null. Field and interpolator may be set in either order, since each setter connects the
 * pair when the other half is present.
 */
#ifndef itkGenericVectorFieldTransform_h
#define itkGenericVectorFieldTransform_h

#include <limits>

#include "itkImage.h"
#include "itkImageVectorOptimizerParametersHelper.h"
#include "itkTransform.h"
#include "itkVector.h"
#include "itkVectorInterpolateImageFunction.h"
#include "itkVectorLinearInterpolateImageFunction.h"

namespace itk
{
  /** A transform defined by a dense displacement field: a point maps to itself
   *  plus the displacement interpolated from the field at that point.
   *
   *  The parameters are a live view of the field's pixel buffer (x, y, z of
   *  pixel 0, then pixel 1, ...): writing them writes the field. The 18 fixed
   *  parameters describe the field's grid: size, origin, spacing, direction
   *  row by row (the region always starts at index 0).
   *
   *  Beyond a plain displacement field transform it carries a null point, the
   *  mark of a point without a mapping: points outside the field map to it
   *  when UseNullPoint is on (else to themselves), and an interpolated
   *  displacement equal to it in all three coordinates maps to it whatever the
   *  flag says (how null vectors of a null-aware interpolator reach callers).
   *
   *  Only TransformPoint is implemented; every vector, covariant vector and
   *  Jacobian operation raises. There is no analytic inverse. */
  template <class TScalarType, unsigned int NInputDimensions, unsigned int NOutputDimensions>
  class GenericVectorFieldTransform : public Transform<TScalarType, NInputDimensions, NOutputDimensions>
  {
  public:
    using Self = GenericVectorFieldTransform;
    using Superclass = Transform<TScalarType, NInputDimensions, NOutputDimensions>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    // Outside code creates instances through New(), as the constructor is protected and copying is
    // deleted; they are reference counted, so hold them in a Pointer.
    itkNewMacro(Self);
    itkTypeMacro(GenericVectorFieldTransform, Transform);

    static constexpr unsigned int InputDimension = NInputDimensions;
    static constexpr unsigned int OutputDimension = NOutputDimensions;

    using typename Superclass::ScalarType;
    using typename Superclass::ParametersType;
    using typename Superclass::ParametersValueType;
    using typename Superclass::FixedParametersType;
    using typename Superclass::FixedParametersValueType;
    using typename Superclass::NumberOfParametersType;
    using typename Superclass::DerivativeType;
    using typename Superclass::JacobianType;
    using typename Superclass::InputPointType;
    using typename Superclass::OutputPointType;
    using typename Superclass::InputVectorType;
    using typename Superclass::OutputVectorType;
    using typename Superclass::InputVnlVectorType;
    using typename Superclass::OutputVnlVectorType;
    using typename Superclass::InputCovariantVectorType;
    using typename Superclass::OutputCovariantVectorType;
    using typename Superclass::InputVectorPixelType;
    using typename Superclass::OutputVectorPixelType;
    using typename Superclass::InverseTransformBasePointer;
    using typename Superclass::TransformCategoryEnum;

    using DisplacementType = Vector<ScalarType, NOutputDimensions>;
    using GenericVectorFieldType = Image<DisplacementType, NInputDimensions>;
    using GenericVectorFieldPointer = typename GenericVectorFieldType::Pointer;
    using GenericVectorFieldConstPointer = typename GenericVectorFieldType::ConstPointer;
    using IndexType = typename GenericVectorFieldType::IndexType;
    using InterpolatorType = VectorInterpolateImageFunction<GenericVectorFieldType, ScalarType>;
    using InterpolatorPointer = typename InterpolatorType::Pointer;
    using DefaultInterpolatorType = VectorLinearInterpolateImageFunction<GenericVectorFieldType, ScalarType>;
    using OptimizerParametersHelperType =
      ImageVectorOptimizerParametersHelper<ScalarType, NOutputDimensions, NInputDimensions>;
    using NullPointType = OutputPointType;

    // Four blocks in a row: size, origin and spacing with N values each, then N * N for the
    // direction. For N = 3 that is 3 + 3 + 3 + 9 = 18, with the blocks starting at 0, 3, 6 and 9.
    static constexpr unsigned int NumberOfFixedParameters =
      NInputDimensions + NInputDimensions + NInputDimensions + NInputDimensions * NInputDimensions;

    // The point-taking forms stay the base's (they raise through the
    // position Jacobian).
    using Superclass::TransformVector;
    using Superclass::TransformCovariantVector;
    using Superclass::ComputeJacobianWithRespectToPosition;
    using Superclass::ComputeInverseJacobianWithRespectToPosition;

    /** A different field: referenced, the transform modified, its time kept
     *  as DisplacementFieldSetTime, handed to the interpolator, the parameters
     *  pointed at its buffer. Always: the fixed parameters from the field (a
     *  null field keeps the previous fixed parameters). */
    virtual void SetDisplacementField(GenericVectorFieldType *field)
    {
      // The comparison is by pointer, so passing the field already held skips this block: the
      // modified time stays and the parameter array is not tied again.
      if (m_DisplacementField != field)
      {
        m_DisplacementField = field;
        this->Modified();
        // Read after Modified() so that it equals the transform's new modified time; read earlier,
        // it would record the previous change.
        m_DisplacementFieldSetTime = this->GetMTime();
        if (m_Interpolator.IsNotNull() && m_DisplacementField.IsNotNull())
          m_Interpolator->SetInputImage(m_DisplacementField);
        // The helper installed by the constructor makes the array refer to the image's pixels
        // without copying them. A 4 x 4 x 4 field of 3-vectors therefore shows 64 * 3 = 192
        // parameters.
        this->m_Parameters.SetParametersObject(m_DisplacementField);
      }
      // Runs for an unchanged pointer too, so a caller that altered the field's origin, spacing or
      // direction in place can pass it again to refresh the fixed parameters; that alone does not
      // mark the transform modified.
      if (m_DisplacementField.IsNotNull())
        this->SetFixedParametersFromGenericVectorField();
    }

    // Pixels written through a non-const pointer change the parameters and the results of
    // TransformPoint at once, yet leave the transform's modified time as it was; the writer must
    // call Modified() if others depend on that time.
    virtual GenericVectorFieldType *GetModifiableDisplacementField() { return m_DisplacementField.GetPointer(); }
    virtual const GenericVectorFieldType *GetDisplacementField() const { return m_DisplacementField.GetPointer(); }
    virtual GenericVectorFieldType *GetDisplacementField() { return m_DisplacementField.GetPointer(); }

    virtual void SetInterpolator(InterpolatorType *interpolator)
    {
      // An equal pointer changes nothing. Null is accepted and makes TransformPoint raise until
      // another interpolator is set.
      if (m_Interpolator != interpolator)
      {
        m_Interpolator = interpolator;
        this->Modified();
        if (m_DisplacementField.IsNotNull() && m_Interpolator.IsNotNull())
          m_Interpolator->SetInputImage(m_DisplacementField);
      }
    }

    virtual InterpolatorType *GetModifiableInterpolator() { return m_Interpolator.GetPointer(); }
    virtual const InterpolatorType *GetInterpolator() const { return m_Interpolator.GetPointer(); }
    virtual InterpolatorType *GetInterpolator() { return m_Interpolator.GetPointer(); }

    virtual ModifiedTimeType GetDisplacementFieldSetTime() const { return m_DisplacementFieldSetTime; }

    /** Stored, and the transform modified, only when a coordinate differs
     *  (exact comparison; a NaN coordinate always differs). */
    virtual void SetNullPoint(const NullPointType &point)
    {
      for (unsigned int i = 0; i < NOutputDimensions; ++i)
        if (!(m_NullPoint[i] == point[i]))
        {
          // The whole point is copied at the first difference, so going from (0, 0, 0) to (0, 5,
          // 7) stops at i = 1 and notifies once.
          m_NullPoint = point;
          this->Modified();
          return;
        }
    }
    virtual NullPointType GetNullPoint() const { return m_NullPoint; }

    virtual void SetUseNullPoint(bool use)
    {
      if (m_UseNullPoint != use)
      {
        m_UseNullPoint = use;
        this->Modified();
      }
    }
    virtual bool GetUseNullPoint() const { return m_UseNullPoint; }
    virtual void UseNullPointOn() { this->SetUseNullPoint(true); }
    virtual void UseNullPointOff() { this->SetUseNullPoint(false); }

    /** Rewrites the fixed parameters from the field: size of its largest
     *  region, origin, spacing, direction row by row. Needs a field. */
    virtual void SetFixedParametersFromGenericVectorField() const
    {
      if (m_DisplacementField.IsNull())
        itkExceptionMacro("Cannot derive the fixed parameters: no displacement field is set.");
      // Resized only when the length is off; the loop below overwrites every entry in place.
      if (this->m_FixedParameters.Size() != NumberOfFixedParameters)
        this->m_FixedParameters.SetSize(NumberOfFixedParameters);
      const auto size = m_DisplacementField->GetLargestPossibleRegion().GetSize();
      const auto origin = m_DisplacementField->GetOrigin();
      const auto spacing = m_DisplacementField->GetSpacing();
      const auto direction = m_DisplacementField->GetDirection();
      for (unsigned int i = 0; i < NInputDimensions; ++i)
      {
        this->m_FixedParameters[i] = static_cast<FixedParametersValueType>(size[i]);
        this->m_FixedParameters[NInputDimensions + i] = origin[i];
        this->m_FixedParameters[2 * NInputDimensions + i] = spacing[i];
        // Row i, column c of the direction lands at 3N + iN + c: for N = 3, direction[1][2] is at
        // 9 + 3 + 2 = 14. SetFixedParameters reads the same layout, so the two must change
        // together.
        for (unsigned int c = 0; c < NInputDimensions; ++c)
          this->m_FixedParameters[3 * NInputDimensions + i * NInputDimensions + c] = direction[i][c];
      }
    }

    void SetParameters(const ParametersType &parameters) override
    {
      // Passing the transform's own array means the values are already in place; this returns
      // before Modified(), so the modified time does not move.
      if (&parameters == &(this->m_Parameters))
        return;
      // The length is dictated by the current field, so a field has to be set before any non-empty
      // parameters are accepted.
      if (parameters.Size() != this->m_Parameters.Size())
        itkExceptionMacro("Input parameters size (" << parameters.Size() << ") does not match internal size ("
                                                    << this->m_Parameters.Size() << ").");
      // Element by element, so the values go through the array into the image buffer it refers to.
      for (NumberOfParametersType i = 0; i < parameters.Size(); ++i)
        this->m_Parameters[i] = parameters[i];
      this->Modified();
    }

    /** Exactly 18 values (else nothing changes): a new zero field on the
     *  described grid, sizes truncated toward zero. */
    void SetFixedParameters(const FixedParametersType &fixedParameters) override
    {
      if (fixedParameters.Size() != NumberOfFixedParameters)
        itkExceptionMacro("The fixed parameters are not the right size.");

      typename GenericVectorFieldType::SizeType size;
      typename GenericVectorFieldType::PointType origin;
      typename GenericVectorFieldType::SpacingType spacing;
      typename GenericVectorFieldType::DirectionType direction;
      // Everything is read into locals before SetDisplacementField rewrites m_FixedParameters,
      // because the argument may be that very array.
      for (unsigned int i = 0; i < NInputDimensions; ++i)
      {
        size[i] = static_cast<SizeValueType>(fixedParameters[i]);
        origin[i] = fixedParameters[NInputDimensions + i];
        spacing[i] = fixedParameters[2 * NInputDimensions + i];
        for (unsigned int c = 0; c < NInputDimensions; ++c)
          direction[i][c] = fixedParameters[3 * NInputDimensions + i * NInputDimensions + c];
      }

      // The field is built completely before the transform sees it: if allocation fails, the
      // exception leaves the present field and parameters untouched.
      GenericVectorFieldPointer field = GenericVectorFieldType::New();
      field->SetSpacing(spacing);
      field->SetOrigin(origin);
      field->SetDirection(direction);
      typename GenericVectorFieldType::RegionType region;
      region.SetSize(size);
      field->SetRegions(region);
      field->Allocate();
      // Allocate() does not set the pixels, so they are filled here. With linear interpolation,
      // zero displacements map inside points to themselves, unless the null point is itself all
      // zeros, which would make each of them null.
      DisplacementType zero;
      zero.Fill(0.0);
      field->FillBuffer(zero);
      // The new pointer differs from the held one, so this takes the full path: earlier
      // displacements are dropped and the fixed parameters are read back from the grid. A size
      // given as 63.9 comes back as 63.
      this->SetDisplacementField(field);
    }

    // Tells ITK's registration framework that the parameters act locally, each pixel's group
    // influencing only its surroundings.
    TransformCategoryEnum GetTransformCategory() const override { return TransformCategoryEnum::DisplacementField; }

    // One pixel's displacement is one local block: 3 values in 3-D, whatever the size of the grid.
    NumberOfParametersType GetNumberOfLocalParameters() const override { return NOutputDimensions; }

    /** No analytic inverse: field inversion is the framework's business. */
    InverseTransformBasePointer GetInverseTransform() const override { return nullptr; }

    // With the default null point, a point (10, 10, 10) where the field interpolates to (2, 0, -1)
    // goes to (12, 10, 9).
    OutputPointType TransformPoint(const InputPointType &point) const override
    {
      if (m_DisplacementField.IsNull())
        itkExceptionMacro("No displacement field is specified.");
      if (m_Interpolator.IsNull())
        itkExceptionMacro("No interpolator is specified.");

      // Has to come before the evaluation, since ITK interpolators leave bounds checking to their
      // caller.
      if (!m_Interpolator->IsInsideBuffer(point))
      {
        if (m_UseNullPoint)
          return m_NullPoint;
        // This copy and the sum at the end read point[i] for every output axis, so
        // NOutputDimensions must not exceed NInputDimensions.
        OutputPointType same;
        for (unsigned int i = 0; i < NOutputDimensions; ++i)
          same[i] = point[i];
        return same;
      }

      typename InterpolatorType::ContinuousIndexType index;
      m_DisplacementField->TransformPhysicalPointToContinuousIndex(point, index);
      const typename InterpolatorType::OutputType displacement = m_Interpolator->EvaluateAtContinuousIndex(index);

      // The comparison is exact, so the mark is recognised only if the interpolator returns it
      // unaltered, not blended with neighbours. One differing coordinate clears the flag, and a
      // NaN in the null point can never match.
      bool isNull = true;
      for (unsigned int i = 0; i < NOutputDimensions; ++i)
        if (!(displacement[i] == m_NullPoint[i]))
          isNull = false;
      // Tested before the sum: with a null point of (-1000, -1000, -1000), adding it to (10, 10,
      // 10) would give (-990, -990, -990), which callers could not recognise as null.
      if (isNull)
        return m_NullPoint;

      OutputPointType result;
      for (unsigned int i = 0; i < NOutputDimensions; ++i)
        result[i] = point[i] + displacement[i];
      return result;
    }

    // The displacement varies over space, so what happens to a vector depends on where it is
    // attached; the forms without a point have no answer to give.
    OutputVectorType TransformVector(const InputVectorType &) const override
    {
      itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
    }
    OutputVnlVectorType TransformVector(const InputVnlVectorType &) const override
    {
      itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
    }
    OutputVectorPixelType TransformVector(const InputVectorPixelType &) const override
    {
      itkExceptionMacro("TransformVector(Vector) unimplemented, use TransformVector(Vector,Point)");
    }
    OutputCovariantVectorType TransformCovariantVector(const InputCovariantVectorType &) const override
    {
      itkExceptionMacro(
        "TransformCovariantVector(CovariantVector) unimplemented, use TransformCovariantVector(CovariantVector,Point)");
    }
    OutputVectorPixelType TransformCovariantVector(const InputVectorPixelType &) const override
    {
      itkExceptionMacro(
        "TransformCovariantVector(CovariantVector) unimplemented, use TransformCovariantVector(CovariantVector,Point)");
    }

    // Pure virtual in ITK's Transform, so it must be defined for the class to be instantiable;
    // code that asks for parameter derivatives gets the exception.
    void ComputeJacobianWithRespectToParameters(const InputPointType &, JacobianType &) const override
    {
      itkExceptionMacro("ComputeJacobianWithRespectToParameters unimplemented");
    }
    // The index forms are extra overloads that name a pixel of the field instead of a physical
    // point.
    virtual void ComputeJacobianWithRespectToParameters(const IndexType &, JacobianType &) const
    {
      itkExceptionMacro("ComputeJacobianWithRespectToParameters unimplemented");
    }
    // Same signature as the base's legacy form, so it replaces it.
    virtual void ComputeJacobianWithRespectToPosition(const InputPointType &, JacobianType &) const
    {
      itkExceptionMacro("ComputeJacobianWithRespectToPosition unimplemented");
    }
    virtual void ComputeInverseJacobianWithRespectToPosition(const InputPointType &, JacobianType &) const
    {
      itkExceptionMacro("ComputeInverseJacobianWithRespectToPosition unimplemented");
    }
    virtual void ComputeJacobianWithRespectToPosition(const IndexType &, JacobianType &) const
    {
      itkExceptionMacro("ComputeJacobianWithRespectToPosition unimplemented");
    }
    // The arguments are ignored, the flag included, and the output matrix is left as passed.
    virtual void GetInverseJacobianOfForwardFieldWithRespectToPosition(const InputPointType &,
                                                                       JacobianType &,
                                                                       bool = false) const
    {
      itkExceptionMacro("GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented");
    }
    virtual void GetInverseJacobianOfForwardFieldWithRespectToPosition(const IndexType &,
                                                                       JacobianType &,
                                                                       bool = false) const
    {
      itkExceptionMacro("GetInverseJacobianOfForwardFieldWithRespectToPosition unimplemented");
    }

  protected:
    // Starts without a field and with zero parameters; the parameter count follows the field once
    // one is set.
    GenericVectorFieldTransform() : Superclass(0)
    {
      // The temporary smart pointer lives until the end of this statement, by which time
      // m_Interpolator holds its own reference.
      m_Interpolator = DefaultInterpolatorType::New().GetPointer();
      // The most negative finite value compares equal to itself, as the exact test in
      // TransformPoint needs, and lies far beyond any realistic displacement.
      m_NullPoint.Fill(std::numeric_limits<ScalarType>::lowest());
      this->m_FixedParameters.SetSize(NumberOfFixedParameters);
      this->m_FixedParameters.Fill(0.0);
      // m_Parameters owns the helper from here on.
      this->m_Parameters.SetHelper(new OptimizerParametersHelperType);
    }

    ~GenericVectorFieldTransform() override
    {
      // The interpolator is let go first, so the transform drops its own reference to the field
      // last.
      m_Interpolator = nullptr;
      m_DisplacementField = nullptr;
    }

    void PrintSelf(std::ostream &os, Indent indent) const override
    {
      // Goes straight to Object's printing, bypassing anything the transform levels in between
      // would add.
      Object::PrintSelf(os, indent);
      os << indent << "Interpolator: " << std::endl;
      os << indent << indent;
      if (m_Interpolator.IsNotNull())
        m_Interpolator->Print(os, 0);
      else
        os << "(null)";
      os << std::endl;
      os << indent << "UseNullPoint: " << m_UseNullPoint << std::endl;
      os << indent << "NullPoint: " << m_NullPoint << std::endl;
      if (m_DisplacementField.IsNotNull())
      {
        os << indent << "Displacement Field: " << std::endl;
        os << indent << indent;
        m_DisplacementField->Print(os, 0);
        os << std::endl;
      }
      else
        os << "Displacement field not set." << std::endl;
    }

  private:
    // Null until one is set; its pixel buffer is also what the parameter array refers to.
    GenericVectorFieldPointer m_DisplacementField;
    InterpolatorPointer m_Interpolator;
    // Modified time of the transform at its latest switch to a different field, null included; 0
    // before the first switch.
    ModifiedTimeType m_DisplacementFieldSetTime = 0;
    // Serves two roles: the output given for points without a mapping, and the displacement value
    // that marks such points inside the field.
    NullPointType m_NullPoint;
    // Matters only for points outside the field.
    bool m_UseNullPoint = false;

    // A member-wise copy would leave two transforms sharing one field and one interpolator.
    GenericVectorFieldTransform(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace itk

#endif
