#ifndef itkB0ImageExtractionToSeparateImageFilter_h
#define itkB0ImageExtractionToSeparateImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class B0ImageExtractionToSeparateImageFilter
   *  \brief Stacks the b0 volumes of a DWI, unchanged, along the fourth axis of a 4-D image.
   *
   *  A volume is a b0 volume when its gradient direction is exactly (0, 0, 0)
   *  or, once the reference b-value is set, when its b-value counts as 0.
   *  The fourth axis has spacing 1 and origin 0 and is not rotated.
   */
  template <class TInputImagePixelType, class TOutputImagePixelType>
  class B0ImageExtractionToSeparateImageFilter
    : public ImageToImageFilter<VectorImage<TInputImagePixelType, 3>, Image<TOutputImagePixelType, 4>>
  {
  public:
    using Self = B0ImageExtractionToSeparateImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputImagePixelType, 3>, Image<TOutputImagePixelType, 4>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(B0ImageExtractionToSeparateImageFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;

    /** One direction per input channel; read, never changed. */
    void SetInputDirections(typename GradientDirectionContainerType::Pointer directions)
    {
      m_Directions = directions;
    }

    /** The DWI's reference b-value: with it, baselines stored at a small b-value count too. Default 0: only
     *  the zero vector is a b0 direction. */
    itkSetMacro(ReferenceBValue, double);
    itkGetConstMacro(ReferenceBValue, double);

  protected:
    B0ImageExtractionToSeparateImageFilter();
    ~B0ImageExtractionToSeparateImageFilter() override = default;

    /** The 4-D geometry depends on the b0 count: GenerateData sets it. */
    void GenerateOutputInformation() override {}
    void GenerateData() override;

    typename GradientDirectionContainerType::Pointer m_Directions;
    double m_ReferenceBValue = 0;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkB0ImageExtractionToSeparateImageFilter.hxx"
#endif

#endif
