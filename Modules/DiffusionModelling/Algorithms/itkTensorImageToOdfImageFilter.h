#ifndef itkTensorImageToOdfImageFilter_h
#define itkTensorImageToOdfImageFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>

namespace itk
{
  /** The ODF of a tensor: its quadratic form g^T D g in each of the 252 ODF
   *  directions, negative and NaN values set to 0, normalised to sum 1 (a voxel
   *  without a positive value stays all zero). Each update replaces the output
   *  object: fetch GetOutput() after Update(). Only <float, float> exists. */
  template <class TInputValue, class TOutputValue>
  class TensorImageToOdfImageFilter
    : public ImageToImageFilter<Image<DiffusionTensor3D<TInputValue>, 3>, Image<Vector<TOutputValue, 252>, 3>>
  {
  public:
    using InputImageType = Image<DiffusionTensor3D<TInputValue>, 3>;
    using OutputImageType = Image<Vector<TOutputValue, 252>, 3>;
    using Self = TensorImageToOdfImageFilter;
    using Superclass = ImageToImageFilter<InputImageType, OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename OutputImageType::RegionType;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(TensorImageToOdfImageFilter, ImageToImageFilter);

  protected:
    TensorImageToOdfImageFilter() = default;
    ~TensorImageToOdfImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override { Superclass::PrintSelf(os, indent); }
    /** The output is built anew in BeforeThreadedGenerateData. */
    void AllocateOutputs() override {}
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
  };

  extern template class TensorImageToOdfImageFilter<float, float>;
} // namespace itk

#endif
