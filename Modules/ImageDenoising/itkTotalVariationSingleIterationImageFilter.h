#ifndef itkTotalVariationSingleIterationImageFilter_h
#define itkTotalVariationSingleIterationImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class TotalVariationSingleIterationImageFilter
   *  \brief One fixed-point step of total-variation denoising.
   *
   *  With LV the local variation of the input u (LocalVariationImageFilter)
   *  and f the unfiltered image, each pixel c becomes
   *    w(n) = 1/LV(n) + 1/LV(c) for the six face neighbours n, S = sum w(n) + lambda,
   *    v = trunc(lambda / S * f(c)), then per neighbour (-z, -y, -x, +x, +y, +z)
   *    v = trunc(w(n) / S * u(n) + v), held in the output pixel type after every term.
   *  Outside the image the nearest pixel inside stands in. The unfiltered image
   *  must cover the input's largest possible region.
   *
   *  Classic multithreading: BeforeThreadedGenerateData computes the local
   *  variation with this filter's number of work units, then each work unit
   *  writes its own piece; progress is reported (100 updates a piece) and a
   *  set abort flag ends the pass with itk::ProcessAborted.
   */
  template <class TInputImage, class TOutputImage>
  class ITK_TEMPLATE_EXPORT TotalVariationSingleIterationImageFilter
    : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(TotalVariationSingleIterationImageFilter);

    using Self = TotalVariationSingleIterationImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TotalVariationSingleIterationImageFilter, ImageToImageFilter);

    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using LocalVariationImageType = Image<float, TInputImage::ImageDimension>;

    itkSetMacro(Lambda, double);
    itkGetConstMacro(Lambda, double);

    /** The image of the data term; a plain assignment (the filter is not marked modified). */
    void SetUnfilteredImage(TInputImage *image) { m_UnfilteredImage = image; }
    TInputImage *GetUnfilteredImage() const { return m_UnfilteredImage; }

    /** The local variation of the last run's input. */
    LocalVariationImageType *GetLocalVariation() const { return m_LocalVariation; }

  protected:
    TotalVariationSingleIterationImageFilter();
    ~TotalVariationSingleIterationImageFilter() override = default;

    /** The requested region grown by one voxel and cropped to the image. */
    void GenerateInputRequestedRegion() override;
    void BeforeThreadedGenerateData() override;
    void ThreadedGenerateData(const OutputImageRegionType &region, ThreadIdType threadId) override;

  private:
    typename LocalVariationImageType::Pointer m_LocalVariation;
    typename TInputImage::Pointer m_UnfilteredImage;
    double m_Lambda = 1.0;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTotalVariationSingleIterationImageFilter.hxx"
#endif

#endif
