#ifndef vornStreamlineTractographyParameters_h
#define vornStreamlineTractographyParameters_h

#include <string>

namespace vorn
{
  /** Every setting of a streamline tractography run. A plain copyable record,
   *  shared between the caller, the tracking filter and the handlers as a
   *  std::shared_ptr.
   *
   *  Lengths are in mm unless a name says voxels (Vox). Step size, sampling
   *  distance, angular threshold and loop check are kept as they were set;
   *  the tracker derives their working values (mm, cosines) once it knows the
   *  smallest voxel size of the data (SetMinVoxelSizeMm).
   *
   *  ".stp" files hold the record as JSON, one key per field and accessor and
   *  a version, numbers in the "C" locale. Keys this record does not know are
   *  passed over (older files carry "ApplyDirectionMatrix": model vectors are
   *  world vectors now, so no image rotation is left to apply).
   *
   *  m_FlipX/Y/Z negate that world component of every data direction. */
  class StreamlineTractographyParameters
  {
  public:
    enum EndpointConstraints
    {
      NONE,                    // every streamline
      EPS_IN_TARGET,           // both end points in the target image
      EPS_IN_TARGET_LABELDIFF, // both in the target image, on different labels
      EPS_IN_SEED_AND_TARGET,  // one in the seed image, the other in the target image
      MIN_ONE_EP_IN_TARGET,    // at least one in the target image
      ONE_EP_IN_TARGET,        // exactly one in the target image
      NO_EP_IN_TARGET          // none in the target image
    };

    enum MODE
    {
      DETERMINISTIC,
      PROBABILISTIC
    };

    StreamlineTractographyParameters() = default;

    int m_SeedsPerVoxel = 1;
    int m_TrialsPerSeed = 10;
    int m_MaxNumFibers = -1; // no limit
    float m_SeedRadius = 2;
    int m_NumSeeds = 50;
    bool m_Interactive = false;
    EndpointConstraints m_EpConstraints = NONE;
    MODE m_Mode = DETERMINISTIC;
    int m_SharpenOdfs = 8;
    float m_Cutoff = 0.1f;
    float m_OdfCutoff = 0.00025f;
    float m_MinTractLength = 20;
    float m_MaxTractLength = 400;
    float m_f = 1;
    float m_g = 0;
    bool m_FixSeed = false;

  private:
    float m_StepSizeVox = 0.5f;

  public:
    float m_PeakJitter = 0.01f;
    bool m_SecondOrder = true;
    float m_PriorWeight = 0.5f;
    bool m_PriorAsMask = true;
    bool m_NewDirectionsFromPrior = true;
    bool m_PriorFlipX = false;
    bool m_PriorFlipY = false;
    bool m_PriorFlipZ = false;
    int m_NumSamples = 0;
    bool m_FrontalSamples = false;
    bool m_StopVotes = false;

  private:
    float m_SamplingDistanceVox = 0.25f;

  public:
    bool m_FlipX = false;
    bool m_FlipY = false;
    bool m_FlipZ = false;
    bool m_Interpolation = true;
    bool m_MaskInterpolation = true;
    bool m_CompressFibers = true;
    float m_Compression = 0.1f;
    bool m_OutputProbMap = false;

    void SetStepSizeVox(float step) { m_StepSizeVox = step; }
    float GetStepSizeVox() const { return m_StepSizeVox; }
    void SetSamplingDistanceVox(float distance) { m_SamplingDistanceVox = distance; }
    float GetSamplingDistanceVox() const { return m_SamplingDistanceVox; }
    /** -1: max(15, 90 x step size in voxels) degrees. */
    void SetAngularThresholdDeg(float angle) { m_AngularThresholdDeg = angle; }
    float GetAngularThresholdDeg() const { return m_AngularThresholdDeg; }
    /** Largest angular spread (degrees) over the last four voxel lengths; -1 switches the check off. */
    void SetLoopCheckDeg(float angle) { m_LoopCheckDeg = angle; }
    float GetLoopCheckDeg() const { return m_LoopCheckDeg; }

    /** Set by the tracker from the data before a run; the working values below follow from it. */
    void SetMinVoxelSizeMm(float size) { m_MinVoxelSizeMm = size; }
    /** The smallest voxel size of the last run's data (mm); 1 before any run. */
    float GetMinVoxelSizeMm() const { return m_MinVoxelSizeMm; }
    float GetStepSizeMm() const { return m_StepSizeVox * m_MinVoxelSizeMm; }
    float GetSamplingDistanceMm() const { return m_SamplingDistanceVox * m_MinVoxelSizeMm; }
    /** The angular threshold in effect, in degrees. */
    float GetEffectiveAngularThresholdDeg() const;
    /** Cosine of the angular threshold in effect. */
    float GetAngularThresholdDot() const;

    /** Writes the record as JSON; throws vorn::Exception naming the path when
     *  the file cannot be written (an older file of that name is kept). */
    void SaveParameters(const std::string &path) const;
    /** Reads a record written by SaveParameters; keys that are absent keep
     *  their current values. An unreadable or malformed file or a bad value
     *  throws vorn::Exception naming the path, and leaves the record as it was. */
    void LoadParameters(const std::string &path);

  private:
    float m_AngularThresholdDeg = -1;
    float m_LoopCheckDeg = 30;
    float m_MinVoxelSizeMm = 1;
  };
} // namespace vorn

#endif
