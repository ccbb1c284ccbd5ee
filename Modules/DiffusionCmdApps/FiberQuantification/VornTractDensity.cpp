// Turns a tractogram into a tract density image (float), a binary envelope
// (unsigned char) or a fiber endpoint image (unsigned int).
//
// A .tck or .trk file's density or envelope is made here, from tracks read
// block by block (fiber by fiber); the program links no more than that needs
// (the stream readers and the core library), so it starts and runs without
// any VTK library. Every other case loads the tractogram whole, through the
// fiber bundle library:
// that path lives in libVornTractDensityLoaded, loaded when it is taken.
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornCompanionLibrary.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornTckStreamReader.h"
#include "vornTrackVisStreamReader.h"
#include "vornTractDensityAccumulator.h"
#include "vornTractDensityApp.h"
#include "vornTractogramGeometry.h"
#include "vornIOUtil.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
  /** The tck file opened for streaming, or null where the in-memory path
   *  must read it: another format, or a file the stream refuses (the
   *  in-memory load then reports why, as it always has). */
  std::unique_ptr<vorn::TckStreamReader> OpenTckStream(const std::string &path)
  {
    // The files the IO registry hands to the tck reader.
    if (!vorn::TckStreamReader::IsTckFile(path))
      return nullptr;
    try
    {
      return std::make_unique<vorn::TckStreamReader>(path);
    }
    catch (const std::exception &)
    {
      return nullptr;
    }
  }

  /** The .trk file opened for streaming with the TrackVis reader's default
   *  placement, or null as for OpenTckStream. */
  std::unique_ptr<vorn::TrackVisStreamReader> OpenTrackVisStream(const std::string &path)
  {
    if (!vorn::TrackVisStreamReader::IsTrackVisFile(path))
      return nullptr;
    try
    {
      auto stream = std::make_unique<vorn::TrackVisStreamReader>(path);
      stream->SetPlacement(true, false, false, false);
      return stream;
    }
    catch (const std::exception &)
    {
      return nullptr;
    }
  }

  /** The geometry of the bundle a tck file loads as, from the bounds of its
   *  tracks (those the bundle keeps): the grid of its images. */
  vorn::Geometry3D::Pointer TractogramGeometryOf(vorn::TckStreamReader &stream)
  {
    double bounds[6];
    return vorn::TractogramGeometry(stream.ReadTrackBounds(bounds) == 0 ? nullptr : bounds);
  }

  /** The same for a .trk file: the bounds of its placed points, in a first
   *  pass over its fibers. */
  vorn::Geometry3D::Pointer TractogramGeometryOf(vorn::TrackVisStreamReader &stream)
  {
    const float infinity = std::numeric_limits<float>::infinity();
    float low[3] = {infinity, infinity, infinity}, high[3] = {-infinity, -infinity, -infinity};
    std::vector<float> points;
    bool any = false;
    while (stream.ReadFiber(points))
    {
      any = true;
      for (std::size_t k = 0; k < points.size(); ++k)
      {
        low[k % 3] = std::min(low[k % 3], points[k]);
        high[k % 3] = std::max(high[k % 3], points[k]);
      }
    }
    stream.Rewind();
    const double bounds[6] = {low[0], high[0], low[1], high[1], low[2], high[2]};
    return vorn::TractogramGeometry(any ? bounds : nullptr);
  }

  /** The progress steps of a stream: the blocks of a tck file; for a TrackVis
   *  file the most batches its body can make (each but the last holds a
   *  block's points at least). */
  unsigned long ProgressSteps(vorn::TckStreamReader &stream) { return static_cast<unsigned long>(stream.BlocksLeft()); }
  unsigned long ProgressSteps(vorn::TrackVisStreamReader &stream)
  {
    return static_cast<unsigned long>(stream.BodyBytes() / (12 * vorn::TckStreamReader::BlockTriples) + 1);
  }

  /** The density or envelope of a tck or TrackVis file on the reference's
   *  grid (or, with no reference, on the grid of the tracks' bounding box,
   *  found in a first pass over the file), the tracks taken in block by block
   *  (fiber by fiber) rather than held as a bundle: the same voxel values as
   *  the filter gives for the loaded bundle, in a fraction of the memory. */
  template <typename TPixel, typename TStream>
  void StreamDensity(TStream &stream,
                     const std::string &referencePath,
                     bool binary,
                     bool normalize,
                     float upsampling,
                     const std::string &outPath)
  {
    using ImageType = itk::Image<TPixel, 3>;
    // The walking threads allocate only where a fiber's voxel list outgrows
    // its room: from the one heap, so that what they take and give back is
    // reused rather than spread over an arena per thread.
    mallopt(M_ARENA_MAX, 1);
    auto image = ImageType::New();
    if (referencePath.empty())
    {
      const vorn::Geometry3D::Pointer geometry = TractogramGeometryOf(stream);
      vorn::RequireUpsamplingFactor(upsampling, "TractDensityImageFilter");
      vorn::InitializeTractogramGrid(image.GetPointer(),
                                     geometry.GetPointer(),
                                     static_cast<const ImageType *>(nullptr),
                                     upsampling,
                                     vorn::TractogramGridRule::CentredCeil,
                                     "TractDensityImageFilter");
    }
    else
    {
      // Only the reference's grid is needed (its voxels are not copied): the
      // reference is let go before the image is made, and its memory serves it.
      typename ImageType::Pointer grid = vorn::ReferenceGridOf<ImageType>(vorn::LoadImageFile(referencePath));
      vorn::RequireUpsamplingFactor(upsampling, "TractDensityImageFilter");
      vorn::InitializeTractogramGrid(image.GetPointer(),
                                     static_cast<const vorn::BaseGeometry *>(nullptr),
                                     grid.GetPointer(),
                                     upsampling,
                                     vorn::TractogramGridRule::CentredCeil,
                                     "TractDensityImageFilter");
    }
    const int mode = binary ? 0 : 2;
    {
      auto threader = itk::MultiThreaderBase::New();
      boost::timer::progress_display progress(ProgressSteps(stream), std::cout);
      vorn::TractDensityAccumulator<ImageType> accumulator(image, mode, threader);
      if constexpr (std::is_same_v<TStream, vorn::TckStreamReader>)
        accumulator.AddTracks(stream, &progress);
      else
        accumulator.AddFibers(stream, &progress);
      accumulator.Finish();
    }
    if constexpr (std::is_same_v<TStream, vorn::TckStreamReader>)
      VORN_INFO << "Tract density: " << stream.TracksRead() << " tracks streamed from the tck file";
    else
      VORN_INFO << "Tract density: " << stream.FibersRead() << " fibers streamed from the TrackVis file";
    vorn::TractDensityAccumulator<ImageType>::Normalize(image, mode, !normalize, false);
    vorn::SaveTractDensityImage(image.GetPointer(), outPath);
    VORN_INFO << "Tract density: image written";
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Tract Density");
  parser.setCategory("Fiber Quantification Methods");
  parser.setDescription("Generate tract density image, fiber envelope or fiber endpoints image.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input fiber bundle", us::Any(), false, false,
                     false, vornCommandLineParser::Input);
  parser.addArgument("",
                     "o",
                     vornCommandLineParser::String,
                     "Output:",
                     "output image; the tract density is in millimetres of streamline per voxel (each streamline "
                     "weighted by its fiber weight), so that the map sums to the streamlines' total length, unless "
                     "--normalize scales it to 0-1",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Output);
  parser.addArgument(
      "binary", "", vornCommandLineParser::Bool, "Binary output:", "calculate binary tract envelope", us::Any());
  parser.addArgument(
      "normalize", "", vornCommandLineParser::Bool, "Normalized output:", "normalize output to 0-1", us::Any());
  parser.addArgument("endpoints",
                     "",
                     vornCommandLineParser::Bool,
                     "Output endpoints image:",
                     "calculate image of fiber endpoints instead of mask",
                     us::Any());
  parser.addArgument("reference_image",
                     "",
                     vornCommandLineParser::String,
                     "Reference image:",
                     "output image will have geometry of this reference image",
                     us::Any(),
                     true,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("upsampling", "", vornCommandLineParser::Float, "Upsampling:", "upsampling", 1);

  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  vorn::TractDensityRequest request;
  request.binary = vorn::ValueOr<bool>(parsed, "binary", false);
  request.endpoints = vorn::ValueOr<bool>(parsed, "endpoints", false);
  request.normalize = vorn::ValueOr<bool>(parsed, "normalize", false);
  request.upsampling = vorn::ValueOr<float>(parsed, "upsampling", 1.0f);
  VORN_INFO << "Upsampling: " << request.upsampling;
  request.reference = vorn::ValueOr<std::string>(parsed, "reference_image", "");
  request.input = us::any_cast<std::string>(parsed.at("i"));
  request.output = us::any_cast<std::string>(parsed.at("o"));

  return vorn::GuardedRun(
      [&]
      {
        // Densities and envelopes of tck files need no more than one block of
        // tracks at a time. The endpoint image is made from the loaded bundle.
        auto run = [&request](auto &stream)
        {
          if (request.binary)
            StreamDensity<unsigned char>(
                stream, request.reference, true, request.normalize, request.upsampling, request.output);
          else
            StreamDensity<float>(stream, request.reference, false, request.normalize, request.upsampling, request.output);
          return EXIT_SUCCESS;
        };
        if (!request.endpoints)
        {
          // The streams open the file themselves.
          vorn::IOUtil::RequireRegularFile(request.input);
          if (auto stream = OpenTckStream(request.input))
            return run(*stream);
          if (auto stream = OpenTrackVisStream(request.input))
            return run(*stream);
        }
        return VORN_COMPANION_FUNCTION(vorn::TractDensityLoadedLibrary, vornTractDensityOfLoadedBundle)(request);
      });
}
