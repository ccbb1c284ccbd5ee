// Writes the statistics of one or more tractograms (fiber count, lengths,
// extent, reference geometry, weights) into one text file, a block each.
//
// Every input is checked before any is read: each must exist and be a
// tractogram (a folder gives its .fib, .trk and .tck files). The tractograms
// are then read one at a time; .tck and .trk files, and binary .fib and .vtk
// files of the layout the toolkit writes, streamline by streamline, without
// holding their points. The file appears, whole, once every block is written.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleTrackVisReader.h"
#include "vornFiberBundleSummary.h"
#include "vornGuardedRun.h"
#include "vornLog.h"
#include "vornMimeTypeProvider.h"
#include "vornQuietConsole.h"
#include "vornTckStreamReader.h"
#include "vornTrackVisSpace.h"
#include "vornTrackVisStreamReader.h"
#include "vornTractogramGeometry.h"
#include "vornVtkFiberStreamReader.h"
#include "vornWriteBesideTarget.h"
#include "vornIOUtil.h"

#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  /** The files the inputs name, in order; refuses a missing path and a file
   *  that is no tractogram, naming it. */
  std::vector<std::string> TractogramFiles(const std::vector<std::string> &inputs)
  {
    const std::vector<std::string> tractogramTypes = {vorn::FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME(),
                                                      vorn::FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME(),
                                                      vorn::FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE_NAME(),
                                                      vorn::FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE_NAME()};
    std::vector<std::string> files;
    for (const std::string &path : inputs)
    {
      if (itksys::SystemTools::FileExists(path, true))
        files.push_back(path);
      else if (itksys::SystemTools::PathExists(path))
      {
        const std::string folder = path.back() == '/' ? path : path + "/";
        for (const std::string &file : vorn::FiberBundleIOHelper::get_file_list(folder, {".fib", ".trk", ".tck"}))
          if (itksys::SystemTools::FileExists(file, true))
            files.push_back(file);
      }
      else
        throw std::invalid_argument("Input " + path + " does not exist.");
    }
    for (const std::string &file : files)
    {
      // Looked into by the file types here and by the streamed reads later.
      vorn::IOUtil::RequireRegularFile(file);
      bool tractogram = false;
      for (const vorn::MimeType &type : vorn::MimeTypeProvider::GetMimeTypesForFile(file))
        tractogram = tractogram ||
                     std::find(tractogramTypes.begin(), tractogramTypes.end(), type.GetName()) != tractogramTypes.end();
      if (!tractogram)
        throw std::invalid_argument("Input " + file +
                                    " is not a tractogram: expected a .fib, .vtk, .trk, .tck or DICOM tractogram file.");
    }
    return files;
  }

  /** What the statistics of a tractogram read streamline by streamline need:
   *  each fiber's length (for the median), the point count and the bounds. */
  class StreamedStatistics
  {
  public:
    /** Adds a fiber of `count` points (x, y, z each); its length is the one
     *  the bundle keeps (vorn::PolylineLength). A coordinate that is not a
     *  number is no bound, as for a bundle's bounds. */
    void AddFiber(const float *points, vtkIdType count)
    {
      // The fiber's own bounds first, in locals (single precision converts to double exactly and in
      // order, so its extremes are the extremes of its converted points), then the tractogram's.
      const float inf = std::numeric_limits<float>::infinity();
      float lowX = inf, lowY = inf, lowZ = inf, highX = -inf, highY = -inf, highZ = -inf;
      for (vtkIdType k = 0; k < count; ++k)
      {
        const float *p = points + 3 * k;
        lowX = std::min(lowX, p[0]);
        highX = std::max(highX, p[0]);
        lowY = std::min(lowY, p[1]);
        highY = std::max(highY, p[1]);
        lowZ = std::min(lowZ, p[2]);
        highZ = std::max(highZ, p[2]);
      }
      const float low[3] = {lowX, lowY, lowZ}, high[3] = {highX, highY, highZ};
      for (int c = 0; c < 3; ++c)
      {
        m_Bounds[2 * c] = std::min(m_Bounds[2 * c], static_cast<double>(low[c]));
        m_Bounds[2 * c + 1] = std::max(m_Bounds[2 * c + 1], static_cast<double>(high[c]));
      }
      const float length =
          vorn::PolylineLength(static_cast<std::size_t>(count), [points](std::size_t j) { return points + 3 * j; });
      m_Lengths.push_back(length);
      m_Points += count;
    }

    /** The block a bundle of these fibers prints (the geometry of its
     *  points), with the given TrackVis header, or, without one, the header
     *  the bundle derives from its geometry (zeros without fibers), and the
     *  given weights (sorted here), or, without them, weights 1. */
    void Write(std::ostream &out, const vorn::TrackVisHeader *fileHeader, std::vector<float> *fiberWeights = nullptr) const
    {
      const unsigned int fibers = static_cast<unsigned int>(m_Lengths.size());
      vorn::Geometry3D::Pointer geometry = vorn::TractogramGeometry(fibers > 0 ? m_Bounds : nullptr);
      vorn::TrackVisHeader header;
      std::memset(&header, 0, sizeof(header));
      if (fileHeader)
        header = *fileHeader;
      else if (fibers > 0)
        vorn::TrackVisSpace::FillFromGeometry(*geometry, header);
      // Weights all 1: one of them has the quantiles of all, so none is held per fiber.
      std::vector<float> ones(fibers > 0 ? 1 : 0, 1.0f);
      vorn::PrintFiberBundleSummary(out, itk::Indent(2), fibers, vorn::ComputeFiberLengthStatistics(m_Lengths),
                                    m_Points, geometry, header, fiberWeights ? fiberWeights : &ones);
      // The data object's own lines, as a bundle without properties prints them.
      out << "Data: FiberBundle" << std::endl << "Time steps: 1" << std::endl;
    }

  private:
    std::vector<float> m_Lengths;
    long long m_Points = 0;
    double m_Bounds[6] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  };

  /** The block of a .tck file, read block by block: what a bundle read from
   *  it prints. */
  void WriteTckStatistics(std::ostream &out, const std::string &path)
  {
    // Quiet as every load: the header the reader logs stays off the console.
    vorn::QuietConsole quiet;
    vorn::TckStreamReader stream(path);
    std::vector<float> coordinates(3 * vorn::TckStreamReader::BlockTriples);
    std::vector<vtkIdType> closes(1, 0);
    vtkIdType count = 0;
    StreamedStatistics statistics;
    for (;;)
    {
      if (coordinates.size() < 3 * static_cast<std::size_t>(count + vorn::TckStreamReader::BlockTriples))
        coordinates.resize(3 * static_cast<std::size_t>(count + vorn::TckStreamReader::BlockTriples));
      if (!stream.ReadBlock(coordinates.data(), count, closes))
        break;
      // The closed tracks; an empty one is no fiber.
      for (std::size_t t = 1; t < closes.size(); ++t)
        if (closes[t] > closes[t - 1])
          statistics.AddFiber(&coordinates[3 * closes[t - 1]], closes[t] - closes[t - 1]);
      // The open track moves to the front for the next block.
      const vtkIdType open = closes.back();
      std::copy(coordinates.begin() + 3 * open, coordinates.begin() + 3 * count, coordinates.begin());
      count -= open;
      closes.assign(1, 0);
    }
    stream.CheckEnd(count);
    statistics.Write(out, nullptr);
  }

  /** The block of a .trk file, read fiber by fiber: what the TrackVis reader's
   *  bundle (default options) prints; a file it refuses is refused in its words. */
  void WriteTrackVisStatistics(std::ostream &out, const std::string &path)
  {
    StreamedStatistics statistics;
    vorn::TrackVisHeader header;
    try
    {
      // Quiet as every load: the reader's chatter stays off the console, what it warns about reaches standard error.
      vorn::QuietConsole quiet;
      vorn::TrackVisStreamReader trk(path);
      trk.SetPlacement(true, false, false, false);
      std::vector<float> points;
      while (trk.ReadFiber(points))
        statistics.AddFiber(points.data(), static_cast<vtkIdType>(points.size() / 3));
      header = trk.GetHeader();
    }
    catch (const itk::ExceptionObject &e)
    {
      throw std::runtime_error("Cannot read \"" + path + "\" with reader \"" +
                               vorn::FiberBundleTrackVisReader::Description() + "\" (" +
                               vorn::FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME() + "): " + e.GetDescription());
    }
    statistics.Write(out, &header);
  }

  /** The block of a binary VTK tractogram of the layout the toolkit writes,
   *  read fiber by fiber: what the VTK reader's bundle (default options)
   *  prints. False, with nothing written, for a file of another layout, which
   *  is then read whole. */
  bool WriteVtkStatistics(std::ostream &out, const std::string &path)
  {
    StreamedStatistics statistics;
    std::vector<float> weights;
    bool hasWeights = false;
    {
      vorn::QuietConsole quiet;
      std::unique_ptr<vorn::VtkFiberStreamReader> vtk = vorn::VtkFiberStreamReader::Open(path);
      if (!vtk)
        return false;
      try
      {
        std::vector<float> points;
        while (vtk->ReadFiber(points))
          statistics.AddFiber(points.data(), static_cast<vtkIdType>(points.size() / 3));
      }
      catch (const vorn::VtkFiberStreamReader::NotStreamable &)
      {
        return false;
      }
      hasWeights = vtk->HasWeights();
      weights = vtk->ReadWeights();
    }
    statistics.Write(out, nullptr, hasWeights ? &weights : nullptr);
    return true;
  }

  void WriteStatistics(std::ostream &out, const std::string &path)
  {
    if (vorn::TckStreamReader::IsTckFile(path))
    {
      WriteTckStatistics(out, path);
      return;
    }
    if (vorn::TrackVisStreamReader::IsTrackVisFile(path))
    {
      WriteTrackVisStatistics(out, path);
      return;
    }
    if (vorn::VtkFiberStreamReader::IsVtkFiberFile(path) && WriteVtkStatistics(out, path))
      return;
    std::vector<vorn::BaseData::Pointer> data;
    {
      vorn::QuietConsole quiet;
      data = vorn::IOUtil::Load(path, nullptr);
    }
    auto *bundle = data.empty() ? nullptr : dynamic_cast<vorn::FiberBundle *>(data.front().GetPointer());
    if (!bundle)
      throw std::invalid_argument("Input " + path + " could not be read as a tractogram.");
    bundle->PrintSelf(out, itk::Indent(2));
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Statistics");
  parser.setCategory("Fiber Quantification Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Output statistics about fiber lengths, weights, etc. to a file.");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::StringList, "Input:", "input tractograms", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output File:", "output file", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::vector<std::string> inputs = us::any_cast<std::vector<std::string>>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    const std::vector<std::string> files = TractogramFiles(inputs);
    vorn::WriteBesideTarget(outputPath, [&](const std::string &staged) {
      std::ofstream file(staged);
      if (!file.good())
        throw std::runtime_error("Cannot open output file " + outputPath + " for writing.");
      for (const std::string &path : files)
      {
        VORN_INFO << "Writing statistics of bundle " << path;
        file << "File: " << path << std::endl;
        WriteStatistics(file, path);
        file << "-------------------------------------------------------------------------" << std::endl
             << std::endl
             << std::endl;
        if (!file.good())
          throw std::runtime_error("Cannot write to output file " + outputPath + ".");
      }
      file.close();
      if (file.fail())
        throw std::runtime_error("Cannot write to output file " + outputPath + ".");
    });
    return EXIT_SUCCESS;
  });
}
