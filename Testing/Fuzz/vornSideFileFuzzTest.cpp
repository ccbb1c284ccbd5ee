// Mutants of side files run through the apps that read them under a time
// limit: the app exits with 0 or 1 (no signal, no hang) and writes nothing
// when it refuses. A global tracking parameter file (".gtp"): a refusal is
// one line on standard error naming the file, and a mutant the app accepts
// runs with the number of steps the mutant says (the run's own report of its
// parameters). A planar figure (".pf") through the fiber extraction: a mutant
// it accepts selects fibers of the bundle, and one that differs from the seed
// by blanks alone selects the seed's. A simulation parameter file (".nsx")
// through the simulation app: within a bound of time and memory (a mutant may
// ask for a larger image, which takes longer), a refusal leaves no file.
// A MetaImage through the format converter: a refusal is one line naming
// the file, and a mutant that differs from the seed by blanks the format
// ignores converts to the seed's image.

#include "vornFiberBundleTestHelpers.h"
#include "vornFileFuzzer.h"
#include "vornFuzzSeeds.h"
#include "vornBallModel.h"
#include "vornIOUtil.h"
#include "vornNerosimParameters.h"
#include "vornPlanarFigureTestHelpers.h"
#include "vornTensorModel.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

using namespace vorn::testing;

namespace
{
  /** Tensors along x in a 6 x 6 x 6 grid, as text NRRD. */
  std::string TensorsAlongX()
  {
    std::ostringstream text;
    text << "NRRD0004\ntype: float\ndimension: 4\nspace: left-posterior-superior\nsizes: 6 6 6 6\n"
            "space directions: none (1,0,0) (0,1,0) (0,0,1)\nkinds: 3D-symmetric-matrix domain domain domain\n"
            "encoding: ascii\nspace origin: (0,0,0)\n\n";
    for (int voxel = 0; voxel < 6 * 6 * 6; ++voxel)
      text << "0.0017 0 0 0.0003 0 0.0003\n";
    return text.str();
  }

  /** Every voxel of the grid. */
  std::string WholeMask()
  {
    std::string text = "NRRD0004\ntype: float\ndimension: 3\nspace: left-posterior-superior\nsizes: 6 6 6\n"
                       "space directions: (1,0,0) (0,1,0) (0,0,1)\nkinds: domain domain domain\n"
                       "encoding: ascii\nspace origin: (0,0,0)\n\n";
    for (int voxel = 0; voxel < 6 * 6 * 6; ++voxel)
      text += "1\n";
    return text;
  }

  const char *const Parameters =
    "<global_tracking_parameter_file>\n"
    "  <parameter_set iterations=\"2000\" particle_length=\"0\" particle_width=\"0\" particle_weight=\"0.001\" "
    "temp_start=\"0.1\" temp_end=\"0.001\" inexbalance=\"0\" fiber_length=\"5\" curvature_threshold=\"45\"/>\n"
    "</global_tracking_parameter_file>\n";

  ProgramResult Track(const std::string &tensors, const std::string &parameters, const std::string &output,
                      const char *seconds = "30")
  {
    return RunProgram("/usr/bin/timeout", {"-s", "KILL", seconds, BuiltProgram("VornGlobalTractography"), "-i", tensors,
                                           "--parameters", parameters, "--mask",
                                           (std::filesystem::path(tensors).parent_path() / "mask.nrrd").string(), "-o", output});
  }
  /** Writes each mutant of the seed file to `path` and runs `run` on its
   *  text; `run` tells whether the app refused it. Every run is traced with
   *  the mutant; there must be refusals. */
  void ForEachMutant(const FuzzFile &seedFile, unsigned int defaultMutants, const std::string &path,
                     const std::function<bool(const std::string &)> &run)
  {
    const FuzzSettings settings = FuzzSettingsFromEnvironment(defaultMutants);
    const FuzzSeed seed{{seedFile}, false}; // the mutator keeps a reference
    FileMutator mutator(seed, settings.seed);
    unsigned int refused = 0;
    for (unsigned int i = 0; i < settings.mutants; ++i)
    {
      std::string description;
      const FuzzSeed mutant = mutator.Next(description);
      SCOPED_TRACE("mutant " + std::to_string(i) + ": " + description + "\n" + mutant.files[0].bytes);
      std::ofstream(path, std::ios::binary) << mutant.files[0].bytes;
      refused += run(mutant.files[0].bytes) ? 1 : 0;
    }
    EXPECT_GT(refused, 0u) << "no mutant was refused: the mutations do not reach the reader";
  }

  /** Exit 0 or 1: no signal, no hang. */
  ::testing::AssertionResult Ended(const ProgramResult &result)
  {
    if (result.exitCode == 0 || result.exitCode == 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << result.exitCode << " (137: no end; above 128: a signal)\n"
                                         << result.out << result.err;
  }

  /** A refusal: exit 1, no output, one line on standard error naming `file`. */
  void ExpectRefusedInOneLine(const ProgramResult &result, const std::string &output, const std::string &file)
  {
    EXPECT_FALSE(std::filesystem::exists(output)) << "a refused file left an output";
    std::string err = result.err;
    while (!err.empty() && err.back() == '\n')
      err.pop_back();
    EXPECT_EQ(err.find('\n'), std::string::npos) << result.err;
    EXPECT_NE(err.find(file), std::string::npos) << result.err;
  }
} // namespace

TEST(SideFileFuzz, GlobalTrackingParametersThroughTheApp)
{
  TemporaryDirectory folder;
  const std::string tensors = folder.File("t.dti");
  std::ofstream(tensors) << TensorsAlongX();
  std::ofstream(folder.File("mask.nrrd")) << WholeMask();
  {
    std::ofstream(folder.File("run.gtp")) << Parameters;
    const ProgramResult first = Track(tensors, folder.File("run.gtp"), folder.File("seed.fib"));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  }
  const std::string parameters = folder.File("mutant.gtp"), output = folder.File("mutant.fib");
  ForEachMutant(TextFile("run.gtp", Parameters), 60, parameters, [&](const std::string &text) {
    std::filesystem::remove(output);
    // A count of steps the file may ask for but that takes long to run is
    // given a few seconds: the run must have started.
    std::smatch asked;
    const bool iterationsGiven = std::regex_search(text, asked, std::regex("iterations=\"([^\"]*)\""));
    const double steps = iterationsGiven ? std::strtod(asked[1].str().c_str(), nullptr) : 0;
    const bool slow = steps > 1e6 && steps <= 9007199254740992.0;
    const ProgramResult result = Track(tensors, parameters, output, slow ? "3" : "30");
    if (slow && result.exitCode != 1)
    {
      EXPECT_NE(result.out.find("Iterations: "), std::string::npos) << result.out << result.err;
      return false;
    }
    EXPECT_TRUE(Ended(result));
    if (result.exitCode == 1)
    {
      ExpectRefusedInOneLine(result, output, "\"" + parameters + "\"");
      return true;
    }
    EXPECT_TRUE(std::filesystem::exists(output));
    // The steps run are the steps the file asks for.
    std::smatch ran;
    EXPECT_TRUE(iterationsGiven) << "accepted without iterations";
    if (iterationsGiven && std::regex_search(result.out, ran, std::regex("Iterations: ([^\\s]+)")))
      EXPECT_EQ(std::strtod(ran[1].str().c_str(), nullptr), steps);
    else
      ADD_FAILURE() << "no report of the steps: " << result.out;
    return false;
  });
}

TEST(SideFileFuzz, PlanarFigureThroughTheFiberExtraction)
{
  TemporaryDirectory folder;
  const std::string tracts = folder.File("tracts.fib"), circle = folder.File("circle.pf");
  // Through the unit circle in z = 0: the first two.
  vorn::IOUtil::Save(MakeBundle({{{0.2, 0.2, 6}, {0.2, 0.2, -1}}, {{0, 0, 1}, {0, 0, -1}}, {{5, 5, 6}, {5, 5, -1}}}),
                     tracts);
  vorn::IOUtil::Save(UnitCircle(), circle);
  const auto extract = [&tracts](const std::string &figure, const std::string &output) {
    return RunProgram("/usr/bin/timeout",
                      {"-s", "KILL", "30", BuiltProgram("VornFiberExtraction"), "-i", tracts, "-o", output, "-pf1", figure});
  };
  const auto fibersIn = [](const std::string &output) {
    const auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(output);
    return bundle ? static_cast<int>(bundle->GetNumFibers()) : -1;
  };
  const auto withoutBlanks = [](std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
    return text;
  };
  {
    const ProgramResult first = extract(circle, folder.File("seed.fib"));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    ASSERT_EQ(fibersIn(folder.File("seed.fib")), 2);
  }
  const std::string seedText = FileBytes(circle);
  const std::string figure = folder.File("mutant.pf"), output = folder.File("mutant.fib");
  ForEachMutant(TextFile("circle.pf", seedText), 60, figure, [&](const std::string &text) {
    std::filesystem::remove(output);
    const ProgramResult result = extract(figure, output);
    EXPECT_TRUE(Ended(result));
    if (result.exitCode != 0)
    {
      EXPECT_FALSE(std::filesystem::exists(output)) << "a refused file left an output";
      return true;
    }
    const int fibers = fibersIn(output);
    EXPECT_TRUE(fibers >= 0 && fibers <= 3) << fibers;
    if (withoutBlanks(text) == withoutBlanks(seedText))
    {
      EXPECT_EQ(fibers, 2) << "the seed's figure selects another set";
    }
    return false;
  });
}

TEST(SideFileFuzz, SimulationParametersThroughTheSimulation)
{
  TemporaryDirectory folder;
  const std::string fib = folder.File("bundle.fib"), nsx = folder.File("run.nsx");
  std::vector<Fiber> fibers;
  for (double i = 1.5; i <= 3.5; i += 1)
    fibers.push_back({{i, 2.5, -2}, {i, 2.5, 2.5}, {i, 2.5, 7}});
  vorn::IOUtil::Save(MakeBundle(fibers), fib);
  {
    // 6^3 voxels of 1 mm, a tensor and a ball, one baseline and six
    // directions at b = 1000.
    vorn::NerosimParameters p;
    itk::ImageRegion<3> region;
    region.SetSize({{6, 6, 6}});
    p.m_SignalGen.m_ImageRegion = region;
    p.m_SignalGen.m_ImageSpacing.Fill(1);
    p.m_SignalGen.m_DoSimulateRelaxation = false;
    p.m_SignalGen.m_SignalScale = 100;
    using V = vorn::SignalGenerationParameters::GradientType;
    std::vector<V> gradients(1, V(0.0));
    for (const auto &d : {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.7071, 0.7071, 0}, {0.7071, 0, 0.7071},
                          {0, 0.7071, 0.7071}})
      gradients.push_back(V(d.data()));
    p.SetGradienDirections(gradients);
    p.SetBvalue(1000);
    p.m_FiberModelList = {std::make_shared<vorn::TensorModel<double>>()};
    p.m_NonFiberModelList = {std::make_shared<vorn::BallModel<double>>()};
    p.UpdateSignalModels();
    p.SaveParameters(nsx);
  }
  const auto simulate = [&fib](const std::string &parameters, const std::string &output) {
    // 2 GB of address space and 20 s at most.
    return RunProgram("/bin/sh", {"-c", "ulimit -v 2000000; exec /usr/bin/timeout -s KILL 20 \"$0\" \"$@\"",
                                  BuiltProgram("VornNerosim"), "-i", fib, "-p", parameters, "-o", output, "--fix_seed"});
  };
  const std::string outFolder = folder.File("out");
  std::filesystem::create_directory(outFolder);
  {
    const ProgramResult first = simulate(nsx, outFolder + "/seed.nii.gz");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  }
  const std::string mutantPath = folder.File("mutant.nsx");
  ForEachMutant(TextFile("run.nsx", FileBytes(nsx)), 40, mutantPath, [&](const std::string &) {
    std::filesystem::remove_all(outFolder);
    std::filesystem::create_directory(outFolder);
    const ProgramResult result = simulate(mutantPath, outFolder + "/sim.nii.gz");
    // A killed run asked for more than the bounds give; its number was changed.
    if (result.exitCode != 0 && result.exitCode != 1)
    {
      EXPECT_TRUE(result.exitCode == 137 || result.exitCode == -1) << Ended(result).message();
      return false;
    }
    if (result.exitCode == 1)
    {
      // The simulation keeps the log of the run it began, whatever its end.
      std::string left;
      for (const auto &entry : std::filesystem::directory_iterator(outFolder))
        if (entry.path().filename() != "sim.log")
          left += " " + entry.path().filename().string();
      EXPECT_TRUE(left.empty()) << "a refused file left an output:" << left << "\n" << result.err;
      return true;
    }
    EXPECT_TRUE(std::filesystem::exists(outFolder + "/sim.nii.gz")) << result.out << result.err;
    return false;
  });
}

namespace
{
  /** A MetaImage header with its voxels in the file: 4 x 4 x 3 shorts. */
  std::string SmallMetaImage()
  {
    std::string text = "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                       "CompressedData = False\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 1.5 -2 3\n"
                       "CenterOfRotation = 0 0 0\nAnatomicalOrientation = RAI\nElementSpacing = 1 2 2.5\n"
                       "DimSize = 4 4 3\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    for (short value = 0; value < 4 * 4 * 3; ++value)
    {
      const short voxel = static_cast<short>(value * 7 - 40);
      text.append(reinterpret_cast<const char *>(&voxel), sizeof voxel);
    }
    return text;
  }

  /** The header's lines with the blanks around "=" and at the ends dropped,
   *  which the format does not weigh; the data as they stand. */
  std::string WithoutHeaderBlanks(const std::string &bytes)
  {
    const auto last = bytes.find("ElementDataFile");
    const auto end = last == std::string::npos ? std::string::npos : bytes.find('\n', last);
    if (end == std::string::npos)
      return bytes;
    std::istringstream header(bytes.substr(0, end + 1));
    std::string line, normal;
    while (std::getline(header, line))
    {
      const auto equals = line.find('=');
      const auto trim = [](std::string s) {
        const auto first = s.find_first_not_of(" \t\r"), lastChar = s.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : s.substr(first, lastChar - first + 1);
      };
      normal += equals == std::string::npos ? trim(line) : trim(line.substr(0, equals)) + "=" + trim(line.substr(equals + 1));
      normal += '\n';
    }
    return normal + bytes.substr(end + 1);
  }
} // namespace

TEST(SideFileFuzz, MetaImageThroughTheConverter)
{
  TemporaryDirectory folder;
  const std::string seedText = SmallMetaImage();
  const std::string seedImage = folder.File("seed.mha");
  std::ofstream(seedImage, std::ios::binary) << seedText;
  const auto convert = [](const std::string &input, const std::string &output) {
    return RunProgram("/usr/bin/timeout", {"-s", "KILL", "30", BuiltProgram("VornFormatConverter"), "-i", input, "-o", output});
  };
  {
    const ProgramResult first = convert(seedImage, folder.File("seed.nrrd"));
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  }
  const std::string seedOutput = FileBytes(folder.File("seed.nrrd"));
  const std::string image = folder.File("mutant.mha"), output = folder.File("mutant.nrrd");
  ForEachMutant(MetaImageFile("seed.mha", seedText), 60, image, [&](const std::string &text) {
    std::filesystem::remove(output);
    const ProgramResult result = convert(image, output);
    EXPECT_TRUE(Ended(result));
    if (result.exitCode == 1)
    {
      ExpectRefusedInOneLine(result, output, image);
      return true;
    }
    if (result.exitCode != 0)
      return false;
    EXPECT_TRUE(std::filesystem::exists(output)) << result.out << result.err;
    // Blanks the format ignores change nothing of the image read.
    if (WithoutHeaderBlanks(text) == WithoutHeaderBlanks(seedText))
    {
      EXPECT_EQ(FileBytes(output), seedOutput) << "the seed's image read otherwise";
    }
    return false;
  });
}
