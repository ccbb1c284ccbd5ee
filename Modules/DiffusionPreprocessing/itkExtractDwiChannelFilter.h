#ifndef itkExtractDwiChannelFilter_h
#define itkExtractDwiChannelFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorImage.h>

namespace itk
{
  /** \class ExtractDwiChannelFilter
   *  \brief Takes one volume (channel) of a DWI out as a scalar image of the same geometry.
   *
   *  A caller that extracts several channels may keep one filter and set a new
   *  index before each Update.
   */
  template <class TScalar>
  class ExtractDwiChannelFilter : public ImageToImageFilter<VectorImage<TScalar, 3>, Image<TScalar, 3>>
  {
  public:
    using Self = ExtractDwiChannelFilter;
    using Superclass = ImageToImageFilter<VectorImage<TScalar, 3>, Image<TScalar, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(ExtractDwiChannelFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

    /** 0-based index of the channel to extract; marks the filter modified only on change. */
    itkSetMacro(ChannelIndex, unsigned int);

  protected:
    ExtractDwiChannelFilter();
    ~ExtractDwiChannelFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;

    unsigned int m_ChannelIndex;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkExtractDwiChannelFilter.hxx"
#endif

#endif
