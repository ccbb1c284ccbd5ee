#ifndef itkB0ImageExtractionImageFilter_h
#define itkB0ImageExtractionImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class B0ImageExtractionImageFilter
   *  \brief Averages the b0 volumes of a DWI into one 3-D image.
   *
   *  A volume is a b0 volume when its gradient direction is exactly (0, 0, 0)
   *  or, once the reference b-value is set, when its b-value counts as 0 (a
   *  baseline stored at b = 5 or 15).
   *  The mean is truncated toward zero.
   */
  template <class TInputImagePixelType, class TOutputImagePixelType>
  class B0ImageExtractionImageFilter
    : public ImageToImageFilter<VectorImage<TInputImagePixelType, 3>, Image<TOutputImagePixelType, 3>>
  {
  public:
    using Self = B0ImageExtractionImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputImagePixelType, 3>, Image<TOutputImagePixelType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(B0ImageExtractionImageFilter, ImageToImageFilter);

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
    B0ImageExtractionImageFilter();
    ~B0ImageExtractionImageFilter() override = default;

    void GenerateData() override;

    typename GradientDirectionContainerType::Pointer m_Directions;
    double m_ReferenceBValue = 0;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkB0ImageExtractionImageFilter.hxx"
#endif

#endif
