// Joins several tractograms (files, or folders of .fib, .trk and .tck files)
// into one, fibers and weights in load order. Into a .trk, .fib or .vtk file
// the inputs are read one at a time and their fibers written as they come, so
// that no more than one input is held; the file is the one the joined bundle
// would give, and stands under its name once complete.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornGuardedRun.h"
#include "vornTractogramStreamWriter.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Join");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Join multiple tractograms");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::StringList, "Input:", "input tractograms", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output tractogram", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::vector<std::string> inputs = us::any_cast<std::vector<std::string>>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    // The loader skips paths that do not exist; a mistyped one would quietly shrink the result.
    for (const std::string &path : inputs)
      if (!std::filesystem::exists(path))
        throw std::invalid_argument("Input " + path + " does not exist.");
    if (!vorn::TractogramStreamWriter::CanWrite(outputPath))
    {
      const std::vector<vorn::FiberBundle::Pointer> tractograms = vorn::FiberBundleIOHelper::load_fibs(inputs, nullptr);
      vorn::FiberBundle::Pointer joined = vorn::FiberBundle::New()->AddBundles(tractograms);
      vorn::IOUtil::Save(joined, outputPath, false);
      return EXIT_SUCCESS;
    }
    // The joined bundle has no header of its own: the TrackVis grid is that of its points.
    std::unique_ptr<vorn::TractogramStreamWriter> writer = vorn::TractogramStreamWriter::Create(outputPath, nullptr);
    std::vector<float> xyz;
    for (const std::string &path : inputs)
    {
      // One input (a folder: its tractograms) at a time, read as the loader reads them.
      for (const vorn::FiberBundle::Pointer &bundle : vorn::FiberBundleIOHelper::load_fibs({path}, nullptr))
      {
        vtkPolyData *polyData = bundle->GetFiberPolyData();
        vtkCellArray *lines = polyData->GetLines();
        for (unsigned int f = 0; f < bundle->GetNumFibers(); ++f)
        {
          vtkIdType count = 0;
          const vtkIdType *ids = nullptr;
          lines->GetCellAtId(f, count, ids);
          xyz.resize(3 * static_cast<std::size_t>(count));
          for (vtkIdType j = 0; j < count; ++j)
          {
            double p[3];
            polyData->GetPoint(ids[j], p);
            for (int c = 0; c < 3; ++c)
              xyz[3 * j + c] = static_cast<float>(p[c]);
          }
          writer->Append(xyz.data(), static_cast<std::size_t>(count), bundle->GetFiberWeight(f));
        }
      }
    }
    writer->Finish();
    return EXIT_SUCCESS;
  });
}
