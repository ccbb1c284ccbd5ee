#ifndef itkRegularizedIVIMLocalVariationImageFilter_h
#define itkRegularizedIVIMLocalVariationImageFilter_h

#include "itkFaceNeighbourhood.h"

#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class RegularizedIVIMLocalVariationImageFilter
   *  \brief The local variation of D (component 1 of an (f, D, D*) image):
   *  sqrt(sum over the six face neighbours of (D_k - D)^2 + 0.0001), so at
   *  least 0.01. Outside the image the nearest voxel inside stands in.
   */
  template <class TInputImage, class TOutputImage>
  class RegularizedIVIMLocalVariationImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    using Self = RegularizedIVIMLocalVariationImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RegularizedIVIMLocalVariationImageFilter, ImageToImageFilter);

    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

  protected:
    RegularizedIVIMLocalVariationImageFilter() = default;
    ~RegularizedIVIMLocalVariationImageFilter() override = default;

    /** The requested region grown by one voxel and cropped to the image. */
    void GenerateInputRequestedRegion() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;
  };

} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkRegularizedIVIMLocalVariationImageFilter.hxx"
#endif

#endif
