#ifndef itkTractsToDWIImageFilter_h
#define itkTractsToDWIImageFilter_h

#include "vornNerosimParameters.h"
#include "vornPointSet.h"

#include <itkImage.h>
#include <itkImageSource.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMatrix.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkTimeProbe.h>
#include <itkVectorImage.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace boost
{
  namespace timer
  {
    class progress_display;
  }
} // namespace boost

namespace vorn
{
  class FiberBundle;
}

namespace itk
{
  /** Simulates a diffusion-weighted image from a tractogram, or the acquisition
   *  of an existing DWI, with the settings of one vorn::NerosimParameters.
   *
   *  A run prints its progress to a log file, to standard output and to a
   *  status text another thread may poll; the abort flag is honoured between
   *  steps. Set exactly one of the two inputs. */
  template <class TPixelType>
  class TractsToDWIImageFilter : public ImageSource<VectorImage<TPixelType, 3>>
  {
  public:
    using Self = TractsToDWIImageFilter;
    using Superclass = ImageSource<VectorImage<TPixelType, 3>>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using OutputImageType = VectorImage<TPixelType, 3>;
    using DoubleDwiType = VectorImage<double, 3>;
    using DoubleImageType = Image<double, 3>;
    using FloatImageType = Image<float, 3>;
    using SliceImageType = Image<float, 2>;
    using ItkUcharImgType = Image<unsigned char, 3>;
    using InputDwiType = VectorImage<short, 3>;
    using MatrixType = Matrix<float, 3, 3>;
    using VectorType = Vector<float, 3>;
    using ImageRegionType = ImageRegion<3>;
    using DoubleInterpolatorType = LinearInterpolateImageFunction<DoubleImageType, float>;

    itkNewMacro(Self);
    itkTypeMacro(TractsToDWIImageFilter, ImageSource);

    virtual void SetFiberBundle(vorn::FiberBundle *fibers);
    virtual void SetInputImage(InputDwiType *image);
    virtual void SetUseConstantRandSeed(bool constant);
    /** Every line the filter printed so far; safe to call during a run. */
    virtual std::string GetStatusText();

    void SetParameters(const vorn::NerosimParameters &parameters) { m_Parameters = parameters; }
    /** The filter's copy of the settings, as the run adjusted it. */
    vorn::NerosimParameters GetParameters() const { return m_Parameters; }
    std::vector<typename DoubleImageType::Pointer> GetVolumeFractions() const { return m_VolumeFractions; }
    std::vector<typename DoubleDwiType::Pointer> GetCompartmentImages() const { return m_CompartmentImages; }
    std::vector<MatrixType> GetRotations() const { return m_Rotations; }
    std::vector<MatrixType> GetKspaceRotations() const { return m_KspaceRotations; }
    std::vector<VectorType> GetTranslations() const { return m_Translations; }
    std::string GetMotionLog() const { return m_MotionLog; }
    std::string GetSpikeLog() const { return m_SpikeLog; }
    ImageRegionType GetWorkingRegion() const { return m_WorkingRegion; }
    Vector<double, 3> GetWorkingSpacing() const { return m_WorkingSpacing; }
    Point<double, 3> GetWorkingOrigin() const { return m_WorkingOrigin; }
    double GetVoxelVolume() const { return m_VoxelVolume; }
    bool GetUseTissueMask() const { return m_UseTissueMask; }
    int GetNumMotionVolumes() const { return m_NumMotionVolumes; }
    typename ItkUcharImgType::Pointer GetFineMaskImage() const { return m_FineMaskImage; }
    typename ItkUcharImgType::Pointer GetMovedMaskImage() const { return m_MovedMaskImage; }
    /** Side outputs of the k-space acquisition; null without one. */
    virtual typename DoubleDwiType::Pointer GetPhaseImage() { return m_PhaseImage; }
    virtual typename DoubleDwiType::Pointer GetKspaceImage() { return m_KspaceImage; }
    /** Receive-coil positions in world millimetres, point id = coil. */
    virtual vorn::PointSet::Pointer GetCoilPointset() { return m_CoilPointset; }
    /** Tick and time-since-excitation images of the one slice job that stored them. */
    virtual typename SliceImageType::Pointer GetTickImage() { return m_TickImage; }
    virtual typename SliceImageType::Pointer GetRfImage() { return m_RfImage; }
    /** The k-space samples come from FFTs where the sampling allows (default);
     *  false forces the direct sums. */
    void SetKspaceUseFft(bool fft) { m_KspaceUseFft = fft; }
    std::vector<typename DoubleDwiType::Pointer> GetCoilImagesReal() const { return m_CoilImagesReal; }
    std::vector<typename DoubleDwiType::Pointer> GetCoilImagesImag() const { return m_CoilImagesImag; }
    /** Radius of the fiber tubes of the last run (mm). */
    double GetFiberRadiusMm() const { return m_FiberRadiusMm; }
    bool GetNonFiberFractionsRelative() const { return m_NonFiberFractionsRelative; }

    /** The abort flag is read by the running thread while another sets it. */
    void SetAbortGenerateData(bool abort) override { m_Abort = abort; }
    const bool &GetAbortGenerateData() const override
    {
      static const bool aborted = true, running = false;
      return m_Abort ? aborted : running;
    }
    /** A new update starts without the abort request of an earlier one. */
    void UpdateOutputData(DataObject *output) override
    {
      m_Abort = false;
      Superclass::UpdateOutputData(output);
    }

    /** Elapsed run time as h:m:s, unpadded. */
    std::string GetTime();
    void PrintToLog(const std::string &message, bool addTime = true, bool linebreak = true, bool stdOut = true);
    /** Opens the run's log file; false when the run goes on without one. */
    bool PrepareLogFile();
    void SetUpSimulation();
    /** Acquires every volume slice by slice and coil by coil in k-space and
     *  returns the coil-combined magnitude on the output grid; fills the phase,
     *  k-space, coil and timing side images. An error of a slice job stops the
     *  remaining work and is raised again once the threads have joined. */
    typename DoubleDwiType::Pointer AcquireKspace(std::vector<typename DoubleDwiType::Pointer> &images);

    /** Reports the volume-fraction maps of the compartments, derives a missing
     *  second non-fiber map, refuses configurations whose volumes cannot be
     *  determined and creates the run's volume-fraction images. */
    void ValidateVolumeFractionMaps();
    /** Normalises the fiber weights, fixes the tube radius and makes the
     *  working copy of the tractogram. */
    void PrepareFiberData();
    /** Moves the subject for volume g and records its rotation and translation. */
    void ApplyHeadMotion(int g);
    /** Gives the volume of a voxel left by the fibers to the further fiber and
     *  the non-fiber compartments and adds the non-fiber signal. */
    void SimulateExtraAxonalSignal(const typename DoubleImageType::IndexType &index, const Point<float, 3> &point,
                                   double intraAxonalVolume, unsigned int g);
    /** Rz(c) Ry(b) Rx(a) in single precision, angles in degrees. */
    static MatrixType MakeRotationMatrix(float a, float b, float c);

  protected:
    TractsToDWIImageFilter();
    ~TractsToDWIImageFilter() override;
    void GenerateData() override;

    /** Throws the filter's configuration error "ITK ERROR: <class>(<address>): <text>". */
    [[noreturn]] void ThrowError(const std::string &text) const;
    /** Refuses inputs and settings before anything is simulated. */
    void CheckInputs();
    void PrintAbort();
    /** Fills the compartment images from the tractogram, volume by volume. */
    void SimulateFiberStage();
    /** Deposits the fiber compartments' signal of volume g and the fiber volume
     *  per voxel; returns the largest fiber volume of a voxel. */
    double DepositFiberSignal(unsigned int g, double *intraAxonalVolume, boost::timer::progress_display &progress);
    void WarnNoFiberVolume();
    /** Models whose evaluation draws random numbers serve one caller at a time. */
    static bool IsStatefulModel(vorn::DiffusionSignalModel<double> *model);
    /** A volume-fraction map at a point: linear interpolation, 0 outside its buffer. */
    double SampleVolumeFraction(DoubleImageType *map, const Point<float, 3> &point);
    /** p' = R (p - c) + c + t, c the centre of the input tractogram. */
    Point<float, 3> MovePoint(const Point<float, 3> &point, const MatrixType &rotation, const VectorType &translation) const;

    vorn::NerosimParameters m_Parameters;
    SmartPointer<vorn::FiberBundle> m_FiberBundle;
    typename InputDwiType::Pointer m_InputImage;
    typename OutputImageType::Pointer m_OutputImage;
    typename DoubleDwiType::Pointer m_PhaseImage;
    typename DoubleDwiType::Pointer m_KspaceImage;
    std::vector<typename DoubleDwiType::Pointer> m_CoilImagesReal;
    std::vector<typename DoubleDwiType::Pointer> m_CoilImagesImag;
    std::vector<typename DoubleImageType::Pointer> m_VolumeFractions;
    std::string m_StatusText;
    std::mutex m_StatusMutex;
    TimeProbe m_TimeProbe;
    bool m_UseConstantRandSeed = false;
    bool m_UseTissueMask = false;
    std::ofstream m_Logfile;
    std::atomic<bool> m_Abort{false};

    // working grid
    ImageRegionType m_WorkingRegion;
    Vector<double, 3> m_WorkingSpacing;
    Point<double, 3> m_WorkingOrigin;
    double m_VoxelVolume = 0;
    std::vector<typename DoubleDwiType::Pointer> m_CompartmentImages;
    typename ItkUcharImgType::Pointer m_MovedMaskImage;
    typename ItkUcharImgType::Pointer m_FineMaskImage;
    typename SliceImageType::Pointer m_TickImage;
    typename SliceImageType::Pointer m_RfImage;
    vorn::PointSet::Pointer m_CoilPointset;
    bool m_KspaceUseFft = true;

    // head motion
    std::vector<MatrixType> m_Rotations;
    std::vector<MatrixType> m_KspaceRotations;
    std::vector<VectorType> m_Translations;
    int m_NumMotionVolumes = 0;
    int m_MotionCounter = 0;
    std::string m_MotionLog;
    std::string m_SpikeLog;

    // fiber stage
    SmartPointer<vorn::FiberBundle> m_FiberBundleTransformed;
    double m_FiberRadiusMm = 0;
    bool m_NonFiberFractionsRelative = false;
    typename DoubleInterpolatorType::Pointer m_DoubleInterpolator;
    Vector<double, 3> m_NullDir;
    /** Centre of the input tractogram: the centre of head motion. */
    Point<double, 3> m_FiberCenter;
    /** The fiber stage found no fiber volume to scale by; warned once. */
    bool m_WarnedNoFiberVolume = false;
    unsigned long m_StarsPrinted = 0;

    Statistics::MersenneTwisterRandomVariateGenerator::Pointer m_RandGen;
  };

  // The simulation runs on short voxels everywhere: that instance is compiled
  // once, into libVornMriSimulation (itkTractsToDWIImageFilterInstance.cpp).
  extern template class TractsToDWIImageFilter<short>;
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkTractsToDWIImageFilter.hxx"
#endif

#endif
