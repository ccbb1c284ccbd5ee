#ifndef itkDftImageFilter_h
#define itkDftImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>

#include <complex>
#include <vector>

namespace itk
{
  /** The complex image of one simulated k-space slice: the two-dimensional
   *  DFT with the negative exponent, centred on the matrix centre c(n) =
   *  (n - 1) / 2 for odd n, n / 2 for even n in both domains, not normalised.
   *  The output has the input's regions and geometry.
   *
   *  By default the transform is computed by a mixed-radix FFT (any size);
   *  SetUseFft(false) selects the direct sum over all samples, which the FFT
   *  matches within float rounding. */
  template <class TScalar>
  class DftImageFilter : public ImageToImageFilter<Image<std::complex<TScalar>, 2>, Image<std::complex<TScalar>, 2>>
  {
  public:
    using Self = DftImageFilter;
    using ComplexImageType = Image<std::complex<TScalar>, 2>;
    using Superclass = ImageToImageFilter<ComplexImageType, ComplexImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(DftImageFilter, ImageToImageFilter);

    itkSetMacro(UseFft, bool);
    itkGetConstMacro(UseFft, bool);

  protected:
    DftImageFilter();
    ~DftImageFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    bool m_UseFft = true;
    /** The FFT path's whole result, in buffer order of the largest region. */
    std::vector<std::complex<double>> m_Transformed;
  };
} // namespace itk

#include "itkDftImageFilter.hxx"

#endif
