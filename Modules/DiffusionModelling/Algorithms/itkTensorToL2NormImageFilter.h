#ifndef itkTensorToL2NormImageFilter_h
#define itkTensorToL2NormImageFilter_h

#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class TensorToL2NormImageFilter
   * Per-voxel tensor norm √(xx² + yy² + zz² + 2·xy·xz + 2·xz·yz + 2·xy·yz).
   *
   * The cross terms are products of two different off-diagonal components, not the squares of the Frobenius norm;
   * the value only shapes the synthetic baseline of TensorImageToDiffusionImageFilter. An all-zero tensor gives 0, a
   * negative sum gives NaN.
   */
  template <class TInputImage, class TOutputImage>
  class TensorToL2NormImageFilter : public ImageToImageFilter<TInputImage, TOutputImage>
  {
  public:
    typedef TensorToL2NormImageFilter Self;
    typedef ImageToImageFilter<TInputImage, TOutputImage> Superclass;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TensorToL2NormImageFilter, ImageToImageFilter);

    typedef typename Superclass::OutputImageRegionType OutputImageRegionType;

  protected:
    TensorToL2NormImageFilter() { this->SetNumberOfRequiredInputs(1); }
    ~TensorToL2NormImageFilter() override = default;

    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class TensorToL2NormImageFilter<Image<DiffusionTensor3D<float>, 3>, Image<float, 3>>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTensorToL2NormImageFilter.hxx"
#endif

#endif
