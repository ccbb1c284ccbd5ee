#ifndef itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter_h
#define itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter_h

#include <itkImage.h>
#include <itkImageToImageFilter.h>
#include <itkVector.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>

#include <vnl/vnl_least_squares_function.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** Where the IVIM filter marks a measurement that no fit may use. */
  constexpr double IvimBlankMarker = -100000.0;

  /** What the IVIM filter keeps of the last voxel it fitted; positions count
   *  the weighted volumes, not the volumes of the DWI. */
  struct IvimVoxelFitRecord
  {
    double f = 0;          // fitted f, clamped to [0, 1]
    double fUnclamped = 0; // fitted f
    double d = 0;
    double dStar = 0;
    bool iteratedSequence = false; // every weighted volume has its own baseline volume
    std::vector<unsigned int> baselineIndices;
    std::vector<unsigned int> weightedIndices;
    vnl_vector<double> bValues; // b-value of each weighted volume
    int numWeighted = 0;
    vnl_vector<double> signal;    // normalised, blank marker at or below the signal threshold
    vnl_vector<double> signalAll; // normalised, no threshold
    int numHighB = 0;
    std::vector<int> highBIndices; // positions whose b-value is above the high-b threshold
    vnl_vector<double> highBValues;
    vnl_vector<double> highBSignal;
    vnl_vector<double> firstFitSignal;
    vnl_vector<double> firstFitBValues;
    vnl_vector<double> dStarFitSignal;
    vnl_vector<double> dStarFitBValues;
  };

  /** The measurements of a list that are not blank, in their order. */
  struct IvimMeasurementSubset
  {
    vnl_vector<double> signal;
    vnl_vector<double> bValues;
    int count = 0;
  };

  /** The data every IVIM least-squares function fits. */
  struct IVIM_base
  {
    explicit IVIM_base(int numberOfResiduals) : count(numberOfResiduals) {}

    vnl_vector<double> signal;
    vnl_vector<double> bValues;
    int count;
  };

  /** Residuals |s - model| plus a penalty that keeps D in [0, 0.003] and D* in [0, 0.3]. */
  class IVIM_3param : public IVIM_base, public vnl_least_squares_function
  {
  public:
    explicit IVIM_3param(int numberOfResiduals);
    /** x = (f, D, D*). */
    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;
  };

  class IVIM_fixdstar : public IVIM_base, public vnl_least_squares_function
  {
  public:
    IVIM_fixdstar(int numberOfResiduals, double fixedDStar);
    /** x = (f, D). */
    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;

    double fixedDStar;
  };

  /** The diffusion part alone, (1 - f) exp(-b D). */
  class IVIM_d_and_f : public IVIM_base, public vnl_least_squares_function
  {
  public:
    explicit IVIM_d_and_f(int numberOfResiduals);
    /** x = (D, f). */
    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;
  };

  class IVIM_dstar_only : public IVIM_base, public vnl_least_squares_function
  {
  public:
    IVIM_dstar_only(int numberOfResiduals, double fixedD, double fixedF);
    /** x = (D*). */
    void f(const vnl_vector<double> &x, vnl_vector<double> &fx) override;

    double fixedD;
    double fixedF;
  };

  /** \class DiffusionIntravoxelIncoherentMotionReconstructionImageFilter
   *  \brief Fits the IVIM model a(b) = (1 - f) exp(-b D) + f exp(-b (D + D*)) to
   *  every voxel of a DWI; outputs 0 f (clamped to [0, 1]), 1 D and 2 D*.
   *
   *  The fit of a voxel works on vectors kept in the filter (its voxel record),
   *  so the filter always runs as one work unit, whatever a caller sets. After
   *  Update the record describes the last voxel fitted (methods 0-3) or the
   *  centre voxel (method 4).
   */
  template <class TInputPixelType, class TOutputPixelType>
  class DiffusionIntravoxelIncoherentMotionReconstructionImageFilter
      : public ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>>
  {
  public:
    using Self = DiffusionIntravoxelIncoherentMotionReconstructionImageFilter;
    using Superclass = ImageToImageFilter<VectorImage<TInputPixelType, 3>, Image<TOutputPixelType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(DiffusionIntravoxelIncoherentMotionReconstructionImageFilter, ImageToImageFilter);

    using InputImageType = typename Superclass::InputImageType;
    using OutputImageType = typename Superclass::OutputImageType;
    using OutputImageRegionType = typename Superclass::OutputImageRegionType;
    using GradientDirectionType = vnl_vector_fixed<double, 3>;
    using GradientDirectionContainerType = VectorContainer<unsigned int, GradientDirectionType>;
    using HighBSignalImageType = VectorImage<float, 3>;
    using ParameterImageType = Image<Vector<double, 3>, 3>;

    /** The fit methods; callers pass the number. Any other number gives zeros. */
    using IvimFitMethod = int;
    static constexpr IvimFitMethod JointFit = 0;
    static constexpr IvimFitMethod FixedDStarFit = 1;
    static constexpr IvimFitMethod HighBThenDStarFit = 2;
    static constexpr IvimFitMethod LinearHighBThenDStarFit = 3;
    static constexpr IvimFitMethod RegularizedFit = 4;

    void SetGradientDirections(const GradientDirectionContainerType *directions)
    {
      m_GradientDirectionContainer = directions;
      this->Modified();
    }
    void SetReferenceBValue(double b)
    {
      m_ReferenceBValue = b;
      this->Modified();
    }
    void SetHighBThreshold(double b)
    {
      m_HighBThreshold = b;
      this->Modified();
    }
    void SetSignalThreshold(double s)
    {
      m_SignalThreshold = s;
      this->Modified();
    }
    void SetFixedDStar(double dStar)
    {
      m_FixedDStar = dStar;
      this->Modified();
    }
    void SetFitMethod(IvimFitMethod method)
    {
      m_FitMethod = method;
      this->Modified();
    }
    void SetEstimateDStar(bool estimate)
    {
      m_EstimateDStar = estimate;
      this->Modified();
    }
    void SetVerbose(bool verbose)
    {
      m_Verbose = verbose;
      this->Modified();
    }
    void SetRegularizationIterations(int iterations)
    {
      m_RegularizationIterations = iterations;
      this->Modified();
    }
    void SetRegularizationLambda(double lambda)
    {
      m_RegularizationLambda = lambda;
      this->Modified();
    }

    /** Throws, naming what is missing and the shells found, when the
     *  b-values set cannot determine what the fit method fits. Counted in
     *  shells (vorn::GroupShells: baselines b <= 20, b-values within 1.5 %
     *  of b of each other one shell, a shell at or below the b-threshold by
     *  its b-value):
     *  every method a baseline (the lowest b-value must be one) and a shell
     *  above it; the joint fit (0) three shells above the baseline, one of
     *  them at or below the b-threshold, where D* shows; the fit with D*
     *  fixed (1) two; the fits above the b-threshold (2, 3, 4) two shells
     *  above it and, when D* is fitted after them, one between the baseline
     *  and the b-threshold. Update checks the same before any work. */
    void CheckAcquisition() const;

    IvimFitMethod GetFitMethod() const { return m_FitMethod; }
    IvimVoxelFitRecord GetVoxelRecord() const { return m_VoxelRecord; }

    /** Always one work unit: the per-voxel vectors live in the filter. */
    void SetNumberOfWorkUnits(ThreadIdType) override { Superclass::SetNumberOfWorkUnits(1); }

    /** The pairs whose signal is not the blank marker. */
    static IvimMeasurementSubset SelectValidMeasurements(const vnl_vector<double> &signal,
                                                         const vnl_vector<double> &bValues);

    /** D* from the grid 0.001 + i 0.00149 (i < 100) whose residual norm on the
     *  subset (f and D fixed) is smallest, the smaller D* on a tie; 0 when no
     *  grid point gives a finite norm. */
    static double ScanDStar(const IvimMeasurementSubset &subset, double d, double f);

  protected:
    DiffusionIntravoxelIncoherentMotionReconstructionImageFilter();
    ~DiffusionIntravoxelIncoherentMotionReconstructionImageFilter() override = default;

    void PrintSelf(std::ostream &os, Indent indent) const override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread) override;
    void AfterThreadedGenerateData() override;

  private:
    void FitHighBThenDStar(bool linear, double &f, double &d, double &dStar);
    void FitRegularizedStart(const typename InputImageType::IndexType &index);

    typename GradientDirectionContainerType::ConstPointer m_GradientDirectionContainer;
    double m_ReferenceBValue = -1;
    double m_HighBThreshold = 170;
    double m_SignalThreshold = 0;
    double m_FixedDStar = 0.06;
    IvimFitMethod m_FitMethod = FixedDStarFit;
    bool m_EstimateDStar = true;
    bool m_Verbose = false;
    int m_RegularizationIterations = 10;
    double m_RegularizationLambda = 1.0;
    IvimVoxelFitRecord m_VoxelRecord;
    typename HighBSignalImageType::Pointer m_HighBSignalImage;
    typename ParameterImageType::Pointer m_InitialParameterImage;
    vnl_vector<double> m_CenterVoxelSignal;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter.hxx"
#endif

#endif
