#ifndef itkDiffusionMultiShellQballReconstructionImageFilter_h
#define itkDiffusionMultiShellQballReconstructionImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

#include <map>
#include <memory>
#include <vector>

namespace itk
{
  /** \class DiffusionMultiShellQballReconstructionImageFilter
   * Analytical constant-solid-angle Q-ball reconstruction of a DWI with one b-value shell, or with three equidistant
   * shells (b, 2b, 3b) that are combined by a bi-exponential model of the radial decay. Output 0 is the ODF sampled on
   * the VNumberOfOdfDirections fixed directions; the SH coefficients of order VShOrder (MRtrix-style basis) and the
   * mean baseline are member images handed out by their getters.
   *
   * Calling order: SetBValueMap (optional: without it the map is derived from the direction lengths), then
   * SetGradientImage, SetThreshold, SetLambda, Update. Shells that differ in their direction count or in their
   * directions are resampled on the union of their directions by per-shell SH fits before they are combined.
   *
   * Every failure is an itk::ExceptionObject: input that does not fit together is refused by SetGradientImage, a
   * shell layout that neither mode handles (and a map without a shell) by Update.
   */
  template <class TReferenceImagePixelType,
            class TGradientImagePixelType,
            class TOdfPixelType,
            int VShOrder,
            int VNumberOfOdfDirections>
  class DiffusionMultiShellQballReconstructionImageFilter
      : public ImageToImageFilter<Image<TReferenceImagePixelType, 3>,
                                  Image<Vector<TOdfPixelType, VNumberOfOdfDirections>, 3>>
  {
  public:
    static constexpr unsigned int NCoeffs = (VShOrder + 1) * (VShOrder + 2) / 2;

    using Self = DiffusionMultiShellQballReconstructionImageFilter;
    using Superclass =
        ImageToImageFilter<Image<TReferenceImagePixelType, 3>, Image<Vector<TOdfPixelType, VNumberOfOdfDirections>, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using ReferencePixelType = TReferenceImagePixelType;
    using GradientPixelType = TGradientImagePixelType;
    using OdfPixelType = TOdfPixelType;
    using ReferenceImageType = Image<ReferencePixelType, 3>;
    using GradientImagesType = VectorImage<GradientPixelType, 3>;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using BValueMap = std::map<unsigned int, std::vector<unsigned int>>;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using CoefficientImageType = Image<Vector<TOdfPixelType, NCoeffs>, 3>;
    using BZeroImageType = Image<float, 3>;

    enum ReconstructionMode : int
    {
      ThreeEquidistantShells = 0,
      UnsupportedShells = 1,
      SingleShell = 2
    };

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionMultiShellQballReconstructionImageFilter, ImageToImageFilter);

    /** The DWI held as input 0, or null. */
    virtual GradientImagesType *GetGradientImage();

    /** Voxels whose mean baseline is 0 or below the threshold are not reconstructed (zero ODF and coefficients). */
    virtual void SetThreshold(ReferencePixelType threshold);
    virtual ReferencePixelType GetThreshold() const { return m_Threshold; }

    /** The SH coefficients of the last update; null before SetGradientImage. */
    virtual typename CoefficientImageType::Pointer GetCoefficientImage() { return m_CoefficientImage; }

    /** The mean baseline signal of the last update; null before SetGradientImage. */
    virtual typename BZeroImageType::Pointer GetBZeroImage() { return m_BZeroImage; }

    /** Weight of the Laplace-Beltrami regularisation of the SH fit. */
    virtual void SetLambda(double lambda);
    virtual double GetLambda() const { return m_Lambda; }

    /** b-value to the volume indices acquired with it; key 0 lists the baseline volumes. Set before
     *  SetGradientImage; a map set here is used as it is. */
    void SetBValueMap(const BValueMap &map);

    /** Hands over the measured data: direction i belongs to channel i of the DWI, its squared length scaling the
     *  reference b-value. Without a map of the caller the b-value map is derived from the direction lengths (rounded
     *  to tens), again on every call. Throws when the map has no baseline volume, lists an index outside the
     *  directions, or when the DWI does not have one channel per direction. */
    void
    SetGradientImage(const GradientDirectionContainerType *directions, const GradientImagesType *dwi, float bValue);

    /** Fills the SH basis of the given even order (MRtrix-style) at the directions of sphericalCoordinates (row 0
     *  azimuth, row 1 polar angle, one column per direction) into the leading columns of basis, one row per
     *  direction. Does nothing for an empty basis or a negative order. */
    static void FillShBasisMatrix(const vnl_matrix<double> *sphericalCoordinates, vnl_matrix<double> *basis, int order);

    /** Clamps normalised signals smoothly into [0.005, 0.995], so that ln(-ln(x)) stays finite. */
    static void ProjectSignal(vnl_vector<double> &signal);

    /** Per direction, the nearest point of the region of admissible bi-exponential parameters (sigma >= delta,
     *  lowerRoot >= delta, upperRoot <= 1 - delta, upperRoot - lowerRoot >= 2 sigma + sqrt(6) delta). A direction
     *  with a NaN or infinite value, or whose nearest candidate is very far away, keeps its values. */
    static void ProjectOntoFeasibleSet(vnl_vector<double> &sigma,
                                       vnl_vector<double> &upperRoot,
                                       vnl_vector<double> &lowerRoot,
                                       double delta);

    /** The per-direction steps of the three-shell reconstruction, on the signals E1, E2, E3 of the three shells
     *  after normalisation and ProjectSignal. */

    /** Moves the log-signal fractions of each direction into the triangle in which the bi-exponential model is
     *  admissible; the sum of the three log-signals is kept. */
    static void ProjectLogSignalFractions(vnl_vector<double> &E1, vnl_vector<double> &E2, vnl_vector<double> &E3);

    /** Spread and the two roots of the bi-exponential model E_k = w x^k + (1 - w) y^k of each direction. */
    static void ComputeBiExponentialParameters(const vnl_vector<double> &E1,
                                               const vnl_vector<double> &E2,
                                               const vnl_vector<double> &E3,
                                               vnl_vector<double> &sigma,
                                               vnl_vector<double> &upperRoot,
                                               vnl_vector<double> &lowerRoot);

    /** The transformed signal w ln(-ln x) + (1 - w) ln(-ln y) of each direction, the weight w chosen by the smaller
     *  residual over the three shells. Replaces upperRoot and lowerRoot by their ln(-ln(.)). */
    static vnl_vector<double> ComputeTransformedSignal(const vnl_vector<double> &E1,
                                                       const vnl_vector<double> &E2,
                                                       const vnl_vector<double> &E3,
                                                       const vnl_vector<double> &sigma,
                                                       vnl_vector<double> &upperRoot,
                                                       vnl_vector<double> &lowerRoot);

  protected:
    DiffusionMultiShellQballReconstructionImageFilter();
    ~DiffusionMultiShellQballReconstructionImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;
    void BeforeThreadedGenerateData() override;
    void AfterThreadedGenerateData() override;

    /** Builds the reconstruction matrix for the given directions and the ODF basis; throws when there are fewer
     *  directions than coefficients. Normalises the used directions of the container in place. */
    void BuildReconstructionMatrices(const std::vector<unsigned int> &directionIndices);

    /** Column i := (azimuth, polar angle, length) of direction indices[i], which is normalised in place. */
    void ConvertDirectionsToSpherical(vnl_matrix<double> *sphericalCoordinates,
                                      const std::vector<unsigned int> &indices);

    /** True when the k-th directions of the three shells do not all agree (opposite directions agree). */
    bool ShellDirectionsDiffer();

    /** The indices of the distinct directions of the three shells (the target set of shell interpolation). */
    std::vector<unsigned int> ComputeUniqueDirectionIndices();

    void ReconstructSingleShell(const OutputImageRegionType &region);
    /** Takes the SH coefficients c of one voxel: sets c[0] to 1/(2 sqrt(pi)), stores c as the coefficient pixel and
     *  the ODF on the fixed directions, scaled by 4 pi / their number. */
    void WriteReconstruction(vnl_vector<double> c,
                             typename OutputImageType::PixelType &odf,
                             typename CoefficientImageType::PixelType &coefficients) const;
    void ReconstructThreeShells(const OutputImageRegionType &region);

    /** Throws unless the map lists baseline volumes and only indices of the n directions. */
    void CheckBValueMap(unsigned int numberOfDirections);

    ReconstructionMode m_ReconstructionMode = SingleShell;
    bool m_InterpolateShells = false;
    std::unique_ptr<vnl_matrix<double>> m_ShellPseudoInverse1;
    std::unique_ptr<vnl_matrix<double>> m_ShellPseudoInverse2;
    std::unique_ptr<vnl_matrix<double>> m_ShellPseudoInverse3;
    std::unique_ptr<vnl_matrix<double>> m_ShellTargetBasis1;
    std::unique_ptr<vnl_matrix<double>> m_ShellTargetBasis2;
    std::unique_ptr<vnl_matrix<double>> m_ShellTargetBasis3;
    unsigned int m_NumberOfTargetDirections = 0;
    std::unique_ptr<vnl_matrix<double>> m_ReconstructionMatrix;
    std::unique_ptr<vnl_matrix<double>> m_OdfShBasisMatrix;
    typename GradientDirectionContainerType::Pointer m_GradientDirectionContainer;
    unsigned int m_NumberOfGradientDirections = 0;
    unsigned int m_NumberOfBaselineImages = 0;
    ReferencePixelType m_Threshold = 0;
    typename BZeroImageType::Pointer m_BZeroImage;
    typename CoefficientImageType::Pointer m_CoefficientImage;
    float m_BValue = 1.0f;
    BValueMap m_BValueMap;
    double m_Lambda = 0.0;
    /** The map was derived from the directions rather than set by the caller: derive it again for new directions. */
    bool m_BValueMapDerived = false;
  };

  // The six SH orders in use, compiled once into libVornDiffusionModelling
  // (itkMultiShellQballFilterInstantiation.cpp).
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 2, 252>;
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 4, 252>;
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 8, 252>;
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 10, 252>;
  extern template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 12, 252>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkDiffusionMultiShellQballReconstructionImageFilter.hxx"
#endif

#endif
