#ifndef itkDiffusionKurtosisReconstructionImageFilter_h
#define itkDiffusionKurtosisReconstructionImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>

#include <vnl/vnl_least_squares_function.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace itk
{
  /** Least-squares function of the kurtosis model S(b) = S0 exp(-b D + b^2 D^2 K / 6)
   *  with unknowns (D, K); the first measurement stands for S0. Residuals
   *  (s - model)^2 plus a penalty that keeps D and K inside their bounds. */
  namespace kurtosis
  {
    struct LmderAccess;
  }

  class kurtosis_fit_lsq_function : public vnl_least_squares_function
  {
  public:
    kurtosis_fit_lsq_function(unsigned int numberOfUnknowns, unsigned int numberOfResiduals);
    ~kurtosis_fit_lsq_function() override = default;

    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;
    /** The Jacobian of f, analytically: -2 (s - model) dmodel/dx + dpenalty/dx. */
    void gradf(const vnl_vector<double> &x, vnl_matrix<double> &jacobian) override;
    /** The model of measurement i; it depends on i through bValues[i] only. */
    virtual double model_value(const vnl_vector<double> &x, unsigned int i) const;
    /** dmodel/dx of measurement i into gradient (one entry per unknown; through bValues[i] only). */
    virtual void model_gradient(const vnl_vector<double> &x, unsigned int i, double *gradient) const;
    /** model_value's result with model_gradient's into gradient, the exponential computed once
     *  (the same numbers as the two calls). */
    virtual double model_value_and_gradient(const vnl_vector<double> &x, unsigned int i, double *gradient) const;
    virtual double bound_penalty(const vnl_vector<double> &x) const;
    /** dpenalty/dx into gradient (one entry per unknown; 0 beyond D and K). */
    void bound_penalty_gradient(const vnl_vector<double> &x, double *gradient) const;

    bool useBounds = false;
    bool logScale = false;
    vnl_vector<double> upperBounds; // (D, K)
    vnl_vector<double> lowerBounds; // (D, K)
    vnl_vector<double> signal;      // the logarithms in logarithmic mode
    vnl_vector<double> bValues;

  private:
    friend struct kurtosis::LmderAccess;
    /** The Jacobian of f: entry (i, j) at jacobian[i * rowStride + j * columnStride]. */
    void Jacobian(const vnl_vector<double> &x, double *jacobian, std::size_t rowStride, std::size_t columnStride);

    /** Measurements of one b-value share the model's value and gradient
     *  (model_value and model_gradient depend on the measurement through its
     *  b-value only), so f and gradf evaluate the model once per b-value (b-values
     *  within a relative 1e-5 count as one, evaluated at the group's first):
     *  m_Group[i] is the group of measurement i, m_GroupFirst the first
     *  measurement of each group. False (the model evaluated per measurement)
     *  beyond MaxGroups different b-values. */
    static constexpr unsigned int MaxGroups = 16;
    bool GroupByBValue();
    std::vector<double> m_GroupedBValues; // the b-values the groups were made of
    bool m_GroupsFixed = false;           // set by an owner that keeps the b-values as they are
    std::vector<unsigned int> m_Group;
    unsigned int m_GroupFirst[MaxGroups] = {};
    unsigned int m_Groups = 0;
  };

  /** The kurtosis model with S0 as a third unknown (D, K, S0). */
  class kurtosis_fit_omit_unweighted : public kurtosis_fit_lsq_function
  {
  public:
    explicit kurtosis_fit_omit_unweighted(unsigned int numberOfResiduals);
    double model_value(const vnl_vector<double> &x, unsigned int i) const override;
    void model_gradient(const vnl_vector<double> &x, unsigned int i, double *gradient) const override;
    double model_value_and_gradient(const vnl_vector<double> &x, unsigned int i, double *gradient) const override;
  };

  /** How FitSingleVoxel fits one voxel. */
  struct KurtosisFitConfiguration
  {
    bool omitUnweighted = false;
    int fitScale = 0; // 0 straight, otherwise logarithmic
    bool useKBounds = false;
    vnl_vector_fixed<double, 2> kBounds{0.0, 0.0}; // lower, upper
    bool excludeHighB = false;
    double highBLimit = 10000000000.0;
  };

  /** What FitSingleVoxel gives back. */
  struct KurtosisVoxelFitRecord
  {
    vnl_vector<double> bValues;
    vnl_vector<double> signal;
    vnl_vector<double> fitBValues; // after omitting the unweighted measurements (when asked)
    vnl_vector<double> fitSignal;
    bool omitUnweighted = false;
    double s0Deficit = 1.0;
    double fittedS0 = 1.0;
    double d = 0;
    double k = 0;
    double meanUnweightedSignal = 0; // NaN without unweighted measurement
  };

  /** \class DiffusionKurtosisReconstructionImageFilter
   *  \brief Fits D and K of the kurtosis model to every voxel of a DWI by
   *  Levenberg-Marquardt: output 0 D, output 1 K.
   *
   *  The minimiser is MINPACK's lmder with vnl_levenberg_marquardt's settings,
   *  run as vorn::minpack::Lmder (vornMinpackLmder.h), whose every result is the
   *  library routine's bit for bit, in less time.
   *
   *  The reference b-value must be set before the gradient directions, from
   *  which the filter computes one b-value per volume. Voxels whose mask value
   *  is 0 or below get 0 in both outputs; without a mask one is built (from
   *  the map region when it is set). The voxels are fitted in parallel.
   */
  template <class TInputPixelType, class TOutputPixelType>
  class DiffusionKurtosisReconstructionImageFilter
      : public ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>>
  {
  public:
    using Self = DiffusionKurtosisReconstructionImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionKurtosisReconstructionImageFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using MaskImageType = Image<short, 3>;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using KurtosisFitScale = int;
    static constexpr KurtosisFitScale StraightFit = 0;
    static constexpr KurtosisFitScale LogarithmicFit = 1;

    void SetReferenceBValue(double b)
    {
      m_ReferenceBValue = b;
      this->Modified();
    }
    /** One b-value per direction, reference b-value times its squared length;
     *  the container is not kept. Throws while the reference b-value is unset
     *  and for an empty container. */
    void SetGradientDirections(const GradientDirectionContainerType *directions);
    const vnl_vector<double> &GetBValues() const { return m_BValues; }

    /** Throws, naming what is missing, when the b-values set cannot determine
     *  the model: D and K need a baseline and at least two diffusion-weighted
     *  shells; with the baselines omitted (S0 fitted too) at least three
     *  shells. Shells and baselines by the toolkit's one rule
     *  (vorn::GroupShells). Update checks the same before any work. */
    void CheckAcquisition() const;

    void SetOmitUnweighted(bool omit)
    {
      m_OmitUnweighted = omit;
      this->Modified();
    }
    void SetMapRegion(const ImageRegion<3> &region)
    {
      m_MapRegion = region;
      this->Modified();
    }
    void SetMaskImage(MaskImageType *mask)
    {
      m_MaskImage = mask;
      this->Modified();
    }
    MaskImageType *GetMaskImage() const { return m_MaskImage; }
    void SetSmoothSignal(bool smooth)
    {
      m_SmoothSignal = smooth;
      this->Modified();
    }
    /** Handed to the Gaussian as its variance. */
    void SetSmoothingSigma(double sigma)
    {
      m_SmoothingSigma = sigma;
      this->Modified();
    }
    void SetUseKBounds(bool use)
    {
      m_UseKBounds = use;
      this->Modified();
    }
    void SetKBounds(const vnl_vector_fixed<double, 2> &bounds)
    {
      m_KBounds = bounds;
      this->Modified();
    }
    void SetFitScale(KurtosisFitScale scale)
    {
      m_FitScale = scale;
      this->Modified();
    }

    /** Fits one voxel's measurements as the filter does (from the log-linear
     *  estimate, or the filter's start values where there is none); changes
     *  nothing in the filter and may run beside an Update. */
    KurtosisVoxelFitRecord FitSingleVoxel(const typename InputImageType::PixelType &signal,
                                          const vnl_vector<double> &bValues,
                                          KurtosisFitConfiguration configuration) const;

  protected:
    DiffusionKurtosisReconstructionImageFilter();
    ~DiffusionKurtosisReconstructionImageFilter() override = default;

    void GenerateOutputInformation() override { Superclass::GenerateOutputInformation(); }
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;
    void AfterThreadedGenerateData() override {}

  private:
    /** What the fits of one set of b-values share from one voxel to the next: the least-squares
     *  function (b-values, scale, bounds) and its minimiser; both null with fewer b-values than
     *  unknowns. */
    struct FitWorkspace
    {
      std::unique_ptr<kurtosis_fit_lsq_function> function;
      bool omitUnweighted = false;
      // The Levenberg-Marquardt minimiser's settings (vnl_levenberg_marquardt's) and work arrays.
      double fTolerance = 0, xTolerance = 0, gTolerance = 0;
      int maxEvaluations = 0;
      std::vector<double> residuals, jacobian, diag, qtf, wa1, wa2, wa3, wa4;
      std::vector<int> pivots;
    };
    FitWorkspace MakeFitWorkspace(const vnl_vector<double> &bValues,
                                  bool omitUnweighted,
                                  int fitScale,
                                  bool useKBounds,
                                  const vnl_vector_fixed<double, 2> &kBounds) const;
    /** The fit of one set of measurements (one per b-value of the workspace); x holds the start
     *  values and gets the result. The minimiser starts from the log-linear estimate when it is
     *  defined, positive in D and (with bounds) clear of the bounds' margins, else from the start
     *  values; a measurement without a logarithm (log mode) or fewer measurements than unknowns
     *  leave the start values. */
    void Fit(FitWorkspace &workspace, const vnl_vector<double> &signal, vnl_vector<double> &x) const;
    void CheckKBounds(bool useKBounds, const vnl_vector_fixed<double, 2> &kBounds) const;

    double m_ReferenceBValue = -1;
    vnl_vector<double> m_BValues;
    vnl_vector<double> m_StartValues;
    bool m_OmitUnweighted = false;
    ImageRegion<3> m_MapRegion;
    typename MaskImageType::Pointer m_MaskImage;
    typename InputImageType::Pointer m_FitImage;
    bool m_SmoothSignal = false;
    double m_SmoothingSigma = 1.5;
    bool m_UseKBounds = false;
    vnl_vector_fixed<double, 2> m_KBounds{0.0, 0.0};
    KurtosisFitScale m_FitScale = StraightFit;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkDiffusionKurtosisReconstructionImageFilter.hxx"
#endif

#endif
