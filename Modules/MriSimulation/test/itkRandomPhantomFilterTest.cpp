/*
 * Checks random fiber phantom generation from whole filter runs down to its static helpers for
 * start faces, fiducials and radii. Generate runs a filter under a capturing log and gathers
 * bundles, fiducial chains and messages in a PhantomRun, which the first test compares between two
 * equal seeds and against the numbers in the log. The helper tests draw many random inputs from
 * seeded generators and check bounds rather than fixed values. The last test swaps the buffer of
 * std::cout for its own, so it has to put it back on every way out.
 */
#include "itkRandomPhantomFilter.h"
#include "vornPhantomTestFixtures.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

using namespace vorn::testing;

namespace
{
  // bundles[i] and chains[i] describe the same bundle, while log is one flat list that runs
  // through all bundles in order.
  struct PhantomRun
  {
    std::vector<vorn::FiberBundle::Pointer> bundles;
    std::vector<itk::RandomPhantomFilter::FiducialChain> chains;
    std::vector<std::string> log;
  };

  itk::RandomPhantomFilter::Pointer SmallPhantom(unsigned int bundles, int seed)
  {
    auto filter = itk::RandomPhantomFilter::New();
    filter->SetNumBundles(bundles);
    filter->SetMinDensity(20);
    filter->SetMaxDensity(60);
    filter->SetMinRadius(3);
    filter->SetMaxRadius(6);
    filter->SetMinStepSize(5);
    filter->SetMaxStepSize(10);
    itk::RandomPhantomFilter::VolumeSizeType size;
    // The same limits stand as literals in the inside check of the first test, so the two must
    // change together.
    size[0] = 60, size[1] = 50, size[2] = 40;
    filter->SetVolumeSize(size);
    filter->SetSeed(seed);
    return filter;
  }

  PhantomRun Generate(itk::RandomPhantomFilter *filter)
  {
    // Has to exist before Update so that the messages of the run reach its records.
    CapturingLogBackend log;
    filter->Update();
    PhantomRun run{filter->GetFiberBundles(), filter->GetFiducials(), {}};
    for (const auto &record : log.Records())
      run.log.push_back(record.message);
    return run;
  }

  std::vector<PhantomVector> Centres(const itk::RandomPhantomFilter::FiducialChain &chain)
  {
    std::vector<PhantomVector> centres;
    for (const auto &fiducial : chain)
    {
      const auto c = fiducial->GetWorldControlPoint(0);
      centres.emplace_back(c[0], c[1], c[2]);
    }
    return centres;
  }

  /** The number after the first record that starts with the prefix, from index `from` on. */
  double Logged(const std::vector<std::string> &log, const std::string &prefix, std::size_t &from)
  {
    // The index moves past the match, so later calls go on from there: a match at record 5 leaves
    // it at 6, with the matched text at index - 1. Parsing stops after the number, so a unit
    // behind it does no harm. Without a match the NAN makes the caller's comparison fail too.
    for (; from < log.size(); ++from)
      if (log[from].rfind(prefix, 0) == 0)
        return std::stod(log[from++].substr(prefix.size()));
    ADD_FAILURE() << "no record " << prefix;
    return NAN;
  }
} // namespace

TEST(RandomPhantomFilter, SeedFixesThePhantomAndChainsCrossTheBox)
{
  auto filter = SmallPhantom(4, 11);
  const PhantomRun a = Generate(filter);
  const PhantomRun b = Generate(SmallPhantom(4, 11));
  ASSERT_EQ(a.bundles.size(), 4u);
  ASSERT_EQ(a.chains.size(), 4u);
  EXPECT_EQ(a.log, b.log);
  std::set<std::string> distributions;
  // Lives outside the loop so that each bundle's search starts where the previous bundle's records
  // ended.
  std::size_t at = 0;
  for (std::size_t i = 0; i < a.bundles.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(Centres(a.chains[i]), Centres(b.chains[i]));
    EXPECT_EQ(FiberPoints(a.bundles[i]), FiberPoints(b.bundles[i]));

    const auto centres = Centres(a.chains[i]);
    ASSERT_GE(centres.size(), 2u);
    const auto inside = [](const PhantomVector &c) {
      return c[0] >= 0 && c[0] <= 60 && c[1] >= 0 && c[1] <= 50 && c[2] >= 0 && c[2] <= 40;
    };
    // A chain stops with the first fiducial beyond the box, so the last centre is left out here
    // and must lie outside.
    for (std::size_t k = 0; k + 1 < centres.size(); ++k)
      EXPECT_TRUE(inside(centres[k])) << "fiducial " << k;
    EXPECT_FALSE(inside(centres.back()));

    // The log describes the bundle: fiducials, mean area, density and the fiber count derived from them.
    const double area = Logged(a.log, "Average crossectional area: ", at);
    EXPECT_NE(a.log[at - 1].find("cm²"), std::string::npos);
    const double density = Logged(a.log, "Density: ", at);
    const double fibers = Logged(a.log, "Num. fibers: ", at);
    EXPECT_EQ(fibers, std::ceil(area * density));
    EXPECT_EQ(fibers, a.bundles[i]->GetNumFibers());
    // The previous search left the index just behind the fiber count, which is where the
    // distribution record is expected.
    distributions.insert(a.log[at]);
    EXPECT_EQ(Logged(a.log, "Num. fiducials: ", at), centres.size());
    double r = 0;
    for (const auto &fiducial : a.chains[i])
      r += M_PI * Radius(fiducial, 1) * Radius(fiducial, 2);
    // Each fiducial is an ellipse of area pi r1 r2 in mm², and 100 mm² make 1 cm²: radii 4 and 5
    // give 62.83 mm², or 0.6283 cm².
    EXPECT_NEAR(area, r / centres.size() / 100, 1e-4);
  }
  EXPECT_TRUE(distributions.count("Distribution: uniform") || distributions.count("Distribution: Gaussian"));
  EXPECT_EQ(a.log[0], "Generating Bundle_1");

  Generate(filter);
  EXPECT_EQ(filter->GetFiberBundles().size(), 8u) << "a second run appends";
}

TEST(RandomPhantomFilter, StartFacesFaceInwards)
{
  auto generator = itk::RandomPhantomFilter::GeneratorType::New();
  generator->SetSeed(3);
  itk::RandomPhantomFilter::VolumeSizeType size;
  size[0] = 100, size[1] = 80, size[2] = 60;
  const PhantomVector centre(50, 40, 30);
  std::set<int> faces;
  CapturingLogBackend quiet;
  // Faces come at random, so the loop draws until all six have turned up, with 200 draws as the
  // limit.
  for (int attempt = 0; attempt < 200 && faces.size() < 6; ++attempt)
  {
    vorn::Point3D p;
    vorn::Vector3D angles;
    const int face = itk::RandomPhantomFilter::ChooseStartPlane(generator, size, p, angles);
    faces.insert(face);
    auto fiducial = itk::RandomPhantomFilter::CreateFiducial();
    itk::RandomPhantomFilter::PlaceFiducial(fiducial, p, angles, 0, 4, 2);
    const PhantomVector n = fiducial->GetPlaneGeometry()->GetNormalVnl();
    const PhantomVector start(p[0], p[1], p[2]);
    // The normal is an axis pointing into the box from the face the start point lies on.
    const unsigned int axis = (face == 1 || face == 6) ? 2 : (face == 2 || face == 5) ? 0 : 1;
    EXPECT_NEAR(std::abs(n[axis]), 1, 1e-12) << "face " << face;
    // The sign tells inward from outward: from z = 0 the centre lies at +30, so the normal must be
    // +z, and from z = 60 it must be -z.
    EXPECT_GT(dot_product(n, centre - start), 0) << "face " << face;
    EXPECT_TRUE(start[axis] == 0 || start[axis] == size[axis]) << "face " << face;
    EXPECT_NEAR(Radius(fiducial, 1), 4, 1e-12);
    EXPECT_NEAR(Radius(fiducial, 2), 2, 1e-12);
    EXPECT_EQ(fiducial->GetWorldControlPoint(0), p);
  }
  EXPECT_EQ(faces.size(), 6u);
}

TEST(RandomPhantomFilter, RadiiKeepTheirBoundsPerStrategy)
{
  auto generator = itk::RandomPhantomFilter::GeneratorType::New();
  generator->SetSeed(5);
  const unsigned int minRadius = 8, maxRadius = 12;
  for (int start : {-1, 0, 1})
    for (int step = 0; step < 2000; ++step)
    {
      // StepRadii changes the strategy and both radii in place, so every step begins with fresh
      // copies.
      int strategy = start;
      double r1 = generator->GetUniformVariate(0, 30);
      double r2 = generator->GetUniformVariate(0, 30);
      const double before1 = r1, before2 = r2;
      itk::RandomPhantomFilter::StepRadii(generator, strategy, r1, r2, minRadius, maxRadius);
      if (start == 0)
      {
        EXPECT_GE(std::min(r1, r2), 5);
        EXPECT_EQ(strategy, 0);
      }
      else if (start == 1)
      {
        EXPECT_LE(std::max(r1, r2), 2.0 * maxRadius);
        // Growing never lowers a radius except to the cap of 24: an input of 10 stays at 10 or
        // more, an input of 28 may drop to 24.
        EXPECT_GE(r1, std::min(before1, 2.0 * maxRadius));
        EXPECT_TRUE(strategy == 1 || (strategy <= 0 && std::max(r1, r2) == 2.0 * maxRadius));
      }
      else
      {
        EXPECT_GE(std::min(r1, r2), minRadius / 2.0);
        // Shrinking never raises a radius except to the floor of 4: an input of 2 may become 4.
        // The strategy may change only when a radius sits exactly on that floor.
        EXPECT_LE(r2, std::max(before2, minRadius / 2.0));
        EXPECT_TRUE(strategy == -1 || (strategy >= 0 && std::min(r1, r2) == minRadius / 2.0));
      }
    }
}

TEST(RandomPhantomFilter, RefusesEndlessSettingsAndRestoresStdout)
{
  std::ostringstream mine;
  std::streambuf *saved = std::cout.rdbuf(mine.rdbuf());
  // The destructor also runs when an assertion returns early or an exception passes. It runs
  // before mine is destroyed, so std::cout never points to a dead buffer.
  struct Restore
  {
    std::streambuf *buffer;
    ~Restore() { std::cout.rdbuf(buffer); }
  } restore{saved};

  auto good = SmallPhantom(1, 2);
  Generate(good);
  EXPECT_EQ(std::cout.rdbuf(), mine.rdbuf()) << "standard output is given back after a run";

  struct Case
  {
    std::string name;
    std::function<void(itk::RandomPhantomFilter *)> set;
    std::string message;
  };
  // Each case spoils one setting of an otherwise valid phantom, so the message can be tied to that
  // setting.
  const std::vector<Case> cases{
    {"zero minimum radius", [](auto *f) { f->SetMinRadius(0); }, "minimum radius"},
    {"zero step sizes", [](auto *f) { f->SetMinStepSize(0), f->SetMaxStepSize(0); }, "step size"},
    {"negative volume", [](auto *f) {
       itk::RandomPhantomFilter::VolumeSizeType size;
       size[0] = 10, size[1] = -1, size[2] = 10;
       f->SetVolumeSize(size);
     }, "volume size"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto filter = SmallPhantom(2, 2);
    c.set(filter);
    try
    {
      Generate(filter);
      ADD_FAILURE() << "no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.message), std::string::npos) << e.GetDescription();
    }
    EXPECT_TRUE(filter->GetFiberBundles().empty());
    EXPECT_EQ(std::cout.rdbuf(), mine.rdbuf());
  }

  // Zero bundles is a valid request: the run ends without an exception and with an empty result.
  auto none = SmallPhantom(0, 2);
  Generate(none);
  EXPECT_TRUE(none->GetFiberBundles().empty());
}
