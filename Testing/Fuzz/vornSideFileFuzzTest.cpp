// Mutants of side files run through the apps that read them, each run under
// a time bound set from the seed's own run: the app ends by itself with 0 or
// 1 (a signal or a kill by the bound fails the test, and the mutant is kept
// for a replay), writes nothing when it refuses, and each outcome is checked
// against a reading of the mutant that does not go through the toolkit:
// - a global tracking parameter file (".gtp"): a refusal is one line naming
//   the file, a mutant that holds the seed's values is read, and one that is
//   read runs the number of steps it asks for (the run's own report);
// - a planar figure (".pf") through the fiber extraction: the figure's
//   geometry read from the mutant and the fibers that cross it computed
//   here; the app must select exactly those (the seed's fibers where the
//   geometry is the seed's), and refuse a figure the format refuses and no
//   other;
// - a simulation parameter file (".nsx", with the seed's gradient files):
//   a mutant that holds the seed's values gives the seed's DWI byte for
//   byte, one that changes values gives the grid and the volumes it asks for;
// - a MetaImage through the format converter: a refusal is one line naming
//   the file, a mutant that differs from the seed by blanks the format
//   ignores converts to the seed's image, and what the converter writes
//   (read by ITK's NRRD reader) holds the grid and voxels that the file
//   holds by the format's rules; a file those rules refuse is refused.

#include "vornFiberBundleTestHelpers.h"
#include "vornFileFuzzer.h"
#include "vornFuzzAppRun.h"
#include "vornFuzzSeeds.h"
#include "vornBallModel.h"
#include "vornIOUtil.h"
#include "vornNerosimParameters.h"
#include "vornPlanarFigureTestHelpers.h"
#include "vornTensorModel.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>
#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itkImage.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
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

  /** A number as the side files write them: a whole token of digits, sign,
   *  point and exponent (no "inf", "nan" or hex), finite. */
  std::optional<double> Number(const std::string &token)
  {
    static const std::regex number(R"([-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?)");
    if (!std::regex_match(token, number))
      return std::nullopt;
    const double value = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(value))
      return std::nullopt;
    return value;
  }

  /** The numbers of a text separated by blanks; nothing where any token is none (a NUL inside the
   *  text is part of its token, as a reader that takes the whole value sees it). */
  std::optional<std::vector<double>> Numbers(const std::string &text)
  {
    std::istringstream in(text);
    std::vector<double> values;
    for (std::string token; in >> token;)
    {
      const std::optional<double> value = Number(token);
      if (!value)
        return std::nullopt;
      values.push_back(*value);
    }
    return values;
  }

  std::optional<std::vector<double>> Numbers(const char *text)
  {
    if (!text)
      return std::nullopt;
    return Numbers(std::string(text));
  }

  /** What an XML file holds, read by a parser of its own: each element's
   *  text and each attribute by its path ("a/b#1/c", "a/b@name"); nothing
   *  where the file is no well-formed XML. `strict`: also where something
   *  other than blanks, comments and processing instructions stands before
   *  the root element (a document type declaration too) or follows it, which
   *  tinyxml2 (the tracking parameters' own reader) keeps as text or passes
   *  over. */
  std::optional<std::map<std::string, std::string>> XmlValues(const std::string &text, bool strict = false)
  {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
      return std::nullopt;
    const tinyxml2::XMLElement *root = document.RootElement();
    const std::size_t close = root ? text.find(std::string("</") + root->Name()) : std::string::npos;
    if (strict && (!root || root->NextSiblingElement()))
      return std::nullopt;
    if (strict)
    {
      // The prolog: a byte order mark, then blanks, the declaration,
      // processing instructions, comments and a document type, then the
      // root's start tag.
      std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
      for (;;)
      {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
          return std::nullopt;
        const std::pair<const char *, const char *> *skipped = nullptr;
        static const std::pair<const char *, const char *> markup[] = {{"<?", "?>"}, {"<!--", "-->"}, {"<!DOCTYPE", ">"}};
        for (const auto &m : markup)
          if (text.compare(at, std::strlen(m.first), m.first) == 0)
            skipped = &m;
        if (!skipped)
          break;
        const std::size_t stop = text.find(skipped->second, at + std::strlen(skipped->first));
        if (stop == std::string::npos)
          return std::nullopt;
        at = stop + std::strlen(skipped->second);
      }
      if (text.compare(at, 1 + std::strlen(root->Name()), std::string("<") + root->Name()) != 0)
        return std::nullopt;
    }
    if (strict && close != std::string::npos)
    {
      std::string rest = text.substr(std::min(text.size(), text.find('>', close) + 1));
      for (const auto &[open, shut] : {std::pair<std::string, std::string>{"<!--", "-->"}, {"<?", "?>"}})
        for (std::size_t at = rest.find(open); at != std::string::npos; at = rest.find(open, at))
        {
          const std::size_t stop = rest.find(shut, at + open.size());
          if (stop == std::string::npos)
            return std::nullopt;
          rest.erase(at, stop + shut.size() - at);
        }
      if (rest.find_first_not_of(" \t\r\n") != std::string::npos)
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    std::function<void(const tinyxml2::XMLElement *, const std::string &)> walk =
      [&](const tinyxml2::XMLElement *element, const std::string &path) {
        for (const tinyxml2::XMLAttribute *a = element->FirstAttribute(); a; a = a->Next())
          values[path + "@" + a->Name()] = a->Value();
        if (!element->FirstChildElement())
          values[path] = element->GetText() ? element->GetText() : "";
        std::map<std::string, int> seen;
        for (const tinyxml2::XMLElement *child = element->FirstChildElement(); child;
             child = child->NextSiblingElement())
          walk(child, path + "/" + child->Name() + "#" + std::to_string(seen[child->Name()]++));
      };
    for (const tinyxml2::XMLElement *root = document.FirstChildElement(); root; root = root->NextSiblingElement())
      walk(root, root->Name());
    return values;
  }

  /** The two files hold the same values: the same paths, each value the same
   *  number or, where it is none, the same text; blanks around a value are
   *  no part of it unless `blanksAround` is false (a reader that converts the
   *  attribute's text as a whole). */
  bool SameValues(const std::optional<std::map<std::string, std::string>> &a,
                  const std::optional<std::map<std::string, std::string>> &b,
                  bool blanksAround = true)
  {
    if (!a || !b || a->size() != b->size())
      return false;
    const auto trim = [blanksAround](const std::string &s) {
      if (!blanksAround)
        return s;
      const auto first = s.find_first_not_of(" \t\r\n"), last = s.find_last_not_of(" \t\r\n");
      return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    for (const auto &[path, value] : *a)
    {
      const auto other = b->find(path);
      if (other == b->end())
        return false;
      const std::optional<double> x = Number(trim(value)), y = Number(trim(other->second));
      if (x && y ? *x != *y : trim(value) != trim(other->second))
        return false;
    }
    return true;
  }

  /** Writes each mutant of the seed file to `path` and runs `run` on it
   *  (the mutant's text and number); `run` tells whether the app refused
   *  it. Every run is traced with the mutant, a mutant whose checks failed
   *  is kept (with `sideFiles`, the files that go with it); there must be
   *  refusals. */
  void ForEachMutant(const std::string &test, const FuzzFile &seedFile, unsigned int defaultMutants,
                     const std::string &path, const std::vector<std::string> &sideFiles,
                     const std::function<bool(const std::string &, unsigned int)> &run)
  {
    const FuzzSettings settings = FuzzSettingsFromEnvironment(defaultMutants);
    const FuzzSeed seed{{seedFile}, false}; // the mutator keeps a reference
    FileMutator mutator(seed, settings.seed);
    unsigned int refused = 0;
    const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (unsigned int i = 0; i < settings.mutants; ++i)
    {
      std::string description;
      const FuzzSeed mutant = mutator.Next(description);
      SCOPED_TRACE(test + " mutant " + std::to_string(i) + " (VORN_FUZZ_SEED=" + std::to_string(settings.seed) +
                   "): " + description + "\n" + mutant.files[0].bytes);
      std::ofstream(path, std::ios::binary) << mutant.files[0].bytes;
      const int failuresBefore = result->total_part_count();
      refused += run(mutant.files[0].bytes, i) ? 1 : 0;
      if (result->total_part_count() > failuresBefore)
      {
        std::vector<std::string> files{path};
        files.insert(files.end(), sideFiles.begin(), sideFiles.end());
        ADD_FAILURE() << "the mutant is kept in " << KeepMutant(test, i, files);
      }
    }
    EXPECT_GT(refused, 0u) << "no mutant was refused: the mutations do not reach the reader";
  }

  /** A refusal: exit 1, no output, one line on standard error naming `file`. */
  void ExpectRefusedInOneLine(const BoundedRun &result, const std::string &output, const std::string &file)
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
  const auto track = [&](const std::string &parameters, const std::string &output, double seconds) {
    return RunBounded(BuiltProgram("VornGlobalTractography"),
                      {"-i", tensors, "--parameters", parameters, "--mask", folder.File("mask.nrrd"), "-o", output},
                      seconds);
  };
  std::ofstream(folder.File("run.gtp")) << Parameters;
  const BoundedRun first = track(folder.File("run.gtp"), folder.File("seed.fib"), 300);
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  const double bound = TimeBound(first.seconds);
  const auto seedValues = XmlValues(Parameters);
  const std::string parameters = folder.File("mutant.gtp"), output = folder.File("mutant.fib");
  ForEachMutant("gtp", TextFile("run.gtp", Parameters), 60, parameters, {}, [&](const std::string &text, unsigned int) {
    std::filesystem::remove(output);
    const auto values = XmlValues(text);
    const auto asked = values ? values->find("global_tracking_parameter_file/parameter_set#0@iterations")
                              : std::map<std::string, std::string>::const_iterator();
    const std::optional<double> steps = values && asked != values->end() ? Number(asked->second) : std::nullopt;
    // A run of a thousand times the seed's steps or more is not waited for:
    // it must have begun with the steps asked, and the bound ends it.
    const bool slow = steps && *steps > 1e6 && *steps <= 9007199254740992.0;
    // A particle weight of 0 asks the run to derive it, which takes some
    // four hundred times the seed's run (and more on a busy machine).
    const auto weight = values ? values->find("global_tracking_parameter_file/parameter_set#0@particle_weight")
                               : std::map<std::string, std::string>::const_iterator();
    const std::optional<double> weightAsked = values && weight != values->end() ? Number(weight->second) : std::nullopt;
    const bool derived = weightAsked && std::fabs(*weightAsked) < 1e-300;
    const BoundedRun result =
      track(parameters, output, slow ? TimeBound(first.seconds, 5) : derived ? TimeBound(first.seconds, 300) : bound);
    const auto ranSteps = [&result]() -> std::optional<double> {
      std::smatch ran;
      if (!std::regex_search(result.out, ran, std::regex("Iterations: ([^\\s]+)")))
        return std::nullopt;
      return std::strtod(ran[1].str().c_str(), nullptr);
    };
    if (slow && result.killed)
    {
      EXPECT_FALSE(std::filesystem::exists(output));
      const std::optional<double> ran = ranSteps();
      EXPECT_TRUE(ran && std::fabs(*ran - *steps) <= 1e-5 * *steps)
        << "a run of " << *steps << " steps was ended before it reported them: " << result.Describe();
      return false;
    }
    EXPECT_TRUE(result.Ended()) << result.Describe();
    if (result.exitCode == 1)
    {
      ExpectRefusedInOneLine(result, output, "\"" + parameters + "\"");
      // A value is read as a whole, blanks around it included, so " .1" is none.
      EXPECT_FALSE(SameValues(values, seedValues, false)) << "a file that holds the seed's values was refused";
      return true;
    }
    if (result.exitCode != 0)
      return false;
    EXPECT_TRUE(std::filesystem::exists(output));
    // The steps run are the steps the file asks for.
    EXPECT_TRUE(steps) << "accepted without a number of steps";
    const std::optional<double> ran = ranSteps();
    if (steps && ran)
      EXPECT_LE(std::fabs(*ran - *steps), 1e-5 * *steps) << result.out;
    else
      ADD_FAILURE() << "no report of the steps: " << result.out;
    return false;
  });
}

namespace
{
  using FiberSet = std::set<int>;

  /** Which fibers of a bundle cross a circle, computed from the figure's
   *  file alone: whether the file is a circle at all (the format's rules:
   *  a plane of axes, normal and origin of three finite numbers each, the
   *  three at right angles, the axes of some length; exactly two control
   *  points of u and v), and for each fiber whether one of its segments
   *  meets the circle's plane inside its rim. Knife edges (a value at a
   *  rule's limit, a hit on the rim, a segment ending in the plane) are
   *  left open. */
  struct CircleReference
  {
    enum Verdict
    {
      Refused,
      Read,
      Open
    } verdict = Refused;
    FiberSet passing; // fibers that cross the circle (of those not open)
    FiberSet open;    // fibers of which either answer is right
    std::vector<double> geometry; // the figure's numbers, for comparing figures

    CircleReference(const std::string &text, const std::vector<Fiber> &fibers)
    {
      tinyxml2::XMLDocument document;
      if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return;
      const tinyxml2::XMLElement *root = document.FirstChildElement("PlanarFigure");
      const tinyxml2::XMLElement *plane = root ? root->FirstChildElement("Plane") : nullptr;
      if (!plane || !root->Attribute("kind", "circle"))
        return;
      std::array<std::array<long double, 3>, 4> columns;
      const char *const names[] = {"axis0", "axis1", "normal", "origin"};
      for (int j = 0; j < 4; ++j)
      {
        const auto numbers = Numbers(plane->Attribute(names[j]));
        if (!numbers || numbers->size() != 3)
          return;
        for (int i = 0; i < 3; ++i)
          columns[j][i] = (*numbers)[i];
        geometry.insert(geometry.end(), numbers->begin(), numbers->end());
      }
      std::vector<std::array<long double, 2>> points;
      for (const tinyxml2::XMLElement *p = root->FirstChildElement("ControlPoint"); p;
           p = p->NextSiblingElement("ControlPoint"))
      {
        const auto u = Numbers(p->Attribute("u")), v = Numbers(p->Attribute("v"));
        if (!u || !v || u->size() != 1 || v->size() != 1)
          return;
        points.push_back({(*u)[0], (*v)[0]});
        geometry.insert(geometry.end(), {(*u)[0], (*v)[0]});
      }
      if (points.size() != 2)
        return;
      const auto dot = [](const std::array<long double, 3> &a, const std::array<long double, 3> &b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      };
      bool edge = false;
      std::array<long double, 3> length;
      for (int j = 0; j < 3; ++j)
        length[j] = std::sqrt(dot(columns[j], columns[j]));
      for (int j = 0; j < 2; ++j)
      {
        if (length[j] < 0.5e-6L)
          return; // an axis of no length spans no plane
        edge = edge || length[j] < 2e-6L;
      }
      for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
          if (length[a] > 0 && length[b] > 0)
          {
            const long double cosine = std::fabs(dot(columns[a], columns[b]) / (length[a] * length[b]));
            if (cosine > 2e-4L)
              return;
            edge = edge || cosine > 0.5e-4L;
          }
      // A normal of no length, or numbers whose squares leave the range of
      // double, may be refused as no plane; where they are read, the circle
      // is still the one its axes, origin and points give.
      bool huge = false;
      for (double g : geometry)
        huge = huge || std::fabs(g) > 1e150;
      verdict = edge || huge || length[2] < 2e-6L ? Open : Read;

      // The circle: its centre and rim point along the unit axes from the
      // origin, in the plane the axes span.
      std::array<long double, 3> u, v, n, centre, rim;
      for (int i = 0; i < 3; ++i)
      {
        u[i] = columns[0][i] / length[0];
        v[i] = columns[1][i] / length[1];
      }
      n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      for (int i = 0; i < 3; ++i)
      {
        centre[i] = columns[3][i] + points[0][0] * u[i] + points[0][1] * v[i];
        rim[i] = columns[3][i] + points[1][0] * u[i] + points[1][1] * v[i];
      }
      std::array<long double, 3> radius{rim[0] - centre[0], rim[1] - centre[1], rim[2] - centre[2]};
      const long double r2 = dot(radius, radius);
      for (int f = 0; f < static_cast<int>(fibers.size()); ++f)
      {
        bool hit = false, knife = false;
        for (std::size_t s = 0; s + 1 < fibers[f].size(); ++s)
        {
          std::array<long double, 3> p, q;
          for (int i = 0; i < 3; ++i)
          {
            p[i] = fibers[f][s][i] - centre[i];
            q[i] = fibers[f][s + 1][i] - centre[i];
          }
          const long double dp = dot(n, p), dq = dot(n, q);
          const long double scale = std::max<long double>(1, std::sqrt(std::max(dot(p, p), dot(q, q))));
          if (std::fabs(dp) <= 1e-9L * scale || std::fabs(dq) <= 1e-9L * scale)
          {
            knife = true; // a segment that ends in the plane
            continue;
          }
          if ((dp > 0) == (dq > 0))
            continue;
          const long double t = dp / (dp - dq);
          std::array<long double, 3> x;
          for (int i = 0; i < 3; ++i)
            x[i] = p[i] + t * (q[i] - p[i]);
          const long double d2 = dot(x, x);
          if (std::fabs(d2 - r2) <= 1e-6L * std::max<long double>(1, r2))
            knife = true;
          else if (d2 < r2)
            hit = true;
        }
        if (hit)
          passing.insert(f);
        else if (knife)
          open.insert(f);
      }
    }
  };
} // namespace

TEST(SideFileFuzz, PlanarFigureThroughTheFiberExtraction)
{
  TemporaryDirectory folder;
  const std::string tracts = folder.File("tracts.fib"), circle = folder.File("circle.pf");
  // Through the unit circle in z = 0: the first two.
  const std::vector<Fiber> fibers{{{0.2, 0.2, 6}, {0.2, 0.2, -1}}, {{0, 0, 1}, {0, 0, -1}}, {{5, 5, 6}, {5, 5, -1}}};
  vorn::IOUtil::Save(MakeBundle(fibers), tracts);
  vorn::IOUtil::Save(UnitCircle(), circle);
  const auto extract = [&tracts](const std::string &figure, const std::string &output, double seconds) {
    return RunBounded(BuiltProgram("VornFiberExtraction"), {"-i", tracts, "-o", output, "-pf1", figure}, seconds);
  };
  // The fibers of the output by their first points.
  const auto selected = [&fibers](const std::string &output) {
    FiberSet found;
    const auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(output);
    for (const Fiber &fiber : FibersOf(bundle))
    {
      const auto match = std::find_if(fibers.begin(), fibers.end(), [&fiber](const Fiber &f) {
        return !fiber.empty() && std::fabs(f[0][0] - fiber[0][0]) + std::fabs(f[0][1] - fiber[0][1]) +
                                       std::fabs(f[0][2] - fiber[0][2]) < 1e-4;
      });
      found.insert(match == fibers.end() ? -1 : static_cast<int>(match - fibers.begin()));
    }
    return found;
  };
  const std::string seedText = FileBytes(circle);
  const CircleReference seedReference(seedText, fibers);
  ASSERT_EQ(seedReference.verdict, CircleReference::Read);
  ASSERT_EQ(seedReference.passing, (FiberSet{0, 1}));
  ASSERT_TRUE(seedReference.open.empty());
  const BoundedRun first = extract(circle, folder.File("seed.fib"), 300);
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  ASSERT_EQ(selected(folder.File("seed.fib")), seedReference.passing);
  const double bound = TimeBound(first.seconds);

  const std::string figure = folder.File("mutant.pf"), output = folder.File("mutant.fib");
  ForEachMutant("pf", TextFile("circle.pf", seedText), 60, figure, {}, [&](const std::string &text, unsigned int) {
    std::filesystem::remove(output);
    const BoundedRun result = extract(figure, output, bound);
    const CircleReference reference(text, fibers);
    EXPECT_TRUE(result.Ended()) << result.Describe();
    if (result.exitCode == 1)
    {
      EXPECT_FALSE(std::filesystem::exists(output)) << "a refused file left an output";
      EXPECT_NE(reference.verdict, CircleReference::Read) << "a sound circle was refused: " << result.err;
      return true;
    }
    if (result.exitCode != 0)
      return false;
    EXPECT_NE(reference.verdict, CircleReference::Refused) << "a figure that is no circle was read";
    if (reference.verdict == CircleReference::Refused)
      return false;
    const FiberSet found = selected(output);
    if (reference.geometry == seedReference.geometry)
    {
      EXPECT_EQ(found, seedReference.passing) << "the seed's circle selects other fibers";
      return false;
    }
    for (int f = 0; f < static_cast<int>(fibers.size()); ++f)
      if (!reference.open.count(f))
      {
        EXPECT_EQ(found.count(f), reference.passing.count(f))
          << "fiber " << f << (reference.passing.count(f) ? " crosses" : " misses") << " the circle";
      }
    EXPECT_FALSE(found.count(-1)) << "a fiber that is not in the bundle";
    return false;
  });
}

namespace
{
  /** The grid and volumes of a simulated DWI (a 4-D NIfTI), read by ITK's NIfTI reader. */
  struct SimulatedGrid
  {
    std::array<unsigned long, 3> size{};
    std::array<double, 3> spacing{};
    unsigned int volumes = 0;
  };

  SimulatedGrid ReadGrid(const std::string &path)
  {
    using Image = itk::Image<short, 4>;
    auto reader = itk::ImageFileReader<Image>::New();
    reader->SetImageIO(itk::NiftiImageIO::New());
    reader->SetFileName(path);
    reader->UpdateOutputInformation();
    const Image *image = reader->GetOutput();
    SimulatedGrid grid;
    for (unsigned int i = 0; i < 3; ++i)
    {
      grid.size[i] = image->GetLargestPossibleRegion().GetSize(i);
      grid.spacing[i] = image->GetSpacing()[i];
    }
    grid.volumes = static_cast<unsigned int>(image->GetLargestPossibleRegion().GetSize(3));
    return grid;
  }
} // namespace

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
    // directions at b = 1000 (in the parameter file's gradient files).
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
  const auto simulate = [&fib](const std::string &parameters, const std::string &output, double seconds) {
    // 2 GB of address space: a mutant that asks for more must be refused.
    return RunBounded(BuiltProgram("VornNerosim"), {"-i", fib, "-p", parameters, "-o", output, "--fix_seed"}, seconds,
                      2000000000ULL);
  };
  const std::string outFolder = folder.File("out");
  std::filesystem::create_directory(outFolder);
  const BoundedRun first = simulate(nsx, outFolder + "/seed.nii.gz", 300);
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  const std::string seedDwi = FileBytes(outFolder + "/seed.nii.gz");
  const SimulatedGrid seedGrid = ReadGrid(outFolder + "/seed.nii.gz");
  ASSERT_EQ(seedGrid.volumes, 7u);
  // The simulation's reader takes well-formed XML only.
  const auto seedValues = XmlValues(FileBytes(nsx), true);
  // A mutant may ask for a larger image (an axis of up to 65535 voxels, ten
  // thousand times the seed's voxels), which takes a few seconds more.
  const double bound = TimeBound(first.seconds, 120);

  // The mutant goes with the seed's gradient files.
  const std::string mutantPath = folder.File("mutant.nsx");
  for (const char *side : {".bvals", ".bvecs"})
    std::filesystem::copy_file(nsx + side, mutantPath + side);
  ForEachMutant("nsx", TextFile("run.nsx", FileBytes(nsx)), 40, mutantPath, {mutantPath + ".bvals", mutantPath + ".bvecs"},
                [&](const std::string &text, unsigned int) {
    std::filesystem::remove_all(outFolder);
    std::filesystem::create_directory(outFolder);
    const BoundedRun result = simulate(mutantPath, outFolder + "/sim.nii.gz", bound);
    EXPECT_TRUE(result.Ended()) << result.Describe();
    const auto values = XmlValues(text, true);
    if (result.exitCode == 1)
    {
      // The simulation keeps the log of the run it began, whatever its end.
      std::string left;
      for (const auto &entry : std::filesystem::directory_iterator(outFolder))
        if (entry.path().filename() != "sim.log")
          left += " " + entry.path().filename().string();
      EXPECT_TRUE(left.empty()) << "a refused file left an output:" << left << "\n" << result.err;
      EXPECT_FALSE(SameValues(values, seedValues)) << "a file that holds the seed's values was refused: " << result.err;
      return true;
    }
    if (result.exitCode != 0)
      return false;
    const std::string dwi = outFolder + "/sim.nii.gz";
    if (!std::filesystem::exists(dwi))
    {
      ADD_FAILURE() << "no DWI written: " << result.Describe();
      return false;
    }
    if (SameValues(values, seedValues))
    {
      EXPECT_TRUE(FileBytes(dwi) == seedDwi) << "the seed's parameters simulate another DWI";
      return false;
    }
    // The grid the file asks for (an axis it does not give keeps its
    // default), and a volume for each gradient of the gradient files.
    const SimulatedGrid grid = ReadGrid(dwi);
    EXPECT_EQ(grid.volumes, seedGrid.volumes);
    const char *const axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
      const auto value = [&](const char *what) -> std::optional<double> {
        const auto found = values ? values->find(std::string("nerosim/image#0/basic#0/") + what + "#0/" + axes[i] + "#0")
                                  : std::map<std::string, std::string>::const_iterator();
        return values && found != values->end() ? Number(found->second) : std::nullopt;
      };
      if (const auto size = value("size"))
      {
        EXPECT_EQ(static_cast<double>(grid.size[i]), *size) << "axis " << axes[i];
      }
      if (const auto spacing = value("spacing"))
      {
        EXPECT_NEAR(grid.spacing[i], static_cast<float>(*spacing), 1e-6 * std::fabs(*spacing)) << "axis " << axes[i];
      }
    }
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
  /** What a MetaImage of 3-D shorts in the file (as the seed) holds, read by
   *  the format's rules: each header line a key, "=" and a value, up to
   *  "ElementDataFile"; the arrays of NDims numbers; the voxels in the file,
   *  as many as DimSize says. A file that breaks a rule the format sets is
   *  refused (a line without a value, an array of another length, an extent
   *  below 1, a data file that does not exist, fewer voxels than declared);
   *  one that leaves the seed's kind of file (another element type, key or
   *  encoding, or values no image can take) is left open. */
  struct MetaImageReference
  {
    enum Verdict
    {
      Refused,
      Read,
      Open
    } verdict = Open;
    std::array<double, 3> size{}, spacing{}, origin{};
    bool placed = false; // the transform is the identity and the orientation RAI: the origin is the offset
    std::vector<short> values;

    explicit MetaImageReference(const std::string &bytes)
    {
      std::map<std::string, std::string> keys;
      std::size_t start = 0, dataStart = std::string::npos;
      while (start < bytes.size() && dataStart == std::string::npos)
      {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
          end = bytes.size();
        const std::string line = Trim(bytes.substr(start, end - start));
        start = end + 1;
        const auto equals = line.find('=');
        if (line.empty())
          return; // open
        if (equals == std::string::npos || Trim(line.substr(equals + 1)).empty())
        {
          verdict = Refused;
          return;
        }
        const std::string key = Trim(line.substr(0, equals));
        if (keys.count(key))
          return; // a key given twice: open
        keys[key] = Trim(line.substr(equals + 1));
        if (key == "ElementDataFile")
          dataStart = std::min(start, bytes.size());
      }
      if (dataStart == std::string::npos)
      {
        verdict = Refused; // no data file named
        return;
      }
      static const std::set<std::string> known{"ObjectType", "NDims", "BinaryData", "BinaryDataByteOrderMSB",
                                               "CompressedData", "TransformMatrix", "Offset", "CenterOfRotation",
                                               "AnatomicalOrientation", "ElementSpacing", "DimSize", "ElementType",
                                               "ElementDataFile"};
      for (const std::string &key : known)
        if (!keys.count(key))
          return; // open
      if (keys.size() != known.size())
        return; // a key of another file: open
      const std::optional<std::vector<double>> dims = Numbers(keys["NDims"]);
      if (!dims || dims->size() != 1 || (*dims)[0] != std::floor((*dims)[0]))
        return;
      const std::map<std::string, std::size_t> lengths{{"TransformMatrix", 9}, {"Offset", 3}, {"CenterOfRotation", 3},
                                                       {"ElementSpacing", 3}, {"DimSize", 3}};
      std::map<std::string, std::vector<double>> arrays;
      for (const auto &[key, length] : lengths)
      {
        std::istringstream tokens(keys[key]);
        std::vector<std::string> words{std::istream_iterator<std::string>(tokens), {}};
        if ((*dims)[0] != 3 || words.size() != length)
        {
          verdict = Refused;
          return;
        }
        const auto numbers = Numbers(keys[key]);
        if (!numbers)
          return; // "nan", "inf": open
        arrays[key] = *numbers;
      }
      long double voxels = 1;
      for (int i = 0; i < 3; ++i)
      {
        const double extent = arrays["DimSize"][i];
        if (extent < 1)
        {
          verdict = Refused;
          return;
        }
        if (extent != std::floor(extent))
          return;
        voxels *= extent;
        size[i] = extent;
        spacing[i] = arrays["ElementSpacing"][i];
        origin[i] = arrays["Offset"][i];
        // Spacings and origins no scan has may be refused: open.
        if (!(spacing[i] >= 1e-6) || spacing[i] > 1e6 || std::fabs(origin[i]) > 1e6)
          return;
      }
      if (keys["ElementDataFile"] != "LOCAL")
      {
        verdict = Refused; // a data file of that name is not there
        return;
      }
      if (keys["ObjectType"] != "Image" || keys["BinaryData"] != "True" || keys["CompressedData"] != "False" ||
          keys["ElementType"] != "MET_SHORT" ||
          (keys["BinaryDataByteOrderMSB"] != "False" && keys["BinaryDataByteOrderMSB"] != "True"))
        return;
      const long double need = 2 * voxels;
      const std::size_t have = bytes.size() - dataStart;
      if (have < need)
      {
        verdict = Refused;
        return;
      }
      if (have > need)
        return;
      const bool msb = keys["BinaryDataByteOrderMSB"] == "True";
      for (std::size_t at = dataStart; at + 1 < bytes.size(); at += 2)
      {
        const auto low = static_cast<unsigned char>(bytes[at + (msb ? 1 : 0)]);
        const auto high = static_cast<unsigned char>(bytes[at + (msb ? 0 : 1)]);
        values.push_back(static_cast<short>(low | (high << 8)));
      }
      // A transform that is no rotation has no one reading (spacing or
      // direction): open.
      const std::vector<double> &m = arrays["TransformMatrix"];
      for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b)
        {
          const long double dot = static_cast<long double>(m[3 * a]) * m[3 * b] +
                                  static_cast<long double>(m[3 * a + 1]) * m[3 * b + 1] +
                                  static_cast<long double>(m[3 * a + 2]) * m[3 * b + 2];
          if (std::fabs(dot - (a == b ? 1 : 0)) > 1e-4L)
            return;
        }
      placed = m == std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1} && keys["AnatomicalOrientation"] == "RAI";
      verdict = Read;
    }

    static std::string Trim(const std::string &s)
    {
      const auto first = s.find_first_not_of(" \t\r"), last = s.find_last_not_of(" \t\r");
      return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    }
  };

  /** An image file read by ITK's reader of its format. */
  itk::Image<double, 3>::Pointer ReadWithItk(const std::string &path, itk::ImageIOBase *io)
  {
    auto reader = itk::ImageFileReader<itk::Image<double, 3>>::New();
    reader->SetImageIO(io);
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }
} // namespace

TEST(SideFileFuzz, MetaImageThroughTheConverter)
{
  TemporaryDirectory folder;
  const std::string seedText = SmallMetaImage();
  const std::string seedImage = folder.File("seed.mha");
  std::ofstream(seedImage, std::ios::binary) << seedText;
  const auto convert = [](const std::string &input, const std::string &output, double seconds) {
    return RunBounded(BuiltProgram("VornFormatConverter"), {"-i", input, "-o", output}, seconds);
  };
  const BoundedRun first = convert(seedImage, folder.File("seed.nrrd"), 300);
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  const double bound = TimeBound(first.seconds);
  const std::string seedOutput = FileBytes(folder.File("seed.nrrd"));
  {
    const MetaImageReference reference(seedText);
    ASSERT_EQ(reference.verdict, MetaImageReference::Read);
    ASSERT_TRUE(reference.placed);
    ASSERT_EQ(reference.values.size(), 48u);
    EXPECT_EQ(reference.values[47], 47 * 7 - 40);
  }
  const std::string image = folder.File("mutant.mha"), output = folder.File("mutant.nrrd");
  ForEachMutant("mha", MetaImageFile("seed.mha", seedText), 60, image, {}, [&](const std::string &text, unsigned int) {
    std::filesystem::remove(output);
    const BoundedRun result = convert(image, output, bound);
    EXPECT_TRUE(result.Ended()) << result.Describe();
    // Blanks the format ignores change nothing of the image read.
    const bool seedImageItself = WithoutHeaderBlanks(text) == WithoutHeaderBlanks(seedText);
    if (result.exitCode == 1)
    {
      ExpectRefusedInOneLine(result, output, image);
      EXPECT_FALSE(seedImageItself) << "the seed's image was refused: " << result.err;
      EXPECT_NE(MetaImageReference(text).verdict, MetaImageReference::Read) << "a sound image was refused: " << result.err;
      return true;
    }
    if (result.exitCode != 0)
      return false;
    EXPECT_TRUE(std::filesystem::exists(output)) << result.Describe();
    if (seedImageItself)
    {
      EXPECT_EQ(FileBytes(output), seedOutput) << "the seed's image read otherwise";
    }
    // What the file holds, read by the format's rules, against what the
    // converter wrote, read by ITK's NRRD reader.
    const MetaImageReference reference(text);
    EXPECT_NE(reference.verdict, MetaImageReference::Refused) << "a file the format refuses was read";
    if (reference.verdict != MetaImageReference::Read)
      return false;
    const auto written = ReadWithItk(output, itk::NrrdImageIO::New());
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(written->GetLargestPossibleRegion().GetSize(i), reference.size[i]) << "axis " << i;
      EXPECT_NEAR(written->GetSpacing()[i], reference.spacing[i], 1e-6 * reference.spacing[i]) << "axis " << i;
      if (reference.placed)
      {
        EXPECT_NEAR(written->GetOrigin()[i], reference.origin[i], 1e-6 * std::max(1.0, std::fabs(reference.origin[i])))
          << "axis " << i;
      }
    }
    const std::size_t voxels = written->GetLargestPossibleRegion().GetNumberOfPixels();
    if (voxels != reference.values.size())
      return false;
    std::size_t differ = 0;
    for (std::size_t v = 0; v < voxels; ++v)
      differ += written->GetBufferPointer()[v] != reference.values[v] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "voxels of another value than the file's";
    return false;
  });
}
