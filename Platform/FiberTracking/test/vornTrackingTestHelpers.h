/*
 * Carries a phantom through to finished streamlines, so that one test body can run on tensors,
 * ODFs or peaks. MakeHandler() samples the phantom into images and gives them to a data handler,
 * SparseSeeds() marks the start voxels on the same grid, and Track() joins both with a parameter
 * set and runs the filter. The caller owns the handler and must keep it alive while a tracker uses
 * it.
 */
#ifndef vornTrackingTestHelpers_h
#define vornTrackingTestHelpers_h

#include "vornTrackingHandlerOdf.h"
#include "vornTrackingHandlerPeaks.h"
#include "vornTrackingHandlerTensor.h"
#include "vornTrackingPhantoms.h"

#include <memory>
#include <string>

namespace vorn
{
  namespace testing
  {
    // A new kind needs its own branch in Name() and MakeHandler(), since both treat whatever is
    // neither tensor nor ODF as peaks.
    enum class HandlerKind
    {
      Tensor,
      Odf,
      Peaks
    };

    inline const char *Name(HandlerKind kind)
    {
      return kind == HandlerKind::Tensor ? "tensor" : kind == HandlerKind::Odf ? "ODF" : "peaks";
    }

    /** A handler on the phantom's data (one tensor image per tube). */
    inline std::unique_ptr<TrackingDataHandler> MakeHandler(HandlerKind kind, const Phantom &phantom)
    {
      switch (kind)
      {
        case HandlerKind::Tensor:
        {
          auto handler = std::make_unique<TrackingHandlerTensor>();
          // CrossingPhantom() has two tubes and so adds two images; a voxel where the tubes cross
          // holds a tensor in both.
          for (const auto &image : MakeTensorImages(phantom))
            handler->AddTensorImage(image.GetPointer());
          return handler;
        }
        case HandlerKind::Odf:
        {
          auto handler = std::make_unique<TrackingHandlerOdf>();
          // The temporary smart pointer dies with this statement, so the image lives on only
          // through a reference the handler takes.
          handler->SetOdfImage(MakeOdfImage(phantom).GetPointer());
          return handler;
        }
        default:
        {
          auto handler = std::make_unique<TrackingHandlerPeaks>();
          handler->SetPeakImage(MakePeakImage(phantom).GetPointer());
          return handler;
        }
      }
    }

    using Parameters = StreamlineTractographyParameters;

    // Builds a new object per call, so a test can change its settings without affecting another.
    inline std::shared_ptr<Parameters> FixedSeedParameters()
    {
      auto parameters = std::make_shared<Parameters>();
      parameters->m_FixSeed = true;
      return parameters;
    }

    /** Every third voxel of the tubes. */
    inline FloatImage::Pointer SparseSeeds(const Phantom &phantom)
    {
      // Voxel (1, 1, 1) has the sum 3 and is kept, (2, 1, 1) has 4 and is not.
      return MakeTubeMask(phantom, [](const itk::Index<3> &i) { return (i[0] + i[1] + i[2]) % 3 == 0; });
    }

    inline itk::StreamlineTrackingFilter::Pointer MakeTracker(TrackingDataHandler &handler,
                                                              std::shared_ptr<Parameters> parameters,
                                                              FloatImage *seeds)
    {
      auto tracker = itk::StreamlineTrackingFilter::New();
      tracker->SetTrackingHandler(&handler);
      tracker->SetParameters(parameters);
      tracker->SetSeedImage(seeds);
      tracker->SetBatchMode(false);
      return tracker;
    }

    inline std::vector<Fiber> Track(TrackingDataHandler &handler,
                                    std::shared_ptr<Parameters> parameters,
                                    FloatImage *seeds)
    {
      auto tracker = MakeTracker(handler, parameters, seeds);
      tracker->Update();
      // Returned by value, so the streamlines outlast the local tracker pointer.
      return tracker->GetTractogram();
    }
  } // namespace testing
} // namespace vorn

#endif
