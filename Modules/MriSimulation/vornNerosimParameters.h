#ifndef vornNerosimParameters_h
#define vornNerosimParameters_h

#include "vornDataNode.h"
#include "vornDiffusionNoiseModel.h"
#include "vornDiffusionSignalModel.h"
#include "vornPlanarEllipse.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <itkImage.h>
#include <itkImageRegion.h>
#include <itkMatrix.h>
#include <itkPoint.h>
#include <itkVector.h>
#include <itkVectorContainer.h>
#include <vnl/vnl_vector_fixed.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** Settings of fiber phantom generation from elliptical fiducials. */
  class FiberGenerationParameters
  {
  public:
    enum FiberDistribution
    {
      DistributionUniform, // "Uniform"
      DistributionGaussian // "Gaussian"
    };

    FiberGenerationParameters();

    FiberDistribution m_Distribution;
    /** Fibers per bundle. */
    unsigned int m_Density;
    /** Variance of the Gaussian distribution. */
    double m_Variance;
    /** Distance of the fiber sampling points (mm). */
    double m_Sampling;
    double m_Tension;
    double m_Continuity;
    double m_Bias;
    itk::Vector<double, 3> m_Rotation;
    itk::Vector<double, 3> m_Translation;
    itk::Vector<double, 3> m_Scale;
    /** Per bundle, per fiducial: the axis its waypoints are flipped around. */
    std::vector<std::vector<unsigned int>> m_FlipList;
    /** Per bundle, its fiducials in path order (shared, not copied). */
    std::vector<std::vector<itk::SmartPointer<vorn::PlanarEllipse>>> m_Fiducials;
  };

  /** The simulated acquisition: geometry, timing, gradient scheme, coils and
   *  artifacts. */
  class SignalGenerationParameters
  {
  public:
    using GradientType = itk::Vector<double, 3>;
    using GradientListType = std::vector<GradientType>;
    using GradientContainerType = itk::VectorContainer<unsigned int, vnl_vector_fixed<double, 3>>;
    using ItkFloatImgType = itk::Image<float, 3>;
    using ItkUcharImgType = itk::Image<unsigned char, 3>;

    enum CoilSensitivityProfile
    {
      CoilConstant,   // "Constant"
      CoilLinear,     // "Linear"
      CoilExponential // "Exponential"
    };

    enum AcquisitionType
    {
      EpiSingleShot,        // "Single Shot EPI"
      SpinEchoConventional, // "Conventional Spin Echo"
      SpinEchoFast          // "Fast Spin Echo"
    };

    /** The defaults: 12 x 12 x 3 voxels of 2 mm, one baseline and six
     *  half-shell directions at b = 1000. */
    SignalGenerationParameters();

    /** Region actually simulated (set by the simulation set-up). */
    itk::ImageRegion<3> m_CroppedRegion;
    /** Output image size in voxels. */
    itk::ImageRegion<3> m_ImageRegion;
    itk::Vector<float, 3> m_ImageSpacing;
    itk::Point<float, 3> m_ImageOrigin;
    itk::Matrix<double, 3, 3> m_ImageDirection;

    AcquisitionType m_AcquisitionType;
    float m_SignalScale;
    /** Times in ms: echo, repetition, inversion (0 = none), dwell time of one
     *  k-space line, T2' of the field inhomogeneities. */
    float m_tEcho;
    float m_tRep;
    float m_tInv;
    float m_tLine;
    float m_tInhom;
    /** k-space lines per RF pulse (fast spin echo only). */
    unsigned int m_EchoTrainLength;
    bool m_ReversePhase;
    float m_PartialFourier;
    float m_NoiseVariance;
    unsigned int m_NumberOfCoils;
    CoilSensitivityProfile m_CoilSensitivityProfile;
    bool m_SimulateKspace;
    /** Fiber radius in um for the volume fractions; 0 = estimated. */
    double m_AxonRadius;
    bool m_DoDisablePartialVolume;

    unsigned int m_SpikesNum;
    float m_SpikesScale;
    float m_KspaceLineOffset;
    /** mT/m */
    float m_EddyStrength;
    float m_EddyTau;
    float m_AliasingFactor;
    float m_Drift;
    bool m_AddRinging;
    /** > 0: percentage of the highest k-space frequencies set to 0; else
     *  ringing from simulating at double resolution. */
    int m_ZeroRinging;
    bool m_DoSimulateRelaxation;
    bool m_DoAddMotion;
    bool m_RandomMotion;
    bool m_DoAddDrift;
    /** Per volume: affected by motion (decoded from the motion-volume text). */
    std::vector<bool> m_MotionVolumes;
    itk::Vector<float, 3> m_Translation;
    itk::Vector<float, 3> m_Rotation;
    /** Field-inhomogeneity frequency map (Hz). */
    ItkFloatImgType::Pointer m_FrequencyMap;
    ItkUcharImgType::Pointer m_MaskImage;

    unsigned int GetNumWeightedVolumes() const { return m_NumWeightedVolumes; }
    unsigned int GetNumBaselineVolumes() const { return m_NumBaselineVolumes; }
    unsigned int GetNumVolumes() const { return static_cast<unsigned int>(m_GradientDirections.size()); }
    /** Whether a gradient of the list stands for a baseline: the toolkit's one
     *  rule on its b-value, m_Bvalue |g|^2 <= 20 (vorn::IsBaselineBValue). */
    bool IsBaselineGradient(const GradientType &g) const;
    /** The first baseline entry, or -1. */
    int GetFirstBaselineIndex() const;
    bool IsBaselineIndex(unsigned int i) const;
    std::vector<int> GetBaselineIndices() const;
    GradientListType GetGradientDirections() const { return m_GradientDirections; }
    /** Throws std::out_of_range. */
    GradientType GetGradientDirection(unsigned int i) const { return m_GradientDirections.at(i); }
    double GetBvalue() const { return m_Bvalue; }
    /** The distinct b-values of the list (round(|g|^2 b) in single precision),
     *  in first-seen order. */
    std::vector<int> GetBvalues() const;
    GradientContainerType::Pointer GetItkGradientContainer() const;

    /** Replaces the list and recounts baseline (IsBaselineGradient) and
     *  weighted volumes. */
    void SetGradienDirections(GradientListType gradientList);
    void SetGradienDirections(itk::SmartPointer<const GradientContainerType> gradientList);
    void SetNumWeightedVolumes(int numGradients);
    /** N / 10 baselines (at least one), then the upper half of a spiral of
     *  N = 2 W points: W unit vectors. */
    void GenerateGradientHalfShell();
    /** The scheme is held along the image's voxel axes, as a protocol lists
     *  it; the simulation needs world (LPS) directions, since the fibers are
     *  world polylines. Every direction g becomes D g, D = m_ImageDirection. */
    void ApplyDirectionMatrix();
    /** Takes world directions (a DWI's gradient container) into the scheme,
     *  along the voxel axes of m_ImageDirection (g becomes D^T g), so that
     *  ApplyDirectionMatrix gives them back; set the direction first. */
    void SetWorldGradientDirections(itk::SmartPointer<const GradientContainerType> worldGradients);

    unsigned int m_NumWeightedVolumes;
    unsigned int m_NumBaselineVolumes;
    /** One vector per volume; a length l stands for the b-value l^2 m_Bvalue,
     *  a baseline when that is at most 20 (IsBaselineGradient). */
    GradientListType m_GradientDirections;
    double m_Bvalue;
  };

  /** Run-level strings, data nodes, artifact and display switches. */
  class MiscNerosimParameters
  {
  public:
    MiscNerosimParameters();

    DataNode::Pointer m_ResultNode;
    DataNode::Pointer m_ParentNode;
    std::string m_SignalModelString;
    std::string m_ArtifactModelString;
    std::string m_OutputPath;
    std::string m_OutputPrefix;
    /** The side files the last load read. */
    std::string m_BvalsFile;
    std::string m_BvecsFile;
    /** Warnings of the last run (the read-out sequences append to it), shown
     *  after the run; not stored in the file. */
    std::string m_AfterSimulationMessage;
    bool m_OutputVolumeFractions;
    bool m_ShowAdvancedSignalOptions;
    bool m_DoAddNoise;
    bool m_DoAddGhosts;
    bool m_DoAddAliasing;
    bool m_DoAddSpikes;
    bool m_DoAddEddyCurrents;
    bool m_DoAddDistortions;
    /** Volumes affected by motion: "random", non-negative indices to move, or
     *  negative indices to keep. */
    std::string m_MotionVolumesBox;
    bool m_RealTimeFibers;
    bool m_ShowAdvancedFiberOptions;
    bool m_ConstantRadius;
    bool m_IncludeFiducials;
  };

  /** The complete settings of one simulation, and its ".nsx" parameter file.
   *
   *  The model lists own their models. Copy construction clones every model
   *  (and rebuilds the noise model with its variance); copy assignment shares
   *  them, so a filter given a copy of a set by assignment evaluates the very
   *  models of its source. Callers append std::make_shared<...>. */
  class NerosimParameters
  {
  public:
    using ModelPointer = std::shared_ptr<DiffusionSignalModel<double>>;
    using ModelListType = std::vector<ModelPointer>;
    using GradientContainerType = SignalGenerationParameters::GradientContainerType;

    /** The defaults, one stick (compartment 1) and one ball (compartment 3). */
    NerosimParameters();
    NerosimParameters(const NerosimParameters &other);
    NerosimParameters &operator=(const NerosimParameters &other) = default;
    ~NerosimParameters();

    FiberGenerationParameters m_FiberGen;
    SignalGenerationParameters m_SignalGen;
    MiscNerosimParameters m_Misc;
    ModelListType m_FiberModelList;
    ModelListType m_NonFiberModelList;
    std::shared_ptr<DiffusionNoiseModel<double>> m_NoiseModel;
    /** The keys the last load had to default, each as "\n- <key>". */
    std::string m_MissingTags;

    void ClearFiberParameters();
    /** Default signal and misc groups, both model lists empty, no noise model. */
    void ClearSignalParameters();

    void SetNumWeightedVolumes(int numGradients);
    void GenerateGradientHalfShell();
    void SetGradienDirections(SignalGenerationParameters::GradientListType gradientList);
    void SetGradienDirections(itk::SmartPointer<const GradientContainerType> gradientList);
    void SetBvalue(double bvalue);
    void ApplyDirectionMatrix();
    void SetWorldGradientDirections(itk::SmartPointer<const GradientContainerType> worldGradients);
    /** Hands the gradient list and b-value to every model of both lists. */
    void UpdateSignalModels();
    void PrintSelf();

    /** Writes fileName (".nsx" appended when missing) and its side files:
     *  ".bvals"/".bvecs", the volume-fraction images, "_FMAP.nii.gz" and
     *  "_MASK.nii.gz" (appended to the full name). Throws vorn::Exception
     *  naming the file when the file or a side file that should exist cannot
     *  be written. An empty name writes nothing. */
    void SaveParameters(std::string fileName) const;
    /** Reads a parameter file and its side files into this set. Missing or
     *  unreadable keys keep their value (logged, listed in m_MissingTags). On
     *  an error the set is left as it was and the error names the file.
     *  fixSeed makes the "random" motion volumes reproducible. */
    void LoadParameters(std::string fileName, bool fixSeed = false);

    /** Reads `tag` below `node`; a missing or unreadable value gives
     *  defaultValue (logged and listed unless essential), or, when essential,
     *  throws vorn::Exception "Parameter file corrupted. Essential tag is
     *  missing: '<tag>'". Instances: bool, unsigned int, int, float, double,
     *  std::string. */
    template <class ParameterType>
    ParameterType ReadVal(const std::pair<const std::string, boost::property_tree::ptree> &node,
                          std::string tag,
                          ParameterType defaultValue,
                          bool essential = false);

  private:
    using NodeType = std::pair<const std::string, boost::property_tree::ptree>;
    using RandomGeneratorType = itk::Statistics::MersenneTwisterRandomVariateGenerator;

    void LoadInto(const std::string &fileName, bool fixSeed);
    void ReadImageElement(const NodeType &image, RandomGeneratorType &randGen, const std::string &fileName);
    void ReadMotionVolumes(RandomGeneratorType &randGen);
    void ReadCompartments(const NodeType &image, const std::string &fileName);
    void ReadSideImages(const std::string &fileName);
    /** Logs a key that keeps its value as the reading rule does. */
    void ReportDefault(const std::string &tag, const std::string &defaultText);
  };
} // namespace vorn

#endif
