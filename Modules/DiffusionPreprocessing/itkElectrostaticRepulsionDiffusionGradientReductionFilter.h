#ifndef itkElectrostaticRepulsionDiffusionGradientReductionFilter_h
#define itkElectrostaticRepulsionDiffusionGradientReductionFilter_h

#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

#include <map>
#include <vector>

namespace itk
{
  /** \class ElectrostaticRepulsionDiffusionGradientReductionFilter
   *  \brief Keeps, per b-value shell, a requested number of volumes whose directions are spread evenly.
   *
   *  For every shell of the target b-value map the kept subset maximises the
   *  smallest angle between any two of its direction axes (a direction and its
   *  opposite are one axis), found by a randomised swap search; alternatively
   *  the first N volumes of each shell are kept. The output holds the kept
   *  volumes in ascending input order; GetOutputGradientDirectionContainer gives
   *  their directions. Shells not in the target map are dropped.
   */
  template <class TInputScalarType, class TOutputScalarType>
  class ElectrostaticRepulsionDiffusionGradientReductionFilter
    : public ImageToImageFilter<VectorImage<TInputScalarType, 3>, VectorImage<TOutputScalarType, 3>>
  {
  public:
    using Self = ElectrostaticRepulsionDiffusionGradientReductionFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputScalarType, 3>, VectorImage<TOutputScalarType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ElectrostaticRepulsionDiffusionGradientReductionFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using IndicesVector = std::vector<unsigned int>;
    using BValueMap = std::map<unsigned int, IndicesVector>;

    virtual typename GradientDirectionContainerType::Pointer GetInputGradientDirectionContainer()
    {
      return m_InputGradientDirectionContainer;
    }
    itkSetObjectMacro(InputGradientDirectionContainer, GradientDirectionContainerType);
    virtual typename GradientDirectionContainerType::Pointer GetOutputGradientDirectionContainer()
    {
      return m_OutputGradientDirectionContainer;
    }
    itkSetObjectMacro(OutputGradientDirectionContainer, GradientDirectionContainerType);
    itkSetMacro(KeepFirstN, bool);

    /** Wanted volumes per target shell, in ascending b-value order. A count not
     *  below its shell's size is lowered to that size by the run, for good. */
    void SetDesiredDirectionCounts(IndicesVector counts) { m_DesiredDirectionCounts = counts; }
    /** The input DWI's complete b-value map; kept for the caller, not used by the reduction. */
    void SetInputBValueMap(BValueMap map) { m_InputBValueMap = map; }
    /** The shells to reduce: b-value to the input volume indices of that shell. */
    void SetTargetBValueMap(BValueMap map) { m_TargetBValueMap = map; }

    /** Before a run, the output reports the sum of the requested counts; the run
     *  sets the number of volumes really kept. */
    void UpdateOutputInformation() override;

  protected:
    ElectrostaticRepulsionDiffusionGradientReductionFilter();
    ~ElectrostaticRepulsionDiffusionGradientReductionFilter() override = default;

    void GenerateData() override;

    /** Smallest angle, in radians, between the axes of two selected directions;
     *  2π with fewer than two selected. A zero direction makes 90° with all. */
    double ComputeMinimumAngle();

    typename GradientDirectionContainerType::Pointer m_OutputGradientDirectionContainer;
    typename GradientDirectionContainerType::Pointer m_InputGradientDirectionContainer;
    IndicesVector m_SelectedIndices;
    IndicesVector m_CandidateIndices;
    BValueMap m_InputBValueMap;
    BValueMap m_TargetBValueMap;
    bool m_KeepFirstN;
    IndicesVector m_DesiredDirectionCounts;

  private:
    /** Unit-length copies of the input directions, made once per run. */
    std::vector<GradientDirectionType> m_UnitDirections;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.hxx"
#endif

#endif
