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
   *  A volume is a b0 volume when its gradient direction is exactly (0, 0, 0):
   *  the direction's length encodes the b-value, so no threshold is applied.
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

  protected:
    B0ImageExtractionImageFilter();
    ~B0ImageExtractionImageFilter() override = default;

    void GenerateData() override;

    typename GradientDirectionContainerType::Pointer m_Directions;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkB0ImageExtractionImageFilter.hxx"
#endif

#endif
