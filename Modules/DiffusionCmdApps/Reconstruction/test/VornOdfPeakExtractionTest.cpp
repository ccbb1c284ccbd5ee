#include "vornDiffusionModellingHelperFunctions.h"
#include "vornIOUtil.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornSpiralDirections.h"
#include "vornReconstructionAppTestFixtures.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <vnl/algo/vnl_svd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace vorn::testing;

namespace
{
  using PeakImage = itk::Image<float, 4>;
  using CountImage = itk::Image<unsigned char, 3>;
  using Grid3 = itk::Image<unsigned char, 3>;

  /** 2 x^4 + 1.2 y^4 on the unit sphere: an order-4 ODF with maxima 2 on the
   *  x axis and 1.2 on the y axis. */
  double TwoAxes(double x, double y, double) { return 2.0 * std::pow(x, 4) + 1.2 * std::pow(y, 4); }

  /** Least-squares SH coefficients of f in the toolkit's (MRtrix-style) basis. */
  vnl_vector<double> FitSh(unsigned int order, const std::function<double(double, double, double)> &f)
  {
    const vnl_matrix<double> dirs = vorn::SpiralDirections(500);
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(order, dirs, true);
    vnl_matrix<double> b(basis.rows(), basis.cols());
    vnl_vector<double> v(basis.rows());
    for (unsigned int i = 0; i < basis.rows(); ++i)
    {
      for (unsigned int j = 0; j < basis.cols(); ++j)
        b(i, j) = basis(i, j);
      v[i] = f(dirs(0, i), dirs(1, i), dirs(2, i));
    }
    return vnl_svd<double>(b).solve(v);
  }

  /** The grid every fixture shares: 3 x 2 x 2 voxels, uneven spacing, an
   *  origin off zero and a rotated direction. */
  template <typename TImage>
  void SetGrid(TImage *image, unsigned int fourth = 0)
  {
    typename TImage::RegionType region;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    typename TImage::DirectionType direction;
    direction.SetIdentity();
    const double size[3] = {3, 2, 2};
    for (unsigned int d = 0; d < 3; ++d)
    {
      region.SetSize(d, size[d]);
      spacing[d] = 1.5 + d;
      origin[d] = 10.0 - 4.0 * d;
    }
    direction(0, 0) = direction(1, 1) = std::cos(0.3);
    direction(0, 1) = -std::sin(0.3);
    direction(1, 0) = std::sin(0.3);
    if (TImage::ImageDimension == 4)
    {
      region.SetSize(3, fourth);
      spacing[3] = 1;
      origin[3] = 0;
    }
    image->SetRegions(region);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
  }

  template <typename TImage>
  void Save(const TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  template <typename TImage>
  typename TImage::Pointer Load(const std::string &path)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  /** A peak file as the toolkit reads it (NRRD: the values along a list axis). */
  PeakImage::Pointer LoadPeaks(const std::string &path)
  {
    const vorn::PreferenceListReaderOptionsFunctor preferPeaks({"Peak Image"}, {});
    vorn::PeakImage::Pointer peaks = vorn::IOUtil::Load<vorn::PeakImage>(path, &preferPeaks);
    if (!peaks)
      throw std::runtime_error(path + " is no peak image");
    return peaks->GetItkPeakImage();
  }

  /** An SH file as the toolkit writes one: a 4-D float image, coefficient k
   *  at (x, y, z, k); every voxel holds the two-axes ODF. NRRD holds the
   *  coefficients in the toolkit's own basis and world frame (NIfTI would
   *  hold MRtrix3's). */
  void SaveShFile(const std::string &path, unsigned int order = 4)
  {
    const vnl_vector<double> c = FitSh(order, TwoAxes);
    auto image = PeakImage::New();
    SetGrid(image.GetPointer(), c.size());
    for (itk::ImageRegionIterator<PeakImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(static_cast<float>(c[it.GetIndex()[3]]));
    Save(image.GetPointer(), path);
  }

  ProgramResult Peaks(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornOdfPeakExtraction"), arguments);
  }

  struct Fixture
  {
    TemporaryDirectory folder;
    std::string sh = folder.File("sh4.nrrd");
    std::string out = folder.File("sub");
    std::string peaks = out + "_PEAKS.nrrd";
    std::string counts = out + "_NUM_PEAKS.nrrd";
    Fixture() { SaveShFile(sh); }

    ProgramResult Run(std::vector<std::string> extra)
    {
      std::vector<std::string> arguments{"-i", sh, "-o", out};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      return Peaks(arguments);
    }
    bool NothingWritten() const { return !std::filesystem::exists(peaks) && !std::filesystem::exists(counts); }
  };

  double Length(const PeakImage *image, PeakImage::IndexType index, unsigned int peak)
  {
    double sum = 0;
    for (unsigned int c = 0; c < 3; ++c)
    {
      index[3] = 3 * peak + c;
      sum += image->GetPixel(index) * image->GetPixel(index);
    }
    return std::sqrt(sum);
  }

  template <typename TA, typename TB>
  void ExpectSameGeometry(const TA *a, const TB *b)
  {
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(a->GetLargestPossibleRegion().GetSize(d), b->GetLargestPossibleRegion().GetSize(d));
      EXPECT_NEAR(a->GetSpacing()[d], b->GetSpacing()[d], 1e-5);
      EXPECT_NEAR(a->GetOrigin()[d], b->GetOrigin()[d], 1e-5);
      for (unsigned int e = 0; e < 3; ++e)
        EXPECT_NEAR(a->GetDirection()(d, e), b->GetDirection()(d, e), 1e-6);
    }
  }
} // namespace

// The plain run: echo, both files on the input's grid, x before y.
TEST(VornOdfPeakExtraction, WritesPeaksAndCountsOnTheInputGrid)
{
  Fixture f;
  const ProgramResult run = f.Run({"--shOrder", "4"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.rfind("image: " + f.sh + "\noutroot: " + f.out +
                            "\nmask: no mask image selected\nnumpeaks: 2\npeakthres: 0.4\nabspeakthres: 0.03\nshOrder: 4\n"
                            "Starting extraction\n",
                          0),
            0u)
    << run.out;
  // Progress goes to standard error: not a terminal here, so plain lines;
  // on a terminal one line rewritten in place.
  EXPECT_NE(run.err.find("Peak extraction: 100%\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  const ProgramResult terminal =
    vorn::testing::RunOnTerminal(BuiltProgram("VornOdfPeakExtraction"), {"-i", f.sh, "-o", f.out, "--shOrder", "4"});
  ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\rPeak extraction: 100%"), std::string::npos) << terminal.out;

  auto peaks = LoadPeaks(f.peaks);
  auto counts = Load<CountImage>(f.counts);
  auto grid = Grid3::New();
  SetGrid(grid.GetPointer());
  ExpectSameGeometry(peaks.GetPointer(), grid.GetPointer());
  ExpectSameGeometry(counts.GetPointer(), grid.GetPointer());
  EXPECT_EQ(peaks->GetLargestPossibleRegion().GetSize(3), 6u);
  // Six values a voxel fit an order-2 SH image as well: the file opens as a peak image.
  const std::vector<vorn::BaseData::Pointer> opened = vorn::IOUtil::Load(f.peaks);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_STREQ(opened[0]->GetNameOfClass(), "PeakImage");
  for (itk::ImageRegionIterator<CountImage> it(counts, counts->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    EXPECT_EQ(it.Get(), 2);
    const PeakImage::IndexType index{{it.GetIndex()[0], it.GetIndex()[1], it.GetIndex()[2], 0}};
    // Divided by the largest: 1 along x, 0.6 along y.
    EXPECT_NEAR(Length(peaks, index, 0), 1.0, 1e-3);
    EXPECT_NEAR(std::abs(peaks->GetPixel(index)), 1.0, 1e-3);
    EXPECT_NEAR(Length(peaks, index, 1), 0.6, 1e-3);
    PeakImage::IndexType y = index;
    y[3] = 4;
    EXPECT_NEAR(std::abs(peaks->GetPixel(y)), 0.6, 1e-3);
  }
}

// Each option by each of its names, old ones included, reaches the filter.
TEST(VornOdfPeakExtraction, OptionsTakeEffectByEveryName)
{
  struct Case
  {
    std::vector<std::string> arguments;
    unsigned int fourthSize;
    int count;
    double first, second; // peak lengths in voxel 0
  };
  const std::vector<Case> cases{
    {{"--normalization", "0"}, 6, 2, 2.0, 1.2},
    {{"--normalization", "1"}, 6, 2, 1.0, 0.6},
    {{"--normalization", "2"}, 6, 2, 1.0, 1.0},
    {{"-n", "2"}, 6, 2, 1.0, 1.0},
    {{"--normalization", "7"}, 6, 2, 1.0, 0.6},
    {{"-p", "3"}, 9, 2, 1.0, 0.6},
    {{"--numpeaks", "3"}, 9, 2, 1.0, 0.6},
    {{"--numpeaks", "1"}, 3, 1, 1.0, 0.0},
    {{"--rel_peakthr", "0.7"}, 6, 1, 1.0, 0.0},
    {{"--peakthres", "0.7"}, 6, 1, 1.0, 0.0},
    {{"-r", "0.7"}, 6, 1, 1.0, 0.0},
    {{"-r", "0.7", "--rel_peakthr", "0.5"}, 6, 2, 1.0, 0.6},
    {{"--abs_peakthr", "1.5", "-n", "0"}, 6, 1, 2.0, 0.0},
    {{"-a", "1.5", "-n", "0"}, 6, 1, 2.0, 0.0},
    {{"--abspeakthres", "1.5", "-n", "0"}, 6, 1, 2.0, 0.0},
    {{"--noFlip"}, 6, 2, 1.0, 0.6},
    {{"-f"}, 6, 2, 1.0, 0.6},
    {{"-sh", "4", "-s", "VORN"}, 6, 2, 1.0, 0.6},
  };
  for (const Case &c : cases)
  {
    std::string trace;
    for (const std::string &a : c.arguments)
      trace += a + " ";
    SCOPED_TRACE(trace);
    Fixture f;
    std::vector<std::string> arguments = c.arguments;
    if (arguments[0] != "-sh")
      arguments.insert(arguments.end(), {"--shOrder", "4"});
    const ProgramResult run = f.Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(c.arguments[0] == "--noFlip" || c.arguments[0] == "-f",
              run.err.find("--noFlip has no effect") != std::string::npos)
      << run.err;
    auto peaks = LoadPeaks(f.peaks);
    auto counts = Load<CountImage>(f.counts);
    EXPECT_EQ(peaks->GetLargestPossibleRegion().GetSize(3), c.fourthSize);
    EXPECT_EQ(counts->GetPixel({{0, 0, 0}}), c.count);
    EXPECT_NEAR(Length(peaks, {{0, 0, 0, 0}}, 0), c.first, 1e-3);
    if (c.fourthSize > 3)
    {
      EXPECT_NEAR(Length(peaks, {{0, 0, 0, 0}}, 1), c.second, 1e-3);
    }
  }
}

// "FSL" exactly selects the other basis; other spellings keep the default.
// The flips negate one component each.
TEST(VornOdfPeakExtraction, ConventionAndFlips)
{
  auto run = [](std::vector<std::string> extra) {
    Fixture f;
    extra.insert(extra.end(), {"--shOrder", "4"});
    const ProgramResult result = f.Run(extra);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    auto peaks = LoadPeaks(f.peaks);
    return std::vector<float>(peaks->GetBufferPointer(),
                              peaks->GetBufferPointer() + peaks->GetLargestPossibleRegion().GetNumberOfPixels());
  };
  const std::vector<float> plain = run({});
  EXPECT_EQ(run({"--shConvention", "fsl"}), plain);
  EXPECT_EQ(run({"--shConvention", "MRtrix"}), plain);
  EXPECT_NE(run({"--shConvention", "FSL"}), plain);

  const std::vector<float> flipped = run({"--flipX", "--flipZ"});
  ASSERT_EQ(flipped.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
  {
    const std::size_t component = (i / 12) % 3; // 12 voxels per volume
    EXPECT_FLOAT_EQ(flipped[i], component == 1 ? plain[i] : -plain[i]) << i;
  }
}

// A mask on the input's grid with another origin is used voxel by voxel;
// both outputs keep the input's geometry.
TEST(VornOdfPeakExtraction, MaskIsReadByIndexAndGeometryStaysTheInputs)
{
  Fixture f;
  auto mask = CountImage::New();
  SetGrid(mask.GetPointer());
  mask->FillBuffer(1);
  mask->SetPixel({{1, 0, 1}}, 0);
  auto origin = mask->GetOrigin();
  origin[0] += 7;
  mask->SetOrigin(origin);
  const std::string maskPath = f.folder.File("mask.nii.gz");
  Save(mask.GetPointer(), maskPath);

  const ProgramResult run = f.Run({"--shOrder", "4", "-m", maskPath});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("mask: " + maskPath + "\nnumpeaks"), std::string::npos) << run.out;
  auto counts = Load<CountImage>(f.counts);
  auto peaks = LoadPeaks(f.peaks);
  auto grid = Grid3::New();
  SetGrid(grid.GetPointer());
  ExpectSameGeometry(counts.GetPointer(), grid.GetPointer());
  ExpectSameGeometry(peaks.GetPointer(), grid.GetPointer());
  EXPECT_EQ(counts->GetPixel({{1, 0, 1}}), 0);
  EXPECT_EQ(Length(peaks, {{1, 0, 1, 0}}, 0), 0.0);
  EXPECT_EQ(counts->GetPixel({{0, 0, 1}}), 2);
}

// Without --shOrder the order follows from the coefficient count: the run
// equals the one that names it.
TEST(VornOdfPeakExtraction, OrderFollowsFromTheCoefficientCount)
{
  for (unsigned int order : {4u, 6u})
  {
    SCOPED_TRACE(order);
    Fixture f;
    SaveShFile(f.sh, order);
    const ProgramResult inferred = f.Run({});
    ASSERT_EQ(inferred.exitCode, 0) << inferred.out << inferred.err;
    EXPECT_NE(inferred.out.find("shOrder: " + std::to_string(order)), std::string::npos) << inferred.out;
    auto peaks = LoadPeaks(f.peaks);
    auto counts = Load<CountImage>(f.counts);

    Fixture named;
    SaveShFile(named.sh, order);
    ASSERT_EQ(named.Run({"--shOrder", std::to_string(order)}).exitCode, 0);
    auto namedPeaks = LoadPeaks(named.peaks);
    auto namedCounts = Load<CountImage>(named.counts);
    ASSERT_EQ(peaks->GetLargestPossibleRegion(), namedPeaks->GetLargestPossibleRegion());
    EXPECT_TRUE(std::equal(peaks->GetBufferPointer(),
                           peaks->GetBufferPointer() + peaks->GetLargestPossibleRegion().GetNumberOfPixels(),
                           namedPeaks->GetBufferPointer()));
    EXPECT_TRUE(std::equal(counts->GetBufferPointer(),
                           counts->GetBufferPointer() + counts->GetLargestPossibleRegion().GetNumberOfPixels(),
                           namedCounts->GetBufferPointer()));
  }
}

// Refused runs end with 1, say why in one line on standard error and leave no
// file behind.
TEST(VornOdfPeakExtraction, RefusedRunsWriteNothing)
{
  struct Case
  {
    std::string name;
    std::vector<std::string> arguments;
    std::string error; // in the one line on standard error
    bool echoed;       // the parameter echo reached standard output
  };
  TemporaryDirectory shared;
  auto small = CountImage::New();
  CountImage::RegionType region;
  region.SetSize({{2, 2, 2}});
  small->SetRegions(region);
  small->Allocate();
  small->FillBuffer(1);
  const std::string smallMask = shared.File("small.nii.gz");
  Save(small.GetPointer(), smallMask);
  // A 4-D image cannot be a 3-D mask.
  const std::string vectorMask = shared.File("four.nii.gz");
  SaveShFile(vectorMask);
  // 16 values per voxel are no SH coefficient count.
  auto sixteen = PeakImage::New();
  SetGrid(sixteen.GetPointer(), 16);
  sixteen->FillBuffer(0.5f);
  const std::string noSh = shared.File("sixteen.nii.gz");
  Save(sixteen.GetPointer(), noSh);

  const std::vector<Case> cases{
    {"order 2", {"--shOrder", "2"}, "must be 4, 6, 8, 10 or 12, not 2", false},
    {"order 5", {"--shOrder", "5"}, "must be 4, 6, 8, 10 or 12, not 5", false},
    {"order of other count", {"--shOrder", "6"}, "holds 15 SH coefficients per voxel (order 4), not the 28 of --shOrder 6", false},
    {"no SH count", {"-i", noSh}, noSh + " holds 16 values per voxel, which is no SH coefficient count", false},
    {"no peaks", {"--shOrder", "4", "--numpeaks", "0"}, "must lie between 1 and 255", false},
    {"too many peaks", {"--shOrder", "4", "-p", "256"}, "must lie between 1 and 255", false},
    {"an image extension on the stem", {"-o", shared.File("pk.nii.gz")}, "give it without .nii.gz", false},
    {"mask of other size", {"--shOrder", "4", "--mask", smallMask}, "does not match the grid", true},
    {"mask not 3-D", {"--shOrder", "4", "--mask", vectorMask}, "The mask " + vectorMask + " cannot be used", true},
    {"missing mask", {"--shOrder", "4", "--mask", shared.File("none.nii.gz")}, "none.nii.gz", true},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    Fixture f;
    const ProgramResult run = f.Run(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.empty(), !c.echoed) << run.out;
    EXPECT_TRUE(f.NothingWritten());
  }
  EXPECT_FALSE(std::filesystem::exists(shared.File("pk.nii.gz_PEAKS.nrrd")));
}

// A failed second write takes the first file back: no peaks without counts.
// A missing folder is found before anything is read.
TEST(VornOdfPeakExtraction, FailedWritesLeaveNothingHalfDone)
{
  Fixture f;
  std::filesystem::create_directory(f.counts);
  const ProgramResult run = f.Run({"--shOrder", "4"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(f.peaks));

  const ProgramResult missing = Peaks({"-i", f.sh, "-o", f.folder.File("no/such/dir/sub"), "--shOrder", "4"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("the folder " + f.folder.File("no/such/dir") + " does not exist"), std::string::npos)
    << missing.err;
}

// The help shows the working options, by all their names, and not noFlip.
TEST(VornOdfPeakExtraction, HelpListsTheWorkingOptions)
{
  const ProgramResult run = Peaks({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char *option : {"shOrder", "-sh", "mask", "-m", "normalization", "-n", "numpeaks", "-p", "rel_peakthr",
                             "peakthres", "-r", "abs_peakthr", "abspeakthres", "-a", "angular_thr", "shConvention",
                             "-s", "flipX", "flipY", "flipZ", "scale_by_gfa"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  EXPECT_EQ(run.out.find("noFlip"), std::string::npos) << run.out;
}

// Every app waits passively in OpenMP unless the user chose otherwise: libgomp
// reports the settings it took (OMP_DISPLAY_ENV) at start-up. The default rides
// in the slot of a shell's own entry ("_", OLDPWD, SHLVL) when there is one, so
// that the dynamic loader starts the program once (it reports its statistics
// once a start); without such an entry the program starts itself again.
TEST(VornOdfPeakExtraction, OpenMpWaitsPassivelyUnlessTheUserChoseOtherwise)
{
  struct Case
  {
    const char *variable;
    const char *value;
    const char *expected;
  };
  const Case cases[] = {{nullptr, nullptr, "GOMP_SPINCOUNT = '0'"},
                        {"OMP_WAIT_POLICY", "ACTIVE", "OMP_WAIT_POLICY = 'ACTIVE'"},
                        {"GOMP_SPINCOUNT", "12345", "GOMP_SPINCOUNT = '12345'"}};
  for (const char *name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT"})
    ASSERT_EQ(std::getenv(name), nullptr) << name << " is set for the test itself";
  const char *const shellOwn[] = {"_", "OLDPWD", "SHLVL"};
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char *name : shellOwn)
    if (const char *value = std::getenv(name))
      kept.emplace_back(name, value);
  auto countStarts = [](const std::string &err) {
    std::size_t starts = 0;
    for (std::size_t at = err.find("total startup time"); at != std::string::npos;
         at = err.find("total startup time", at + 1))
      ++starts;
    return starts;
  };
  setenv("OMP_DISPLAY_ENV", "VERBOSE", 1);
  setenv("LD_DEBUG", "statistics", 1);
  for (const bool withShellEntry : {true, false})
  {
    for (const char *name : shellOwn)
      unsetenv(name);
    if (withShellEntry)
      setenv("_", "/bin/true", 1);
    for (const Case &c : cases)
    {
      if (c.variable)
        setenv(c.variable, c.value, 1);
      const ProgramResult run = Peaks({"--help"});
      if (c.variable)
        unsetenv(c.variable);
      const std::string label =
        std::string(c.variable ? c.variable : "nothing set") + (withShellEntry ? ", with \"_\"" : ", no shell entry");
      EXPECT_EQ(run.exitCode, 0) << label;
      EXPECT_NE(run.err.find(c.expected), std::string::npos) << label << "\n" << run.err;
      EXPECT_NE(run.out.find("numpeaks"), std::string::npos) << label << "\n" << run.out;
      EXPECT_EQ(countStarts(run.err), (c.variable || withShellEntry) ? 1u : 2u) << label << "\n" << run.err;
    }
  }
  unsetenv("LD_DEBUG");
  unsetenv("OMP_DISPLAY_ENV");
  unsetenv("_");
  for (const auto &[name, value] : kept)
    setenv(name.c_str(), value.c_str(), 1);
}

// The peak refinement's minimiser reports nothing. The fixture is an order-8
// voxel on which one refinement meets a search direction that does not
// descend (the minimiser's "ascent direction" case, which it would print
// whatever its print level); the plain two-axes voxels run beside it.
TEST(VornOdfPeakExtraction, MinimiserPrintsNothing)
{
  const float ascent[45] = {
    1.59660923f,     -1.02455199f,   0.0763367265f,  -0.0123478333f,  -0.567057252f,   0.545749068f,
    -0.436382622f,   0.475393593f,   -0.195760027f,  -0.348456174f,   -0.0335108861f,  0.377508998f,
    -0.0681232736f,  -0.116361029f,  -0.210841626f,  -0.0180862434f,  0.0873038322f,   -0.0162708219f,
    -0.0345374085f,  -0.0492082462f, -0.0153342905f, -0.0248712581f,  0.0027172009f,   -0.0430210121f,
    -0.0533859693f,  -0.0255264957f, 0.107061416f,   -0.123211049f,   0.0107248249f,   -0.00533064082f,
    -0.00133051851f, 0.00285682199f, 0.00357503095f, 0.00142407289f,  -0.000138920135f, 0.00203535706f,
    -0.000577920291f, 0.000925117056f, -0.00497258827f, -0.00852260459f, -0.00446955441f, 0.000385943335f,
    -0.0043730936f,  0.0147094568f,  -0.00929719955f};
  Fixture f;
  const vnl_vector<double> twoAxes = FitSh(8, TwoAxes);
  auto image = PeakImage::New();
  SetGrid(image.GetPointer(), 45);
  for (itk::ImageRegionIterator<PeakImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto index = it.GetIndex();
    const bool first = index[0] == 0 && index[1] == 0 && index[2] == 0;
    it.Set(first ? ascent[index[3]] : static_cast<float>(twoAxes[index[3]]));
  }
  Save(image.GetPointer(), f.sh);

  const ProgramResult run = f.Run({"--shOrder", "8", "--numpeaks", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const char *text :
       {"L-BFGS-B", "ascent direction", "gd =", "At iterate", "N = ", "CAUCHY", "LINE SEARCH", "ABNORMAL"})
  {
    EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  }
  EXPECT_EQ(Load<CountImage>(f.counts)->GetPixel({{1, 0, 0}}), 2) << "the two-axes voxels keep their peaks";
}
