#ifndef vornTrackingDataHandler_h
#define vornTrackingDataHandler_h

#include "vornStreamlineTractographyParameters.h"
#include "vornTrackingImageGrid.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <vnl/vnl_vector_fixed.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace vorn
{
  /** What the streamline tracker asks of its data: the direction in which a
   *  streamline continues at a world point. Points and directions are world
   *  (LPS, mm): the handler maps a point to voxels through its grid, which may
   *  be oblique or axis-permuted, and takes the model's vectors as they are. One handler per kind of data; the
   *  caller owns it and may reuse it for many runs. Setting an image marks the
   *  derived data for rebuilding, which happens once, before the next run.
   *
   *  During a run the tracker calls ProposeDirection from several threads at
   *  once: it must not change the handler. Random draws come from the stream
   *  the tracker passes in, so that a fixed seed gives the same streamlines
   *  whatever the number of threads. */
  class TrackingDataHandler
  {
  public:
    using PointType = itk::Point<float, 3>;
    using DirectionType = vnl_vector_fixed<float, 3>;
    using RandomGenerator = std::mt19937;

    TrackingDataHandler();
    virtual ~TrackingDataHandler();
    TrackingDataHandler(const TrackingDataHandler &) = delete;
    TrackingDataHandler &operator=(const TrackingDataHandler &) = delete;

    /** Keeps the record and seeds the generators: with m_FixSeed the std and
     *  ITK Mersenne twisters and srand all get 0; else 5489, ITK's seed from
     *  time and clock, and time(nullptr). */
    void SetParameters(std::shared_ptr<StreamlineTractographyParameters> parameters);
    std::shared_ptr<StreamlineTractographyParameters> GetParameters() const { return m_Parameters; }

    /** Rebuilds the derived data if an image changed since the last run, and
     *  takes over the working values of the parameters. Throws
     *  itk::ExceptionObject when the data is missing or does not fit together. */
    void InitForTracking();

    /** The unit direction in which to go on from the world point, given the
     *  direction of the last step (zero at the seed); zero means stop. */
    virtual DirectionType ProposeDirection(const PointType &point,
                                           const DirectionType &lastDirection,
                                           RandomGenerator &random) const = 0;

    /** The voxel grid of the data (valid after InitForTracking). */
    const TrackingImageGrid &GetGrid() const { return m_Grid; }
    /** The voxel size of the data, mm. */
    std::array<double, 3> GetSpacing() const;
    bool IsInside(const PointType &point) const { return m_Grid.IsInside(point); }

    /** Code value and meaning of the diffusion model behind the data (DICOM
     *  tractography results); "-" where no code applies. */
    virtual std::pair<std::string, std::string> GetModelCode() const;

    std::mt19937 &GetRandomGenerator() { return m_RandomGenerator; }
    itk::Statistics::MersenneTwisterRandomVariateGenerator *GetItkRandomGenerator() { return m_ItkRandomGenerator; }

  protected:
    /** Marks the derived data for rebuilding; every image setter calls it. */
    void DataModified() { m_NeedsDataInit = true; }
    /** Builds the derived data and m_Grid from the images. */
    virtual void InitData() = 0;
    /** Takes over working values from m_Parameters (called on every run). */
    virtual void UpdateFromParameters() {}

    /** A data direction with the flips of the parameters. Model vectors are
     *  world vectors (LPS) whatever the voxel grid, so nothing else applies. */
    DirectionType ApplyFlips(const DirectionType &direction) const;

    TrackingImageGrid m_Grid;
    std::shared_ptr<StreamlineTractographyParameters> m_Parameters;
    float m_FlipSigns[3] = {1, 1, 1};

  private:
    bool m_NeedsDataInit = true;
    std::mt19937 m_RandomGenerator;
    itk::Statistics::MersenneTwisterRandomVariateGenerator::Pointer m_ItkRandomGenerator;
  };
} // namespace vorn

#endif
