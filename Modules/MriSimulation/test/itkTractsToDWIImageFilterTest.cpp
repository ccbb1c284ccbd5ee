/*
 * Drives the tracts-to-DWI filter through Update on tiny images and checks what it refuses,
 * computes, logs and leaves behind after an abort. Apart from some refusal cases, the runs feed a
 * constant input DWI instead of a fiber bundle, so expected voxel values follow from simple
 * arithmetic. The local helpers pass parameters and input on to the shared fixtures. The tests
 * then read the output buffer, the status text and the filter's own copy of the parameters. Two
 * noise models serve as hooks into the final voxel loop, where they raise or await the abort flag
 * while the run is under way.
 */
#include "vornTractsToDwiTestFixtures.h"
#include "vornBallModel.h"
#include "vornFiberBundle.h"
#include "vornRawShModel.h"
#include "vornStickModel.h"
#include "vornDiffusionNoiseModel.h"
#include "vornSimulationTestFixtures.h"
#include "vornStringProperty.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
  using Filter = itk::TractsToDWIImageFilter<short>;
  using Dwi = itk::VectorImage<short, 3>;
  using vorn::testing::V3;

  using vorn::testing::ReadFile;

  vorn::NerosimParameters Parameters(unsigned int size, unsigned int volumes)
  {
    return vorn::testing::TinyParameters(size, volumes);
  }

  Dwi::Pointer InputDwi(unsigned int size, const std::vector<short> &values)
  {
    return vorn::testing::ConstantDwi(size, values);
  }

  // The null argument stands for the fiber bundle, which leaves the image as the only input; the
  // filter accepts exactly one of the two. The returned filter has already run, so its results can
  // be read at once.
  Filter::Pointer RunOnInput(const vorn::NerosimParameters &p, Dwi *input)
  {
    return vorn::testing::RunFilter(p, nullptr, input);
  }

  /** Adds nothing; raises the filter's abort flag at its n-th call. */
  class AbortingNoise : public vorn::DiffusionNoiseModel<double>
  {
  public:
    // The filter is held by a plain pointer and not owned, so it has to outlive the calls to
    // AddNoise.
    AbortingNoise(itk::ProcessObject *filter, int calls) : m_Filter(filter), m_Calls(calls) {}
    void AddNoise(PixelType &) override
    {
      // The countdown meets zero once: started at 5, the fifth call brings it to 0 and raises the
      // flag, and later calls go negative. A start value of 0 would step straight to -1 and raise
      // nothing.
      if (--m_Calls == 0)
        m_Filter->SetAbortGenerateData(true);
    }
    void SetSeed(int) override {}
    double GetNoiseVariance() override { return 0; }
    void SetNoiseVariance(double) override {}

  private:
    itk::ProcessObject *m_Filter;
    int m_Calls;
  };
} // namespace

// Every row starts from the same working stick-and-ball set-up and spoils one thing, so the
// expected text can be compared in full.
TEST(TractsToDWIImageFilter, RefusesBadInputBeforeAnySignal)
{
  struct Case
  {
    std::string name;
    // Which of the two inputs the row sets. Setting neither or both is itself an error under test,
    // hence two flags and not one choice.
    bool fibers, input;
    std::function<void(vorn::NerosimParameters &)> change;
    std::string text;
  };
  // These rows must be refused before the set-up reports any grid. The nan row is separate from
  // the zero row because NaN compares false with everything, so a check for spacing <= 0 alone
  // would let it pass. Model numbers in the messages count from 0: a null appended after the one
  // ball is model 1.
  const std::vector<Case> cases{
    {"no input", false, false, nullptr, "Input fiber bundle and input diffusion-weighted image is nullptr!"},
    {"both inputs", true, true, nullptr,
     "Both an input fiber bundle and an input diffusion-weighted image are set; set exactly one."},
    {"no fiber model", true, false, [](auto &p) { p.m_FiberModelList.clear(); },
     "No diffusion model for fiber compartments defined and input diffusion-weighted image is nullptr! At least one "
     "fiber compartment is necessary to simulate diffusion."},
    {"no non-fiber model", true, false, [](auto &p) { p.m_NonFiberModelList.clear(); },
     "No diffusion model for non-fiber compartments defined and input diffusion-weighted image is nullptr! At least "
     "one non-fiber compartment is necessary to simulate diffusion."},
    {"size 0", false, true, [](auto &p) { p.m_SignalGen.m_ImageRegion.SetSize(2, 0); }, "Image size along z is 0."},
    {"spacing 0", false, true, [](auto &p) { p.m_SignalGen.m_ImageSpacing[1] = 0; },
     "Image spacing along y is 0; it must be a positive number."},
    {"spacing nan", false, true, [](auto &p) { p.m_SignalGen.m_ImageSpacing[0] = std::nanf(""); },
     "Image spacing along x is nan; it must be a positive number."},
    {"no gradients", false, true, [](auto &p) { p.SetGradienDirections(std::vector<itk::Vector<double, 3>>{}); },
     "No gradient directions defined."},
    {"null model", true, false, [](auto &p) { p.m_NonFiberModelList.push_back(nullptr); },
     "Non-fiber model 1 is null."},
    {"empty prototype model", true, false,
     [](auto &p) { p.m_FiberModelList.push_back(std::make_shared<vorn::RawShModel<double>>()); },
     "Fiber model 1 is a prototype model without prototypes."},
    {"k-space without coils", false, true,
     [](auto &p) {
       p.m_SignalGen.m_SimulateKspace = true;
       p.m_SignalGen.m_NumberOfCoils = 0;
     },
     "The number of receive coils m_NumberOfCoils is 0; k-space simulation needs at least one coil."},
    {"k-space line time 0", false, true,
     [](auto &p) {
       p.m_SignalGen.m_SimulateKspace = true;
       p.m_SignalGen.m_tLine = 0;
     },
     "The line readout time m_tLine is 0; it must be positive."},
    {"k-space T2 0", true, false,
     [](auto &p) {
       // T2 divides the time in the decay exp(-t / T2), so 0 gives no usable value once relaxation
       // is simulated.
       p.m_SignalGen.m_SimulateKspace = true;
       p.m_FiberModelList[0]->SetT2(0);
     },
     "Fiber model 0 has T2 0; it must be positive with relaxation."},
    {"aliasing factor", false, true,
     [](auto &p) {
       p.m_Misc.m_DoAddAliasing = true;
       p.m_SignalGen.m_AliasingFactor = 1.5f;
     },
     "Aliasing factor 1.5 lies outside (0, 1]."},
    {"input size", false, true, [](auto &p) { p.m_SignalGen.m_ImageRegion.SetSize(0, 4); },
     "The input diffusion-weighted image has size [3, 3, 3] but the parameters give [4, 3, 3]."},
    {"input volumes", false, true, [](auto &p) { p.SetNumWeightedVolumes(5); },
     "The input diffusion-weighted image has 3 volumes but the parameters give 6 gradient directions."},
  };
  // Configurations of volume-fraction maps the fiber stage cannot resolve:
  // refused after the set-up, before any signal.
  auto map = [] {
    // Each call builds a new image, so no two models share a map. Its 3 x 3 x 3 grid matches
    // Parameters(3, 3), and the buffer is filled by hand because Allocate leaves it uninitialised.
    auto image = itk::Image<double, 3>::New();
    image->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{3, 3, 3}}));
    image->Allocate();
    image->FillBuffer(0.5);
    return image;
  };
  // The lambdas capture the map helper by reference and run in the loop below, so the helper must
  // stay in scope until that loop ends.
  const std::vector<Case> mapCases{
    {"three fiber compartments, two maps", true, false,
     [&](auto &p) {
       for (int i = 0; i < 2; ++i)
         p.m_FiberModelList.push_back(std::make_shared<vorn::StickModel<double>>());
       // One stick from the fixture plus two added here makes three; models 0 and 1 get a map and
       // model 2 goes without.
       p.m_FiberModelList[0]->SetVolumeFractionImage(map());
       p.m_FiberModelList[1]->SetVolumeFractionImage(map());
     },
     "More than two fiber compartment selected but no corresponding volume fraction maps set!"},
    {"two non-fiber compartments, one map, every fiber mapped", true, false,
     [&](auto &p) {
       p.m_NonFiberModelList.push_back(std::make_shared<vorn::BallModel<double>>());
       // The only fiber model gets its map so that the fiber side is complete and the refusal
       // comes from the balls, of which just the first of two is mapped.
       p.m_FiberModelList[0]->SetVolumeFractionImage(map());
       p.m_NonFiberModelList[0]->SetVolumeFractionImage(map());
     },
     "More than one non-fiber compartment selected but no volume fraction maps set!"},
    {"three non-fiber compartments, two maps", true, false,
     [&](auto &p) {
       for (int i = 0; i < 2; ++i)
         p.m_NonFiberModelList.push_back(std::make_shared<vorn::BallModel<double>>());
       // The gap lies in the middle: balls 0 and 2 have maps, ball 1 has none.
       p.m_NonFiberModelList[0]->SetVolumeFractionImage(map());
       p.m_NonFiberModelList[2]->SetVolumeFractionImage(map());
     },
     "More than one non-fiber compartment selected but no volume fraction maps set!"},
  };
  // The order matters: the set-up rows come first, so an index below cases.size() tells the two
  // groups apart.
  std::vector<Case> all = cases;
  all.insert(all.end(), mapCases.begin(), mapCases.end());
  for (std::size_t i = 0; i < all.size(); ++i)
  {
    const Case &c = all[i];
    const bool beforeSetUp = i < cases.size();
    SCOPED_TRACE(c.name);
    auto p = Parameters(3, 3);
    vorn::testing::StickAndBall(p);
    // A row with nullptr holds an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.change)
      c.change(p);
    auto filter = Filter::New();
    if (c.fibers)
      filter->SetFiberBundle(vorn::testing::MakeBundle({vorn::testing::LineAlongX(1, 1, 0, 2)}));
    if (c.input)
      filter->SetInputImage(InputDwi(3, {1, 2, 3}));
    filter->SetParameters(p);
    std::ostringstream address;
    // ITK puts the object's address into the exception text. Streaming the pointer as const void *
    // gives the same spelling, which allows the whole message to be compared instead of a part.
    address << static_cast<const void *>(filter.GetPointer());
    try
    {
      filter->Update();
      ADD_FAILURE() << "no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), "ITK ERROR: TractsToDWIImageFilter(" + address.str() + "): " + c.text);
    }
    const std::string status = filter->GetStatusText();
    // The spacing line is the first trace of the set-up. It must be absent for rows refused
    // earlier and present for the map rows, so the equality checks both directions.
    EXPECT_EQ(status.find("Output image spacing") == std::string::npos, beforeSetUp);
    EXPECT_EQ(status.find("Generating"), std::string::npos);
    // A null buffer shows that the output was not even allocated when the run was refused.
    EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
  }
}

TEST(TractsToDWIImageFilter, InputDwiScaledDriftedRoundedAndSaturated)
{
  vorn::testing::CapturingLogBackend log;
  // 7 volumes, scale 100, drift 0.06: volume i loses 0.06 i^2 / 49 of its value.
  auto p = Parameters(2, 7);
  p.m_SignalGen.m_DoAddDrift = true;
  p.m_SignalGen.m_AddRinging = true;
  p.m_SignalGen.m_DoDisablePartialVolume = true;
  p.m_FiberModelList.push_back(std::make_shared<vorn::StickModel<double>>());
  p.m_FiberModelList.push_back(std::make_shared<vorn::StickModel<double>>());
  auto filter = RunOnInput(p, InputDwi(2, {10, 10, 10, 10, 10, 10, 400}));
  const float d = -0.06f / 49.0f;
  const Dwi::PixelType out = filter->GetOutput()->GetPixel({{1, 0, 1}});
  EXPECT_EQ(out[0], 1000);
  // Volume 5 keeps 1000 - 1000 * 0.06 * 25 / 49 = 969.39, which rounds to 969. The slope is first
  // computed in float and then widened, so its float rounding is part of the expected value.
  EXPECT_EQ(out[5], std::floor(1000 + 1000 * double(d) * 25 + 0.5));
  EXPECT_EQ(out[6], 32767); // 40000 * (1 - 0.06 * 36/49) saturates
  // Only the last volume exceeds the range of short, once in each of the 2 * 2 * 2 voxels, which
  // makes the 8 values named in the warning.
  bool warned = false;
  for (const auto &r : log.Records())
    warned |= r.level == vorn::Warn && r.message.find("8 simulated values") != std::string::npos;
  EXPECT_TRUE(warned);
  // ringing without k-space and all fiber models but the first are gone from the filter's copy
  EXPECT_FALSE(filter->GetParameters().m_SignalGen.m_AddRinging);
  EXPECT_EQ(filter->GetParameters().m_FiberModelList.size(), 1u);
  EXPECT_FALSE(filter->GetParameters().m_SignalGen.m_DoAddMotion);
  const std::string status = filter->GetStatusText();
  EXPECT_NE(status.find("Adding signal drift: 0.0599999987\nScaling signal\n"), std::string::npos);
  EXPECT_NE(status.find("Simulating acquisition for input diffusion-weighted image.\n"), std::string::npos);
  // The ruler is 51 characters wide, ten groups of five plus the closing bar, so 51 stars mean
  // that the progress display reached its end.
  EXPECT_NE(status.find("|----|----|----|----|----|----|----|----|----|----|\n" + std::string(51, '*')),
            std::string::npos);

  // halves round away from zero; a scale of 1 prints no scaling line
  auto q = Parameters(1, 3);
  q.m_SignalGen.m_SignalScale = 0.5f;
  auto halves = RunOnInput(q, InputDwi(1, {5, -5, -32767}));
  const Dwi::PixelType rounded = halves->GetOutput()->GetPixel({{0, 0, 0}});
  // 5 * 0.5 = 2.5 becomes 3 and -2.5 becomes -3, where floor(x + 0.5) would give -2. Likewise
  // -16383.5 becomes -16384.
  EXPECT_EQ(rounded[0], 3);
  EXPECT_EQ(rounded[1], -3);
  EXPECT_EQ(rounded[2], -16384);
  EXPECT_EQ(halves->GetStatusText().find("Scaling signal"), std::string::npos);
  q.m_SignalGen.m_SignalScale = 2;
  auto doubled = RunOnInput(q, InputDwi(1, {5, -5, -32767}));
  // -32767 * 2 = -65534 lies below the range of short and must stop at its lower limit instead of
  // wrapping round.
  EXPECT_EQ(doubled->GetOutput()->GetPixel({{0, 0, 0}})[2], -32768);
}

TEST(TractsToDWIImageFilter, SetUpGridsMaskAndMotionVolumes)
{
  auto p = Parameters(2, 4);
  // 0.1 has no exact float value. The status shows it with 9 digits for the output grid and with
  // 17 for the working grid, so the strings below pin both precisions.
  p.m_SignalGen.m_ImageSpacing[0] = 0.1f;
  auto mask = itk::Image<unsigned char, 3>::New();
  mask->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{4, 4, 4}}));
  mask->Allocate();
  mask->FillBuffer(0);
  mask->SetPixel({{3, 3, 3}}, 1);
  p.m_SignalGen.m_MaskImage = mask;
  p.m_SignalGen.m_MotionVolumes = {true, true};
  auto filter = RunOnInput(p, InputDwi(2, {1, 2, 3, 4}));
  const std::string status = filter->GetStatusText();
  EXPECT_NE(status.find("Output image spacing: [0.100000001,1,1]\nOutput image size: [2,2,2]\n"), std::string::npos);
  EXPECT_NE(status.find("Working image spacing: [0.10000000149011612,1,1]\nWorking image size: [2,2,2]\n"),
            std::string::npos);
  EXPECT_NE(status.find("Resampling tissue mask\n"), std::string::npos);
  EXPECT_NE(status.find("Using tissue mask\n"), std::string::npos);
  EXPECT_TRUE(filter->GetUseTissueMask());
  const auto params = filter->GetParameters();
  EXPECT_EQ(params.m_SignalGen.m_MaskImage->GetLargestPossibleRegion(), filter->GetWorkingRegion());
  // The list given has two entries for four volumes; the missing ones are filled with false, so
  // two volumes move.
  EXPECT_EQ(params.m_SignalGen.m_MotionVolumes, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(filter->GetNumMotionVolumes(), 2);
  // The fine mask splits each voxel into 4 along every axis: 2 * 4 = 8 voxels of 0.25. The image
  // edge lies at -0.5, half a voxel before the origin, so the first fine centre is at -0.5 + 0.125
  // = -0.375.
  EXPECT_EQ(filter->GetFineMaskImage()->GetLargestPossibleRegion().GetSize(), (itk::Size<3>{{8, 8, 8}}));
  EXPECT_NEAR(filter->GetFineMaskImage()->GetSpacing()[1], 0.25, 1e-7);
  EXPECT_NEAR(filter->GetFineMaskImage()->GetOrigin()[1], -0.375, 1e-7);
  EXPECT_EQ(filter->GetRotations().size(), 4u);
  EXPECT_EQ(filter->GetTranslations().size(), 4u);

  // without a mask: every voxel 100; an empty motion list moves every volume but the first
  auto q = Parameters(2, 4);
  auto plain = RunOnInput(q, InputDwi(2, {1, 2, 3, 4}));
  EXPECT_NE(plain->GetStatusText().find("No tissue mask set\n"), std::string::npos);
  EXPECT_FALSE(plain->GetUseTissueMask());
  EXPECT_EQ(plain->GetParameters().m_SignalGen.m_MaskImage->GetPixel({{1, 1, 1}}), 100);
  EXPECT_EQ(plain->GetParameters().m_SignalGen.m_MotionVolumes, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(plain->GetNumMotionVolumes(), 3);
}

TEST(TractsToDWIImageFilter, ResampledMaskHoldsZeroToHundred)
{
  auto p = Parameters(4, 2);
  auto mask = itk::Image<unsigned char, 3>::New();
  mask->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{2, 2, 2}}));
  // Two voxels of 2 with the first centre at 0.5 span -0.5 to 3.5, the same extent as four voxels
  // of 1 centred at 0 to 3. Output voxel 3 thus falls into mask voxel 1 and voxel 0 into mask
  // voxel 0.
  mask->SetSpacing(2.0);
  itk::Point<double, 3> origin;
  origin.Fill(0.5);
  mask->SetOrigin(origin);
  mask->Allocate();
  mask->FillBuffer(0);
  mask->SetPixel({{1, 1, 1}}, 1);
  p.m_SignalGen.m_MaskImage = mask;
  auto filter = RunOnInput(p, InputDwi(4, {1, 2}));
  auto resampled = filter->GetParameters().m_SignalGen.m_MaskImage;
  EXPECT_EQ(resampled->GetPixel({{0, 0, 0}}), 0);
  // The mask value 1 comes back as 100, since the resampled mask is kept on a scale of 0 to 100.
  EXPECT_EQ(resampled->GetPixel({{3, 3, 3}}), 100);
}

TEST(TractsToDWIImageFilter, LogFilePathFirstLineAndTruncation)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string dir = folder.Path().string();
  struct Case
  {
    std::string outputPath, prefix, node, file;
  };
  // The name is prefix, node name and ".log". A trailing slash on the folder is not doubled, empty
  // parts simply drop out, and slashes in a node name turn into underscores, so "../a/b" cannot
  // lead into another folder.
  const std::vector<Case> cases{
    {dir, "nerosim", "run1", "nerosimrun1.log"},
    {dir + "/", "nerosim", "run1", "nerosimrun1.log"},
    {dir, "", "", ".log"},
    {dir, "sim", "../a/b", "sim.._a_b.log"},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.file);
    auto p = Parameters(1, 2);
    p.m_Misc.m_OutputPath = c.outputPath;
    p.m_Misc.m_OutputPrefix = c.prefix;
    if (!c.node.empty())
      p.m_Misc.m_ResultNode->SetName(c.node);
    RunOnInput(p, InputDwi(1, {1, 2}));
    const std::string path = dir + "/" + c.file;
    const std::string text = ReadFile(path);
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // the line.
    EXPECT_EQ(text.rfind("Logfile: " + path + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("Finished simulation\n"), std::string::npos);
    // The folder has to be empty again for the check further down that an empty output path writes
    // nothing.
    std::filesystem::remove(path);
  }

  // a rerun truncates the file
  auto p = Parameters(1, 2);
  p.m_Misc.m_OutputPath = dir;
  auto filter = Filter::New();
  filter->SetInputImage(InputDwi(1, {1, 2}));
  filter->SetParameters(p);
  filter->Update();
  // Without Modified the pipeline counts the filter as up to date, and the second Update would not
  // run it again.
  filter->Modified();
  filter->Update();
  const std::string rerun = ReadFile(dir + "/nerosim.log");
  EXPECT_EQ(rerun.rfind("Logfile: " + dir + "/nerosim.log\n", 0), 0u);
  // First and last position agree only if the text does not occur twice, as it would after
  // appending to the old log.
  EXPECT_EQ(rerun.find("Starting Nerosim"), rerun.rfind("Starting Nerosim"));

  // an empty output path writes no file
  std::filesystem::remove(dir + "/nerosim.log");
  RunOnInput(Parameters(1, 2), InputDwi(1, {1, 2}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

  // a symbolic link at the path is not followed; the run goes on
  vorn::testing::CapturingLogBackend log;
  const std::string target = dir + "/target.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is made.
  std::ofstream(target) << "keep";
  std::filesystem::create_symlink(target, dir + "/nerosim.log");
  auto linked = RunOnInput(p, InputDwi(1, {1, 2}));
  EXPECT_EQ(ReadFile(target), "keep");
  // The second volume is 2 * 100 = 200: the simulation completes although its log file could not
  // be used.
  EXPECT_EQ(linked->GetOutput()->GetPixel({{0, 0, 0}})[1], 200);
  bool warned = false;
  for (const auto &r : log.Records())
    warned |= r.level == vorn::Warn && r.message.find("symbolic link") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST(TractsToDWIImageFilter, AbortLeavesOutputUntouched)
{
  auto p = Parameters(3, 2);
  auto filter = Filter::New();
  // The noise model needs the filter's address, so the filter is created first and set up by hand.
  // The flag goes up at the fifth call, well before the 27 voxels are done.
  p.m_NoiseModel = std::make_shared<AbortingNoise>(filter.GetPointer(), 5);
  filter->SetInputImage(InputDwi(3, {1, 2}));
  filter->SetParameters(p);
  filter->Update();
  const std::string status = filter->GetStatusText();
  // "Simulation aborted" and its line break are 19 characters, so this must be the very last
  // status entry.
  EXPECT_EQ(status.substr(status.size() - 19), "Simulation aborted\n");
  EXPECT_EQ(status.find("Finished simulation"), std::string::npos);
  EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
}

TEST(TractsToDWIImageFilter, AbortFromAnotherThreadWhileStatusIsPolled)
{
  /** Holds the final loop at its first voxel until the abort flag is raised. */
  class WaitForAbort : public vorn::DiffusionNoiseModel<double>
  {
  public:
    explicit WaitForAbort(itk::ProcessObject *filter) : m_Filter(filter) {}
    void AddNoise(PixelType &) override
    {
      // Blocking here removes the race: the loop cannot finish before the other thread has seen
      // the status text and raised the flag.
      vorn::testing::WaitForAbortFlag(m_Filter);
    }
    void SetSeed(int) override {}
    double GetNoiseVariance() override { return 0; }
    void SetNoiseVariance(double) override {}

  private:
    itk::ProcessObject *m_Filter;
  };

  auto p = Parameters(3, 2);
  auto filter = Filter::New();
  p.m_NoiseModel = std::make_shared<WaitForAbort>(filter.GetPointer());
  filter->SetInputImage(InputDwi(3, {1, 2}));
  filter->SetParameters(p);
  // The thread has to start before Update, which blocks this one until the run ends.
  std::thread gui = vorn::testing::AbortWhenStatusShows(filter, "Finalizing image");
  filter->Update();
  // A std::thread destroyed while still joinable ends the program, so the join must come before
  // the scope closes.
  gui.join();
  const std::string status = filter->GetStatusText();
  EXPECT_EQ(status.substr(status.size() - 19), "Simulation aborted\n");
  EXPECT_EQ(filter->GetOutput()->GetBufferPointer(), nullptr);
}

TEST(TractsToDWIImageFilter, TimeIsUnpadded)
{
  auto filter = Filter::New();
  const std::string time = filter->GetTime();
  // Three bare zeros before any run, not "00:00:00".
  EXPECT_EQ(time, "0:0:0");
}
