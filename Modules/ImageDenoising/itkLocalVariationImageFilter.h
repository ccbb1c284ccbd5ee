#ifndef itkLocalVariationImageFilter_h
#define itkLocalVariationImageFilter_h

#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class LocalVariationImageFilter
   *  \brief The local variation of a scalar image:
   *  LV(c) = sqrt(sum over the six face neighbours n of (u(n) - u(c))^2 + 0.0001),
   *  so at least 0.01 (a flat neighbourhood). Outside the image the nearest
   *  pixel inside stands in (zero-flux Neumann boundary).
   *
   *  The differences are formed without wrapping (every difference of two
   *  16-bit values is exact); each square is added in double and the running
   *  sum is held as float. Classic multithreading: each work unit computes its
   *  own piece of the output and reports progress (100 updates); a set abort
   *  flag ends the pass with itk::ProcessAborted.
   */
  template <class TInputImage, class TOutputImage>
  class ITK_TEMPLATE_EXPORT LocalVariationImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(LocalVariationImageFilter);

    using Self = LocalVariationImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(LocalVariationImageFilter, ImageToImageFilter);

    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

  protected:
    LocalVariationImageFilter() { this->DynamicMultiThreadingOff(); }
    ~LocalVariationImageFilter() override = default;

    /** The requested region grown by one voxel and cropped to the image. */
    void GenerateInputRequestedRegion() override;
    void ThreadedGenerateData(const OutputImageRegionType &region, ThreadIdType threadId) override;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkLocalVariationImageFilter.hxx"
#endif

#endif
