/*
 * Drives the multi-shell Q-ball filter from configuration to finished images and compares the
 * results with closed-form signals or with a separate Eigen computation. An Acquisition collects
 * directions and a b-value map, AcquisitionDwi or MakeDwi turns it into an image, and Configure
 * hands both to the filter; Update then fills the ODF output, the coefficient image and the b-zero
 * image. The map has to be set before the gradient image, because SetGradientImage derives a map
 * from the direction lengths when it has none. Warnings and log records are collected by scoped
 * objects, which must exist before the call they observe.
 */
#include "itkAnalyticalDiffusionQballReconstructionImageFilter.h"
#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornIcosahedronDirections.h"
#include "vornMultishellTestFixtures.h"
#include "vornTestCapturingLogBackend.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <vnl/vnl_cross.h>

#include <cmath>
#include <limits>
#include <locale>
#include <regex>
#include <sstream>

using namespace vorn::testing::multishell;
using vorn::testing::CapturingLogBackend;

namespace
{
  const std::string ClassName = "DiffusionMultiShellQballReconstructionImageFilter";
  const std::string Source = "itkDiffusionMultiShellQballReconstructionImageFilter.hxx";
  // Compared as a whole by ExpectFilterError, so the spelling has to stay exactly as the filter
  // emits it.
  const std::string BaselineError =
      "DiffusionMultiShellQballReconstructionImageFilter : GradientIndxMap with no b-Zero "
      "indecies found: check input BValueMap";

  // The 252 ODF directions are the columns of IcosahedronDirections(5), the table from which the
  // tests rebuild the ODF basis.
  template <int L>
  using Filter = itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, L, 252>;

  /** The filter with its prepared state in reach. */
  template <int L>
  class Probe : public Filter<L>
  {
  public:
    using Self = Probe;
    using Pointer = itk::SmartPointer<Self>;
    // No class name is declared here, so a Probe reports the name of the base filter.
    // CheckNewFilter and the checks of error and warning texts rely on that.
    itkFactorylessNewMacro(Self);

    using Filter<L>::BuildReconstructionMatrices;
    int Mode() const { return this->m_ReconstructionMode; }
    bool Interpolates() const { return this->m_InterpolateShells; }
    bool HasMatrices() const { return this->m_ReconstructionMatrix != nullptr; }
    // Dereferences a pointer that is null until BuildReconstructionMatrices has succeeded; check
    // HasMatrices or build first. The reference is to the filter's current matrix, so copy it to
    // compare across two builds.
    const vnl_matrix<double> &ReconstructionMatrix() const { return *this->m_ReconstructionMatrix; }
    const vnl_matrix<double> &OdfBasis() const { return *this->m_OdfShBasisMatrix; }
    const BValueMap &Map() const { return this->m_BValueMap; }
    const Direction &DirectionAt(unsigned int i) const { return this->m_GradientDirectionContainer->ElementAt(i); }
    unsigned int Baselines() const { return this->m_NumberOfBaselineImages; }
    unsigned int Gradients() const { return this->m_NumberOfGradientDirections; }
  };

  // Streams the pointer the way ITK does when it puts an object's address into a message, so the
  // two texts can be compared.
  std::string Address(const void *object)
  {
    std::ostringstream text;
    text << object;
    return text.str();
  }

  /** run() must throw the filter's exception with exactly this text. */
  template <class TRun>
  void ExpectFilterError(TRun &&run, const itk::Object *filter, const std::string &text, bool exact = true)
  {
    // ADD_FAILURE records the failure without throwing, so a run that is accepted leaves the try
    // block normally. An exception of another type is not caught here and fails the test by
    // itself.
    try
    {
      run();
      ADD_FAILURE() << "accepted; expected: " << text;
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string description = e.GetDescription();
      const std::string head = "ITK ERROR: " + ClassName + "(" + Address(filter) + "): ";
      // Without exact, the head must still open the description, which rfind(head, 0) tests by
      // looking at position 0 alone, but the text may be followed by more, such as the list of
      // supported shells.
      if (exact)
        EXPECT_EQ(description, head + text);
      else
        EXPECT_TRUE(description.rfind(head, 0) == 0 && description.find(text) != std::string::npos) << description;
      EXPECT_EQ(std::string(e.GetLocation()), "unknown");
      EXPECT_TRUE(EndsWith(e.GetFile(), Source)) << e.GetFile();
    }
  }

  void ExpectWarning(const std::string &text, const itk::Object *filter, const std::string &message)
  {
    // The groups are file, line, class name, object address and message. A dot does not match a
    // line break, so the message must be a single line followed by exactly two breaks.
    static const std::regex form(R"(WARNING: In (.*), line (\d+)\n(.*) \((.*)\): (.*)\n\n)");
    std::smatch parts;
    // ASSERT leaves this helper only, not the calling test; it keeps the groups of a failed match
    // from being read.
    ASSERT_TRUE(std::regex_match(text, parts, form)) << text;
    EXPECT_TRUE(EndsWith(parts[1], Source)) << parts[1];
    EXPECT_EQ(parts[3], ClassName);
    EXPECT_EQ(parts[4], Address(filter));
    EXPECT_EQ(parts[5], message);
  }

  // Keeps the order in which the records arrived, so callers can compare whole sequences.
  std::vector<std::string> Texts(const CapturingLogBackend &log, const std::string &function)
  {
    std::vector<std::string> texts;
    for (const vorn::LogMessage &record : log.Records())
      if (record.functionName == function)
        texts.push_back(record.message);
    return texts;
  }

  /** Every record: Info, this filter's source, the name of the library its instances are compiled into, no category. */
  void ExpectRecordFields(const CapturingLogBackend &log)
  {
    for (const vorn::LogMessage &record : log.Records())
    {
      EXPECT_EQ(record.level, vorn::Info);
      EXPECT_TRUE(EndsWith(record.filePath, Source)) << record.filePath;
      EXPECT_EQ(record.moduleName, "VornDiffusionModelling");
      EXPECT_EQ(record.category, "");
    }
  }

  // The baselines come first, then the shell: with 60 directions and 6 baselines, volumes 0 to 5
  // are baselines and 6 to 65 are weighted.
  Acquisition SingleShell(unsigned int n, unsigned int baselines = 1, unsigned int b = 1000)
  {
    Acquisition a;
    a.Baselines(baselines).Shell(b, HemisphereDirections(n));
    return a;
  }

  // Volumes run through the baselines and then the shells 1000, 2000 and 3000, each in the order
  // of its direction list. The normalisation test computes shell and direction from the channel
  // number on this basis.
  Acquisition ThreeShells(const std::vector<Direction> &d1,
                          const std::vector<Direction> &d2,
                          const std::vector<Direction> &d3,
                          unsigned int baselines = 1)
  {
    Acquisition a;
    a.Baselines(baselines).Shell(1000, d1).Shell(2000, d2).Shell(3000, d3);
    return a;
  }

  // Ignores the direction: 1000 at b = 0 and about 496.6 at b = 1000 whichever way the gradient
  // points.
  double Isotropic(const itk::Index<3> &, const Direction &, double b)
  {
    return 1000 * std::exp(-b * 0.7e-3);
  }

  // The map goes in first because SetGradientImage uses it at once; with an empty map it would
  // warn and derive one.
  template <class TFilter>
  void Configure(TFilter *filter, const Acquisition &a, const Dwi *dwi, bool withMap = true)
  {
    if (withMap)
      filter->SetBValueMap(a.map);
    filter->SetGradientImage(a.Container(), dwi, static_cast<float>(a.referenceB));
  }

  /** u turned by the given angle about an axis perpendicular to it. */
  Direction Turned(const Direction &u, double degrees)
  {
    // u must not be parallel to z: the cross product would be zero and there would be no axis to
    // normalise.
    Direction axis = vnl_cross_3d(u, Dir(0, 0, 1));
    axis.normalize();
    const double a = degrees * M_PI / 180;
    // Rotation about an axis perpendicular to u needs just these two terms; the part along the
    // axis is zero. The length of u is kept.
    return u * std::cos(a) + vnl_cross_3d(axis, u) * std::sin(a);
  }

  // Defined for even l. The product gives 1/2 for l = 2 and 1/2 * 3/4 = 0.375 for l = 4; the sign
  // is negative when l / 2 is odd, so the results are -0.5 and 0.375. For l = 0 the loop does not
  // run and the value is 1.
  double LegendreAtZero(int l)
  {
    double p = 1;
    for (int k = 1; k < l; k += 2)
      p *= static_cast<double>(k) / (k + 1);
    return (l / 2) % 2 ? -p : p;
  }

  /** The MRtrix-style SH basis of order L at unit directions, from the polar angle and azimuth of each. */
  Eigen::MatrixXd Basis(const std::vector<Direction> &units, int L)
  {
    Eigen::MatrixXd B(units.size(), (L + 1) * (L + 2) / 2);
    for (unsigned int i = 0; i < units.size(); ++i)
    {
      // Stored directions carry the b-value in their squared length, so they are scaled to unit
      // length before the polar angle is taken; acos would give NaN for a z above 1.
      const Direction u = units[i] / units[i].magnitude();
      // The angles are rounded to float on purpose of comparison: the matrix test allows a
      // relative 1e-9, finer than float precision, so angles kept in double here could shift the
      // expected values by more than that.
      const float theta = static_cast<float>(std::acos(u[2])), phi = static_cast<float>(std::atan2(u[1], u[0]));
      // Only even degrees occur, and l * (l + 1) / 2 + m numbers them without gaps: 0 for l = 0, 1
      // to 5 for l = 2, 6 to 14 for l = 4.
      for (int l = 0; l <= L; l += 2)
        for (int m = -l; m <= l; ++m)
          B(i, l * (l + 1) / 2 + m) = vorn::sh::Yj(m, l, theta, phi, true);
    }
    return B;
  }

  /** (1/16 pi^2) F D pinv(B'B + lambda Q) B', rebuilt with Eigen. */
  Eigen::MatrixXd ExpectedReconstructionMatrix(const std::vector<Direction> &units, int L, double lambda)
  {
    const Eigen::MatrixXd B = Basis(units, L);
    const int N = static_cast<int>(B.cols());
    Eigen::VectorXd q(N), d(N), f(N);
    for (int l = 0; l <= L; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        const int j = l * (l + 1) / 2 + m;
        // The three diagonals depend on l alone. For l = 2 the penalty q is 36, the
        // Laplace-Beltrami factor d is -6 and the Funk-Radon factor f is 2 * pi * -0.5 = -pi. For
        // l = 0 both q and d are 0, so the constant term is not penalised and its row of the
        // result vanishes.
        q(j) = std::pow(l * (l + 1), 2);
        d(j) = -l * (l + 1);
        f(j) = 2 * M_PI * LegendreAtZero(l);
      }
    const Eigen::MatrixXd M = B.transpose() * B + lambda * Eigen::MatrixXd(q.asDiagonal());
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::VectorXd inverted = svd.singularValues();
    // Singular values below 1e-12 of the largest are set to 0 instead of inverted, which would
    // blow up rounding errors if the directions did not determine all coefficients.
    for (int i = 0; i < inverted.size(); ++i)
      inverted(i) = inverted(i) > 1e-12 * svd.singularValues()(0) ? 1 / inverted(i) : 0;
    const Eigen::MatrixXd pinv = svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
    return f.asDiagonal() * (d.asDiagonal() * (pinv * B.transpose())) / (16 * M_PI * M_PI);
  }

  /** n directions spread over the whole sphere. */
  std::vector<Direction> SphereDirections(unsigned int n)
  {
    std::vector<Direction> list;
    // Successive points turn by the golden angle while z falls in equal steps, which spreads them
    // evenly over the sphere.
    const double golden = M_PI * (3 - std::sqrt(5.0));
    for (unsigned int i = 0; i < n; ++i)
    {
      // The half step keeps z off the poles: n = 4 gives 0.75, 0.25, -0.25 and -0.75. The term
      // under the root therefore stays positive.
      const double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z);
      list.push_back(Dir(r * std::cos(golden * i), r * std::sin(golden * i), z));
    }
    return list;
  }

  double AngleDegrees(const Direction &a, const Direction &b)
  {
    // The absolute value treats a direction and its opposite as one axis, so results run from 0 to
    // 90 degrees. Rounding can push the quotient just above 1, where acos returns NaN; std::min
    // prevents that.
    return std::acos(std::min(1.0, std::fabs(dot_product(a, b)) / (a.magnitude() * b.magnitude()))) * 180 / M_PI;
  }

  /** The largest maximum of the SH series over a dense direction set, and the largest more than 60 degrees away. */
  template <unsigned int N>
  std::pair<Direction, Direction> TwoPeaks(const itk::Vector<float, N> &coefficients, int L)
  {
    vnl_vector<float> c(N);
    for (unsigned int j = 0; j < N; ++j)
      c[j] = coefficients[j];
    // With 8000 points, neighbours are a little over 2 degrees apart, which limits how exactly a
    // peak can be located.
    const std::vector<Direction> dense = SphereDirections(8000);
    std::vector<float> values;
    for (const Direction &d : dense)
      values.push_back(vorn::sh::GetValue(c, L, d, true));
    unsigned int first = 0, second = 0;
    for (unsigned int i = 0; i < dense.size(); ++i)
      if (values[i] > values[first])
        first = i;
    // Starts at the lowest float because the series may be negative throughout the region
    // searched. The condition below, an absolute cosine under 0.5, keeps more than 60 degrees from
    // the first peak and from its opposite, so the mirror image of the same maximum is not taken
    // for a second one.
    float best = -std::numeric_limits<float>::max();
    for (unsigned int i = 0; i < dense.size(); ++i)
      if (std::fabs(dot_product(dense[i], dense[first])) < 0.5 && values[i] > best)
      {
        best = values[i];
        second = i;
      }
    return {dense[first], dense[second]};
  }

  template <int L>
  void CheckNewFilter()
  {
    SCOPED_TRACE(L);
    auto probe = Probe<L>::New();
    EXPECT_EQ(probe->GetNameOfClass(), ClassName);
    EXPECT_EQ(probe->Mode(), Filter<L>::SingleShell);
    EXPECT_EQ(probe->GetThreshold(), 0);
    EXPECT_EQ(probe->GetLambda(), 0.0);
    EXPECT_TRUE(probe->GetCoefficientImage().IsNull());
    EXPECT_TRUE(probe->GetBZeroImage().IsNull());
    EXPECT_EQ(probe->GetGradientImage(), nullptr);
    std::ostringstream print;
    probe->Print(print);
    // Only the end of the text is compared, since the base classes print their own lines first.
    EXPECT_TRUE(EndsWith(print.str(),
                         "  GradientDirectionContainer: (Gradient directions not set)\n"
                         "  NumberOfGradientDirections: 0\n"
                         "  NumberOfBaselineImages: 0\n"
                         "  Threshold for reference B0 image: 0\n"
                         "  BValue: 1\n"))
        << print.str();

    auto filter = Filter<L>::New();
    filter->SetThreshold(7);
    filter->SetLambda(0.3);
    // CreateAnother makes a new filter with default settings, not a clone: the threshold 7 and the
    // lambda 0.3 must not be carried over.
    const itk::LightObject::Pointer another = filter->CreateAnother();
    const auto *fresh = dynamic_cast<const Filter<L> *>(another.GetPointer());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetThreshold(), 0);
    EXPECT_EQ(fresh->GetLambda(), 0.0);
  }

  /** The texts of the preparation's records for an isotropic DWI of the acquisition. */
  template <int L>
  std::vector<std::string> PreparationRecords(const Acquisition &a)
  {
    const Dwi::Pointer dwi = AcquisitionDwi(a, {{1, 1, 1}}, Isotropic);
    auto filter = Filter<L>::New();
    Configure(filter.GetPointer(), a, dwi);
    // The log is set up after Configure, so the field check sees the records of Update alone. Of
    // these, the texts returned are those of the preparation step; the completion record is left
    // out.
    CapturingLogBackend log;
    filter->Update();
    ExpectRecordFields(log);
    return Texts(log, "BeforeThreadedGenerateData");
  }

  // Visits the pixels of a and reads b at the same index, so b has to cover the region of a.
  // Equality is exact, and the first difference ends the comparison.
  template <class TImage>
  void ExpectSamePixels(const TImage *a, const TImage *b)
  {
    itk::ImageRegionConstIteratorWithIndex<TImage> it(a, a->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      ASSERT_EQ(it.Get(), b->GetPixel(it.GetIndex())) << it.GetIndex();
  }
} // namespace

TEST(DiffusionMultiShellQballReconstructionImageFilter, NewFilterInEveryOrder)
{
  CheckNewFilter<2>();
  CheckNewFilter<4>();
  CheckNewFilter<6>();
  CheckNewFilter<8>();
  CheckNewFilter<10>();
  CheckNewFilter<12>();
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, PrintsNumbersInTheClassicForm)
{
  // Writes 1234.5 as 1.234,5, so a Print that followed the stream's locale would fail the check of
  // the b-value line below.
  struct CommaDecimals : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  Acquisition a = SingleShell(6);
  a.referenceB = 1234.5;
  auto filter = Filter<2>::New();
  Configure(filter.GetPointer(), a, AcquisitionDwi(a, {{1, 1, 1}}, Isotropic));
  filter->SetThreshold(-5);

  std::ostringstream print;
  // The locale takes ownership of the facet, so it needs no delete.
  print.imbue(std::locale(std::locale::classic(), new CommaDecimals));
  filter->Print(print);
  EXPECT_NE(print.str().find("  Threshold for reference B0 image: -5\n"), std::string::npos) << print.str();
  EXPECT_NE(print.str().find("  BValue: 1234.5\n"), std::string::npos) << print.str();
  EXPECT_NE(print.str().find("  NumberOfGradientDirections: 6\n  NumberOfBaselineImages: 1\n"), std::string::npos);
  // The caller's stream must have its own locale again once Print returns.
  EXPECT_EQ(std::use_facet<std::numpunct<char>>(print.getloc()).decimal_point(), ',');
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, SettersMarkTheFilterModifiedOnlyOnChange)
{
  auto filter = Filter<4>::New();
  auto time = filter->GetMTime();
  // Compares with the time of the previous step and then moves it on, so each expectation covers
  // just the setter call before it.
  auto expectChange = [&](bool changed, const char *what)
  {
    EXPECT_EQ(filter->GetMTime() > time, changed) << what;
    time = filter->GetMTime();
  };
  filter->SetThreshold(0);
  expectChange(false, "same threshold");
  filter->SetThreshold(-3);
  expectChange(true, "new threshold");
  filter->SetLambda(0);
  expectChange(false, "same lambda");
  filter->SetLambda(0.5);
  expectChange(true, "new lambda");
  // NaN differs from everything, itself included, so a setter that compares old and new values
  // marks the filter modified each time, even for NaN after NaN.
  filter->SetLambda(std::numeric_limits<double>::quiet_NaN());
  expectChange(true, "NaN lambda");
  filter->SetLambda(std::numeric_limits<double>::quiet_NaN());
  expectChange(true, "NaN lambda again");
  filter->SetBValueMap({});
  expectChange(false, "same (empty) map");
  filter->SetBValueMap({{0, {0}}, {1000, {1, 2}}});
  expectChange(true, "new map");
  filter->SetBValueMap({{0, {0}}, {1000, {1, 2}}});
  expectChange(false, "same map");
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, TakesTheGradientImageWithTheCallersMap)
{
  const Acquisition a = SingleShell(60, 6);
  const Dwi::Pointer dwi = AcquisitionDwi(a, {{3, 2, 2}}, Isotropic);
  const Directions::Pointer directions = a.Container();
  auto filter = Probe<4>::New();
  filter->SetBValueMap(a.map);
  ScopedWarnings warnings;
  CapturingLogBackend log;
  filter->SetGradientImage(directions, dwi, 1000);

  EXPECT_TRUE(warnings.Texts().empty());
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(filter->Baselines(), 6u);
  EXPECT_EQ(filter->Gradients(), 60u);
  EXPECT_EQ(filter->GetGradientImage(), dwi.GetPointer());
  EXPECT_EQ(filter->Map(), a.map);
  const auto bZero = filter->GetBZeroImage();
  const auto coefficients = filter->GetCoefficientImage();
  // Base class pointers let one loop check two images of different pixel types; the smart pointers
  // above keep the images alive meanwhile. The buffered region shows that memory is allocated
  // already before Update.
  for (const itk::ImageBase<3> *image : {static_cast<const itk::ImageBase<3> *>(bZero.GetPointer()),
                                         static_cast<const itk::ImageBase<3> *>(coefficients.GetPointer())})
  {
    EXPECT_EQ(image->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
    EXPECT_EQ(image->GetBufferedRegion(), dwi->GetLargestPossibleRegion());
    EXPECT_EQ(image->GetSpacing(), dwi->GetSpacing());
    EXPECT_EQ(image->GetOrigin(), dwi->GetOrigin());
    EXPECT_EQ(image->GetDirection(), dwi->GetDirection());
  }

  // The filter works on its own copy of the directions.
  directions->ElementAt(10) = Dir(0, 0, 5);
  // With three elements left in the caller's container, index 10 can be read only from a copy held
  // by the filter.
  directions->resize(3);
  EXPECT_EQ(filter->DirectionAt(10), a.directions[10]);
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, DerivesTheMapFromTheDirectionsOnEveryCall)
{
  const Acquisition a = SingleShell(60, 6);
  const Dwi::Pointer dwi = AcquisitionDwi(a, {{1, 1, 1}}, Isotropic);
  auto filter = Probe<4>::New();
  {
    ScopedWarnings warnings;
    CapturingLogBackend log;
    filter->SetGradientImage(a.Container(), dwi, 1000);
    // One warning for the whole call, not one per direction.
    ASSERT_EQ(warnings.Texts().size(), 1u);
    ExpectWarning(warnings.Texts()[0], filter, ClassName + " : no GradientIndexMapAvalible");
    const std::vector<std::string> texts = Texts(log, "SetGradientImage");
    // One sentence for the shells, not a bare number per direction.
    ASSERT_EQ(log.Records().size(), 1u);
    ExpectRecordFields(log);
    EXPECT_EQ(texts, std::vector<std::string>{
                       "Shells of the gradient directions, from their lengths: b = 0: 6 directions, b = 1000: 60 directions"});
    EXPECT_EQ(filter->Map(), a.map);
  }

  // New directions on the same filter: the derived map follows them (b = 2000 now).
  Acquisition other = SingleShell(60, 6, 2000);
  {
    ScopedWarnings warnings;
    CapturingLogBackend log;
    // The reference stays 1000, so b = 2000 comes from a squared length of 2. A filter that took
    // its own derived map for one given by the caller would keep the 1000 shell and stay silent.
    filter->SetGradientImage(other.Container(), dwi, 1000);
    EXPECT_EQ(warnings.Texts().size(), 1u);
    EXPECT_EQ(Texts(log, "SetGradientImage"), std::vector<std::string>{
                "Shells of the gradient directions, from their lengths: b = 0: 6 directions, b = 2000: 60 directions"});
    EXPECT_EQ(filter->Map(), other.map);
  }

  // A map of the caller is used as it is, whatever the direction lengths say.
  filter->SetBValueMap(a.map);
  {
    ScopedWarnings warnings;
    CapturingLogBackend log;
    // The lengths still say 2000 while the map says 1000: the map wins, without warning or record.
    filter->SetGradientImage(other.Container(), dwi, 1000);
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(filter->Map(), a.map);
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, DerivedMapGroupsShellsAsTheToolkitDoes)
{
  // A unit direction carries the reference b-value itself: up to 20 it counts as 0, above it is its own shell.
  const std::pair<float, unsigned int> cases[] = {{15.0f, 0}, {20.0f, 0}, {20.5f, 21}, {992.4f, 992}, {1002.5f, 1003}};
  const Dwi::Pointer dwi = MakeDwi({{1, 1, 1}}, 2, [](const itk::Index<3> &, unsigned int) { return 100; });
  auto directions = Directions::New();
  directions->push_back(Dir(0, 0, 0));
  directions->push_back(Dir(1, 0, 0));
  for (const auto &c : cases)
  {
    auto filter = Probe<2>::New();
    BValueMap expected = {{0, {0}}};
    // For the cases 15 and 20 the key is 0, so volume 1 joins volume 0 in the baseline list;
    // otherwise it forms a new shell.
    expected[c.second].push_back(1);
    filter->SetGradientImage(directions, dwi, c.first);
    EXPECT_EQ(filter->Map(), expected) << c.first;
  }

  // Reference 3000 with squared lengths 1/3, 2/3 and 1.
  Acquisition a;
  a.referenceB = 3000;
  a.Baselines(1).Shell(1000, {Dir(1, 0, 0)}).Shell(2000, {Dir(0, 1, 0)}).Shell(3000, {Dir(0, 0, 1)});
  auto filter = Probe<2>::New();
  filter->SetGradientImage(a.Container(), AcquisitionDwi(a, {{1, 1, 1}}, Isotropic), 3000);
  EXPECT_EQ(filter->Map(), a.map);
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, RefusesGradientImagesThatDoNotFit)
{
  const Acquisition a = SingleShell(60, 6);
  const Dwi::Pointer dwi = AcquisitionDwi(a, {{1, 1, 1}}, Isotropic);
  const Dwi::Pointer short65 = MakeDwi({{1, 1, 1}}, 65, [](const itk::Index<3> &, unsigned int) { return 100; });
  BValueMap shell(a.map);
  shell.erase(0);
  BValueMap emptyBaseline(a.map);
  emptyBaseline[0].clear();
  BValueMap beyond(a.map);
  // Volumes are numbered from 0, so with 66 directions the index 66 is one past the end.
  beyond[1000].push_back(66);
  // Each of the 70 entries is the valid volume 0, so it is the count of baselines that has to be
  // refused here, not an index.
  const BValueMap tooManyBaselines = {{0, std::vector<unsigned int>(70, 0)}, {1000, {1}}};
  Acquisition unweighted = SingleShell(60, 0);
  Directions::Pointer withNaN = a.Container();
  withNaN->ElementAt(7) = Dir(std::numeric_limits<double>::quiet_NaN(), 0, 0);

  struct Case
  {
    const char *what;
    const BValueMap *map; // null: derived from the directions
    Directions::Pointer directions;
    Dwi::Pointer image;
    std::string text;
  };
  const Case cases[] = {
      {"no key 0", &shell, a.Container(), dwi, BaselineError},
      {"key 0 without volumes", &emptyBaseline, a.Container(), dwi, BaselineError},
      {"derived map without baselines",
       nullptr,
       unweighted.Container(),
       AcquisitionDwi(unweighted, {{1, 1, 1}}, Isotropic),
       BaselineError},
      // A b-value that is not a number has no shell; turning it into a key would be undefined.
      {"derived map, direction not a number",
       nullptr,
       withNaN,
       dwi,
       "Gradient direction 7 gives the b-value nan, which cannot be sorted into a shell."},
      {"channel count",
       &a.map,
       a.Container(),
       short65,
       "60 gradients + 6baselines = 66 directions specified but image has 65 components."},
      {"no directions", &a.map, nullptr, dwi, "No gradient directions given."},
      {"no image", &a.map, a.Container(), nullptr, "No gradient image (DWI) given."},
      {"index beyond the directions",
       &beyond,
       a.Container(),
       dwi,
       "The b-value map lists volume 66 under b = 1000, but there are only 66 gradient directions."},
      {"more baselines than directions",
       &tooManyBaselines,
       a.Container(),
       dwi,
       "The b-value map lists 70 baseline volumes, but there are only 66 gradient directions."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto filter = Probe<4>::New();
    if (c.map)
      filter->SetBValueMap(*c.map);
    ExpectFilterError([&] { filter->SetGradientImage(c.directions, c.image, 1000); }, filter, c.text);
    // A refused call leaves the filter without a gradient image and without a coefficient image,
    // as it was before.
    EXPECT_EQ(filter->GetGradientImage(), nullptr);
    EXPECT_TRUE(filter->GetCoefficientImage().IsNull());
  }

  // A derived map without baselines is derived again on the next call, with its warning.
  auto filter = Probe<4>::New();
  for (int call = 0; call < 2; ++call)
  {
    ScopedWarnings warnings;
    // The image has 66 channels for 60 directions, yet the missing baselines are what gets
    // reported: that check comes before the channel count.
    ExpectFilterError([&] { filter->SetGradientImage(unweighted.Container(), dwi, 1000); }, filter, BaselineError);
    EXPECT_EQ(warnings.Texts().size(), 1u) << call;
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, ReconstructionMatrixIsTheRegularisedFunkRadonFit)
{
  const Acquisition a = SingleShell(20, 1, 2000); // squared length 2: normalised when used
  auto filter = Probe<4>::New();
  Configure(filter.GetPointer(), a, AcquisitionDwi(a, {{1, 1, 1}}, Isotropic));
  // A copy of the volume numbers 1 to 20; volume 0 is the baseline and must stay out of the fit.
  std::vector<unsigned int> shell = a.map.at(2000);

  ExpectFilterError(
      [&] {
        // Order 4 has 5 * 6 / 2 = 15 coefficients, so 14 directions are one too few. The build
        // must stop before it creates a matrix.
        filter->BuildReconstructionMatrices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
      },
      filter,
      "At least (L+1)(L+2)/2 gradient directions for each shell are required; current : 14");
  EXPECT_FALSE(filter->HasMatrices());

  // Skips the baseline, so that entry i belongs to volume i + 1 and to column i of the matrix.
  const std::vector<Direction> units(a.units.begin() + 1, a.units.end());
  for (double lambda : {0.0, 0.006})
  {
    SCOPED_TRACE(lambda);
    filter->SetLambda(lambda);
    filter->BuildReconstructionMatrices(shell);
    const vnl_matrix<double> &R = filter->ReconstructionMatrix();
    const Eigen::MatrixXd expected = ExpectedReconstructionMatrix(units, 4, lambda);
    ASSERT_EQ(R.rows(), 15u);
    ASSERT_EQ(R.cols(), 20u);
    // The tolerance scales with the largest element, because the rows differ in size with the
    // degree.
    for (unsigned int j = 0; j < R.rows(); ++j)
      for (unsigned int i = 0; i < R.cols(); ++i)
        EXPECT_NEAR(R(j, i), expected(j, i), 1e-9 * expected.cwiseAbs().maxCoeff()) << j << ", " << i;
    for (unsigned int i = 0; i < R.cols(); ++i)
      EXPECT_EQ(R(0, i), 0.0); // the Laplace-Beltrami operator removes degree 0
  }

  // The directions used are normalised in place for good; the baseline keeps its zero vector.
  EXPECT_NEAR(filter->DirectionAt(5).magnitude(), 1.0, 1e-15);
  EXPECT_EQ(filter->DirectionAt(0).magnitude(), 0.0);

  // Column i belongs to directionIndices[i].
  const vnl_matrix<double> R = filter->ReconstructionMatrix();
  // R above is a copy, since the next build gives the filter a new matrix. Reversing the volume
  // list must reverse the columns, so the new column i equals the old column 19 - i.
  std::vector<unsigned int> reversed(shell.rbegin(), shell.rend());
  filter->BuildReconstructionMatrices(reversed);
  for (unsigned int i = 0; i < 20; ++i)
    for (unsigned int j = 0; j < 15; ++j)
      EXPECT_NEAR(filter->ReconstructionMatrix()(j, i), R(j, 19 - i), 1e-12);

  // Row k of the ODF basis: the basis at ODF direction k.
  const vnl_matrix<double> table = vorn::IcosahedronDirections(5);
  std::vector<Direction> odfDirections;
  for (unsigned int k = 0; k < 252; ++k)
    odfDirections.push_back(Dir(table(0, k), table(1, k), table(2, k)));
  const Eigen::MatrixXd odfBasis = Basis(odfDirections, 4);
  ASSERT_EQ(filter->OdfBasis().rows(), 252u);
  ASSERT_EQ(filter->OdfBasis().cols(), 15u);
  // ODF direction k is column k of the table but row k of the basis.
  for (unsigned int k = 0; k < 252; ++k)
    for (unsigned int j = 0; j < 15; ++j)
      ASSERT_NEAR(filter->OdfBasis()(k, j), odfBasis(k, j), 1e-6) << k << ", " << j;
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, WarnsAboutEqualDirectionsWithinAShell)
{
  const std::vector<Direction> spread = HemisphereDirections(8);
  struct Case
  {
    const char *what;
    std::vector<Direction> stored; // after one zero vector: the volumes 1 .. n
    BValueMap map;
    unsigned int warningsFirstBuild;
    unsigned int warningsSecondBuild;
  };
  // The numbers in replaced count from 0 within spread; the zero vector stored in front makes
  // entry 1 volume 2.
  auto with = [&](std::vector<std::pair<unsigned int, Direction>> replaced)
  {
    std::vector<Direction> stored = spread;
    for (const auto &r : replaced)
      stored[r.first] = r.second;
    return stored;
  };
  const BValueMap oneShell = {{0, {0}}, {1000, {1, 2, 3, 4, 5, 6, 7, 8}}};
  const BValueMap twoShells = {{0, {0}}, {1000, {1, 2, 3, 4}}, {2000, {5, 6, 7, 8}}};
  // Every ordered pair of equal directions in a shell gives a warning, so two equal ones give 2 *
  // 1 = 2 and three give 3 * 2 = 6. Opposite directions do not count as equal.
  const Case cases[] = {
      {"two equal", with({{1, spread[0]}}), oneShell, 2, 2},
      {"three equal", with({{1, spread[0]}, {2, spread[0]}}), oneShell, 6, 6},
      {"equal in different shells", with({{4, spread[0]}}), twoShells, 0, 0},
      {"opposite", with({{1, -spread[0]}}), oneShell, 0, 0},
      // Equal only once normalised: the first build normalises them, the second warns.
      {"lengths differ", with({{1, spread[0] * 2.0}}), oneShell, 0, 2},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto directions = Directions::New();
    directions->push_back(Dir(0, 0, 0));
    for (const Direction &d : c.stored)
      directions->push_back(d);
    auto filter = Probe<2>::New();
    filter->SetBValueMap(c.map);
    filter->SetGradientImage(
        directions, MakeDwi({{1, 1, 1}}, 9, [](const itk::Index<3> &, unsigned int) { return 1; }), 1000);
    // The build is asked for all eight volumes even when the map splits them into two shells. The
    // case with equal directions in different shells therefore shows that the comparison follows
    // the shells of the map and not this list.
    const std::vector<unsigned int> used = {1, 2, 3, 4, 5, 6, 7, 8};
    // Builds twice on the same filter, because the first build changes the stored directions by
    // normalising them.
    for (unsigned int build = 0; build < 2; ++build)
    {
      ScopedWarnings warnings;
      filter->BuildReconstructionMatrices(used);
      ASSERT_EQ(warnings.Texts().size(), build == 0 ? c.warningsFirstBuild : c.warningsSecondBuild) << build;
      for (const std::string &text : warnings.Texts())
        ExpectWarning(text,
                      filter,
                      "Some of the Diffusion Gradients equal each other. Corresponding image data should be averaged "
                      "before calling this filter.");
    }
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, ChoosesTheModeFromTheShells)
{
  const std::vector<Direction> d = HemisphereDirections(8);
  struct Case
  {
    const char *what;
    std::vector<unsigned int> shells;
    const char *error; // null: reconstructs
    int mode;
  };
  // Small deviations still count as equidistant: the steps from 995 to 2010 and on to 2990 are
  // 1015 and 980. With 3100 as the last shell the steps are 1000 and 1100, and the set is refused.
  // Without a shell the mode keeps its initial value, SingleShell, and Update fails.
  const Case cases[] = {
      {"one shell", {1000}, nullptr, Filter<2>::SingleShell},
      {"three equidistant shells", {1000, 2000, 3000}, nullptr, Filter<2>::ThreeEquidistantShells},
      {"two shells", {1000, 2000}, "b-values 0, 1000, 2000 found; supported are", Filter<2>::UnsupportedShells},
      {"four shells",
       {1000, 2000, 3000, 4000},
       "b-values 0, 1000, 2000, 3000, 4000 found",
       Filter<2>::UnsupportedShells},
      {"jittered equidistant shells", {995, 2010, 2990}, nullptr, Filter<2>::ThreeEquidistantShells},
      {"not equidistant", {1000, 2000, 3100}, "b-values 0, 1000, 2000, 3100 found", Filter<2>::UnsupportedShells},
      {"no shell", {}, "No diffusion-weighted shell", Filter<2>::SingleShell},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    Acquisition a;
    a.Baselines(2);
    for (unsigned int b : c.shells)
      a.Shell(b, d);
    const Dwi::Pointer dwi = AcquisitionDwi(a, {{2, 1, 1}}, Isotropic);
    auto filter = Probe<2>::New();
    Configure(filter.GetPointer(), a, dwi);
    CapturingLogBackend log;
    // A match on part of the text is enough here, since the message goes on with the supported
    // combinations.
    if (c.error)
      ExpectFilterError([&] { filter->Update(); }, filter, c.error, false);
    else
      filter->Update();
    EXPECT_EQ(filter->Mode(), c.mode);
    // All shells share the same eight directions, so none of the cases needs interpolation, and
    // the preparation has nothing to log.
    EXPECT_FALSE(filter->Interpolates());
    EXPECT_TRUE(Texts(log, "BeforeThreadedGenerateData").empty());
    // The completion record only after a reconstruction.
    const std::vector<std::string> finished = Texts(log, "AfterThreadedGenerateData");
    EXPECT_EQ(finished, c.error ? std::vector<std::string>() : std::vector<std::string>{"Finished reconstruction"});
    ExpectRecordFields(log);
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, InterpolatesShellsWhoseDirectionsDiffer)
{
  const std::vector<Direction> d = HemisphereDirections(30);
  auto turned = [&](double degrees)
  {
    std::vector<Direction> t = d;
    // One direction out of 30 is enough to switch interpolation on; the other 29 stay identical in
    // all shells.
    t[5] = Turned(d[5], degrees);
    return t;
  };
  std::vector<Direction> opposite = d;
  // A gradient and its opposite measure the same diffusion, so a flipped direction must not count
  // as a different one.
  opposite[5] = -d[5];
  struct Case
  {
    const char *what;
    std::vector<Direction> shell3;
    bool interpolates;
  };
  const Case cases[] = {
      {"turned by 2 degrees", turned(2), true},
      {"turned by 1 degree", turned(1), false},
      {"opposite", opposite, false},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    const Acquisition a = ThreeShells(d, d, c.shell3);
    const std::vector<std::string> texts = PreparationRecords<2>(a);
    if (!c.interpolates)
    {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    // With 30 directions a shell supports order 6, which has 28 coefficients; order 8 would need
    // 45. The overall count is 31 because the 30 common directions are joined by the turned one.
    const std::vector<std::string> expected = {
        "Shell interpolation: gradient direction differ more than one 1 degree",
        "Reconstruction information: Multishell Reconstruction filter - Interpolation",
        "Shell 1",
        "  SHOrder: 6",
        "  Number of Coeffs: 28",
        "  Number of Gradientdirections: 30",
        "Shell 2",
        "  SHOrder: 6",
        "  Number of Coeffs: 28",
        "  Number of Gradientdirections: 30",
        "Shell 3",
        "  SHOrder: 6",
        "  Number of Coeffs: 28",
        "  Number of Gradientdirections: 30",
        "Overall",
        "  SHOrder: 2",
        "  Number of Coeffs: 6",
        "  Number of Gradientdirections: 31"};
    EXPECT_EQ(texts, expected);
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, EachShellGetsTheOrderItsDirectionsSupport)
{
  const Acquisition a = ThreeShells(HemisphereDirections(30), HemisphereDirections(60), HemisphereDirections(90));
  // Interpolation evaluates the shells at the union of their directions; the toolkit function
  // supplies the expected size, so the test does not depend on how the three direction sets
  // overlap.
  const std::string targets = std::to_string(vorn::gradients::GetAllUniqueDirections(a.map, a.Container()).size());
  auto summary = [&](const std::vector<int> &orders, int L)
  {
    std::vector<std::string> texts = {"Shell interpolation: shells with different numbers of directions",
                                      "Reconstruction information: Multishell Reconstruction filter - Interpolation"};
    const int counts[3] = {30, 60, 90};
    for (unsigned int k = 0; k < 3; ++k)
    {
      texts.push_back("Shell " + std::to_string(k + 1));
      texts.push_back("  SHOrder: " + std::to_string(orders[k]));
      texts.push_back("  Number of Coeffs: " + std::to_string((orders[k] + 1) * (orders[k] + 2) / 2));
      texts.push_back("  Number of Gradientdirections: " + std::to_string(counts[k]));
    }
    texts.insert(texts.end(),
                 {"Overall",
                  "  SHOrder: " + std::to_string(L),
                  "  Number of Coeffs: " + std::to_string((L + 1) * (L + 2) / 2),
                  "  Number of Gradientdirections: " + targets});
    return texts;
  };
  // 30 directions support order 6 (28 coefficients), 60 support order 8 (45, while order 10 needs
  // 66) and 90 support order 10 (66, while order 12 needs 91). The filter's own order is the lower
  // limit, so order 8 lifts the first shell from 6 to 8 and order 12 lifts all three to 12.
  EXPECT_EQ(PreparationRecords<4>(a), summary({6, 8, 10}, 4));
  EXPECT_EQ(PreparationRecords<8>(a), summary({8, 8, 10}, 8));
  EXPECT_EQ(PreparationRecords<12>(a), summary({12, 12, 12}, 12));
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, IsotropicSignalGivesTheUniformOdfInEveryMode)
{
  const std::vector<Direction> d30 = HemisphereDirections(30);
  struct Case
  {
    const char *what;
    Acquisition acquisition;
  };
  const Case cases[] = {
      {"single shell", SingleShell(30, 2)},
      {"three shells", ThreeShells(d30, d30, d30, 3)},
      {"interpolated shells", ThreeShells(d30, HemisphereDirections(45, 0.3), HemisphereDirections(60, 0.7), 2)},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto filter = Filter<6>::New();
    Configure(filter.GetPointer(), c.acquisition, AcquisitionDwi(c.acquisition, {{2, 2, 1}}, Isotropic));
    filter->Update();
    for (itk::ImageRegionConstIteratorWithIndex<Filter<6>::OutputImageType> it(
             filter->GetOutput(), filter->GetOutput()->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      // A uniform ODF shares a total of 1 equally among the 252 directions.
      for (unsigned int k = 0; k < 252; ++k)
        ASSERT_NEAR(it.Get()[k], 1.0 / 252, 1e-7) << k;
      const auto coefficients = filter->GetCoefficientImage()->GetPixel(it.GetIndex());
      // The value is 1 / (2 * sqrt(pi)). It can be compared exactly because it is a fixed
      // constant: the fit itself gives 0 for degree 0. Multiplied by the constant basis function
      // of the same value and by 4 * pi it gives 1, the total of the ODF.
      EXPECT_EQ(coefficients[0], 0.2820948f);
      for (unsigned int j = 1; j < 28; ++j)
        ASSERT_NEAR(coefficients[j], 0.0, 1e-6) << j;
      EXPECT_EQ(filter->GetBZeroImage()->GetPixel(it.GetIndex()), 1000.0f);
    }
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, SingleShellMatchesAnIndependentFit)
{
  const Acquisition a = SingleShell(30, 2);
  // Baselines of voxel x = 0: 100/100 (at the threshold), x = 1: 99/100 (below), x = 2: 0/0; x = 3 is bright.
  const double baselines[4][2] = {{100, 100}, {99, 100}, {0, 0}, {1000, 1000}};
  const Dwi::Pointer dwi =
      MakeDwi({{4, 1, 1}},
              a.Size(),
              [&](const itk::Index<3> &index, unsigned int c)
              {
                const double *b0 = baselines[index[0]];
                return c < 2 ? b0[c] : b0[1] * FiberSignal(a.units[c], 1000, {Dir(1, 0, 0), Dir(0, 1, 0)}, 1);
              });

  auto filter = Filter<4>::New();
  Configure(filter.GetPointer(), a, dwi);
  // The mean of the baselines decides: 100 at x = 0 equals the threshold and is reconstructed,
  // while (99 + 100) / 2 = 99.5 at x = 1 is not.
  filter->SetThreshold(100);
  filter->Update();

  const Eigen::MatrixXd R =
      ExpectedReconstructionMatrix(std::vector<Direction>(a.units.begin() + 2, a.units.end()), 4, 0);
  const vnl_matrix<double> table = vorn::IcosahedronDirections(5);
  std::vector<Direction> odfDirections;
  for (unsigned int k = 0; k < 252; ++k)
    odfDirections.push_back(Dir(table(0, k), table(1, k), table(2, k)));
  const Eigen::MatrixXd odfBasis = Basis(odfDirections, 4);

  for (long x : {0, 3})
  {
    SCOPED_TRACE(x);
    const itk::Index<3> index = {{x, 0, 0}};
    // The expected values start from the stored pixels, so the rounding to whole numbers, coarse
    // for a baseline of 100, enters both sides alike.
    const Dwi::PixelType signal = dwi->GetPixel(index);
    const double b0 = (signal[0] + signal[1]) / 2.0;
    Eigen::VectorXd y(30);
    for (unsigned int i = 0; i < 30; ++i)
    {
      const double e = signal[i + 2] / b0;
      ASSERT_TRUE(e > 0.01 && e < 0.99); // in the range the clamp leaves alone
      // The matrix is applied to log(-log(E)), which exists only for E strictly between 0 and 1.
      y(i) = std::log(-std::log(e));
    }
    Eigen::VectorXd c = R * y;
    // Row 0 of R is zero, so the product leaves 0 here and the constant that fixes the ODF's
    // integral has to be put in.
    c(0) = 1 / (2 * std::sqrt(M_PI));
    const auto coefficients = filter->GetCoefficientImage()->GetPixel(index);
    for (unsigned int j = 0; j < 15; ++j)
      EXPECT_NEAR(coefficients[j], c(j), 1e-6) << j;
    // The factor is the share of the sphere's area per ODF direction, turning a density into a
    // fraction of the whole.
    const Eigen::VectorXd odf = odfBasis * c * (4 * M_PI / 252);
    for (unsigned int k = 0; k < 252; ++k)
      EXPECT_NEAR(filter->GetOutput()->GetPixel(index)[k], odf(k), 1e-6) << k;
    EXPECT_EQ(filter->GetBZeroImage()->GetPixel(index), static_cast<float>(b0));
  }

  // Below the threshold or without signal: zero ODF and coefficients, the baseline still recorded.
  for (long x : {1, 2})
  {
    const itk::Index<3> index = {{x, 0, 0}};
    for (unsigned int k = 0; k < 252; ++k)
      ASSERT_EQ(filter->GetOutput()->GetPixel(index)[k], 0.0f);
    for (unsigned int j = 0; j < 15; ++j)
      ASSERT_EQ(filter->GetCoefficientImage()->GetPixel(index)[j], 0.0f);
  }
  // The mean keeps its half although the DWI holds whole numbers, and it is written even where the
  // voxel is skipped.
  EXPECT_EQ(filter->GetBZeroImage()->GetPixel({{1, 0, 0}}), 99.5f);
  EXPECT_EQ(filter->GetBZeroImage()->GetPixel({{2, 0, 0}}), 0.0f);
}

// With one shell and one baseline, the multi-shell filter is the analytical
// Q-ball fit with solid-angle normalisation and no regularisation.
TEST(DiffusionMultiShellQballReconstructionImageFilter, SingleShellEqualsTheAnalyticalSolidAngleFit)
{
  const Acquisition a = SingleShell(30, 1);
  const Dwi::Pointer dwi = MakeDwi({{2, 1, 1}},
                                   a.Size(),
                                   [&](const itk::Index<3> &index, unsigned int c)
                                   {
                                     // Two voxels with different baselines check that the signal
                                     // is divided by the voxel's own baseline.
                                     const double b0 = index[0] == 0 ? 1000 : 700;
                                     return c == 0 ? b0
                                                   : b0 * FiberSignal(a.units[c], 1000, {Dir(1, 0, 0), Dir(0, 1, 0)}, 1);
                                   });

  auto multiShell = Filter<4>::New();
  Configure(multiShell.GetPointer(), a, dwi);
  multiShell->Update();

  using Analytical = itk::AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 4, 252>;
  auto analytical = Analytical::New();
  // This filter takes no b-value map, so the b-value is given separately; regularisation is off on
  // both sides, as the multi-shell filter starts with lambda 0.
  analytical->SetBValue(static_cast<float>(a.referenceB));
  analytical->SetLambda(0.0);
  analytical->SetNormalizationMethod(Analytical::SolidAngle);
  analytical->SetGradientImage(a.Container(), dwi);
  analytical->Update();

  for (long x : {0, 1})
  {
    SCOPED_TRACE(x);
    const itk::Index<3> index = {{x, 0, 0}};
    const auto expected = analytical->GetOutput()->GetPixel(index);
    const auto actual = multiShell->GetOutput()->GetPixel(index);
    // The tolerance combines an absolute and a relative part: at the uniform value of 1 / 252,
    // about 0.004, it is roughly 1.4e-6.
    for (unsigned int k = 0; k < 252; ++k)
      EXPECT_NEAR(actual[k], expected[k], 1e-6 + 1e-4 * std::abs(expected[k])) << k;
    // The crossing shapes the ODF: the comparison is not between two flat profiles.
    EXPECT_GT(*std::max_element(expected.Begin(), expected.End()) - *std::min_element(expected.Begin(), expected.End()),
              1e-4);
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, ThreeShellsAreNormalisedByTheirThirdOfTheBaselines)
{
  // Shell k's fractions are whole hundredths, so that equal fractions over other baselines are equal doubles.
  const std::vector<Direction> d = HemisphereDirections(20);
  auto fraction = [&](unsigned int shell, unsigned int i) {
    // A fraction of 0.37 with a shell baseline of 200 is stored as 74, and 74 / 200 gives 0.37
    // back. As all baselines are multiples of 100, no such product loses anything as a whole
    // number.
    return std::round(100 * FiberSignal(d[i], 1000.0 * shell, {Dir(1, 0, 0), Dir(0, 0, 1)}, 1)) / 100;
  };
  auto reconstruct = [&](const std::vector<double> &baselines, const std::vector<double> &shellBaselines)
  {
    const Acquisition a = ThreeShells(d, d, d, static_cast<unsigned int>(baselines.size()));
    const unsigned int nb0 = static_cast<unsigned int>(baselines.size());
    auto filter = Filter<2>::New();
    Configure(filter.GetPointer(),
              a,
              MakeDwi({{1, 1, 1}},
                      a.Size(),
                      [&](const itk::Index<3> &, unsigned int c)
                      {
                        if (c < nb0)
                          return baselines[c];
                        // With 3 baselines, channel 28 is number 25 after the baselines: shell
                        // index 1, the second shell, and direction 5.
                        const unsigned int shell = (c - nb0) / 20, i = (c - nb0) % 20;
                        return shellBaselines[shell] * fraction(shell + 1, i);
                      }));
    filter->Update();
    return filter;
  };

  const auto reference = reconstruct({600, 600, 600}, {600, 600, 600});
  struct Case
  {
    const char *what;
    std::vector<double> baselines;
    std::vector<double> shellBaselines;
    float bZero;
  };
  // Six baselines are split in order: 100 and 300 average 200 for the first shell, 400 and 400
  // give 400, 500 and 700 give 600. The b-zero image still gets the mean of all six, 400. Two
  // baselines cannot be split into three parts, so their mean of 200 serves each shell.
  const Case cases[] = {
      {"three baselines, one per shell", {100, 200, 300}, {100, 200, 300}, 200},
      {"six baselines, two per shell", {100, 300, 400, 400, 500, 700}, {200, 400, 600}, 400},
      {"two baselines: their mean for every shell", {100, 300}, {200, 200, 200}, 200},
      {"one baseline", {300}, {300, 300, 300}, 300},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    const auto filter = reconstruct(c.baselines, c.shellBaselines);
    EXPECT_EQ(filter->GetBZeroImage()->GetPixel({{0, 0, 0}}), c.bZero);
    // Each case must give exactly the reference coefficients; dividing a shell by the mean of all
    // baselines would shift its fractions in the first two cases.
    EXPECT_EQ(filter->GetCoefficientImage()->GetPixel({{0, 0, 0}}),
              reference->GetCoefficientImage()->GetPixel({{0, 0, 0}}));
  }
  // Not the isotropic ODF, which any normalisation would give alike.
  const auto coefficients = reference->GetCoefficientImage()->GetPixel({{0, 0, 0}});
  // Coefficient 0 is left out, since it is the same constant in every reconstructed voxel.
  double largest = 0;
  for (unsigned int j = 1; j < 6; ++j)
    largest = std::max(largest, std::fabs(static_cast<double>(coefficients[j])));
  EXPECT_GT(largest, 1e-3);
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, ResolvesACrossingOfTwoFibers)
{
  const std::vector<Direction> d60 = HemisphereDirections(60);
  const std::vector<Direction> axes = {Dir(1, 0, 0), Dir(0, 1, 0)};
  struct Case
  {
    const char *what;
    Acquisition acquisition;
  };
  const Case cases[] = {
      {"equal shells", ThreeShells(d60, d60, d60)},
      {"30, 45 and 60 directions", ThreeShells(HemisphereDirections(30), HemisphereDirections(45, 0.3), d60)},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto filter = Filter<6>::New();
    // The baseline of 10000 keeps the rounding to whole pixel values below 1e-4 of the baseline,
    // so it hardly moves the peaks.
    Configure(filter.GetPointer(),
              c.acquisition,
              AcquisitionDwi(c.acquisition,
                             {{1, 1, 1}},
                             [&](const itk::Index<3> &, const Direction &u, double b)
                             { return b == 0 ? 10000 : FiberSignal(u, b, axes); }));
    filter->Update();
    const auto peaks = TwoPeaks(filter->GetCoefficientImage()->GetPixel({{0, 0, 0}}), 6);
    // Either fiber may give the higher peak, so each peak is compared with the nearer axis.
    const double first = std::min(AngleDegrees(peaks.first, axes[0]), AngleDegrees(peaks.first, axes[1]));
    const double second = std::min(AngleDegrees(peaks.second, axes[0]), AngleDegrees(peaks.second, axes[1]));
    // The sparse shells (28 coefficients from 30 directions) cost the interpolated case a few degrees.
    EXPECT_LT(first, 5.0);
    EXPECT_LT(second, 5.0);
    // Rules out that both peaks were matched to the same axis.
    EXPECT_GT(AngleDegrees(peaks.first, peaks.second), 80.0);
  }
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, ResultDoesNotDependOnTheWorkUnits)
{
  const Acquisition a =
      ThreeShells(HemisphereDirections(30), HemisphereDirections(45, 0.3), HemisphereDirections(60, 0.7), 3);
  const Dwi::Pointer dwi = AcquisitionDwi(
      a,
      {{5, 4, 3}},
      [](const itk::Index<3> &i, const Direction &u, double b)
      {
        // The second fiber turns with the voxel position, from 0 at the origin to 2.0 radians at
        // index (4, 3, 2), and the baseline rises with z. A voxel written to the wrong place or
        // computed with another voxel's data would thus differ.
        const double angle = 0.3 * i[0] + 0.2 * i[1] + 0.1 * i[2];
        const double s0 = 1000 + 40 * i[2];
        return b == 0 ? s0 : FiberSignal(u, b, {Dir(1, 0, 0), Dir(0, std::cos(angle), std::sin(angle))}, s0);
      });
  auto run = [&](unsigned int workUnits)
  {
    auto filter = Filter<6>::New();
    Configure(filter.GetPointer(), a, dwi);
    filter->SetNumberOfWorkUnits(workUnits);
    filter->Update();
    return filter;
  };
  // The pixels are compared exactly, so a voxel's result must not depend on how the region is
  // split or on what a thread computed before.
  const auto one = run(1), eight = run(8);
  ExpectSamePixels(one->GetOutput(), eight->GetOutput());
  ExpectSamePixels(one->GetCoefficientImage().GetPointer(), eight->GetCoefficientImage().GetPointer());
  ExpectSamePixels(one->GetBZeroImage().GetPointer(), eight->GetBZeroImage().GetPointer());
}

TEST(DiffusionMultiShellQballReconstructionImageFilter, UpdateRecomputesAfterANewMapOrGradientImage)
{
  // Volumes 1-30 measure an isotropic voxel, volumes 31-60 a crossing, along the same directions.
  const std::vector<Direction> d = HemisphereDirections(30);
  Acquisition a;
  // Two Shell calls with the same b-value add to one map entry, which lists volumes 1 to 60. The
  // maps below each take one half of that list.
  a.Baselines(1).Shell(1000, d).Shell(1000, d);
  const BValueMap isotropic = {{0, {0}},
                               {1000, std::vector<unsigned int>(a.map.at(1000).begin(), a.map.at(1000).begin() + 30)}};
  const BValueMap crossing = {{0, {0}},
                              {1000, std::vector<unsigned int>(a.map.at(1000).begin() + 30, a.map.at(1000).end())}};
  const Dwi::Pointer dwi =
      MakeDwi({{1, 1, 1}},
              61,
              [&](const itk::Index<3> &, unsigned int c)
              {
                if (c == 0)
                  return 1000.0;
                return c <= 30 ? 500.0 : FiberSignal(a.units[c], 1000, {Dir(1, 0, 0), Dir(0, 1, 0)}, 1000);
              });
  auto filter = Filter<4>::New();
  filter->SetBValueMap(isotropic);
  filter->SetGradientImage(a.Container(), dwi, 1000);
  filter->Update();
  const auto first = filter->GetCoefficientImage()->GetPixel({{0, 0, 0}});
  // Index 3 is degree 2, order 0: 2 * 3 / 2 + 0. It vanishes for the constant signal of volumes 1
  // to 30.
  EXPECT_NEAR(first[3], 0.0, 1e-6);

  filter->SetBValueMap(crossing);
  // The image is unchanged, so it is the new map alone that has to mark the filter modified;
  // otherwise Update would return the old coefficients.
  filter->Update();
  const auto second = filter->GetCoefficientImage()->GetPixel({{0, 0, 0}});
  EXPECT_GT(std::fabs(second[3]), 1e-3);

  // The same DWI handed over again: new member images, which the next Update fills.
  filter->SetGradientImage(a.Container(), dwi, 1000);
  filter->Update();
  // The filter gets a fresh copy of the directions and normalises it again, so the repeated run
  // must reproduce the coefficients exactly.
  EXPECT_EQ(filter->GetCoefficientImage()->GetPixel({{0, 0, 0}}), second);
  EXPECT_EQ(filter->GetBZeroImage()->GetPixel({{0, 0, 0}}), 1000.0f);
}
