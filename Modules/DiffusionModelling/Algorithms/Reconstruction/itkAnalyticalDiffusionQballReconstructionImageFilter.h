#ifndef itkAnalyticalDiffusionQballReconstructionImageFilter_h
#define itkAnalyticalDiffusionQballReconstructionImageFilter_h

#include "vornQballHelperFunctions.h"

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkNumericTraits.h>
#include <itkVector.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>

#include <vector>

namespace itk
{
  /** Q-ball reconstruction of a single-shell DWI by a regularised least-squares
   *  fit of even-order real spherical harmonics (order NOrderL) to the signal,
   *  followed by the coefficient transform of the chosen normalisation method
   *  (Funk-Radon, constant solid angle or none). Output 0 holds the ODF on the
   *  NrOdfDirections fixed ODF directions; the SH coefficients, the mean b0 and
   *  the ODF sum minus one per voxel come from GetCoefficientImage(),
   *  GetB0Image() and GetOdfSumImage() after Update().
   *
   *  Call SetBValue before SetGradientImage: the baseline/diffusion-weighted
   *  split (a volume is a baseline when |g|^2 * b is at most vorn::ZeroBValueThreshold) is made there, once.
   *  The normalisation method defaults to SolidAngle, the method the Q-ball app
   *  always runs. Lambda is never changed by the filter, so repeated updates
   *  with the same settings give the same result.
   *
   *  The first SH coefficient of every method is raised by 1/(2 sqrt(pi)); the
   *  ODF of methods 0 to 5 is computed without that constant (the simulation
   *  relies on the raised coefficients of RawSignal).
   *
   *  Instances exist for <short, short, float, L, 252>, L = 2, 4, ..., 12. */
  template <class TReferenceImagePixelType,
            class TGradientImagePixelType,
            class TOdfPixelType,
            int NOrderL,
            int NrOdfDirections>
  class AnalyticalDiffusionQballReconstructionImageFilter
    : public ImageToImageFilter<Image<TReferenceImagePixelType, 3>, Image<Vector<TOdfPixelType, NrOdfDirections>, 3>>
  {
  public:
    /** Method codes; callers pass the number. */
    enum Normalization
    {
      Standard = 0,
      LogB0PerBValue = 1,
      DivideByB0 = 2,
      NoNormalization = 3,
      AdcProfile = 4,
      RawSignal = 5,
      SolidAngle = 6,
      NonNegativeSolidAngle = 7
    };

    static constexpr unsigned int NumberOfShCoefficients = (NOrderL + 1) * (NOrderL + 2) / 2;

    using ReferencePixelType = TReferenceImagePixelType;
    using GradientPixelType = TGradientImagePixelType;
    using OdfPixelType = Vector<TOdfPixelType, NrOdfDirections>;
    using OdfImageType = Image<OdfPixelType, 3>;
    using OutputImageType = OdfImageType;
    using GradientImagesType = VectorImage<TGradientImagePixelType, 3>;
    using BZeroImageType = Image<float, 3>;
    using CoefficientPixelType = Vector<float, NumberOfShCoefficients>;
    using CoefficientImageType = Image<CoefficientPixelType, 3>;
    using GradientDirectionContainerType = vorn::GradientDirectionsContainerType;
    using GradientDirectionType = vorn::GradientDirectionType;

    using Self = AnalyticalDiffusionQballReconstructionImageFilter;
    using Superclass = ImageToImageFilter<Image<TReferenceImagePixelType, 3>, OdfImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using OutputImageRegionType = typename OdfImageType::RegionType;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(AnalyticalDiffusionQballReconstructionImageFilter, ImageToImageFilter);

    /** Copies the directions (the caller's container is untouched), splits the
     *  volumes into baselines and diffusion-weighted ones, stores the latter at
     *  unit length and makes the DWI input 0. Throws vorn::Exception when no
     *  b-value was set, itk::ExceptionObject for a non-finite direction, no
     *  baseline or a direction count that differs from the DWI's component
     *  count; the filter is then left exactly as it was. */
    void SetGradientImage(const GradientDirectionContainerType *directions, const GradientImagesType *dwi);

    /** Input 0; null when none is set. */
    virtual const GradientImagesType *GetGradientImage() const;

    /** Direction i of the fit (unit length, volume order, repeated when the
     *  fit doubles the directions). Throws when i is not below their count. */
    virtual GradientDirectionType GetGradientDirection(unsigned int i) const;

    itkSetMacro(Threshold, ReferencePixelType);
    itkGetConstMacro(Threshold, ReferencePixelType);
    itkSetMacro(NormalizationMethod, Normalization);
    itkGetConstMacro(NormalizationMethod, Normalization);
    itkSetMacro(BValue, float);
    itkSetMacro(Lambda, double);
    itkGetConstMacro(Lambda, double);
    /** Whether the sampled ODFs (the output image) and the ODF-sum image are
     *  made; default true. When false, the output keeps its grid but holds no
     *  pixels (an empty buffered region) and GetOdfSumImage() is null: the
     *  coefficients, the baseline image and the time and memory of an
     *  NrOdfDirections-vector per voxel are all the caller pays for. */
    itkSetMacro(ComputeOdfs, bool);
    itkGetConstMacro(ComputeOdfs, bool);

    typename BZeroImageType::Pointer GetB0Image() { return m_B0Image; }
    typename BZeroImageType::Pointer GetOdfSumImage() { return m_OdfSumImage; }
    typename CoefficientImageType::Pointer GetCoefficientImage() { return m_CoefficientImage; }

  protected:
    AnalyticalDiffusionQballReconstructionImageFilter() = default;
    ~AnalyticalDiffusionQballReconstructionImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override;
    void AllocateOutputs() override;
    /** The set-up, then the voxel rows handed out one at a time to whichever
     *  thread is idle: the voxels above the baseline threshold may fill only a
     *  few slices. */
    void GenerateData() override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    /** The voxels of region, as one work unit. */
    void ReconstructRegion(const OutputImageRegionType &region);

    void BuildReconstructionMatrices();
    /** In place on the n fit samples of one voxel. */
    void NormalizeSignal(float *v, unsigned int n, int b0) const;
    void NormalizeOdf(OdfPixelType &odf, int b0) const;

  private:
    void CheckEnoughDirections() const;

    vnl_matrix<float> m_OdfReconstructionMatrix;
    vnl_matrix<float> m_CoefficientReconstructionMatrix;
    vnl_matrix<float> m_OdfShBasisMatrix;
    /** The three matrices above transposed, as the voxel loop multiplies with
     *  them (vorn::qball::MultiplyFloatTransposed). */
    vnl_matrix<float> m_OdfReconstructionMatrixT;
    vnl_matrix<float> m_CoefficientReconstructionMatrixT;
    vnl_matrix<float> m_OdfShBasisMatrixT;
    /** The filter's copy of the directions and their split, made by SetGradientImage. */
    vorn::qball::GradientSplit m_Gradients;
    /** Columns of the fit: the diffusion-weighted count, or twice it. */
    unsigned int m_NumberOfGradientDirections = 0;
    unsigned int m_NumberOfBaselineImages = 1;
    ReferencePixelType m_Threshold = NumericTraits<TReferenceImagePixelType>::NonpositiveMin();
    float m_BValue = -1.0f;
    typename BZeroImageType::Pointer m_B0Image;
    double m_Lambda = 0.0;
    Normalization m_NormalizationMethod = SolidAngle;
    int m_NumberOfCoefficients = 0;
    typename BZeroImageType::Pointer m_OdfSumImage;
    typename CoefficientImageType::Pointer m_CoefficientImage;
    /** Margins of the signal clamp of the solid-angle methods. */
    float m_Delta1 = 0.001f;
    float m_Delta2 = 0.001f;
    bool m_ComputeOdfs = true;

  };

  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 2, 252>;
  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 4, 252>;
  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 6, 252>;
  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 8, 252>;
  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 10, 252>;
  extern template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 12, 252>;
} // namespace itk

#endif
