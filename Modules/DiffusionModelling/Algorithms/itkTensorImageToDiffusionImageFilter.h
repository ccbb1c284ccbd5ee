#ifndef itkTensorImageToDiffusionImageFilter_h
#define itkTensorImageToDiffusionImageFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class TensorImageToDiffusionImageFilter
   * Synthesises a DWI from a tensor image (mm²/s): component i of a voxel is S0·exp(−b·|gᵢ|²·ĝᵢᵀDĝᵢ), or 0 where
   * that quadratic form is negative; a zero-length direction gets S0.
   *
   * S0 comes from a baseline image made from the tensors themselves: their TensorToL2NormImageFilter norm rescaled
   * onto [BaselineMinimum, BaselineMaximum]. It is rebuilt whenever input 0 or the range changed since it was made;
   * a voxel whose norm is not finite gets baseline 0.
   *
   * An update throws itk::ExceptionObject when no gradient list is set, when it is empty, or when the b-value is
   * negative (the signal would exceed S0 and overflow the sample type).
   */
  template <class TInputScalarType, class TOutputScalarType>
  class TensorImageToDiffusionImageFilter
      : public ImageToImageFilter<Image<DiffusionTensor3D<TInputScalarType>, 3>, VectorImage<TOutputScalarType, 3>>
  {
  public:
    typedef TensorImageToDiffusionImageFilter Self;
    typedef ImageToImageFilter<Image<DiffusionTensor3D<TInputScalarType>, 3>, VectorImage<TOutputScalarType, 3>>
        Superclass;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TensorImageToDiffusionImageFilter, ImageToImageFilter);

    typedef DiffusionTensor3D<TInputScalarType> InputPixelType;
    typedef Image<InputPixelType, 3> InputImageType;
    typedef VectorImage<TOutputScalarType, 3> OutputImageType;
    typedef Image<TOutputScalarType, 3> BaselineImageType;
    typedef Image<float, 3> NormImageType;
    typedef vnl_vector_fixed<double, 3> GradientType;
    typedef VectorContainer<unsigned int, GradientType> GradientListType;
    typedef typename Superclass::OutputImageRegionType OutputImageRegionType;

    /** One direction per output component; its squared length scales the b-value. */
    void SetGradientList(const GradientListType *list)
    {
      m_GradientList = list;
      this->Modified();
    }

    /** b-value of a unit-length direction, in s/mm². Default 1; an update refuses a negative one. */
    void SetReferenceBValue(double bValue)
    {
      if (m_BValue != bValue)
      {
        m_BValue = bValue;
        this->Modified();
      }
    }

    itkSetMacro(BaselineMinimum, TOutputScalarType);
    itkSetMacro(BaselineMaximum, TOutputScalarType);

    /** Sets the output's vector length to the number of directions. */
    void UpdateOutputInformation() override;

  protected:
    TensorImageToDiffusionImageFilter() { this->SetNumberOfRequiredInputs(1); }
    ~TensorImageToDiffusionImageFilter() override = default;

    void GenerateInputRequestedRegion() override;
    /** The output is made in BeforeThreadedGenerateData. */
    void AllocateOutputs() override {}
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    void MakeBaselineImage(const InputImageType *input);

    typename GradientListType::ConstPointer m_GradientList;
    double m_BValue = 1.0;
    typename BaselineImageType::Pointer m_BaselineImage;
    TOutputScalarType m_BaselineMinimum = 0;
    TOutputScalarType m_BaselineMaximum = 10000;

    // What the baseline image was made from: a new input, a newer input or another range means a new baseline.
    const InputImageType *m_BaselineSource = nullptr;
    ModifiedTimeType m_BaselineSourceTime = 0;
    TOutputScalarType m_BaselineSourceMinimum = 0;
    TOutputScalarType m_BaselineSourceMaximum = 0;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class TensorImageToDiffusionImageFilter<float, short>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTensorImageToDiffusionImageFilter.hxx"
#endif

#endif
