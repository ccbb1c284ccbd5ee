// The fiber weight fit: its linear systems, the fit of exact phantoms in the
// three input kinds, and the rules of its output images.
#include "itkFitFibersToImageFilter.h"
#include "itkTractDensityImageFilter.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornSimulationTestFixtures.h"
#include "vornTensorModel.h"
#include "vornTestObliqueGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
  using Filter = itk::FitFibersToImageFilter;
  using vorn::testing::Fiber;
  using vorn::testing::MakeBundle;

  /** The filter with its system builders and output step reachable. */
  class Probe : public Filter
  {
  public:
    using Self = Probe;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);

    /** Builds the system of the input kind, as Update does before fitting. */
    void Build()
    {
      // The number of unknowns is the number of matrix columns: one per tractogram, or one per
      // fiber when fibers are fitted individually. Bundles of 2 and 1 fibers give 2 or 3 columns.
      m_NumUnknowns = m_Tractograms.size();
      if (m_FitIndividualFibers)
        m_NumUnknowns =
            std::accumulate(m_Tractograms.begin(),
                            m_Tractograms.end(),
                            0u,
                            [](unsigned int n, const vorn::FiberBundle::Pointer &b) { return n + b->GetNumFibers(); });
      // The peak image takes precedence over the diffusion image, and the scalar builder is the
      // fallback, so a test should set one input kind per probe.
      if (m_PeakImage.IsNotNull())
        CreatePeakSystem();
      else if (m_DiffImage.IsNotNull())
        CreateDiffSystem();
      else
        CreateScalarSystem();
    }

    /** The output step of Update for the given weights (unnormalised sums). */
    void Outputs(const std::vector<double> &weights)
    {
      // Brings the system back to image units. With a mean signal of 2 and a mean density of 2.8 /
      // 3, b was stored as 2.8 / 3; multiplied by 2 / (2.8 / 3) it is 2 again. The factor has to
      // be read before the output step, after which TotalSum() reads a sum from m_MeanSignal.
      const double scale = m_MeanSignal / m_MeanTractDensity;
      m_A *= scale;
      m_b *= scale;
      m_Weights = vnl_vector<double>(weights.data(), weights.size());
      // Built after the scaling, so that the products of matrix and weights are in the units of
      // the input image.
      m_LinearSystem = std::make_unique<vnl_sparse_matrix_linear_system<double>>(m_A, m_b);
      if (m_PeakImage.IsNotNull())
        GeneratePeakOutputImages();
      else
        GenerateScalarOutputImages();
    }

    double A(unsigned int r, unsigned int c) const { return m_A.get(r, c); }
    // Counts the entries the sparse matrix really stores in a column. A() cannot show this, since
    // it returns 0 both for a missing entry and for a stored zero.
    std::size_t StoredInColumn(unsigned int c)
    {
      std::size_t n = 0;
      for (unsigned int r = 0; r < m_A.rows(); ++r)
        for (const auto &e : m_A.get_row(r))
          n += e.first == c;
      return n;
    }
    double B(unsigned int r) const { return m_b[r]; }
    int NumDirections() const { return m_NumDirections; }
    // After Outputs() these three read plain sums, not ratios: a fitted peak of 3 on an image peak
    // of 2 gives 2 explained, 1 in excess and 2 in total. After a full Update() the coverage is a
    // fraction, near 1 for a complete fit.
    double ExplainedSum() const { return m_Coverage; }
    double ExcessSum() const { return m_Overshoot; }
    double TotalSum() const { return m_MeanSignal; }
    std::size_t RequiredOutputs() const { return GetNumberOfRequiredOutputs(); }
  };

  // The origin stays at 0 and the direction at identity. Voxel centres therefore lie at index *
  // spacing and voxel 0 reaches from -spacing / 2 to +spacing / 2, which is why the fibers below
  // start at -0.4 or -0.45.
  template <typename TImage>
  typename TImage::Pointer MakeImage(const std::array<unsigned int, TImage::ImageDimension> &size,
                                     double spacing = 1.0,
                                     typename TImage::PixelType value = 0)
  {
    auto image = TImage::New();
    typename TImage::RegionType region;
    typename TImage::SpacingType sp;
    for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
    {
      region.SetSize(d, size[d]);
      sp[d] = spacing;
    }
    image->SetRegions(region);
    image->SetSpacing(sp);
    image->Allocate();
    image->FillBuffer(value);
    return image;
  }

  using PeakImage = Filter::PeakImgType;
  using ScalarImage = Filter::DoubleImgType;
  using DwiImage = Filter::VectorImgType;
  using MaskImage = Filter::UcharImgType;

  // The fourth axis holds three components per peak, one peak after another: the y component of
  // peak 1 is at 3 * 1 + 1 = 4.
  void
  SetPeak(PeakImage *image, unsigned int x, unsigned int y, unsigned int z, unsigned int p, itk::Vector<double, 3> v)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      PeakImage::IndexType index = {{x, y, z, 3 * p + c}};
      image->SetPixel(index, static_cast<float>(v[c]));
    }
  }

  /** The log messages with exactly this text. */
  std::size_t Count(const vorn::testing::CapturingLogBackend &log, const std::string &text)
  {
    std::size_t n = 0;
    for (const auto &record : log.Records())
      n += record.message == text;
    return n;
  }

  // Returns an empty string when nothing is thrown, so a comparison with an expected message fails
  // in that case too. Exceptions that are not ITK's pass through to the test.
  std::string ThrownText(const std::function<void()> &run)
  {
    try
    {
      run();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "";
  }

  /** A segment inside voxel 0 whose direction, formed from its points in
   *  single precision as the fit forms it, has a cosine to x of exactly 0.9f. */
  Fiber SegmentWithCosineNinetenths()
  {
    // The start value gives a cosine close to 0.9, and the loop then moves endY one representable
    // float at a time. A larger endY turns the segment away from x and lowers the cosine, so it
    // goes up while the cosine is above 0.9f and down while it is below. The step limit ends the
    // search if the exact value is not met.
    const float startX = -0.2f, startY = -0.2f, endX = 0.25f;
    float endY = 0.0179449f;
    for (int step = 0; step < 2000; ++step)
    {
      vnl_vector_fixed<float, 3> u(endX - startX, endY - startY, 0.0f);
      u /= u.magnitude();
      if (u[0] == 0.9f)
        break;
      endY = std::nextafter(endY, u[0] > 0.9f ? 1.0f : -1.0f);
    }
    return {{startX, startY, 0}, {endX, endY, 0}};
  }
} // namespace

TEST(FitFibersToImageSystems, ScalarRowsHoldTheLengthsAndBIsScaled)
{
  // One straight fiber over three voxels: 0.9, 1 and 0.9 mm inside them.
  auto image = MakeImage<ScalarImage>({3, 1, 1}, 1.0, 2.0);
  auto probe = Probe::New();
  probe->SetTractograms({MakeBundle({{{-0.4, 0, 0}, {2.4, 0, 0}}})});
  probe->SetScalarImage(image);
  probe->Build();
  EXPECT_EQ(probe->GetNumResiduals(), 3u);
  // The fiber runs from -0.4 to 2.4 and the voxel borders lie at 0.5 and 1.5, which cuts it into
  // pieces of 0.9, 1 and 0.9 mm.
  EXPECT_NEAR(probe->A(0, 0), 0.9, 1e-6);
  EXPECT_NEAR(probe->A(1, 0), 1.0, 1e-6);
  EXPECT_NEAR(probe->A(2, 0), 0.9, 1e-6);
  // S / Q = 2, T / Q = 2.8 / 3: b = 2 / 2 * 2.8 / 3.
  EXPECT_NEAR(probe->B(1), 2.8 / 3, 1e-6);

  // S / Q 2 and T / Q 10 multiply b by 5.
  auto wide = MakeImage<ScalarImage>({1, 1, 1}, 20.0, 2.0);
  probe = Probe::New();
  probe->SetTractograms({MakeBundle({{{-5, 0, 0}, {5, 0, 0}}})});
  probe->SetScalarImage(wide);
  probe->Build();
  EXPECT_NEAR(probe->GetMeanSignal(), 2, 1e-9);
  EXPECT_NEAR(probe->GetMeanTractDensity(), 10, 1e-5);
  EXPECT_NEAR(probe->B(0), 10, 1e-5);
}

TEST(FitFibersToImageSystems, ObliqueFiberLengthsAddUpToItsLength)
{
  // A curved fiber of oblique steps of about 1 mm: its voxel pieces sum to its length.
  for (const double spacing : {1.0, 2.0})
  {
    std::vector<std::array<double, 3>> points;
    // The arc reaches 6 voxels from the origin and the grid covers 7.5, with z at 3.3 of 5 slices.
    // No part leaves the image, so the whole length must appear in the matrix.
    const double radius = 6 * spacing;
    // The number of steps follows the arc length: spacing 1 gives 9.42 mm and 10 steps, spacing 2
    // gives 18.85 mm and 19 steps.
    const int steps = static_cast<int>(std::ceil(radius * M_PI / 2));
    for (int i = 0; i <= steps; ++i)
    {
      const double t = M_PI / 2 * i / steps;
      points.push_back({radius * std::cos(t), radius * std::sin(t), 3.3 * spacing});
    }
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
      length += std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
    auto probe = Probe::New();
    probe->SetTractograms({MakeBundle({points})});
    probe->SetScalarImage(MakeImage<ScalarImage>({8, 8, 5}, spacing, 1.0));
    probe->Build();
    double sum = 0;
    for (unsigned int r = 0; r < 8 * 8 * 5; ++r)
      sum += probe->A(r, 0);
    // The expected length is that of the polyline, not of the ideal arc, because the fit sees
    // straight segments between the points.
    EXPECT_NEAR(sum, length, 1e-3) << "spacing " << spacing;
  }
}

TEST(FitFibersToImageSystems, StepsOnVoxelBordersCountOnce)
{
  // 1 mm steps on 2 mm voxels: every other point lies on a voxel border.
  std::vector<std::array<double, 3>> points;
  // Borders lie at the odd coordinates 5, 7, 9, 11 and 13, so they coincide with fiber points. The
  // y and z values keep clear of borders, which leaves x as the one direction where a step could
  // be counted twice or lost.
  for (int i = 0; i <= 10; ++i)
    points.push_back({4.0 + i, 5.3, 3.1});
  auto probe = Probe::New();
  probe->SetTractograms({MakeBundle({points})});
  probe->SetScalarImage(MakeImage<ScalarImage>({10, 5, 3}, 2.0, 1.0));
  probe->Build();
  double sum = 0;
  for (unsigned int r = 0; r < 150; ++r)
    sum += probe->A(r, 0);
  EXPECT_NEAR(sum, 10.0, 1e-4);
}

TEST(FitFibersToImageSystems, PeakMatching)
{
  // The slot is the matrix row in which the fiber is expected. A slot equal to the number of peaks
  // stands for the extra row that collects segments matching no peak.
  struct Case
  {
    const char *name;
    std::vector<itk::Vector<double, 3>> peaks;
    Fiber fiber;
    unsigned int slot;
    double weight;
  };
  const double c20 = std::cos(M_PI / 9), s20 = std::sin(M_PI / 9);
  const Fiber alongX = {{-0.3, 0, 0}, {0.3, 0, 0}};
  // The height that gives a segment with an x extent of 0.4 a cosine of 0.91 to the x axis, about
  // 0.18. The segment stays inside voxel 0.
  const double y91 = std::sqrt(1 - 0.91 * 0.91) / 0.91 * 0.4;
  const std::vector<Case> cases = {
      {"cosine 0.9 stays unmatched", {vorn::testing::V3(2, 0, 0)}, SegmentWithCosineNinetenths(), 1, 1.0},
      {"cosine 0.91 matches", {vorn::testing::V3(2, 0, 0)}, {{-0.2, 0, 0}, {0.2, y91, 0}}, 0, 0.91},
      {"equal peaks: the lower index",
       {vorn::testing::V3(c20, s20, 0), vorn::testing::V3(c20, -s20, 0)},
       alongX,
       0,
       c20},
      {"a peak below eps never matches",
       {vorn::testing::V3(5e-7, 0, 0), vorn::testing::V3(0, 0, 0), vorn::testing::V3(3, 0, 0)},
       alongX,
       2,
       1.0},
  };
  for (const Case &c : cases)
  {
    auto peaks = MakeImage<PeakImage>({1, 1, 1, 3 * static_cast<unsigned int>(c.peaks.size())});
    for (unsigned int p = 0; p < c.peaks.size(); ++p)
      SetPeak(peaks, 0, 0, 0, p, c.peaks[p]);
    // A second voxel-free fiber would change nothing; one fiber is the case.
    auto probe = Probe::New();
    probe->SetTractograms({MakeBundle({c.fiber})});
    probe->SetPeakImage(peaks);
    const unsigned int numPeaks = c.peaks.size();
    // The exception comes after the matrix has been filled, so the checks below can still read the
    // row for unmatched segments.
    if (c.slot == numPeaks)
    {
      // Nothing matched: no peak row is covered.
      EXPECT_EQ(ThrownText([&] { probe->Build(); }), "No overlap between fibers and non-zero image!") << c.name;
    }
    else
      probe->Build();
    // Each voxel has one row per peak plus one for unmatched segments.
    EXPECT_EQ(probe->NumDirections(), static_cast<int>(numPeaks + 1)) << c.name;
    double length = 0;
    for (unsigned int d = 0; d < 3; ++d)
      length += (c.fiber[1][d] - c.fiber[0][d]) * (c.fiber[1][d] - c.fiber[0][d]);
    length = std::sqrt(length);
    // A matched segment enters with its length times the cosine to the peak: 0.6 mm at 20 degrees
    // gives about 0.564. An unmatched one enters with its full length, and the other rows must
    // stay at zero, so no segment is shared between peaks.
    for (unsigned int slot = 0; slot <= numPeaks; ++slot)
      EXPECT_NEAR(probe->A(slot, 0), slot == c.slot ? c.weight * length : 0.0, 1e-5) << c.name << " slot " << slot;
  }
}

// Peaks and fibers are both world directions: on an oblique, permuted and
// mirrored grid a segment along the peak's world vector matches it fully.
TEST(FitFibersToImageSystems, PeaksMatchFibersInWorldSpaceOnObliqueGrids)
{
  const vorn::testing::GridDirection layout = vorn::testing::ObliquePermutedDirection();
  auto peaks = MakeImage<PeakImage>({1, 1, 1, 3}, 2.0);
  peaks->SetDirection(vorn::testing::AsItkDirection<PeakImage::DirectionType>(layout));
  const itk::Vector<double, 3> d = vorn::testing::Unit3(-0.80, -0.50, 0.33);
  // The peak's length of 1.5 must not enter the matrix. The expected 0.6 is the length of the
  // segment alone, which lies within 1 mm of the centre of a 2 mm voxel.
  SetPeak(peaks, 0, 0, 0, 0, d * 1.5);
  auto probe = Probe::New();
  probe->SetTractograms({MakeBundle({{{-0.3 * d[0], -0.3 * d[1], -0.3 * d[2]}, {0.3 * d[0], 0.3 * d[1], 0.3 * d[2]}}})});
  probe->SetPeakImage(peaks);
  probe->Build();
  EXPECT_NEAR(probe->A(0, 0), 0.6, 1e-5) << "the whole segment, at cosine 1, in the peak's row";
}

// A fiber with a single point has no segment and adds no entries, but its column must remain.
// Otherwise the weight at index 1 would belong to another fiber than fiber 1 of the bundle.
TEST(FitFibersToImageSystems, OnePointFibersKeepTheirColumns)
{
  const Fiber one = {{0, 0, 0}};
  const Fiber straight = {{-0.4, 0, 0}, {2.4, 0, 0}};
  auto peaks = MakeImage<PeakImage>({3, 1, 1, 3});
  for (unsigned int x = 0; x < 3; ++x)
    SetPeak(peaks, x, 0, 0, 0, vorn::testing::V3(1, 0, 0));
  auto dwi = DwiImage::New();
  dwi->SetRegions(MakeImage<ScalarImage>({3, 1, 1})->GetLargestPossibleRegion());
  dwi->SetVectorLength(2);
  dwi->Allocate();
  DwiImage::PixelType pixel(2);
  pixel[0] = 100;
  pixel[1] = 40;
  dwi->FillBuffer(pixel);
  vorn::TensorModel<double> model;
  // One unweighted and one weighted direction, matching the two volumes of the image. A model with
  // no weighted direction at all is refused, as the test of refused inputs shows.
  model.SetGradientList({vorn::testing::V3(0, 0, 0), vorn::testing::V3(0, 1, 0)});

  for (const char *kind : {"peak", "dwi", "scalar"})
  {
    vorn::testing::CapturingLogBackend log;
    auto probe = Probe::New();
    probe->SetTractograms({MakeBundle({one, straight})});
    if (std::string(kind) == "peak")
      probe->SetPeakImage(peaks);
    else if (std::string(kind) == "dwi")
    {
      probe->SetDiffImage(dwi);
      probe->SetSignalModel(&model);
    }
    else
      probe->SetScalarImage(MakeImage<ScalarImage>({3, 1, 1}, 1.0, 1.0));
    probe->Build();
    // The peak and diffusion builders log the skipped fiber; the scalar builder leaves it out
    // without a message.
    EXPECT_EQ(Count(log, "FIBER WITH ONLY ONE POINT ENCOUNTERED!"), std::string(kind) == "scalar" ? 0u : 1u) << kind;
    EXPECT_EQ(probe->StoredInColumn(0), 0u) << kind;
    EXPECT_GT(probe->StoredInColumn(1), 0u) << kind;
  }
}

TEST(FitFibersToImageSystems, RefusedInputs)
{
  const auto bundle = [] { return MakeBundle({{{-0.4, 0, 0}, {2.4, 0, 0}}}); };
  auto wrongMask = MakeImage<MaskImage>({2, 1, 1}, 1.0, 1);
  vorn::TensorModel<double> unweighted;
  unweighted.SetGradientList({vorn::testing::V3(0, 0, 0), vorn::testing::V3(0, 0, 0)});
  auto dwi = DwiImage::New();
  dwi->SetRegions(MakeImage<ScalarImage>({3, 1, 1})->GetLargestPossibleRegion());
  dwi->SetVectorLength(2);
  dwi->Allocate();
  auto shifted = MakeImage<ScalarImage>({3, 1, 1}, 1.0, 1.0);
  ScalarImage::RegionType region = shifted->GetLargestPossibleRegion();
  region.SetIndex(0, 1);
  // Just the start index moves and the size stays the same, so the allocated buffer still fits the
  // region.
  shifted->SetRegions(region);

  // Each case configures a new filter that already has a valid tractogram, so the message can come
  // from the one input under test.
  struct Case
  {
    const char *name;
    std::function<void(Filter *)> setup;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"mask of another size, peaks",
       [&](Filter *f)
       {
         f->SetPeakImage(MakeImage<PeakImage>({3, 1, 1, 3}, 1.0, 1.0f));
         f->SetMaskImage(wrongMask);
       },
       "Mask and peak image must have same size!"},
      {"mask of another size, scalar",
       [&](Filter *f)
       {
         f->SetScalarImage(MakeImage<ScalarImage>({3, 1, 1}, 1.0, 1.0));
         f->SetMaskImage(wrongMask);
       },
       "Mask and peak image must have same size!"},
      {"zero scalar image",
       [&](Filter *f) {
         f->SetScalarImage(MakeImage<ScalarImage>({3, 1, 1}));
       },
       "No overlap between fibers and non-zero image!"},
      {"no input image", [](Filter *) {}, "No input image set!"},
      {"DWI without signal model", [&](Filter *f) { f->SetDiffImage(dwi); }, "No signal model set!"},
      {"signal model without weighted direction",
       [&](Filter *f)
       {
         f->SetDiffImage(dwi);
         f->SetSignalModel(&unweighted);
       },
       "Signal model has no diffusion-weighted direction!"},
      {"region not at index 0",
       [&](Filter *f) { f->SetScalarImage(shifted); },
       "The scalar image's region must start at index 0, not at [1, 0, 0]."},
  };
  for (const Case &c : cases)
  {
    auto filter = Filter::New();
    filter->SetTractograms({bundle()});
    filter->SetVerbose(false);
    c.setup(filter);
    // The full text is compared. An input that is accepted yields an empty string and fails here.
    EXPECT_EQ(ThrownText([&] { filter->Update(); }), c.message) << c.name;
  }

  // A model with fewer directions than the DWI has volumes.
  vorn::TensorModel<double> shortModel;
  shortModel.SetGradientList({vorn::testing::V3(1, 0, 0)});
  auto filter = Filter::New();
  filter->SetTractograms({bundle()});
  filter->SetDiffImage(dwi);
  filter->SetSignalModel(&shortModel);
  // The one direction of the model does not cover the second volume. This surfaces as a standard
  // exception and not an ITK one, so ThrownText() would not catch it.
  EXPECT_THROW(filter->Update(), std::out_of_range);
}

TEST(FitFibersToImageSystems, PerTractogramColumnsKeepPerFiberGroups)
{
  vorn::testing::CapturingLogBackend log;
  const Fiber a = {{-0.4, 0, 0}, {2.4, 0, 0}};
  const Fiber b = {{-0.4, 1, 0}, {2.4, 1, 0}};
  auto probe = Probe::New();
  probe->SetTractograms({MakeBundle({a, b}), MakeBundle({a})});
  probe->SetScalarImage(MakeImage<ScalarImage>({3, 2, 1}, 1.0, 1.0));
  probe->SetFitIndividualFibers(false);
  probe->Build();
  // Group sizes count the fibers of each tractogram even when there is one unknown per tractogram,
  // so they add up to 3 here while the matrix has 2 columns.
  EXPECT_EQ(probe->GetGroupSizes(), (std::vector<unsigned int>{2, 1}));
  EXPECT_NEAR(probe->A(1, 0), 1.0, 1e-6); // fiber a of tractogram 0
  // Rows run along x first: voxel (1, 1, 0) of a grid 3 wide is row 1 + 3 * 1 = 4. Both fibers of
  // the bundle write to column 0.
  EXPECT_NEAR(probe->A(4, 0), 1.0, 1e-6); // fiber b of tractogram 0, row y = 1
  EXPECT_NEAR(probe->A(1, 1), 1.0, 1e-6);

  // Fitting them per tractogram: one unknown each; the group regulariser
  // refuses the per-fiber sizes.
  auto filter = Filter::New();
  // The bundles hold 3 and 5 fibers, so the group sizes sum to 8 against 2 unknowns, which are the
  // numbers in the expected message.
  filter->SetTractograms({MakeBundle({a, a, a}), MakeBundle({a, b, b, b, b})});
  filter->SetScalarImage(MakeImage<ScalarImage>({3, 2, 1}, 1.0, 1.0));
  filter->SetFitIndividualFibers(false);
  filter->SetFilterOutliers(true);
  filter->SetRegularization(VnlCostFunction::GROUP_LASSO);
  filter->SetVerbose(false);
  filter->Update();
  EXPECT_EQ(filter->GetWeights().size(), 2u);
  // Outlier filtering was switched on above and must be off after the run, as it does not go with
  // weights per tractogram.
  EXPECT_FALSE(filter->GetFilterOutliers());
  EXPECT_EQ(Count(log, "Group sizes do not match number of unknowns (8 vs. 2)"), 1u);
  // The single weight of a tractogram is written to each of its fibers. The cast is needed because
  // the bundle stores weights in single precision.
  EXPECT_EQ(filter->GetTractograms()[1]->GetFiberWeight(3), static_cast<float>(filter->GetWeights()[1]));
}

namespace
{
  /** Two straight bundles crossing at 90 degrees on a 12 x 12 grid: four
   *  fibers along x (weight 1) and four along y (weight 3). */
  struct CrossingPhantom
  {
    vorn::FiberBundle::Pointer alongX;
    vorn::FiberBundle::Pointer alongY;

    CrossingPhantom()
    {
      std::vector<Fiber> x, y;
      // The same four positions serve both directions, so the bundles cross in a block of 4 x 4
      // voxels and run alone elsewhere. The ends at -0.4 and 11.4 stay inside the grid.
      for (double c : {4.0, 5.0, 6.0, 7.0})
      {
        x.push_back({{-0.4, c, 0}, {5.2, c, 0}, {11.4, c, 0}});
        y.push_back({{c, -0.4, 0}, {c, 11.4, 0}});
      }
      alongX = MakeBundle(x, std::vector<float>(4, 1.0f));
      alongY = MakeBundle(y, std::vector<float>(4, 3.0f));
    }

    /** The tract density (weight x length) of a bundle on the grid. */
    static ScalarImage::Pointer Density(vorn::FiberBundle *bundle)
    {
      auto reference = MakeImage<ScalarImage>({12, 12, 1});
      auto density = itk::TractDensityImageFilter<ScalarImage>::New();
      density->SetFiberBundle(bundle);
      density->SetReferenceImage(reference);
      density->SetUseImageGeometry(true);
      density->SetKeepAbsoluteValues(true);
      density->SetOutputMode(itk::TractDensityImageFilter<ScalarImage>::TractDensity);
      density->Update();
      return density->GetOutput();
    }

    /** Fits fresh copies of the two bundles (weights reset) and checks the
     *  weight ratio and the coverage. */
    Filter::Pointer Fit(const std::function<void(Filter *)> &input) const
    {
      auto filter = Filter::New();
      // The fit writes its weights into the bundles it is given. Copies keep the weights 1 and 3
      // in the phantom, from which the tests compute their input images, and resetting the copies
      // to 1 hides the answer from the fit.
      auto x = alongX->GetDeepCopy();
      auto y = alongY->GetDeepCopy();
      x->SetFiberWeights(1);
      y->SetFiberWeights(1);
      filter->SetTractograms({x, y});
      // Without a penalty the known weights are the best solution; a regulariser would pull them
      // together and shift the ratio.
      filter->SetRegularization(VnlCostFunction::NONE);
      filter->SetMaxIterations(200);
      filter->SetVerbose(false);
      input(filter);
      filter->Update();
      const vnl_vector<double> w = filter->GetWeights();
      // Weights follow the order of the tractograms and of the fibers within them: 0 to 3 run
      // along x and 4 to 7 along y.
      const double meanX = (w[0] + w[1] + w[2] + w[3]) / 4;
      const double meanY = (w[4] + w[5] + w[6] + w[7]) / 4;
      // The ratio is checked and not the values themselves, since the scale of the weights depends
      // on the input; the diffusion phantom, for one, is multiplied by 400.
      EXPECT_NEAR(meanY / meanX, 3.0, 0.15);
      for (unsigned int i = 0; i < 4; ++i)
        EXPECT_NEAR(w[i] / meanX, 1.0, 0.05);
      EXPECT_NEAR(x->GetFiberWeight(2), static_cast<float>(w[2]), 1e-6);
      EXPECT_NEAR(filter->GetCoverage(), 1.0, 0.01);
      EXPECT_NEAR(filter->GetOvershoot(), 0.0, 0.01);
      return filter;
    }
  };
} // namespace

TEST(FitFibersToImagePhantom, ScalarImageOfTractDensity)
{
  const CrossingPhantom phantom;
  auto image = CrossingPhantom::Density(phantom.alongX);
  auto second = CrossingPhantom::Density(phantom.alongY);
  double maxValue = 0;
  for (itk::ImageRegionIterator<ScalarImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // Adds the second density in place, so afterwards the image holds the sum of both bundles and
    // is the input of the fit.
    it.Set(it.Get() + second->GetPixel(it.GetIndex()));
    maxValue = std::max(maxValue, it.Get());
  }
  ASSERT_NEAR(maxValue, 4.0, 1e-5); // a crossing voxel: 1 + 3
  auto filter = phantom.Fit([&](Filter *f) { f->SetScalarImage(image); });
  auto residual = filter->GetResidualImageScalar();
  auto fitted = filter->GetFittedImageScalar();
  for (itk::ImageRegionIterator<ScalarImage> it(residual, residual->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    ASSERT_NEAR(it.Get(), 0.0, 0.02) << it.GetIndex();
    ASSERT_NEAR(fitted->GetPixel(it.GetIndex()), image->GetPixel(it.GetIndex()), 0.02) << it.GetIndex();
  }
  // The peak residual stays null for a scalar input; each input kind fills its own output images.
  EXPECT_EQ(filter->GetResidualImage(), nullptr);
}

TEST(FitFibersToImagePhantom, PeakImageOfBundleDirections)
{
  const CrossingPhantom phantom;
  auto x = CrossingPhantom::Density(phantom.alongX);
  auto y = CrossingPhantom::Density(phantom.alongY);
  auto peaks = MakeImage<PeakImage>({12, 12, 1, 6});
  for (itk::ImageRegionIterator<ScalarImage> it(x, x->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto i = it.GetIndex();
    SetPeak(peaks, i[0], i[1], i[2], 0, vorn::testing::V3(it.Get(), 0, 0));
    // The peak points along -y while the fibers run along +y. A peak is an axis without a sense,
    // so the match must ignore the sign.
    SetPeak(peaks, i[0], i[1], i[2], 1, vorn::testing::V3(0, -y->GetPixel(i), 0));
  }
  auto filter = phantom.Fit([&](Filter *f) { f->SetPeakImage(peaks); });
  auto residual = filter->GetResidualImage();
  auto fitted = filter->GetFittedImage();
  for (itk::ImageRegionIterator<PeakImage> it(residual, residual->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_NEAR(it.Get(), 0.0, 0.02) << it.GetIndex();
  // The fitted peaks keep the image peak's direction, sign included.
  PeakImage::IndexType crossing = {{5, 5, 0, 4}};
  // Component 4 is the y value of the second peak. The bundle along y has weight 3 and the image
  // peak was stored negative, hence -3.
  EXPECT_NEAR(fitted->GetPixel(crossing), -3.0, 0.05);
  ASSERT_NE(filter->GetMaskImage(), nullptr); // generated, all ones
  EXPECT_EQ(filter->GetMaskImage()->GetLargestPossibleRegion().GetSize()[0], 12u);
}

TEST(FitFibersToImagePhantom, DwiOfTensorSignals)
{
  const CrossingPhantom phantom;
  // The zero vector makes volume 0 the unweighted one; the directions appended after it are the
  // weighted volumes.
  std::vector<itk::Vector<double, 3>> gradients = {vorn::testing::V3(0, 0, 0)};
  for (const auto &g : vorn::testing::HemisphereDirections(30))
    gradients.push_back(g);
  vorn::TensorModel<double> model;
  model.SetBValue(2000);
  model.SetGradientList(gradients);

  // Each voxel: 400 x the sum over its fibers of weight x length x the
  // tensor signal along the fiber.
  auto x = CrossingPhantom::Density(phantom.alongX);
  auto y = CrossingPhantom::Density(phantom.alongY);
  auto alongX = vorn::testing::V3(1, 0, 0);
  auto alongY = vorn::testing::V3(0, 1, 0);
  const auto sx = model.SimulateMeasurement(alongX);
  const auto sy = model.SimulateMeasurement(alongY);
  auto dwi = DwiImage::New();
  dwi->SetRegions(x->GetLargestPossibleRegion());
  dwi->SetVectorLength(gradients.size());
  dwi->Allocate();
  for (itk::ImageRegionIterator<ScalarImage> it(x, x->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    DwiImage::PixelType pixel(gradients.size());
    // Values are rounded to the nearest integer because the image stores shorts. This rounding,
    // and the truncation of the fitted values, is why the residual below may reach 3 and is not
    // compared with zero.
    for (unsigned int g = 0; g < gradients.size(); ++g)
      pixel[g] = static_cast<short>(std::lround(400 * (it.Get() * sx[g] + y->GetPixel(it.GetIndex()) * sy[g])));
    dwi->SetPixel(it.GetIndex(), pixel);
  }
  auto filter = phantom.Fit(
      [&](Filter *f)
      {
        f->SetDwi(dwi);
        f->SetSignalModel(&model);
      });
  auto residual = filter->GetResidualDwi();
  for (itk::ImageRegionIterator<DwiImage> it(residual, residual->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    for (unsigned int g = 0; g < gradients.size(); ++g)
      ASSERT_LE(std::abs(it.Get()[g]), 3) << it.GetIndex() << " volume " << g;
  DwiImage::IndexType crossing = {{5, 5, 0}};
  // Volume 0 carries no diffusion weighting, so both bundles contribute their full density: 400 *
  // (1 + 3) = 1600.
  EXPECT_NEAR(filter->GetFittedDwi()->GetPixel(crossing)[0], 1600, 5);
}

TEST(FitFibersToImageOutputs, PeakLengthsAndMask)
{
  // A fiber along x through voxel 0, whose image peak has length 2, is
  // weighted to predict 3. Voxel 1 (a fiber along z) is masked out after
  // the build.
  auto peaks = MakeImage<PeakImage>({2, 1, 1, 3});
  SetPeak(peaks, 0, 0, 0, 0, vorn::testing::V3(2, 0, 0));
  SetPeak(peaks, 1, 0, 0, 0, vorn::testing::V3(0, 0, 1));
  auto probe = Probe::New();
  // The pieces inside the voxels are 0.9 mm along x and 0.5 mm along z. Both run exactly along
  // their peaks, so the cosine is 1 and these lengths are the matrix entries.
  probe->SetTractograms({MakeBundle({{{-0.45, 0, 0}, {0.45, 0, 0}}, {{1, 0, -0.25}, {1, 0, 0.25}}})});
  probe->SetPeakImage(peaks);
  probe->Build();
  // Has to be taken before Outputs(), which changes the member behind GetMeanSignal().
  const double scale = probe->GetMeanSignal() / probe->GetMeanTractDensity();
  auto mask = MakeImage<MaskImage>({2, 1, 1}, 1.0, 1);
  MaskImage::IndexType outside = {{1, 0, 0}};
  mask->SetPixel(outside, 0);
  // Set after the build, so the second fiber keeps its row in the matrix and the mask acts on the
  // output step alone.
  probe->SetMaskImage(mask);
  // The first weight undoes the length and the scale: 3 / (0.9 * scale) times the scaled entry 0.9
  // * scale predicts 3.
  probe->Outputs({3 / (0.9 * scale), 4.0});
  // The explained part is capped at the image peak, 2 of the predicted 3, and the remaining 1
  // counts as excess. The total of 2 shows that the peak of length 1 outside the mask is not
  // counted.
  EXPECT_NEAR(probe->ExplainedSum(), 2, 1e-5);
  EXPECT_NEAR(probe->ExcessSum(), 1, 1e-5);
  EXPECT_NEAR(probe->TotalSum(), 2, 1e-5);
  PeakImage::IndexType ix = {{0, 0, 0, 0}};
  EXPECT_NEAR(probe->GetFittedImage()->GetPixel(ix), 3, 1e-5);
  EXPECT_NEAR(probe->GetOverexplainedImage()->GetPixel(ix), 1, 1e-5);
  EXPECT_EQ(probe->GetUnderexplainedImage()->GetPixel(ix), 0);
  // The residual is image minus fit, 2 - 3, so it is negative where the fibers predict too much.
  EXPECT_NEAR(probe->GetResidualImage()->GetPixel(ix), -1, 1e-5);
  // Outside the mask: the fitted value is written, nothing else.
  PeakImage::IndexType iz = {{1, 0, 0, 2}};
  EXPECT_NEAR(probe->GetFittedImage()->GetPixel(iz), 4 * 0.5 * scale, 1e-4);
  EXPECT_EQ(probe->GetResidualImage()->GetPixel(iz), 0);
  EXPECT_EQ(probe->GetOverexplainedImage()->GetPixel(iz), 0);
  EXPECT_EQ(probe->GetUnderexplainedImage()->GetPixel(iz), 0);
}

TEST(FitFibersToImageOutputs, ScalarEqualValueIsUnderexplained)
{
  auto probe = Probe::New();
  probe->SetTractograms({MakeBundle({{{-0.45, 0, 0}, {0.45, 0, 0}}})});
  probe->SetScalarImage(MakeImage<ScalarImage>({1, 1, 1}, 1.0, 2.0));
  probe->Build();
  // The scaled entry is 0.9 * 2 / 0.9 = 2, so a weight of 1 reproduces the image value of 2.
  probe->Outputs({1.0});
  ScalarImage::IndexType i = {{0, 0, 0}};
  EXPECT_NEAR(probe->GetFittedImageScalar()->GetPixel(i), 2.0, 1e-6);
  EXPECT_NEAR(probe->GetResidualImageScalar()->GetPixel(i), 0.0, 1e-6);
  // When fit and image agree, nothing goes to the overexplained image and the full value counts as
  // explained.
  EXPECT_EQ(probe->GetOverexplainedImageScalar()->GetPixel(i), 0.0);
  EXPECT_NEAR(probe->ExplainedSum(), 2.0, 1e-6);
  EXPECT_NEAR(probe->TotalSum(), 2.0, 1e-6);
}

TEST(FitFibersToImageOutputs, DwiValuesAreTruncatedAndSaturated)
{
  // The fraction is cut off towards zero, so -0.9 gives 0 and -99.7 gives -99. Values outside the
  // range of a short stop at its limits instead of wrapping around.
  const std::vector<std::pair<double, short>> cases = {
      {99.7, 99}, {-0.9, 0}, {-99.7, -99}, {40000, 32767}, {-40000, -32768}, {32767.9, 32767}};
  for (const auto &c : cases)
    EXPECT_EQ(itk::fitfibers::SaturatedShort(c.first), c.second) << c.first;
}

TEST(FitFibersToImageFilter, NoFibersNeedsNoImage)
{
  vorn::testing::CapturingLogBackend log;
  EXPECT_EQ(Probe::New()->RequiredOutputs(), 3u);
  auto filter = Filter::New();
  EXPECT_EQ(filter->GetNameOfClass(), std::string("FitFibersToImageFilter"));
  EXPECT_EQ(filter->GetMaxIterations(), 20);
  EXPECT_EQ(filter->GetRegularization(), VnlCostFunction::VOXEL_VARIANCE);
  filter->SetTractograms({MakeBundle({})});
  // No image is set at all. With fibers present that raises an exception, so the check for an
  // empty tractogram has to come before the check of the inputs.
  EXPECT_NO_THROW(filter->Update());
  EXPECT_EQ(Count(log, "No fibers in tractogram."), 1u);
  // The weights are an empty vector after such a run, so a caller must check the size before
  // reading one.
  EXPECT_EQ(filter->GetWeights().size(), 0u);
}
