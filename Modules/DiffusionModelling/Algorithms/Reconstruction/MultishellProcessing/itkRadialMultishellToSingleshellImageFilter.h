#ifndef itkRadialMultishellToSingleshellImageFilter_h
#define itkRadialMultishellToSingleshellImageFilter_h

#include "itkDWIVoxelFunctor.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector_fixed.h>

#include <map>
#include <vector>

namespace itk
{
  /** \class RadialMultishellToSingleshellImageFilter
   * Turns a DWI acquired on several shells into a DWI with one shell at the functor's target b-value. Each shell is
   * carried to the distinct directions of all shells by an SH fit of the highest order (up to 12) that its directions
   * support; per voxel and direction the functor then models the decay over the shells and predicts the signal at the
   * target b-value. Output channel 0 holds the mean baseline signal, channels 1..T the predictions for the target
   * directions (GetTargetDirections: the zero vector, then the T directions). Values outside the output type's range
   * are clamped, NaN becomes 0.
   *
   * The functor is the caller's and must stay alive during Update; it is called from several threads at once.
   * Without a b-value map the filter sorts the channels into shells by b = reference b-value * |g|^2, rounded to tens.
   */
  template <class TInputScalarType, class TOutputScalarType>
  class RadialMultishellToSingleshellImageFilter
      : public ImageToImageFilter<VectorImage<TInputScalarType, 3>, VectorImage<TOutputScalarType, 3>>
  {
  public:
    using Self = RadialMultishellToSingleshellImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputScalarType, 3>, VectorImage<TOutputScalarType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using BValueMap = std::map<unsigned int, std::vector<unsigned int>>;
    using ErrorImageType = Image<float, 3>;
    using FunctorType = DWIVoxelFunctor;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RadialMultishellToSingleshellImageFilter, ImageToImageFilter);

    /** One direction per input channel; its squared length is the channel's b-value over the reference b-value. */
    void SetGradientDirections(GradientDirectionContainerType *directions);

    /** b-value to the input channels acquired with it; key 0 lists the baseline channels. Used as it is. */
    void SetBValueMap(const BValueMap &map);

    /** Used only to sort the channels into shells when no b-value map is set. */
    void SetReferenceBValue(double bValue);

    /** The per-voxel model; not owned. */
    void SetFunctor(FunctorType *functor);

    /** The zero vector followed by the T target directions (normalised); valid after Update. */
    typename GradientDirectionContainerType::Pointer GetTargetDirections() const { return m_TargetDirections; }

  protected:
    RadialMultishellToSingleshellImageFilter();
    ~RadialMultishellToSingleshellImageFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

    /** The value stored for a prediction: truncated toward zero, clamped to the output type, NaN as 0. */
    static TOutputScalarType ToOutputValue(double value);

    typename GradientDirectionContainerType::Pointer m_TargetDirections;
    typename GradientDirectionContainerType::Pointer m_GradientDirections;
    BValueMap m_BValueMap;
    double m_ReferenceBValue = 0.0;
    std::vector<vnl_matrix<double>> m_ShellInterpolationMatrices;
    std::vector<unsigned int> m_TargetIndices;
    unsigned int m_NumberOfTargetDirections = 0;
    FunctorType *m_Functor = nullptr;
    typename ErrorImageType::Pointer m_ErrorImage;
    /** The map was derived from the directions rather than set by the caller: derive it again on the next run. */
    bool m_BValueMapDerived = false;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkRadialMultishellToSingleshellImageFilter.hxx"
#endif

#endif
