#ifndef itkOdfToRgbImageFilter_h
#define itkOdfToRgbImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>

namespace itk
{
  /** RGBA display colour of a 252-direction ODF image: |direction of the
   *  largest value| as red, green, blue, weighted by the generalized FA, which
   *  is also alpha. Runs in the calling thread. */
  template <class TInputImage = Image<Vector<float, 252>, 3>, class TOutputImage = Image<RGBAPixel<unsigned char>, 3>>
  class OdfToRgbImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    using Self = OdfToRgbImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(OdfToRgbImageFilter, ImageToImageFilter);

  protected:
    OdfToRgbImageFilter() = default;
    ~OdfToRgbImageFilter() override = default;

    void GenerateData() override;
  };

  extern template class OdfToRgbImageFilter<Image<Vector<float, 252>, 3>, Image<RGBAPixel<unsigned char>, 3>>;
} // namespace itk

#endif
