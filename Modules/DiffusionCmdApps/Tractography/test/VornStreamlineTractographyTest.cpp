/*
 * Tests the streamline tracking app at two levels: Assemble calls its option handling inside the
 * test process, while Track starts the built program and returns its exit code and output. Files
 * and SlabFiles write phantom images into a temporary folder in their constructors, so a test
 * creates one of them before it calls Track. What a run writes is then loaded as a tractogram or
 * image, or compared byte by byte where a fixed seed must repeat it. Refused runs are judged by
 * exit code, message and the absence of the output file.
 */
#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornIcosahedronDirections.h"
#include "vornImage.h"
#include "vornStreamlineTractographyOptions.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTrackingOdfDirections.h"
#include "vornTrackingPhantoms.h"

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIterator.h>
#include <vtkCell.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vorn::testing;
using vorn::StreamlineTractographyParameters;

namespace
{
  /** An NRRD file under the given name (.dti and .odf files are NRRD). */
  template <typename TImage>
  void WriteItk(TImage *image, const std::string &path)
  {
    // ITK's writer goes by the extension, so the data is written under a .nrrd name and renamed.
    // This also holds for a path that already ends in .nrrd: peaks.nrrd is first written as
    // peaks.nrrd.nrrd.
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path + ".nrrd");
    writer->Update();
    std::filesystem::rename(path + ".nrrd", path);
  }

  std::string ReadBytes(const std::string &path)
  {
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string, so callers comparing two files should also check that there is content.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  /** Input files of the straight tube phantom, on 2 x 2 x 2.5 mm voxels
   *  (extent 80 x 22 x 27.5 mm), in a private folder. */
  struct Files
  {
    // Must stay the first member: the initialisers below take their paths from it.
    TemporaryDirectory folder;
    std::string tensor = folder.File("tensor.dti");
    std::string peaks = folder.File("peaks.nrrd");
    std::string odf = folder.File("odf.odf");
    std::string tractogram = folder.File("tract.fib");

    Files()
    {
      const Phantom phantom = StraightPhantom();
      // itk::Vector copies the three values from the pointer, so the temporary array may end with
      // this statement.
      const itk::Vector<double, 3> spacing(std::array<double, 3>{{2.0, 2.0, 2.5}}.data());
      auto tensors = MakeTensorImages(phantom).front();
      // Changes the geometry, not the voxels: the grid stays 40 x 11 x 11, and 40 * 2 = 80 mm, 11
      // * 2 = 22 mm and 11 * 2.5 = 27.5 mm give the extent. Unequal spacings reveal a mix-up of
      // voxels and millimetres or of the axes.
      tensors->SetSpacing(spacing);
      WriteItk(tensors.GetPointer(), tensor);
      auto peakImage = MakePeakImage(phantom);
      // The peak image is four-dimensional; its last axis is not a spatial one and keeps spacing
      // 1.
      const double peakSpacing[4] = {2, 2, 2.5, 1};
      peakImage->SetSpacing(peakSpacing);
      WriteItk(peakImage.GetPointer(), peaks);
      auto odfImage = MakeOdfImage(phantom);
      odfImage->SetSpacing(spacing);
      WriteItk(odfImage.GetPointer(), odf);
      // An empty tractogram: a readable file that holds no image, for the cases that pass it as
      // mask or additional image.
      vorn::IOUtil::Save(vorn::FiberBundle::New(nullptr), tractogram);
    }

    std::string Out(const std::string &name) const { return folder.File(name); }
  };

  // Takes the arguments without a program name, unlike the parser in Assemble, which expects the
  // name as its first element.
  ProgramResult Track(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornStreamlineTractography"), arguments);
  }

  vorn::FiberBundle::Pointer LoadFibers(const std::string &path)
  {
    return vorn::IOUtil::Load<vorn::FiberBundle>(path);
  }

  /** The record the options make, as the app assembles it. */
  std::shared_ptr<StreamlineTractographyParameters> Assemble(std::vector<std::string> options)
  {
    vornCommandLineParser parser;
    vorn::streamline_app::DeclareOptions(parser);
    // A complete, valid command line to which the tested options are appended. in.dti is never
    // created, so assembling the record must not depend on reading the input.
    std::vector<std::string> arguments{"VornStreamlineTractography", "-i", "in.dti", "-o", "out.fib", "--type", "Tensor"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto parsed = parser.parseArguments(arguments);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_FALSE(parsed.empty());
    vorn::streamline_app::ImagePaths paths;
    return vorn::streamline_app::AssembleParameters(parsed, paths);
  }
} // namespace

TEST(VornStreamlineTractography, OptionsSetTheRecord)
{
  using P = StreamlineTractographyParameters;
  // The record as its constructor leaves it. Comparing with it, instead of with fixed numbers,
  // lets the defaults change without touching this test, and still shows that absent options leave
  // them alone.
  const P defaults;
  auto p = Assemble({});
  EXPECT_EQ(p->m_Mode, P::DETERMINISTIC);
  EXPECT_TRUE(p->m_MaskInterpolation);
  EXPECT_EQ(p->m_MaxNumFibers, defaults.m_MaxNumFibers);
  EXPECT_EQ(p->m_SecondOrder, defaults.m_SecondOrder);
  EXPECT_FLOAT_EQ(p->GetAngularThresholdDeg(), defaults.GetAngularThresholdDeg());

  const struct
  {
    std::vector<std::string> options;
    // Each case brings its own assertions, since the options set fields of different types and
    // some are read through getters.
    std::function<void(const P &)> check;
  } cases[] = {
    {{"--probabilistic"}, [](const P &p) { EXPECT_EQ(p.m_Mode, P::PROBABILISTIC); }},
    {{"--seeds", "3", "--trials_per_seed", "4", "--max_tracts", "100"},
     [](const P &p) {
       EXPECT_EQ(p.m_SeedsPerVoxel, 3);
       EXPECT_EQ(p.m_TrialsPerSeed, 4);
       EXPECT_EQ(p.m_MaxNumFibers, 100);
     }},
    {{"--ep_constraint", "EPS_IN_TARGET"}, [](const P &p) { EXPECT_EQ(p.m_EpConstraints, P::EPS_IN_TARGET); }},
    {{"--ep_constraint", "NO_EP_IN_TARGET"}, [](const P &p) { EXPECT_EQ(p.m_EpConstraints, P::NO_EP_IN_TARGET); }},
    {{"--sharpen_odfs", "5", "--cutoff", "0.2", "--odf_cutoff", "0.01", "--peak_jitter", "0.05"},
     [](const P &p) {
       EXPECT_EQ(p.m_SharpenOdfs, 5);
       EXPECT_FLOAT_EQ(p.m_Cutoff, 0.2f);
       EXPECT_FLOAT_EQ(p.m_OdfCutoff, 0.01f);
       EXPECT_FLOAT_EQ(p.m_PeakJitter, 0.05f);
     }},
    {{"--step_size", "0.3", "--sampling_distance", "0.4", "--angular_threshold", "33", "--loop_check", "12"},
     [](const P &p) {
       // The getters return voxel units and degrees, so the option values must arrive without
       // conversion to millimetres or radians.
       EXPECT_FLOAT_EQ(p.GetStepSizeVox(), 0.3f);
       EXPECT_FLOAT_EQ(p.GetSamplingDistanceVox(), 0.4f);
       EXPECT_FLOAT_EQ(p.GetAngularThresholdDeg(), 33);
       EXPECT_FLOAT_EQ(p.GetLoopCheckDeg(), 12);
     }},
    {{"--min_tract_length", "5", "--max_tract_length", "50", "--first_order"},
     [](const P &p) {
       EXPECT_FLOAT_EQ(p.m_MinTractLength, 5);
       EXPECT_FLOAT_EQ(p.m_MaxTractLength, 50);
       EXPECT_FALSE(p.m_SecondOrder);
     }},
    {{"--prior_weight", "0.8", "--dont_restrict_to_prior", "--no_new_directions_from_prior", "--prior_flip_x",
      "--prior_flip_z"},
     [](const P &p) {
       EXPECT_FLOAT_EQ(p.m_PriorWeight, 0.8f);
       EXPECT_FALSE(p.m_PriorAsMask);
       EXPECT_FALSE(p.m_NewDirectionsFromPrior);
       // Flipping x and z but not y shows that each switch reaches its own axis; the image flips
       // below do the same with y alone.
       EXPECT_TRUE(p.m_PriorFlipX && !p.m_PriorFlipY && p.m_PriorFlipZ);
     }},
    {{"--num_samples", "6", "--use_stop_votes", "--use_only_forward_samples"},
     [](const P &p) {
       EXPECT_EQ(p.m_NumSamples, 6);
       EXPECT_TRUE(p.m_StopVotes && p.m_FrontalSamples);
     }},
    {{"--tend_f", "0.25", "--tend_g", "0.75"},
     [](const P &p) {
       EXPECT_FLOAT_EQ(p.m_f, 0.25f);
       EXPECT_FLOAT_EQ(p.m_g, 0.75f);
     }},
    {{"--flip_y", "--no_data_interpolation", "--no_mask_interpolation", "--compress", "--fix_seed"},
     [](const P &p) {
       EXPECT_TRUE(!p.m_FlipX && p.m_FlipY && !p.m_FlipZ);
       EXPECT_FALSE(p.m_Interpolation || p.m_MaskInterpolation);
       EXPECT_TRUE(p.m_CompressFibers && p.m_FixSeed);
     }},
    {{"--no_compress"}, [](const P &p) { EXPECT_FALSE(p.m_CompressFibers); }},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.options.front());
    // The record lives until the end of this statement, so the reference handed to the check stays
    // valid while it runs.
    c.check(*Assemble(c.options));
  }
}

TEST(VornStreamlineTractography, ParameterFileFirstThenOptions)
{
  TemporaryDirectory folder;
  const std::string file = folder.File("p.stp");
  StreamlineTractographyParameters saved;
  // Mode and mask interpolation are saved with the opposite of what a command line without options
  // gives, so the checks can tell which source won.
  saved.m_Mode = StreamlineTractographyParameters::PROBABILISTIC;
  saved.m_MaskInterpolation = false;
  saved.m_MaxNumFibers = 77;
  saved.m_Cutoff = 0.3f;
  saved.m_SecondOrder = false;
  saved.SaveParameters(file);

  auto p = Assemble({"--parameter_file", file});
  EXPECT_EQ(p->m_Mode, StreamlineTractographyParameters::DETERMINISTIC); // mode always comes from the options
  EXPECT_TRUE(p->m_MaskInterpolation);                                   // so does mask interpolation
  EXPECT_EQ(p->m_MaxNumFibers, 77);
  EXPECT_FLOAT_EQ(p->m_Cutoff, 0.3f);
  EXPECT_FALSE(p->m_SecondOrder);

  // An option that is given beats the file: the cutoff becomes 0.15 although 0.3 was saved.
  p = Assemble({"--parameter_file", file, "--cutoff", "0.15", "--probabilistic"});
  EXPECT_FLOAT_EQ(p->m_Cutoff, 0.15f);
  EXPECT_EQ(p->m_Mode, StreamlineTractographyParameters::PROBABILISTIC);
}

TEST(VornStreamlineTractography, TracksEveryInputTypeIntoTractogramsAndMaps)
{
  Files files;
  // The type name must stay the second element of options: the trace and the check of the printed
  // algorithm read it as options[1].
  const struct
  {
    std::string input;
    std::vector<std::string> options;
  } cases[] = {
    {files.tensor, {"--type", "Tensor"}},
    {files.tensor, {"--type", "Tensor", "--probabilistic", "--fix_seed", "--max_tracts", "300"}},
    {files.peaks, {"--type", "Peaks"}},
    {files.odf, {"--type", "ODF"}},
    {files.odf, {"--type", "ODF-DIPY/FSL", "--probabilistic", "--fix_seed", "--max_tracts", "300"}},
  };
  int n = 0;
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.options[1]);
    // Dotted names: the format is the last extension's.
    const std::string out = files.Out("tracts.v" + std::to_string(n++) + ".fib");
    // The counter gives each case its own file, from tracts.v0.fib to tracts.v4.fib, so no case
    // can load the result of another.
    std::vector<std::string> arguments{"-i", c.input, "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult result = Track(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    auto fibers = LoadFibers(out);
    ASSERT_TRUE(fibers);
    EXPECT_GT(fibers->GetNumFibers(), 100u);
    EXPECT_NE(result.out.find("Tractography algorithm: " + c.options[1]), std::string::npos) << result.out;
  }

  // A map counts the streamlines per voxel on the input's grid.
  const std::string map = files.Out("map.nii.gz");
  const ProgramResult mapped = Track({"-i", files.tensor, "-o", map, "--type", "Tensor"});
  ASSERT_EQ(mapped.exitCode, 0) << mapped.out << mapped.err;
  auto image = vorn::IOUtil::Load<vorn::Image>(map);
  ASSERT_TRUE(image);
  // The third axis is the one whose spacing differs, so it shows that the map took over the
  // input's geometry.
  EXPECT_NEAR(image->GetGeometry()->GetSpacing()[2], 2.5, 1e-6);
  EXPECT_NEAR(image->GetGeometry()->GetExtentInMM(0), 80, 1e-4);
  // Straight streamlines: an axis voxel is visited by the 36 streamlines seeded on the
  // axis (x = 2 to 37), a voxel outside the tube by none.
  auto reader = itk::ImageFileReader<itk::Image<double, 3>>::New();
  // Read again through ITK to get at single voxel values by index.
  reader->SetFileName(map);
  reader->Update();
  // Index 5 is the middle of the 11 voxels in y and z, and 0 is the corner. Whole counts are exact
  // in a double, so they can be compared without a tolerance.
  EXPECT_EQ(reader->GetOutput()->GetPixel({{20, 5, 5}}), 36.0);
  EXPECT_EQ(reader->GetOutput()->GetPixel({{20, 0, 0}}), 0.0);
}

TEST(VornStreamlineTractography, RefusalsExitWithTheirMessageAndWriteNothing)
{
  Files files;
  const std::string out = files.Out("out.fib");
  // Each expected text is a part of the output that names the cause. Inputs under /no/such show
  // the order of the checks: a bad format or type has to be reported before the missing file is
  // noticed. A minimum length of 80 mm equals the extent and is refused already, so the limit is
  // inclusive.
  const struct
  {
    const char *name;
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
    {"vtk output", {"-i", files.tensor, "-o", files.Out("out.vtk"), "--type", "Tensor"},
     "Output file format not supported. Use one of .fib, .trk, .nii, .nii.gz, .nrrd"},
    {"a known extension before the last", {"-i", "/no/such/input.dti", "-o", files.Out("a.fib.vtk"), "--type", "Tensor"},
     "Output file format not supported. Use one of .fib, .trk, .nii, .nii.gz, .nrrd"},
    {"RF", {"-i", files.tensor, "-o", out, "--type", "RF"},
     "Unknown tractography algorithm (RF). Known types are Peaks, Tensor, ODF, ODF-DIPY/FSL."},
    // Names are case-sensitive, and a wrong one is refused before any file is read.
    {"lower-case type, nothing loaded",
     {"-i", "/no/such/input.dti", "-o", out, "--type", "tensor", "--tracking_mask", "/no/such/mask.nrrd"},
     "Unknown tractography algorithm (tensor). Known types are Peaks, Tensor, ODF, ODF-DIPY/FSL."},
    {"compression on and off", {"-i", files.tensor, "-o", out, "--type", "Tensor", "--compress", "--no_compress"},
     "--compress and --no_compress exclude each other; give one of them."},
    {"tensor prior", {"-i", files.peaks, "-o", out, "--type", "Peaks", "--prior_image", files.tensor},
     "Only peak images are supported as prior at the moment!"},
    {"min length of the extent", {"-i", files.tensor, "-o", out, "--type", "Tensor", "--min_tract_length", "80"},
     "Minimum tract length exceeds the maximum image extent! Recommended value is about 1/10 of the image extent."},
    {"missing input", {"-i", files.Out("missing.dti"), "-o", out, "--type", "Tensor"}, files.Out("missing.dti")},
    {"unknown endpoint rule", {"-i", files.tensor, "-o", out, "--type", "Tensor", "--ep_constraint", "eps_in_target"},
     "Use one of NONE, EPS_IN_TARGET, EPS_IN_TARGET_LABELDIFF, EPS_IN_SEED_AND_TARGET, MIN_ONE_EP_IN_TARGET, "
     "ONE_EP_IN_TARGET, NO_EP_IN_TARGET"},
    {"tractogram as mask", {"-i", files.tensor, "-o", out, "--type", "Tensor", "--tracking_mask", files.tractogram},
     "File " + files.tractogram + " does not hold an image"},
    {"tractogram as additional image",
     {"-i", files.tensor, "-o", out, "--type", "Tensor", "--additional_images", files.tractogram},
     "File " + files.tractogram + " does not hold an image"},
    {"tensor as peaks", {"-i", files.tensor, "-o", out, "--type", "Peaks"},
     "File " + files.tensor + " does not hold a peak image"},
    {"peaks as tensor", {"-i", files.peaks, "-o", out, "--type", "Tensor"},
     "File " + files.peaks + " does not hold a tensor image"},
    {"tensor as ODF", {"-i", files.tensor, "-o", out, "--type", "ODF"},
     "File " + files.tensor + " does not hold an SH or ODF image"},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult result = Track(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    // Both streams are searched together, so a message may move from one to the other without
    // failing the test.
    EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos) << result.out << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(VornStreamlineTractography, LengthWarningCompressionAndEmptyResults)
{
  Files files;
  // Spacing 2 x 2 x 2.5 mm: the compression error is a tenth of 2 mm.
  const std::string compressed = files.Out("compressed.trk");
  // The longest side is 80 mm, a tenth of it is 8 mm, and the minimum of 9 mm lies just above,
  // which sets off the length warning without refusing the run.
  ProgramResult result =
    Track({"-i", files.tensor, "-o", compressed, "--type", "Tensor", "--compress", "--min_tract_length", "9"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Compressing fibers with max. error 0.2mm"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Minimum tract length is larger than 1/10 the maximum image extent!"), std::string::npos);
  auto fibers = LoadFibers(compressed);
  ASSERT_TRUE(fibers);
  EXPECT_GT(fibers->GetNumFibers(), 0u);
  // Straight streamlines compress to their two ends.
  EXPECT_EQ(fibers->GetNumberOfPoints(), 2 * static_cast<int>(fibers->GetNumFibers()));
  // Compression is on by default; --no_compress keeps every step.
  for (const bool off : {false, true})
  {
    // The file name follows the setting, so the second round cannot load the first one's result.
    const std::string name = files.Out(off ? "uncompressed.fib" : "default.fib");
    std::vector<std::string> arguments{"-i", files.tensor, "-o", name, "--type", "Tensor", "--min_tract_length", "9"};
    if (off)
      arguments.push_back("--no_compress");
    result = Track(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    fibers = LoadFibers(name);
    ASSERT_GT(fibers->GetNumFibers(), 0u);
    // One comparison covers both rounds. With compression there are two points per streamline, so
    // "more than two" is false and equals off; with --no_compress it is true and equals off again.
    EXPECT_EQ(fibers->GetNumberOfPoints() > 2 * static_cast<int>(fibers->GetNumFibers()), off);
  }

  // Nothing accepted: the empty tractogram is saved, with a warning.
  const std::string empty = files.Out("empty.fib");
  // A cutoff this high is meant to reject every seed. An empty result still counts as success:
  // exit code 0 and a file that loads as a tractogram with no streamlines.
  result = Track({"-i", files.tensor, "-o", empty, "--type", "Tensor", "--cutoff", "0.95"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("No streamline was accepted"), std::string::npos) << result.out;
  fibers = LoadFibers(empty);
  ASSERT_TRUE(fibers);
  EXPECT_EQ(fibers->GetNumFibers(), 0u);
}

TEST(VornStreamlineTractography, FixedSeedRunsWriteIdenticalFiles)
{
  Files files;
  std::vector<std::string> outputs;
  for (const char *name : {"a.fib", "b.fib"})
  {
    // The two names differ, so the comparison also requires that the content does not depend on
    // the output name.
    outputs.push_back(files.Out(name));
    const ProgramResult result = Track({"-i", files.odf, "-o", outputs.back(), "--type", "ODF", "--probabilistic",
                                        "--fix_seed", "--max_tracts", "300"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }
  const std::string first = ReadBytes(outputs[0]);
  // Without a minimum size two empty files would pass as identical.
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(first, ReadBytes(outputs[1]));
}

TEST(VornStreamlineTractography, TrackerOdfDirectionsAreTheModellingLibrarys)
{
  // An icosahedron whose edges are divided into 5 has 10 * 5 * 5 + 2 = 252 vertices, the number
  // asserted below before that many columns are read. Directions are columns here but rows in the
  // table, hence the swapped indices. The order must agree as well, because entry i is compared
  // with entry i.
  const vnl_matrix<double> expected = vorn::IcosahedronDirections(5);
  const auto &table = vorn::TrackingOdfDirections();
  ASSERT_EQ(expected.cols(), 252u);
  for (unsigned int i = 0; i < 252; ++i)
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_NEAR(table[i][c], expected(c, i), 1e-9) << i;
}

namespace
{
  /** Tensors along x in every voxel of 12 x 12 x 60 (1 mm), and a seed image
   *  whose voxels thin out towards the top: every voxel of slices 0-19, every
   *  second of 20-39, every fourth of 40-59 (57 %, 29 % and 14 % of the seeds). */
  struct SlabFiles
  {
    TemporaryDirectory folder;
    std::string tensor = folder.File("tensor.dti");
    std::string seeds = folder.File("seeds.nii.gz");
    // The part of all seed voxels that lies in each third of the slices, filled by the constructor
    // as the expected distribution.
    std::array<double, 3> share{};

    SlabFiles()
    {
      Phantom phantom(12, 12, 60);
      // The start lies one voxel before the grid in x and in the middle of the others: 5.5 is
      // halfway between 0 and 11, and 29.5 between 0 and 59.
      phantom.tubes.push_back(StraightTube(Vec3(-1, 5.5, 29.5), Vec3(1, 0, 0), 14, 100));
      WriteItk(MakeTensorImages(phantom).front().GetPointer(), tensor);
      std::array<double, 3> count{};
      // The callback counts the seeds while it draws them, so the shares are right only if it is
      // called once per voxel.
      auto image = MakeRoi(phantom, [&](const Vec3 &p) {
        const long x = std::lround(p[0]), y = std::lround(p[1]), z = std::lround(p[2]);
        const long every = z < 20 ? 1 : z < 40 ? 2 : 4;
        // As 12 is divisible by 2 and 4, the choice depends on x alone. A slice of 144 voxels
        // keeps 144, 72 or 36 seeds, so the thirds hold 2880, 1440 and 720 of 5040.
        const bool seed = (x + 12 * y) % every == 0;
        if (seed)
          count[z / 20] += 1;
        return seed ? 1.0f : 0.0f;
      });
      auto writer = itk::ImageFileWriter<FloatImage>::New();
      writer->SetInput(image);
      writer->SetFileName(seeds);
      writer->Update();
      const double total = count[0] + count[1] + count[2];
      for (int t = 0; t < 3; ++t)
        share[t] = count[t] / total;
    }

    // The limit of 2000 streamlines is below the 5040 seed voxels, so a run ends before it could
    // use them all. The minimum length of 0 keeps these very short streamlines from being dropped.
    std::vector<std::string> Arguments(const std::string &out) const
    {
      // One step each way at most: a streamline's first point is its seed.
      return {"-i", tensor, "-o", out, "--type", "Tensor", "--seed_image", seeds, "--step_size", "0.5",
              "--max_tract_length", "0.5", "--min_tract_length", "0", "--max_tracts", "2000", "--fix_seed"};
    }
  };
} // namespace

TEST(VornStreamlineTractography, CappedRunSpreadsItsSeedsOverTheSeedImageReproducibly)
{
  SlabFiles files;
  // Checks the fixture before the program: 2880 / 5040 is 4 / 7.
  ASSERT_NEAR(files.share[0], 4.0 / 7, 0.01);
  std::vector<std::string> outputs;
  for (const char *name : {"a.trk", "b.trk"})
  {
    outputs.push_back(files.folder.File(name));
    const ProgramResult result = Track(files.Arguments(outputs.back()));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }
  EXPECT_EQ(ReadBytes(outputs[0]), ReadBytes(outputs[1]));

  auto fibers = LoadFibers(outputs[0]);
  ASSERT_TRUE(fibers);
  ASSERT_EQ(fibers->GetNumFibers(), 2000u);
  std::array<double, 3> starts{};
  vtkPolyData *polyData = fibers->GetFiberPolyData();
  for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i)
  {
    double p[3];
    // Point 0 of the cell is the seed, given the length limit in Arguments. With 1 mm voxels its
    // rounded z is also the slice number.
    polyData->GetPoint(polyData->GetCell(i)->GetPointId(0), p);
    const long z = std::lround(p[2]);
    // These must stop the test, since z / 20 indexes an array of three: slice 59 gives 2, slice 60
    // would give 3.
    ASSERT_GE(z, 0);
    ASSERT_LT(z, 60);
    starts[z / 20] += 1;
  }
  // Seeds taken in voxel order would all come from the lowest third, which alone has 2880, and
  // give 1, 0 and 0. For 2000 random draws the standard deviation is about 0.011, so 0.05 leaves
  // ample room for chance.
  for (int t = 0; t < 3; ++t)
    EXPECT_NEAR(starts[t] / 2000.0, files.share[t], 0.05) << "third " << t;
}

TEST(VornStreamlineTractography, ProgressUpdatesInPlaceOnATerminalOnly)
{
  SlabFiles files;
  std::vector<std::string> arguments = files.Arguments(files.folder.File("t.trk"));
  // On a pseudo-terminal (script): one line rewritten in place.
  std::string command = "'" + BuiltProgram("VornStreamlineTractography") + "'";
  // Each argument is put in single quotes for the shell that script starts, which works as long as
  // none contains a single quote itself.
  for (const std::string &argument : arguments)
    command += " '" + argument + "'";
  // The -e option makes script return the exit code of the command, without which a failed run
  // would go unnoticed. The terminal merges both streams, so progress is looked for in result.out
  // here and in result.err further down.
  ProgramResult result = RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("\rTracking: 100%"), std::string::npos) << result.out;
  // The percentage is padded to three characters, so a shorter number overwrites the whole field
  // when the line is rewritten.
  EXPECT_NE(result.out.find("\rTracking:   0%"), std::string::npos) << result.out;

  // Into a file (a pipe here): a few plain lines, nothing rewritten.
  result = Track(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find('\r'), std::string::npos);
  std::size_t lines = 0;
  // Searching on from at + 1 counts every occurrence and not just the first. The bounds of 2 and 5
  // allow the reporting steps to change but not one line per percent.
  for (std::size_t at = result.err.find("Tracking: "); at != std::string::npos; at = result.err.find("Tracking: ", at + 1))
    ++lines;
  EXPECT_GE(lines, 2u);
  EXPECT_LE(lines, 5u);
  EXPECT_NE(result.err.find("Tracking: 100%\n"), std::string::npos) << result.err;
}
