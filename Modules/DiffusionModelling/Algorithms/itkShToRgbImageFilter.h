#ifndef itkShToRgbImageFilter_h
#define itkShToRgbImageFilter_h

#include "vornShConvention.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>
#include <vnl/vnl_matrix.h>

namespace itk
{
  /** RGBA display colour of an SH coefficient image of order ShOrder: the ODF
   *  on the 252 directions (in the convention set with SetShConvention,
   *  MRTRIX by default), coloured as OdfToRgbImageFilter does. Threaded.
   *  Instances exist for the orders 2, 4, ..., 12. */
  template <class TInputImage, int ShOrder, class TOutputImage = Image<RGBAPixel<unsigned char>, 3>>
  class ShToRgbImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    using Self = ShToRgbImageFilter;
    using Superclass = ImageToImageFilter<TInputImage, TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = TInputImage;
    using OutputImageType = TOutputImage;
    using OutputImageRegionType = typename OutputImageType::RegionType;
    using ConventionType = vorn::ShConvention::SH_CONVENTION;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(ShToRgbImageFilter, ImageToImageFilter);

    itkSetMacro(ShConvention, ConventionType);
    itkGetConstMacro(ShConvention, ConventionType);

  protected:
    ShToRgbImageFilter() = default;
    ~ShToRgbImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override { Superclass::PrintSelf(os, indent); }
    /** The basis depends only on the order and the convention: built once per run. */
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    ConventionType m_ShConvention = vorn::ShConvention::MRTRIX;
    vnl_matrix<float> m_ShBasis;
  };

  extern template class ShToRgbImageFilter<Image<Vector<float, 6>, 3>, 2>;
  extern template class ShToRgbImageFilter<Image<Vector<float, 15>, 3>, 4>;
  extern template class ShToRgbImageFilter<Image<Vector<float, 28>, 3>, 6>;
  extern template class ShToRgbImageFilter<Image<Vector<float, 45>, 3>, 8>;
  extern template class ShToRgbImageFilter<Image<Vector<float, 66>, 3>, 10>;
  extern template class ShToRgbImageFilter<Image<Vector<float, 91>, 3>, 12>;
} // namespace itk

#endif
