/*
 * Drives the multishell filter with synthetic acquisitions and checks its predicted signal, its
 * shell sorting, its output range, its refusals and its independence from the number of work
 * units. An acquisition supplies directions and a b-value map, Configure hands these to the filter
 * with an image and a functor, and Update runs the pipeline. The functor needs one b-value per
 * diffusion-weighted shell before the update, which ShellBValues takes from the same map. Real
 * signal models serve for numerical results, while ScriptedFunctor returns chosen predictions and
 * Probe opens the filter's internal state to the checks.
 */
#include "MultishellProcessing/itkRadialMultishellToSingleshellImageFilter.h"
#include "itkADCAverageFunctor.h"
#include "itkKurtosisFitFunctor.h"
#include "vornMultishellTestFixtures.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <vnl/algo/vnl_svd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

// The filter is compiled into its program only; the tests instantiate it here, once.
template class itk::RadialMultishellToSingleshellImageFilter<short, short>;

using namespace vorn::testing::multishell;
using vorn::testing::CapturingLogBackend;

namespace
{
  using Filter = itk::RadialMultishellToSingleshellImageFilter<short, short>;

  // Deriving from the filter gives access to its non-public members. The accessors return
  // references or a plain pointer into the filter, so the filter must outlive what they return.
  class Probe : public Filter
  {
  public:
    using Self = Probe;
    using Pointer = itk::SmartPointer<Self>;
    // Creates objects directly, without asking the ITK object factories for a replacement.
    itkFactorylessNewMacro(Self);

    const BValueMap &Map() const { return m_BValueMap; }
    const std::vector<vnl_matrix<double>> &Matrices() const { return m_ShellInterpolationMatrices; }
    const ErrorImageType *Error() const { return m_ErrorImage; }
  };

  /** A functor whose rows are given by a function; counts its calls. */
  class ScriptedFunctor : public itk::DWIVoxelFunctor
  {
  public:
    using Self = ScriptedFunctor;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);

    // Expects newSignal to have two columns and at least as many rows as signal. Column 0 receives
    // the prediction and column 1 the row number, which serves as a recognisable error value.
    void operator()(vnl_matrix<double> &newSignal, const vnl_matrix<double> &signal, const double &S0) override
    {
      ++calls;
      for (unsigned int i = 0; i < signal.rows(); ++i)
      {
        newSignal(i, 0) = prediction(i, signal, S0);
        newSignal(i, 1) = i;
      }
    }

    // By default every row predicts S0. Replace it before the update, since worker threads read it
    // during the run.
    std::function<double(unsigned int, const vnl_matrix<double> &, double)> prediction =
        [](unsigned int, const vnl_matrix<double> &, double S0) { return S0; };
    // Atomic because several work units may call the functor at the same time.
    std::atomic<int> calls{0};
  };

  // Warnings and exceptions of the filter contain its address, so the expected texts have to be
  // put together at run time.
  std::string Address(const void *object)
  {
    std::ostringstream text;
    text << object;
    return text.str();
  }

  const double D = 0.8e-3;

  /** Baselines 1000 and 1001, then S0 exp(-b D) with S0 = 1000.5 on three shells of 30, 45 and 60 directions. */
  Acquisition MonoExponential()
  {
    Acquisition a;
    // Channels 0 and 1 are the baselines, and the shells add 30, 45 and 60 more: 137 channels in
    // all.
    a.Baselines(2)
        .Shell(1000, HemisphereDirections(30))
        .Shell(2000, HemisphereDirections(45, 0.3))
        .Shell(3000, HemisphereDirections(60, 0.7));
    return a;
  }

  Dwi::Pointer MonoExponentialDwi(const Acquisition &a, const itk::Size<3> &size = {{2, 2, 1}})
  {
    return MakeDwi(size,
                   a.Size(),
                   [&](const itk::Index<3> &, unsigned int c)
                   { return c < 2 ? 1000.0 + c : 1000.5 * std::exp(-a.bValues[c] * D); });
  }

  template <class TFilter>
  void
  Configure(TFilter *filter, const Acquisition &a, const Dwi *dwi, itk::DWIVoxelFunctor *functor, bool withMap = true)
  {
    // Callers may pass a temporary image: the filter keeps its own reference to its input, and the
    // temporary lives until this call has returned.
    filter->SetInput(dwi);
    filter->SetGradientDirections(a.Container());
    filter->SetReferenceBValue(a.referenceB);
    if (withMap)
      filter->SetBValueMap(a.map);
    filter->SetFunctor(functor);
  }

  // Relies on the ascending key order of the map and on the baseline being its first entry: keys
  // 0, 1000, 2000 and 3000 give (1000, 2000, 3000). The map must not be empty, because its size is
  // reduced by one.
  vnl_vector<double> ShellBValues(const BValueMap &map)
  {
    vnl_vector<double> b(static_cast<unsigned int>(map.size() - 1));
    unsigned int j = 0;
    for (auto it = std::next(map.begin()); it != map.end(); ++it)
      b[j++] = it->first;
    return b;
  }
} // namespace

TEST(RadialMultishellToSingleshellImageFilter, PredictsTheMonoExponentialSignalAtTheTargetBValue)
{
  const Acquisition a = MonoExponential();
  const Dwi::Pointer dwi = MonoExponentialDwi(a);
  auto functor = itk::ADCAverageFunctor::New();
  functor->m_ShellBValues = ShellBValues(a.map);
  // The target equals the middle shell, so the expected signal follows directly from the decay
  // formula.
  functor->m_TargetBValue = 2000;
  auto filter = Filter::New();
  Configure(filter.GetPointer(), a, dwi, functor);
  // Has to exist before the update, because the messages checked at the end are logged while it
  // runs.
  CapturingLogBackend log;
  filter->Update();

  const Directions::Pointer targets = filter->GetTargetDirections();
  // Entry 0 is the zero vector of the baseline channel, so the real targets are numbered from 1,
  // like the output channels.
  const unsigned int T = targets->Size() - 1;
  EXPECT_EQ(T, 135u); // the three shells share no direction
  EXPECT_EQ(targets->ElementAt(0), Dir(0, 0, 0));
  for (unsigned int t = 1; t <= T; ++t)
    EXPECT_NEAR(targets->ElementAt(t).magnitude(), 1.0, 1e-12);

  const Dwi *output = filter->GetOutput();
  ASSERT_EQ(output->GetNumberOfComponentsPerPixel(), T + 1);
  EXPECT_EQ(output->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
  EXPECT_EQ(output->GetSpacing(), dwi->GetSpacing());
  EXPECT_EQ(output->GetOrigin(), dwi->GetOrigin());
  // exp(-1.6) = 0.2019, which gives about 202.0. The tolerance of 1 covers the whole-number
  // storage.
  const double expected = 1000.5 * std::exp(-2000 * D);
  for (itk::ImageRegionConstIteratorWithIndex<Dwi> it(output, output->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    EXPECT_EQ(it.Get()[0], 1000); // the mean baseline 1000.5, truncated
    for (unsigned int t = 1; t <= T; ++t)
      ASSERT_NEAR(it.Get()[t], expected, 1.0) << t;
  }

  std::vector<std::string> texts;
  for (const vorn::LogMessage &record : log.Records())
  {
    EXPECT_EQ(record.level, vorn::Info);
    EXPECT_EQ(record.functionName, "BeforeThreadedGenerateData");
    texts.push_back(record.message);
  }
  // 137 is 2 + 30 + 45 + 60 input channels, and 136 is the 135 targets plus one baseline.
  // Comparing the full list also fails on any additional message.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Input:\n\n    GradientDirections: 137\n    Shells: 3\n    ReferenceImages: 2",
                                      "Output:\n\n    OutImageVectorLength: 136\n    TargetDirections: 135"}));
}

TEST(RadialMultishellToSingleshellImageFilter, EachShellIsFittedWithTheOrderItsDirectionsSupport)
{
  // 91 directions give order 12, 90 give 10, 6 give 2 and 5 only order 0 (their mean, carried everywhere).
  Acquisition a;
  a.Baselines(1)
      .Shell(1000, HemisphereDirections(91))
      .Shell(2000, HemisphereDirections(90, 0.4))
      .Shell(3000, HemisphereDirections(6, 0.8))
      .Shell(4000, HemisphereDirections(5, 1.2));
  auto functor = ScriptedFunctor::New();
  functor->m_ShellBValues = ShellBValues(a.map);
  auto filter = Probe::New();
  Configure(filter.GetPointer(), a, MonoExponentialDwi(a, {{1, 1, 1}}), functor);
  filter->Update();

  // An even spherical harmonic series up to order L has (L + 1)(L + 2) / 2 coefficients: 91 for
  // 12, 66 for 10, 6 for 2 and 1 for 0. With 90 directions, order 12 is one sample short.
  const unsigned int coefficients[] = {91, 66, 6, 1};
  ASSERT_EQ(filter->Matrices().size(), 4u);
  for (unsigned int j = 0; j < 4; ++j)
  {
    vnl_svd<double> svd(filter->Matrices()[j]);
    // Singular values below 1e-9 of the largest are rounding noise and must not count. The
    // remaining rank is the number of coefficients the fit passed on to the targets.
    svd.zero_out_relative(1e-9);
    EXPECT_EQ(svd.rank(), coefficients[j]) << "shell " << j;
  }
  // With order 0 every target is the plain mean of the shell, so each of the five samples has the
  // weight 1/5 = 0.2.
  const vnl_matrix<double> &mean = filter->Matrices()[3];
  for (unsigned int t = 0; t < mean.rows(); ++t)
    for (unsigned int i = 0; i < mean.cols(); ++i)
      ASSERT_NEAR(mean(t, i), 0.2, 1e-12);
}

TEST(RadialMultishellToSingleshellImageFilter, SortsChannelsIntoShellsWithoutAMap)
{
  // Reference 1000: b = 1000 |g|^2 is 0, 993, 1000, 1002, 1003 and 992: one jittered shell, under its mean 998.
  const double bValues[] = {0, 993, 1000, 1002, 1003, 992};
  const std::vector<Direction> spread = HemisphereDirections(5);
  // Builds six directions, the first being the zero vector of the baseline. The b-value grows with
  // the squared length, hence the square root: b = 993 at reference 1000 needs a length of
  // sqrt(0.993) = 0.9965.
  auto withLengths = [&](std::function<double(unsigned int)> squaredLength)
  {
    auto directions = Directions::New();
    directions->push_back(Dir(0, 0, 0));
    for (unsigned int i = 1; i < 6; ++i)
      directions->push_back(spread[i - 1] * std::sqrt(squaredLength(i)));
    return directions;
  };
  const Dwi::Pointer dwi =
      MakeDwi({{1, 1, 1}}, 6, [](const itk::Index<3> &, unsigned int c) { return c ? 500 : 1000; });

  auto functor = ScriptedFunctor::New();
  // The functor's shell count must match the table that the filter is about to derive. The mean is
  // (993 + 1000 + 1002 + 1003 + 992) / 5 = 998.
  functor->m_ShellBValues = vnl_vector<double>(1, 998.0);
  auto filter = Probe::New();
  filter->SetInput(dwi);
  filter->SetGradientDirections(withLengths([&](unsigned int i) { return bValues[i] / 1000; }));
  filter->SetReferenceBValue(1000);
  filter->SetFunctor(functor);
  {
    // The inner block limits the capture to the first update, which must give exactly one warning.
    ScopedWarnings warnings;
    filter->Update();
    ASSERT_EQ(warnings.Texts().size(), 1u);
    EXPECT_TRUE(EndsWith(warnings.Texts()[0],
                         "RadialMultishellToSingleshellImageFilter (" + Address(filter) +
                             "): No BValueMap given: create one using GradientDirectionContainer\n\n"))
        << warnings.Texts()[0];
  }
  EXPECT_EQ(filter->Map(), (BValueMap{{0, {0}}, {998, {1, 2, 3, 4, 5}}}));

  // The table belongs to those directions: new ones are sorted again on the next run.
  filter->SetGradientDirections(withLengths([](unsigned int) { return 2.0; }));
  functor->m_ShellBValues = vnl_vector<double>(1, 2000.0);
  filter->Update();
  EXPECT_EQ(filter->Map(), (BValueMap{{0, {0}}, {2000, {1, 2, 3, 4, 5}}}));

  // A table of the caller is used as it is.
  const BValueMap given = {{0, {0}}, {1000, {1, 2, 3, 4, 5}}};
  // The directions still have squared length 2 and would be sorted under 2000, so the key 1000
  // survives only if the filter does not derive a table again.
  filter->SetBValueMap(given);
  functor->m_ShellBValues = vnl_vector<double>(1, 1000.0);
  filter->Update();
  EXPECT_EQ(filter->Map(), given);
}

TEST(RadialMultishellToSingleshellImageFilter, TargetsMatchTheOutputChannelsOnLongerShells)
{
  // Stored lengths 1, sqrt 2 and sqrt 3: the directions must be compared as orientations.
  const std::vector<Direction> d = HemisphereDirections(30);
  Acquisition a;
  // All three shells reuse the same 30 orientations, so the merged targets are 30 plus the
  // baseline entry, 31. Compared as raw vectors they would add up to 91.
  a.Baselines(1).Shell(1000, d).Shell(2000, d).Shell(3000, d);
  auto functor = ScriptedFunctor::New();
  functor->m_ShellBValues = ShellBValues(a.map);
  auto filter = Filter::New();
  Configure(filter.GetPointer(), a, MonoExponentialDwi(a, {{1, 1, 1}}), functor);
  filter->Update();
  EXPECT_EQ(filter->GetTargetDirections()->Size(), 31u);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfComponentsPerPixel(), 31u);
}

TEST(RadialMultishellToSingleshellImageFilter, ClampsPredictionsToTheOutputRange)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double predictions[] = {
      std::numeric_limits<double>::quiet_NaN(), inf, -inf, 40000, -40000, 123.9, -123.9, 32767.5};
  // NaN becomes 0, values beyond the range of short take the nearer limit, and the others lose
  // their fraction towards zero: -123.9 becomes -123. The prediction 32767.5 lies just above the
  // maximum and must not wrap round.
  const short stored[] = {0, 32767, -32768, 32767, -32768, 123, -123, 32767};
  const unsigned int n = sizeof(stored) / sizeof(stored[0]);
  Acquisition a;
  // One direction per prediction, so row t of the functor ends up in output channel t + 1.
  a.Baselines(2).Shell(1000, HemisphereDirections(n));
  auto functor = ScriptedFunctor::New();
  functor->m_ShellBValues = ShellBValues(a.map);
  functor->prediction = [&](unsigned int row, const vnl_matrix<double> &, double) { return predictions[row]; };
  auto filter = Probe::New();
  Configure(filter.GetPointer(),
            a,
            MakeDwi({{2, 1, 1}}, a.Size(), [](const itk::Index<3> &, unsigned int c) { return c == 0 ? 100 : 101; }),
            functor);
  filter->Update();
  // Reads the second voxel, so the check does not rest on the first one alone.
  const Dwi::PixelType pixel = filter->GetOutput()->GetPixel({{1, 0, 0}});
  ASSERT_EQ(pixel.GetSize(), n + 1);
  EXPECT_EQ(pixel[0], 100); // the mean baseline 100.5, truncated
  for (unsigned int t = 0; t < n; ++t)
    EXPECT_EQ(pixel[t + 1], stored[t]) << predictions[t];
  // The error image holds the mean of the functor's error column (here the row numbers).
  EXPECT_EQ(filter->Error()->GetPixel({{1, 0, 0}}), (n - 1) / 2.0f);
}

TEST(RadialMultishellToSingleshellImageFilter, RefusesInputsItCannotProcess)
{
  const Acquisition a = MonoExponential();
  const Dwi::Pointer dwi = MonoExponentialDwi(a, {{1, 1, 1}});
  BValueMap noBaseline = a.map;
  noBaseline.erase(0);
  BValueMap emptyBaseline = a.map;
  emptyBaseline[0].clear();
  BValueMap beyond = a.map;
  // Channels are numbered from 0 to 136, so the index 137 is the first one beyond the end.
  beyond[2000].push_back(a.Size());
  BValueMap emptyShell = a.map;
  // Indexing a missing key inserts an empty list, which creates a fourth shell without channels.
  emptyShell[4000];
  const BValueMap onlyBaseline = {{0, {0, 1}}};
  Directions::Pointer shortContainer = a.Container();
  // Changes this container only. The other cases count on Container() handing out a separate one
  // on each call.
  shortContainer->pop_back();
  Directions::Pointer withNaN = a.Container();
  withNaN->ElementAt(7) = Dir(std::numeric_limits<double>::quiet_NaN(), 0, 0);

  const std::string missing = "No ReferenceSignal (BZeroImages) found!";
  // One rejected set of inputs with the message it must produce. functorShells is the number of
  // b-values given to the functor; it agrees with the map where another input is at fault, as in
  // the shell without channels, which needs 4.
  struct Case
  {
    const char *what;
    BValueMap map;
    Directions::Pointer directions;
    bool withFunctor;
    unsigned int functorShells;
    std::string text;
  };
  const Case cases[] = {
      {"no functor",
       a.map,
       a.Container(),
       false,
       3,
       "No functor: set the signal model with SetFunctor before the update."},
      {"no directions",
       a.map,
       nullptr,
       true,
       3,
       "No gradient directions: set them with SetGradientDirections before the update."},
      {"container size",
       a.map,
       shortContainer,
       true,
       3,
       "The gradient container holds 136 directions but the DWI has 137 channels."},
      {"derived table, direction not a number",
       {},
       withNaN,
       true,
       3,
       "Gradient direction 7 gives the b-value nan, which cannot be sorted into a shell."},
      {"no baseline", noBaseline, a.Container(), true, 3, missing},
      {"baseline without channels", emptyBaseline, a.Container(), true, 3, missing},
      {"index beyond the channels",
       beyond,
       a.Container(),
       true,
       3,
       "The b-value map lists channel 137 under b = 2000, but the DWI has only 137 channels."},
      {"shell without channels",
       emptyShell,
       a.Container(),
       true,
       4,
       "The b-value map lists no channel under b = 4000."},
      {"only the baseline shell",
       onlyBaseline,
       a.Container(),
       true,
       0,
       "No diffusion-weighted shell: the b-value map lists only baseline channels."},
      {"functor b-values",
       a.map,
       a.Container(),
       true,
       2,
       "The functor holds 2 shell b-values, but the DWI has 3 diffusion-weighted shells."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto functor = ScriptedFunctor::New();
    // Only the number of b-values matters here, because the functor is never run.
    functor->m_ShellBValues = vnl_vector<double>(c.functorShells, 1000.0);
    auto filter = Filter::New();
    filter->SetInput(dwi);
    filter->SetGradientDirections(c.directions);
    // The case with the NaN direction passes an empty map, which makes the filter derive its table
    // from the directions.
    filter->SetBValueMap(c.map);
    if (c.withFunctor)
      filter->SetFunctor(functor);
    CapturingLogBackend log;
    // The exception is caught by hand because its full text and location are compared, not just
    // its type. Reaching the line after Update is a failure.
    try
    {
      filter->Update();
      ADD_FAILURE() << "accepted";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()),
                "ITK ERROR: RadialMultishellToSingleshellImageFilter(" + Address(filter) + "): " + c.text);
      EXPECT_EQ(std::string(e.GetLocation()), "unknown");
    }
    // The refusal has to come before any voxel is handed to the functor.
    EXPECT_EQ(functor->calls, 0);
    // A missing baseline must also be logged, once, with the same text as the exception.
    if (c.text == missing)
    {
      ASSERT_EQ(log.Records().size(), 1u);
      EXPECT_EQ(log.Records()[0].message, missing);
      EXPECT_EQ(log.Records()[0].functionName, "BeforeThreadedGenerateData");
    }
  }
}

TEST(RadialMultishellToSingleshellImageFilter, ResultDoesNotDependOnTheWorkUnits)
{
  const Acquisition a = MonoExponential();
  // The baseline rises along x (900, 950, 1000) and the second fibre turns by 0.4 rad along z, so
  // results written to the wrong voxel would be noticed.
  const Dwi::Pointer dwi = AcquisitionDwi(
      a,
      {{3, 3, 2}},
      [](const itk::Index<3> &i, const Direction &u, double b)
      {
        const double s0 = 900 + 50 * i[0];
        return b == 0 ? s0 : FiberSignal(u, b, {Dir(1, 0, 0), Dir(0, std::cos(0.4 * i[2]), std::sin(0.4 * i[2]))}, s0);
      });
  // Each run gets a functor and a filter of its own, so nothing is carried over from the other
  // run.
  auto run = [&](unsigned int workUnits)
  {
    auto functor = itk::KurtosisFitFunctor::New();
    functor->m_ShellBValues = ShellBValues(a.map);
    functor->m_TargetBValue = 2500;
    auto filter = Filter::New();
    Configure(filter.GetPointer(), a, dwi, functor);
    filter->SetNumberOfWorkUnits(workUnits);
    filter->Update();
    Dwi::Pointer output = filter->GetOutput();
    // Detaches the image from the filter, which is destroyed when the lambda returns.
    output->DisconnectPipeline();
    return output;
  };
  const Dwi::Pointer one = run(1), eight = run(8);
  // The comparison is exact: dividing the image differently must not change a single stored value.
  for (itk::ImageRegionConstIteratorWithIndex<Dwi> it(one, one->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(it.Get(), eight->GetPixel(it.GetIndex())) << it.GetIndex();
}
