#ifndef itkDiffusionOdfGeneralizedFaImageFilter_h
#define itkDiffusionOdfGeneralizedFaImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>

namespace itk
{
  /** Reduces an ODF image to one scalar per voxel, chosen by the computation
   *  method code: GFA (plain or after min-max normalisation), fixed quantiles
   *  of the sorted values and their ratios, maximum, minimum, a log measure,
   *  standard deviation over maximum, the principal curvature around the
   *  maximum and a generalized GFA with integer exponents. Codes without a
   *  measure (4, and anything outside 0-13) give -1 everywhere.
   *
   *  Param1 and Param2 are read by codes 12 (angle window in degrees) and 13
   *  (exponents p and q, truncated to int) only; they default to 2.0 and 1.0,
   *  the display defaults. A flat ODF (all values equal, zero included) gives
   *  0 for the normalised GFA and the quantile ratios rather than 0/0.
   *
   *  Only <float, float, 252> exists. */
  template <class TOdfPixelType, class TGfaPixelType, int NrOdfDirections>
  class DiffusionOdfGeneralizedFaImageFilter
    : public ImageToImageFilter<Image<Vector<TOdfPixelType, NrOdfDirections>, 3>, Image<TGfaPixelType, 3>>
  {
  public:
    static_assert(NrOdfDirections > 239, "the quantiles are fixed positions among the sorted ODF values");

    enum ComputationMethod
    {
      GfaStandard = 0,
      QuantileRatioHigh = 1,
      QuantileHigh = 2,
      MaximumValue = 3,
      MinMaxNormalizedGfa = 5,
      LogSum = 6,
      ZeroValue = 7,
      QuantileLow = 8,
      MinimumValue = 9,
      QuantileRatioLow = 10,
      StdOverMax = 11,
      PrincipalCurvature = 12,
      GeneralizedGfa = 13
    };

    using InputImageType = Image<Vector<TOdfPixelType, NrOdfDirections>, 3>;
    using OutputImageType = Image<TGfaPixelType, 3>;
    using Self = DiffusionOdfGeneralizedFaImageFilter;
    using Superclass = ImageToImageFilter<InputImageType, OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename OutputImageType::RegionType;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionOdfGeneralizedFaImageFilter, ImageToImageFilter);

    itkGetConstMacro(ComputationMethod, int);
    itkSetMacro(ComputationMethod, int);
    itkGetConstMacro(Param1, double);
    itkSetMacro(Param1, double);
    itkGetConstMacro(Param2, double);
    itkSetMacro(Param2, double);

  protected:
    DiffusionOdfGeneralizedFaImageFilter() = default;
    ~DiffusionOdfGeneralizedFaImageFilter() override = default;

    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;

  private:
    /** The measure of one voxel's ODF for the current code. */
    double Compute(const TOdfPixelType *odf) const;

    int m_ComputationMethod = GfaStandard;
    double m_Param1 = 2.0;
    double m_Param2 = 1.0;
  };

  extern template class DiffusionOdfGeneralizedFaImageFilter<float, float, 252>;
} // namespace itk

#endif
