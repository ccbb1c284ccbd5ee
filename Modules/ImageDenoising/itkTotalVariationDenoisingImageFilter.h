#ifndef itkTotalVariationDenoisingImageFilter_h
#define itkTotalVariationDenoisingImageFilter_h

#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class TotalVariationDenoisingImageFilter
   *  \brief Total-variation denoising of a scalar image by a number of
   *  fixed-point steps (TotalVariationSingleIterationImageFilter), each with
   *  the input as the unfiltered image and `Lambda` as the weight of the data
   *  term. Every step writes "Iteration k/n" and a line end to standard output.
   *  No steps (0 or fewer iterations): the output is a copy of the input.
   *  The output has the input's geometry; every update recomputes all steps.
   */
  template <class TInputImage, class TOutputImage>
  class ITK_TEMPLATE_EXPORT TotalVariationDenoisingImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(TotalVariationDenoisingImageFilter);

    using Self = TotalVariationDenoisingImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TotalVariationDenoisingImageFilter, ImageToImageFilter);

    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;

    itkSetMacro(Lambda, double);
    itkGetConstMacro(Lambda, double);
    itkSetMacro(NumberOfIterations, int);
    itkGetConstMacro(NumberOfIterations, int);

  protected:
    TotalVariationDenoisingImageFilter() = default;
    ~TotalVariationDenoisingImageFilter() override = default;

    void GenerateData() override;

  private:
    double m_Lambda = 1.0;
    int m_NumberOfIterations = 0;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTotalVariationDenoisingImageFilter.hxx"
#endif

#endif
