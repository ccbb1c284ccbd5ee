#ifndef itkGibbsTrackingFilter_h
#define itkGibbsTrackingFilter_h

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkProcessObject.h>
#include <itkVector.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <string>

class vtkPolyData;

namespace vorn
{
  class ParticleGrid;
}

namespace itk
{
  namespace Statistics
  {
    class MersenneTwisterRandomVariateGenerator;
  }
  namespace gibbs_detail
  {
    struct Machinery;
  }
} // namespace itk

namespace itk
{
  /** Global (Gibbs) tractography: simulated annealing of short line particles
   *  over a 252-direction ODF image (or the ODFs of a tensor image) inside a
   *  mask; the connected chains of particles become the fibers.
   *
   *  Update() runs the whole tracking in the calling thread (there is no
   *  pipeline). Meanwhile another thread may read the status getters, stop
   *  the run (SetAbortTracking(true)) and, while m_AbortTracking is false,
   *  ask for intermediate fibers: set m_BuildFibers and wait until it reads
   *  false, then take GetFiberPolyData() and GetNumAcceptedFibers(). The
   *  filter clears m_BuildFibers, and sets m_AbortTracking, whenever a run
   *  ends, so a waiting thread is always released. Fibers taken during a
   *  run stay valid when a later build replaces them, but the other thread
   *  must drop its reference before it asks for the next build or stops the
   *  run (VTK does not release one object from two threads at once). A
   *  failed run leaves GetValidState() false. The only instance is for the
   *  ITK ODF image. */
  template <class ItkOdfImageType>
  class GibbsTrackingFilter : public ProcessObject
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(GibbsTrackingFilter);

    using Self = GibbsTrackingFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(GibbsTrackingFilter, ProcessObject);

    using ItkFloatImageType = Image<float, 3>;
    using ItkTensorImageType = Image<DiffusionTensor3D<float>, 3>;
    using ItkOdfImagePointer = typename ItkOdfImageType::Pointer;

    void SetStartTemperature(float value) { SetValue(m_StartTemperature, value); }
    void SetEndTemperature(float value) { SetValue(m_EndTemperature, value); }
    void SetIterations(double value) { SetAtomic(m_Iterations, value); }
    void SetParticleWeight(float value) { SetValue(m_ParticleWeight, value); }
    void SetParticleWidth(float value) { SetValue(m_ParticleWidth, value); }
    void SetParticleLength(float value) { SetValue(m_ParticleLength, value); }
    void SetConnectionEnergyFactor(float value) { SetValue(m_ConnectionEnergyFactor, value); }
    void SetInExBalance(float value) { SetValue(m_InExBalance, value); }
    void SetAuxiliaryEnergyParameter(float value) { SetValue(m_AuxiliaryEnergyParameter, value); }
    void SetMinFiberLength(int value) { SetValue(m_MinFiberLength, value); }
    void SetAbortTracking(bool value) { SetAtomic(m_AbortTracking, value); }
    void SetCurvatureThreshold(float value) { SetValue(m_CurvatureThreshold, value); }
    void SetDuplicateImage(bool value) { SetValue(m_DuplicateImage, value); }
    void SetRandomSeed(int value) { SetValue(m_RandomSeed, value); }
    void SetLoadParameterFile(std::string value) { SetString(m_LoadParameterFile, std::move(value)); }
    void SetSaveParameterFile(std::string value) { SetString(m_SaveParameterFile, std::move(value)); }
    void SetLutPath(std::string value) { SetString(m_LutPath, std::move(value)); }
    float GetParticleWeight() const { return m_ParticleWeight; }
    float GetParticleWidth() const { return m_ParticleWidth; }
    float GetParticleLength() const { return m_ParticleLength; }
    int GetNumParticles() const { return m_NumParticles.load(std::memory_order_relaxed); }
    int GetNumConnections() const { return m_NumConnections.load(std::memory_order_relaxed); }
    int GetNumAcceptedFibers() const { return m_NumAcceptedFibers.load(std::memory_order_relaxed); }
    float GetProposalAcceptance() const { return m_ProposalAcceptance.load(std::memory_order_relaxed); }
    double GetCurrentStep() const { return m_CurrentStep.load(std::memory_order_relaxed); }
    double GetIterations() const { return m_Iterations.load(std::memory_order_relaxed); }
    bool GetValidState() const { return m_ValidState.load(); }
    /** Why the last run failed, in one line naming the parameter file and the
     *  element where the file is the cause; empty when the log alone says it. */
    std::string GetFailureReason() const { return m_FailureReason; }
    void SetOdfImage(ItkOdfImagePointer image) { SetImage(m_OdfImage, image); }
    void SetMaskImage(typename ItkFloatImageType::Pointer image) { SetImage(m_MaskImage, image); }
    void SetTensorImage(typename ItkTensorImageType::Pointer image) { SetImage(m_TensorImage, image); }

    // The names the global tractography view uses.
    void SetTempStart(float value) { SetStartTemperature(value); }
    void SetTempEnd(float value) { SetEndTemperature(value); }
    void SetInexBalance(float value) { SetInExBalance(value); }
    void SetFiberLength(int value) { SetMinFiberLength(value); }

    /** The fibers of the last fiber build (null before the first). */
    vtkSmartPointer<vtkPolyData> GetFiberPolyData() const { return m_FiberPolyData; }

    /** Runs GenerateData directly, after clearing an earlier stop request. */
    void Update() override;

    /** The weight of the next estimation trial after a trial with weight w
     *  kept n particles (n = 0 before the first trial). */
    static float NextWeightTrial(float w, int n);

    /** The annealing temperature at step k of n: t0 exp(alpha k / n). */
    static float AnnealingTemperature(float t0, float alpha, double k, double n);

    /** Trials of the weight estimation at most (each 100000 proposals). */
    static constexpr int MaxWeightTrials = 20;

    /** Stop request; also set by the filter when a run ends. */
    std::atomic<bool> m_AbortTracking{false};
    /** Request for an intermediate fiber build; cleared once it is served
     *  and whenever a run ends. */
    std::atomic<bool> m_BuildFibers{false};

  protected:
    GibbsTrackingFilter();
    ~GibbsTrackingFilter() override;

    void GenerateData() override;

  private:
    template <typename T>
    void SetValue(T &member, T value)
    {
      if (member != value)
      {
        member = value;
        this->Modified();
      }
    }
    template <typename T>
    void SetAtomic(std::atomic<T> &member, T value)
    {
      if (member.load() != value)
      {
        member.store(value);
        this->Modified();
      }
    }
    void SetString(std::string &member, std::string &&value)
    {
      if (member != value)
      {
        member = std::move(value);
        this->Modified();
      }
    }
    template <typename TPointer>
    void SetImage(TPointer &member, const TPointer &image)
    {
      if (member != image)
      {
        member = image;
        this->Modified();
      }
    }

    void PrepareMaskImage();
    /** The interpolator (its tables not loaded: the run fails with
     *  "Unable to load lookup tables."), grid, energy and sampler of a run;
     *  false when they could not be made. */
    bool MakeMachinery(gibbs_detail::Machinery &machinery,
                       float particleLength,
                       Statistics::MersenneTwisterRandomVariateGenerator *generator);
    /** False when the particle machinery could not be made. */
    bool EstimateParticleWeight();
    bool LoadParameters();
    bool SaveParameters();
    /** An error naming what is wrong with the parameters, empty when they can run. */
    std::string CheckParameters() const;
    void BuildFibers(vorn::ParticleGrid *grid);
    /** Marks the run failed and releases a waiting thread. */
    void Fail();
    float SmallestSpacing() const;

    ItkOdfImagePointer m_OdfImage;
    typename ItkFloatImageType::Pointer m_MaskImage;
    typename ItkTensorImageType::Pointer m_TensorImage;
    float m_StartTemperature = 0.1f;
    float m_EndTemperature = 0.001f;
    std::atomic<double> m_Iterations{1e9};
    std::atomic<double> m_CurrentStep{0};
    float m_ParticleWeight = 0;
    float m_ParticleWidth = 0;
    float m_ParticleLength = 0;
    float m_ConnectionEnergyFactor = 10;
    float m_InExBalance = 0;
    float m_AuxiliaryEnergyParameter = 0.2f;
    int m_MinFiberLength = 10;
    std::atomic<int> m_NumAcceptedFibers{0};
    std::atomic<float> m_ProposalAcceptance{0};
    float m_CurvatureThreshold = 0.7f;
    bool m_DuplicateImage = true;
    std::atomic<int> m_NumParticles{0};
    std::atomic<int> m_NumConnections{0};
    int m_RandomSeed = -1;
    std::string m_LoadParameterFile;
    std::string m_SaveParameterFile;
    std::string m_LutPath;
    std::atomic<bool> m_ValidState{true};
    std::string m_FailureReason;
    vtkSmartPointer<vtkPolyData> m_FiberPolyData;
  };
} // namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkGibbsTrackingFilter.hxx"
#endif

#endif
