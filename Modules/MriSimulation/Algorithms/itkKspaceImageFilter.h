#ifndef itkKspaceImageFilter_h
#define itkKspaceImageFilter_h

#include "vornAcquisitionType.h"
#include "vornNerosimParameters.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkMatrix.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkVector.h>

#include <complex>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorn
{
  class FiberBundle;
}

namespace itk
{
  /** The k-space of one slice of one simulated volume as one receive coil
   *  sees it. Every sample, in acquisition order, is the sum over the slice of
   *  the compartment signals weighted by relaxation at the sample's time and
   *  by the coil sensitivity, times the Fourier phase with off-resonance,
   *  eddy-current and N/2-ghost terms; aliasing folds the field of view,
   *  partial Fourier leaves lines out and completes them by conjugate
   *  symmetry, ringing zeroes the periphery, and noise and spikes are added.
   *
   *  Samples without a per-pixel phase (no frequency-map distortions, no eddy
   *  currents) are taken from FFTs of the compartment slices made once per
   *  run; SetUseFft(false) forces the direct sums, which the FFT matches within
   *  float rounding. The output is the acquisition matrix (x-y size of
   *  m_CroppedRegion), unit spacing, zero origin. */
  template <class TScalar>
  class KspaceImageFilter : public ImageSource<Image<std::complex<TScalar>, 2>>
  {
  public:
    using Self = KspaceImageFilter;
    using OutputImageType = Image<std::complex<TScalar>, 2>;
    using Superclass = ImageSource<OutputImageType>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using InputImageType = Image<TScalar, 2>;
    using FloatImageType = Image<float, 2>;
    using OutputImageRegionType = typename OutputImageType::RegionType;
    using VectorType = Vector<float, 3>;
    using MatrixType = Matrix<float, 3, 3>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(KspaceImageFilter, ImageSource);

    itkSetMacro(NumberOfSpikes, unsigned int);
    /** Slice position in voxels relative to the volume centre. */
    virtual void SetSlicePosition(double position)
    {
      if (m_SlicePosition != static_cast<float>(position))
      {
        m_SlicePosition = static_cast<float>(position);
        this->Modified();
      }
    }
    itkSetMacro(RandomSeed, int);
    itkSetMacro(MotionTranslation, VectorType);
    itkSetMacro(MotionRotation, MatrixType);
    itkSetMacro(SliceIndex, int);
    itkSetMacro(StoreTimingImages, bool);
    virtual void SetFiberBundle(vorn::FiberBundle *fibers);
    itkSetMacro(CoilPosition, VectorType);
    itkGetMacro(KspaceMagnitudeImage, typename FloatImageType::Pointer);
    itkGetMacro(TickImage, typename FloatImageType::Pointer);
    itkGetMacro(RfImage, typename FloatImageType::Pointer);
    virtual std::string GetSpikeLog() { return m_SpikeLog; }

    void SetParameters(vorn::NerosimParameters *parameters) { m_Parameters = parameters; }
    void SetCompartmentImages(const std::vector<typename InputImageType::Pointer> &images) { m_CompartmentImages = images; }
    void SetT2Values(const std::vector<float> &values) { m_T2Values = values; }
    void SetT1Values(const std::vector<float> &values) { m_T1Values = values; }
    void SetDiffusionGradient(const Vector<double, 3> &gradient) { m_DiffusionGradient = gradient; }

    itkSetMacro(UseFft, bool);
    itkGetConstMacro(UseFft, bool);
    /** Whether the last run took its samples from the FFTs. */
    bool GetUsedFft() const { return m_UsedFft; }
    std::complex<float> GetSpikeValue() const { return m_SpikeValue; }

    /** Why a parameter set cannot be acquired ("" when it can): a zero matrix,
     *  a line time, partial-Fourier factor, echo-train length, T2' or eddy
     *  decay that would divide by zero or complete from skipped lines. */
    static std::string CheckParameters(const vorn::NerosimParameters &parameters);

  protected:
    KspaceImageFilter();
    ~KspaceImageFilter() override = default;

    void GenerateOutputInformation() override;
    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    void AfterThreadedGenerateData() override;

  private:
    using Complex = std::complex<float>;
    /** Partial Fourier leaves line ky out (line 0 of an even matrix never). */
    bool IsSkipped(long ky) const;
    /** Coil sensitivity at a position (metres). */
    float CoilSensitivity(const Vector<float, 3> &position) const;
    void MoveFrequencyMap();
    void PrepareFft();

    vorn::NerosimParameters *m_Parameters = nullptr;
    std::vector<typename InputImageType::Pointer> m_CompartmentImages;
    std::vector<float> m_T2Values;
    std::vector<float> m_T1Values;
    Vector<double, 3> m_DiffusionGradient{0.0};
    float m_SlicePosition = 0;
    int m_SliceIndex = 0;
    int m_RandomSeed = -1;
    unsigned int m_NumberOfSpikes = 0;
    Vector<float, 3> m_MotionTranslation{0.0f};
    Matrix<float, 3, 3> m_MotionRotation;
    SmartPointer<vorn::FiberBundle> m_FiberBundle;
    Vector<float, 3> m_CoilPosition{0.0f};
    bool m_StoreTimingImages = false;
    bool m_UseFft = true;

    // run state
    float m_Nkx = 0, m_Nky = 0, m_Nix = 0, m_Niy = 0, m_NyF = 0, m_HyF = 0, m_N = 0;
    float m_Hkx = 0, m_Hky = 0, m_Hix = 0, m_Hiy = 0;
    int m_RingX = 0, m_RingY = 0;
    Statistics::MersenneTwisterRandomVariateGenerator::Pointer m_RandomGenerator;
    Complex m_SpikeValue{0, 0};
    int m_SpikeTick = std::numeric_limits<int>::max();
    std::mutex m_SpikeMutex;
    std::string m_SpikeLog;
    Vector<double, 3> m_EddyGradient{0.0};
    bool m_IsBaseline = true;
    Matrix<float, 3, 3> m_IndexToPhysical;
    float m_CoilFactor = 1;
    std::unique_ptr<vorn::AcquisitionType> m_Sequence;
    typename FloatImageType::Pointer m_MovedFrequencyMap;
    std::vector<float> m_T1Factors;
    typename FloatImageType::Pointer m_KspaceMagnitudeImage;
    typename FloatImageType::Pointer m_TickImage;
    typename FloatImageType::Pointer m_RfImage;

    // per-pixel terms of the slice, row-major over the compartment grid
    std::vector<const TScalar *> m_Buffers;
    std::vector<float> m_Sensitivity;       ///< coil sensitivity; empty for the constant profile
    std::vector<double> m_EddyPhase;        ///< P . g_e; empty without eddy currents
    std::vector<float> m_OffResonance;      ///< Hz; empty without distortions
    bool m_EddyOn = false;

    // FFT path: per line parity (1 or 2) and compartment (1 when summed) the
    // positive-exponent DFT over Nix columns and NyF rows
    bool m_UsedFft = false;
    bool m_SummedCompartments = false;
    std::vector<std::vector<std::vector<std::complex<double>>>> m_Spectra;
  };
} // namespace itk

#include "itkKspaceImageFilter.hxx"

#endif
