#ifndef itkMergeDiffusionImagesFilter_h
#define itkMergeDiffusionImagesFilter_h

#include <itkImageSource.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** \class MergeDiffusionImagesFilter
   *  \brief Stacks the volumes of two or more DWIs on one voxel grid into one DWI.
   *
   *  Every direction is re-expressed relative to the largest input b-value by
   *  scaling its length, so each volume keeps its own effective b-value and
   *  inputs of different b-values become the shells of one multi-shell DWI.
   *  The inputs are handed over as lists, not as pipeline inputs.
   */
  template <class TScalarType>
  class MergeDiffusionImagesFilter : public ImageSource<VectorImage<TScalarType, 3>>
  {
  public:
    using Self = MergeDiffusionImagesFilter;
    using Superclass = ImageSource<VectorImage<TScalarType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(MergeDiffusionImagesFilter, ImageSource);

    using DwiImageType = VectorImage<TScalarType, 3>;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using DwiList = std::vector<typename DwiImageType::Pointer>;
    using GradientListType = std::vector<typename GradientDirectionContainerType::Pointer>;

    /** The DWIs to merge, in output order. */
    void SetInputImages(const DwiList &images) { m_InputImages = images; }
    /** One container per input; entry j is the direction of the input's volume j. */
    void SetInputGradientContainers(const GradientListType &containers) { m_InputGradientContainers = containers; }
    /** One b-value per input: the b-value a unit-length direction of that input stands for. */
    void SetInputBValues(const std::vector<double> &bValues) { m_InputBValues = bValues; }

    typename GradientDirectionContainerType::Pointer GetOutputGradientContainer() { return m_OutputGradientContainer; }
    double GetReferenceBValue() { return m_ReferenceBValue; }

  protected:
    MergeDiffusionImagesFilter();
    ~MergeDiffusionImagesFilter() override = default;

    void GenerateData() override;

    DwiList m_InputImages;
    GradientListType m_InputGradientContainers;
    std::vector<double> m_InputBValues;
    unsigned int m_NumberOfVolumes;
    typename GradientDirectionContainerType::Pointer m_OutputGradientContainer;
    double m_ReferenceBValue;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkMergeDiffusionImagesFilter.hxx"
#endif

#endif
