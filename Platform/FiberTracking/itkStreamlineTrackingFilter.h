#ifndef itkStreamlineTrackingFilter_h
#define itkStreamlineTrackingFilter_h

#include "vornStreamlineTractographyParameters.h"
#include "vornTrackingDataHandler.h"

#include <itkImage.h>
#include <itkPoint.h>
#include <itkProcessObject.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

namespace vorn
{
  class BaseData;
}

namespace itk
{
  /** Streamline tractography on the data of a tracking handler.
   *
   *  Seeds come from the seed points, else the seed image, else the mask,
   *  else every voxel of the data: one seed at the centre of each voxel, or
   *  several at random places inside it. Each seed is tracked both ways and
   *  the halves are joined. A streamline ends at the cutoff, at a turn sharper
   *  than the angular threshold, when it leaves the data or the mask, inside
   *  a stop region (that point kept), at a loop or at the maximum length; it
   *  is discarded when it enters an exclusion region, stays shorter than the
   *  minimum length or fails the endpoint rule. A ROI point counts as inside
   *  where the image value is 0.5 or more.
   *
   *  Seeds made from an image are visited in an order drawn from the run's
   *  random generator (all voxels once, in a shuffled order, then again for
   *  each further seed per voxel), so that the first streamlines of a run,
   *  and the whole of a run capped by the maximum number of tracts, start all
   *  over the seed region. Seed points given by the caller keep their order.
   *
   *  Update() tracks in the calling thread with a pool of worker threads (at
   *  most GetNumberOfWorkUnits and the multi-threader's maximum number of
   *  threads). The workers take the seeds in blocks; finished blocks are
   *  handed on in seed order, so streamlines come out in seed order and, with
   *  a fixed seed, are the same for any number of threads. They are kept for
   *  GetFiberPolyData(), or, with a streamline output set, handed to it as
   *  they are finished and not kept, so that memory does not grow with their
   *  number. While it runs, other threads may read GetStatusText() and call
   *  SetStopTracking(true). In batch mode the run shows its progress on
   *  standard error. The handlers are borrowed. */
  class StreamlineTrackingFilter : public ProcessObject
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(StreamlineTrackingFilter);

    using Self = StreamlineTrackingFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(StreamlineTrackingFilter, ProcessObject);

    using ItkFloatImgType = Image<float, 3>;
    using ItkDoubleImgType = Image<double, 3>;
    using PointType = Point<float, 3>;
    using FiberType = std::vector<PointType>;
    using ParametersType = vorn::StreamlineTractographyParameters;
    /** Takes each accepted streamline, in seed order, one call at a time. */
    using StreamlineOutput = std::function<void(const FiberType &)>;
    /** Changes an accepted streamline in the worker thread that tracked it,
     *  before it is handed on (compression, for one); it may be called from
     *  several threads at once. A streamline it leaves empty, or outside the
     *  minimum and maximum tract length (measured along its points), is
     *  dropped: the length bounds hold for every streamline handed on. */
    using StreamlineFinisher = std::function<void(FiberType &)>;

    void SetSeedImage(ItkFloatImgType *image) { m_SeedImage = image; }
    void SetMaskImage(ItkFloatImgType *image) { m_MaskImage = image; }
    void SetStopImage(ItkFloatImgType *image) { m_StopImage = image; }
    void SetExclusionImage(ItkFloatImgType *image) { m_ExclusionImage = image; }
    void SetTargetImage(ItkFloatImgType *image) { m_TargetImage = image; }
    /** World points (mm); when given, they are the only seeds. */
    void SetSeedPoints(const std::vector<PointType> &points) { m_SeedPoints = points; }

    void SetParameters(std::shared_ptr<ParametersType> parameters) { m_Parameters = std::move(parameters); }
    std::shared_ptr<ParametersType> GetParameters() const { return m_Parameters; }
    void SetTrackingHandler(vorn::TrackingDataHandler *handler) { m_TrackingHandler = handler; }
    void SetTrackingPriorHandler(vorn::TrackingDataHandler *handler) { m_TrackingPriorHandler = handler; }
    /** False for quiet interactive runs; true (the default) logs start and end. */
    void SetBatchMode(bool batch) { m_BatchMode = batch; }
    bool GetBatchMode() const { return m_BatchMode; }

    /** With an output set, Update() hands it every accepted streamline and
     *  keeps none: GetFiberPolyData() and GetTractogram() stay empty (the
     *  probability map is counted all the same). An exception the output
     *  throws ends the run and leaves Update(). */
    void SetStreamlineOutput(StreamlineOutput output) { m_StreamlineOutput = std::move(output); }
    void SetStreamlineFinisher(StreamlineFinisher finisher) { m_StreamlineFinisher = std::move(finisher); }

    void Update() override;

    /** Safe from any thread: ends a running Update() early with the
     *  streamlines accepted so far. */
    void SetStopTracking(bool stop) { m_StopTracking = stop; }
    bool GetStopTracking() const { return m_StopTracking; }
    /** Progress of the current or last run; safe from any thread. */
    std::string GetStatusText() const;

    /** The streamlines of the last run as polylines in mm; never null. */
    vtkSmartPointer<vtkPolyData> GetFiberPolyData() const;
    /** Per voxel of the tracking handler's grid, the number of accepted
     *  streamlines that visit it when the parameters ask for the map
     *  (m_OutputProbMap), else zero; null before the first run. */
    ItkDoubleImgType::Pointer GetOutputProbabilityMap() const { return m_OutputProbabilityMap; }
    /** The last run's streamlines in seed order. */
    const std::vector<FiberType> &GetTractogram() const { return m_Tractogram; }

    /** The anatomy, algorithm family and diffusion model codes of the run
     *  ("DICOM." value and meaning strings) on the data's properties. */
    void SetDicomProperties(vorn::BaseData *data) const;

  protected:
    StreamlineTrackingFilter();
    ~StreamlineTrackingFilter() override;
    void GenerateData() override;

  private:
    class Run;
    friend class Run;

    class SeedSource;
    void AllocateProbabilityMap();
    void CountVisits(const FiberType &fiber);
    void BuildPolyData();

    ItkFloatImgType::Pointer m_SeedImage;
    ItkFloatImgType::Pointer m_MaskImage;
    ItkFloatImgType::Pointer m_StopImage;
    ItkFloatImgType::Pointer m_ExclusionImage;
    ItkFloatImgType::Pointer m_TargetImage;
    std::vector<PointType> m_SeedPoints;
    std::shared_ptr<ParametersType> m_Parameters;
    vorn::TrackingDataHandler *m_TrackingHandler = nullptr;
    vorn::TrackingDataHandler *m_TrackingPriorHandler = nullptr;
    bool m_BatchMode = true;

    std::atomic<bool> m_StopTracking{false};
    std::atomic<bool> m_Running{false};
    std::atomic<std::size_t> m_NumSeeds{0};
    std::atomic<std::size_t> m_SeedsDone{0};
    std::atomic<std::size_t> m_NumAccepted{0};
    std::atomic<long long> m_StartTime{0};
    std::atomic<long long> m_EndTime{0};

    StreamlineOutput m_StreamlineOutput;
    StreamlineFinisher m_StreamlineFinisher;
    std::vector<std::size_t> m_VisitScratch;

    std::vector<FiberType> m_Tractogram;
    vtkSmartPointer<vtkPolyData> m_FiberPolyData;
    ItkDoubleImgType::Pointer m_OutputProbabilityMap;
  };
} // namespace itk

#endif
