/*
 * Computes an ADC map from a DWI. BeforeThreadedGenerateData checks the settings and builds the
 * b-value tables once; the threaded part only reads them. DynamicThreadedGenerateData then runs
 * either FitAdc or LogAverageAdc on each voxel and stores the accepted results.
 */
#ifndef itkAdcImageFilter_hxx
#define itkAdcImageFilter_hxx

#include "itkAdcImageFilter.h"

#include "vornBValueShells.h"
#include "vornException.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <vnl/algo/vnl_levenberg_marquardt.h>

#include <cmath>

namespace itk
{
  template <class TInputPixelType, class TOutputPixelType>
  void AdcImageFilter<TInputPixelType, TOutputPixelType>::adcLeastSquaresFunction::f(const vnl_vector<double> &x,
                                                                                     vnl_vector<double> &fx)
  {
    // The minimiser works on the sum of squares, so dropping the sign leaves the cost unchanged.
    // With S0 = 1000, b = 1000 and x = 0.001 the model gives about 368, so a measurement of 400
    // leaves a residual of about 32.
    for (unsigned int i = 0; i < get_number_of_residuals(); ++i)
      fx[i] = std::abs(measurements[i] - S0 * std::exp(-bValues[i] * x[0]));
  }

  template <class TInputPixelType, class TOutputPixelType>
  void AdcImageFilter<TInputPixelType, TOutputPixelType>::BeforeThreadedGenerateData()
  {
    // Voxels whose result is rejected are never written later, so their zero comes from here.
    this->GetOutput()->FillBuffer(0.0);

    if (m_GradientDirections.IsNull())
      vornThrow() << "Gradient directions missing: set them with SetGradientDirections before the update.";
    const unsigned int channels = this->GetInput()->GetNumberOfComponentsPerPixel();
    if (m_GradientDirections->Size() != channels)
      vornThrow() << "The gradient container holds " << m_GradientDirections->Size() << " directions but the DWI has "
                  << channels << " channels.";
    // Written as a negation so that NaN is rejected too.
    if (!(m_BValue > 0))
      vornThrow() << "The reference b-value must be positive (it is " << m_BValue << ").";

    m_BValueList.set_size(channels);
    unsigned int weighted = 0;
    for (unsigned int i = 0; i < channels; ++i)
    {
      m_BValueList[i] = vorn::BValueOfDirection(m_GradientDirections->ElementAt(i), m_BValue);
      if (!vorn::IsBaselineBValue(m_BValueList[i]))
        ++weighted;
    }
    // Packs the weighted b-values in volume order: a baseline, 1000, a baseline and 2000 give
    // {1000, 2000}. FitAdc packs its measurements in the same order, so entry k of both belongs to
    // the same volume.
    m_WeightedBValues.set_size(weighted);
    for (unsigned int i = 0, k = 0; i < channels; ++i)
      if (!vorn::IsBaselineBValue(m_BValueList[i]))
        m_WeightedBValues[k++] = m_BValueList[i];

    // Without a volume of either kind every voxel would be a silent zero.
    if (weighted == channels)
      vornThrow() << "Unweighted (b=0 s/mm²) image volume missing!";
    if (weighted == 0)
      vornThrow() << "Diffusion-weighted image volume missing: the ADC needs at least one volume with b > "
                  << vorn::ZeroBValueThreshold << " s/mm².";
  }

  template <class TInputPixelType, class TOutputPixelType>
  double
  AdcImageFilter<TInputPixelType, TOutputPixelType>::FitAdc(const typename InputImageType::PixelType &signal) const
  {
    const unsigned int channels = m_BValueList.size();
    vnl_vector<double> measurements(m_WeightedBValues.size());
    double s0 = 0;
    for (unsigned int i = 0, k = 0; i < channels; ++i)
    {
      if (!vorn::IsBaselineBValue(m_BValueList[i]))
        measurements[k++] = signal[i];
      else
        s0 += signal[i];
    }
    // The divisor is the number of baselines, which is not zero because the setup throws when
    // every volume is weighted.
    s0 /= channels - m_WeightedBValues.size();

    adcLeastSquaresFunction function(m_WeightedBValues.size());
    function.set_measurements(measurements);
    function.set_bvalues(m_WeightedBValues);
    function.set_S0(s0);
    vnl_levenberg_marquardt minimizer(function);
    // At ADC = 0 the model equals s0 at every b-value. Only the ADC is varied; s0 stays fixed
    // during the fit.
    vnl_vector<double> x(1, 0.0);
    minimizer.minimize_without_gradient(x);
    return x[0];
  }

  template <class TInputPixelType, class TOutputPixelType>
  double AdcImageFilter<TInputPixelType, TOutputPixelType>::LogAverageAdc(
      const typename InputImageType::PixelType &signal) const
  {
    const unsigned int channels = m_BValueList.size();
    double s0 = 0;
    unsigned int unweighted = 0;
    // Samples of zero or less are left out of both the sum and the count, so they do not pull the
    // mean down.
    for (unsigned int i = 0; i < channels; ++i)
      if (vorn::IsBaselineBValue(m_BValueList[i]) && signal[i] > 0)
      {
        s0 += signal[i];
        ++unweighted;
      }
    // Baselines exist, but in this voxel none may be positive; returning here avoids a division by
    // zero.
    if (unweighted == 0)
      return 0;
    s0 /= unweighted;
    if (s0 <= 0)
      return 0;

    double adc = 0;
    unsigned int used = 0;
    for (unsigned int i = 0; i < channels; ++i)
      if (!vorn::IsBaselineBValue(m_BValueList[i]) && signal[i] > 0)
      {
        // With s0 = 1000, b = 1000 and a signal of 500 this adds ln(2) / 1000, about 0.00069. A
        // signal above s0 adds a negative term, which is kept.
        adc += -std::log(signal[i] / s0) / m_BValueList[i];
        ++used;
      }
    return used == 0 ? 0 : adc / used;
  }

  template <class TInputPixelType, class TOutputPixelType>
  void
  AdcImageFilter<TInputPixelType, TOutputPixelType>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    // Both iterators cover the same region and advance together, so each result lands on the voxel
    // it was computed from.
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    for (; !out.IsAtEnd(); ++out, ++in)
    {
      const typename InputImageType::PixelType signal = in.Get();
      const double adc = m_FitSignal ? FitAdc(signal) : LogAverageAdc(signal);
      // There is no lower limit, so negative values are stored as they are.
      if (!std::isnan(adc) && adc < 1000)
        out.Set(static_cast<TOutputPixelType>(adc));
    }
  }
} // namespace itk

#endif
