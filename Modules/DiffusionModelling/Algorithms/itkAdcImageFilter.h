#ifndef itkAdcImageFilter_h
#define itkAdcImageFilter_h

#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_least_squares_function.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

namespace itk
{
  /** \class AdcImageFilter
   * Apparent diffusion coefficient per voxel of a DWI, in the inverse unit of the b-values.
   *
   * Baselines are the volumes whose b-value is at most vorn::ZeroBValueThreshold; every other volume is weighted at
   * its own b-value. Fit mode (default): S(b) = S0·exp(−b·ADC) fitted by Levenberg–Marquardt from ADC = 0 to the
   * weighted volumes, S0 being the mean of the baselines. Log-average mode: the mean of −ln(S/S0)/b over the
   * weighted volumes of positive signal, S0 being the mean positive signal of the baselines. A result is written only
   * when it is a number below 1000; other voxels stay 0.
   *
   * An update throws vorn::Exception when the gradient directions are missing or do not match the channels, when the
   * reference b-value is not positive, or when the DWI lacks an unweighted or a diffusion-weighted volume.
   */
  template <class TInputPixelType, class TOutputPixelType>
  class AdcImageFilter : public ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>>
  {
  public:
    typedef AdcImageFilter Self;
    typedef ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>> Superclass;
    typedef SmartPointer<Self> Pointer;
    typedef SmartPointer<const Self> ConstPointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(AdcImageFilter, ImageToImageFilter);

    typedef VectorImage<TInputPixelType, 3> InputImageType;
    typedef Image<TOutputPixelType, 3> OutputImageType;
    typedef vnl_vector_fixed<double, 3> GradientDirectionType;
    typedef VectorContainer<unsigned int, GradientDirectionType> GradientContainerType;
    typedef typename Superclass::OutputImageRegionType OutputImageRegionType;

    /** S0·exp(−b·x) against the diffusion-weighted signals; the residuals are absolute differences. */
    class adcLeastSquaresFunction : public vnl_least_squares_function
    {
    public:
      explicit adcLeastSquaresFunction(unsigned int numberOfMeasures)
          : vnl_least_squares_function(1, numberOfMeasures, no_gradient)
      {
      }

      void set_measurements(const vnl_vector<double> &m) { measurements = m; }
      void set_bvalues(const vnl_vector<double> &b) { bValues = b; }
      void set_S0(double s0) { S0 = s0; }

      void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;

      vnl_vector<double> measurements;
      vnl_vector<double> bValues;
      double S0 = 0;
    };

    itkSetMacro(FitSignal, bool);
    itkSetMacro(BValue, double);
    itkSetObjectMacro(GradientDirections, GradientContainerType);

  protected:
    AdcImageFilter() { this->SetNumberOfRequiredInputs(1); }
    ~AdcImageFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    double FitAdc(const typename InputImageType::PixelType &signal) const;
    double LogAverageAdc(const typename InputImageType::PixelType &signal) const;

    bool m_FitSignal = true;
    double m_BValue = 0;
    vnl_vector<double> m_BValueList;
    vnl_vector<double> m_WeightedBValues;
    typename GradientContainerType::Pointer m_GradientDirections;
  };

  // The instance in use, compiled once into libVornDiffusionModelling
  // (itkTensorFilterInstantiation.cpp).
  extern template class AdcImageFilter<short, double>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkAdcImageFilter.hxx"
#endif

#endif
