#ifndef itkTensorDerivedMeasurementsFilter_h
#define itkTensorDerivedMeasurementsFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImageToImageFilter.h>

namespace itk
{
  /** \class TensorDerivedMeasurementsFilter
   * One scalar measure of every tensor of an image: FA, RA, AD, RD, CA, L2, L3 or MD (codes 0 to 7, default AD).
   *
   * FA and RA are ITK's formulas on the six components; the eigenvalue measures use ITK's single-precision eigen
   * analysis. The whole image is computed in one update, in blocks on ITK's threads (the values do not depend on
   * their number), and the output takes the input's geometry.
   * An update with a code outside 0-7 throws itk::ExceptionObject before the output is touched.
   */
  template <class TPixel>
  class TensorDerivedMeasurementsFilter
      : public ImageToImageFilter<Image<DiffusionTensor3D<TPixel>, 3>, Image<TPixel, 3>>
  {
  public:
    typedef TensorDerivedMeasurementsFilter Self;
    typedef ImageToImageFilter<Image<DiffusionTensor3D<TPixel>, 3>, Image<TPixel, 3>> Superclass;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(TensorDerivedMeasurementsFilter, ImageToImageFilter);

    typedef DiffusionTensor3D<TPixel> TensorType;
    typedef Image<TensorType, 3> TensorImageType;
    typedef Image<TPixel, 3> OutputImageType;

    // A fixed underlying type keeps any int code a valid value, so that an unknown code can be refused.
    enum Measure : int
    {
      FA = 0, // fractional anisotropy
      RA = 1, // relative anisotropy
      AD = 2, // axial diffusivity, the largest eigenvalue
      RD = 3, // radial diffusivity, the mean of the two smaller eigenvalues
      CA = 4, // 1 - RD / AD
      L2 = 5, // middle eigenvalue
      L3 = 6, // smallest eigenvalue
      MD = 7  // mean diffusivity
    };

    itkSetEnumMacro(Measure, Measure);

  protected:
    TensorDerivedMeasurementsFilter() { this->SetNumberOfRequiredInputs(1); }
    ~TensorDerivedMeasurementsFilter() override = default;

    void GenerateInputRequestedRegion() override;
    void EnlargeOutputRequestedRegion(DataObject *output) override;
    void GenerateData() override;

  private:
    Measure m_Measure = AD;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorDerivedMeasurementsFilter.cpp).
  extern template class TensorDerivedMeasurementsFilter<float>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTensorDerivedMeasurementsFilter.hxx"
#endif

#endif
