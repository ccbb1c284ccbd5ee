#include "vornDiffusionImageHelperFunctions.h"

#include "vornBValueShells.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornLog.h"
#include "vornNumericTypes.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <itksys/SystemTools.hxx>
#include <vnl/algo/vnl_determinant.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
  using vorn::GradientDirectionsContainerType;
  using vorn::GradientDirectionType;

  // Two directions whose unit vectors have |cos| above this are the same.
  const double SameDirectionCosine = 0.9998;

  // A b-vector shorter than this holds no direction.
  const double MinimumDirectionLength = 0.001;

  /** Whether a b-vector's squared length differs from 1 by more than the
   *  precision FSL files are written with: unit vectors written with two to
   *  six decimals (dcm2niix, FSL, MRtrix3, hand-made tables) stay within
   *  1e-2 of it, the vectors of a table scaled by the b-value lie far off. */
  bool IsNonUnitLength(const GradientDirectionType &g) { return std::fabs(g.squared_magnitude() - 1) > 1e-2; }

  /** The numbers of one FSL text file in file order, and how many each line
   *  holds that holds any. */
  struct FslNumbers
  {
    std::vector<float> values;
    std::vector<std::size_t> perLine;
  };

  /** Reads every number of an FSL side file; line breaks, blanks, tabs and
   *  carriage returns all separate. kind ("bvals" or "bvecs") names the file
   *  in messages. A b-value must be finite and not negative. */
  FslNumbers ReadFslNumbers(const std::string &path, const char *kind, bool bValues)
  {
    if (!itksys::SystemTools::FileExists(path))
      vornThrow() << kind << " file not existing: " << path;
    vorn::IOUtil::RequireRegularFile(path, true);
    std::ifstream file;
    if (!itksys::SystemTools::FileIsDirectory(path))
      file.open(path);
    if (!file.is_open())
      vornThrow() << kind << " file could not be opened: " << path;

    FslNumbers numbers;
    std::string line;
    std::vector<std::string> tokens;
    while (std::getline(file, line))
    {
      boost::split(tokens, line, boost::is_any_of(" \t\r\n"));
      std::size_t onLine = 0;
      for (const std::string &token : tokens)
      {
        if (token.empty())
          continue;
        // The files are written with classic numbers; read them so whatever the
        // global locale ("nan" and "inf" included, a sign allowed).
        const char *first = token.data() + (token[0] == '+' ? 1 : 0);
        const char *last = token.data() + token.size();
        float value = 0;
        const std::from_chars_result parsed = std::from_chars(first, last, value);
        if (parsed.ec != std::errc() || parsed.ptr != last ||
            (bValues && !(std::isfinite(value) && value >= 0)))
          vornThrow() << "Encountered invalid " << kind << " file entry >" << token << "< in " << path;
        numbers.values.push_back(value);
        ++onLine;
      }
      if (onLine > 0)
        numbers.perLine.push_back(onLine);
    }
    if (file.bad())
      vornThrow() << kind << " file could not be opened: " << path;
    return numbers;
  }

  bool AllLinesHold(const std::vector<std::size_t> &perLine, std::size_t count)
  {
    for (std::size_t n : perLine)
      if (n != count)
        return false;
    return true;
  }

  /** g / |g|, the zero vector staying zero. */
  GradientDirectionType Unit(const GradientDirectionType &g)
  {
    const double length = g.magnitude();
    return length > 0 ? GradientDirectionType(g / length) : g;
  }

  /** Bounds-checked, so that a b-value map of another image fails cleanly. */
  const GradientDirectionType &At(const GradientDirectionsContainerType *directions, unsigned int index)
  {
    return directions->CastToSTLConstContainer().at(index);
  }

  /** The index lists of the shells, in ascending b-value, without the b = 0
   *  shell when there are others. */
  std::vector<const std::vector<unsigned int> *> WeightedShells(const vorn::BValueMapType &bValueMap)
  {
    std::vector<const std::vector<unsigned int> *> shells;
    auto it = bValueMap.begin();
    if (it != bValueMap.end() && it->first == 0 && bValueMap.size() > 1)
      ++it;
    for (; it != bValueMap.end(); ++it)
      shells.push_back(&it->second);
    return shells;
  }

  /** Walks the shells' indices (each shell from its last index to its first)
   *  and keeps those whose orientation is not yet among the kept ones. Gives
   *  the kept indices and their unit directions. */
  void CollectUniqueDirections(const vorn::BValueMapType &bValueMap,
                               const GradientDirectionsContainerType *directions,
                               std::vector<unsigned int> &indices,
                               std::vector<GradientDirectionType> &units)
  {
    for (const std::vector<unsigned int> *shell : WeightedShells(bValueMap))
    {
      for (auto it = shell->rbegin(); it != shell->rend(); ++it)
      {
        const GradientDirectionType candidate = Unit(At(directions, *it));
        bool known = false;
        for (const GradientDirectionType &kept : units)
          if (std::fabs(dot_product(kept, candidate)) > SameDirectionCosine)
          {
            known = true;
            break;
          }
        if (!known)
        {
          indices.push_back(*it);
          units.push_back(candidate);
        }
      }
    }
  }
} // namespace

vorn::GradientDirectionsContainerType::Pointer vorn::gradients::ReadBvalsBvecs(std::string bvalsPath,
                                                                                std::string bvecsPath,
                                                                                double &referenceBValue,
                                                                                std::size_t volumes)
{
  const FslNumbers bvecs = ReadFslNumbers(bvecsPath, "bvecs", false);
  referenceBValue = -1;
  const FslNumbers bvals = ReadFslNumbers(bvalsPath, "bvals", true);
  for (float b : bvals.values)
    if (b > referenceBValue)
      referenceBValue = b;

  const std::size_t n = bvals.values.size();
  if (bvecs.values.size() != 3 * n && volumes > 0 && bvecs.values.size() == 3 * volumes)
    vornThrow() << "bvals file " << bvalsPath << " holds " << n << " b-values for " << volumes
                << " volumes (the bvecs file holds " << volumes << " directions)";
  if (bvecs.values.size() != 3 * n)
    vornThrow() << "bvecs file " << bvecsPath << " holds " << bvecs.values.size() << " values where 3 x " << n
                << " = " << 3 * n << " are expected";

  // Three rows of N numbers are x, y and z; N lines of three numbers are one
  // direction each. Three rows win when both fit; any other layout is a
  // wrapped set of rows.
  const bool rows = bvecs.perLine.size() == 3 && AllLinesHold(bvecs.perLine, n);
  const bool perVolume = !rows && bvecs.perLine.size() == n && AllLinesHold(bvecs.perLine, 3);
  const std::vector<float> &d = bvecs.values;

  // The vectors of the weighted volumes (b above the baseline threshold);
  // baselines keep the zero vector whatever their b-vector holds (often
  // "nan" or an arbitrary unit vector).
  std::vector<GradientDirectionType> raw(n, GradientDirectionType(0.0));
  std::size_t weighted = 0;
  std::size_t nonUnit = 0; // zero vectors included
  bool scaled = false;
  for (std::size_t i = 0; i < n; ++i)
  {
    const double b = bvals.values[i];
    if (!(b > 0))
      continue;
    GradientDirectionType &g = raw[i];
    if (perVolume)
      g = GradientDirectionType(d[3 * i], d[3 * i + 1], d[3 * i + 2]);
    else
      g = GradientDirectionType(d[i], d[n + i], d[2 * n + i]);
    if (!(std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2])))
      vornThrow() << "bvecs file " << bvecsPath << " holds a direction that is not finite for volume " << i
                  << " with b-value " << b;
    if (IsBaselineBValue(b))
      continue;
    ++weighted;
    if (IsNonUnitLength(g))
    {
      ++nonUnit;
      scaled = scaled || g.magnitude() >= MinimumDirectionLength;
    }
  }

  // A table whose weighted vectors are not of unit length is one whose
  // lengths carry the b-value (DSI exports write every weighted b-value as
  // bmax and |g|^2 = b / bmax): each weighted volume is at b x |g|^2, a zero
  // vector a baseline. Normalising such vectors would fit every volume at
  // bmax without a word. A lone zero vector among unit ones is no such
  // table (it is refused below).
  std::vector<double> bValue(bvals.values.begin(), bvals.values.end());
  if (scaled)
  {
    referenceBValue = -1;
    for (std::size_t i = 0; i < n; ++i)
    {
      if (!IsBaselineBValue(bValue[i]))
      {
        bValue[i] *= raw[i].squared_magnitude();
        if (raw[i].magnitude() < MinimumDirectionLength)
        {
          raw[i].fill(0.0);
          bValue[i] = 0;
        }
      }
      referenceBValue = std::max(referenceBValue, bValue[i]);
    }
  }

  auto result = GradientDirectionsContainerType::New();
  result->CastToSTLContainer().reserve(n);
  double lowest = std::numeric_limits<double>::infinity(), highest = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    const double b = bValue[i];
    GradientDirectionType g = raw[i];
    if (b > 0)
    {
      if (g.magnitude() < MinimumDirectionLength)
      {
        // A weighted volume without a direction cannot be fitted; a made-up
        // one would give wrong tensors without a word. Baselines stored at a
        // small b-value (b = 5 with a zero vector) count as b = 0.
        if (!IsBaselineBValue(b))
          vornThrow() << "bvecs file " << bvecsPath << " gives volume " << i << " (b-value " << b
                      << ") the direction (" << g[0] << " " << g[1] << " " << g[2]
                      << "): a diffusion-weighted volume needs a gradient direction";
        g = GradientDirectionType(1, 0, 0);
      }
      if (referenceBValue > 0)
        g = g.normalize() * std::sqrt(b / referenceBValue);
      if (!IsBaselineBValue(b))
      {
        lowest = std::min(lowest, b);
        highest = std::max(highest, b);
      }
    }
    result->push_back(g);
  }
  if (scaled)
  {
    std::ostringstream range;
    range.imbue(std::locale::classic());
    if (lowest <= highest)
      range << "b-values " << std::lround(lowest) << " to " << std::lround(highest) << " s/mm^2; ";
    VORN_WARN << bvecsPath << ": the gradient vectors of " << nonUnit << " of " << weighted
              << " diffusion-weighted volumes are not of unit length, so their length encodes the b-value: each "
                 "volume is read at the b-value of "
              << bvalsPath << " times its vector's squared length (" << range.str() << "a zero vector is a baseline)";
  }
  CheckDirections(result, referenceBValue, bvecsPath);
  return result;
}

void vorn::gradients::CheckDirections(const GradientDirectionsContainerType *directions,
                                      double referenceBValue,
                                      const std::string &fileName)
{
  if (directions == nullptr)
    return;
  const auto &list = directions->CastToSTLConstContainer();
  for (std::size_t i = 0; i < list.size(); ++i)
  {
    const GradientDirectionType &g = list[i];
    const double squared = g.squared_magnitude();
    if (!std::isfinite(squared))
      vornThrow() << fileName << ": the gradient direction of volume " << i << " (" << g[0] << " " << g[1] << " "
                  << g[2] << ") is too long to compute with: its squared length is not finite";
    // Such a direction is no b = 0 volume to one test and a weighted one to
    // another (its length is 0, the sum of its components is not).
    if (squared == 0 && (g[0] != 0 || g[1] != 0 || g[2] != 0))
      vornThrow() << fileName << ": the gradient direction of volume " << i << " (" << g[0] << " " << g[1] << " "
                  << g[2] << ") is too short to compute with: its squared length underflows to 0";
    const double b = referenceBValue * squared;
    // The b-value map keeps b-values as whole numbers of unsigned int's range.
    if (referenceBValue > 0 && !(std::isfinite(b) && b <= std::numeric_limits<unsigned int>::max()))
      vornThrow() << fileName << ": the b-value of volume " << i << " (reference b-value " << referenceBValue
                  << " x squared gradient length " << squared << " = " << b << ") is beyond "
                  << std::numeric_limits<unsigned int>::max() << " s/mm^2, the largest a DWI holds";
  }
}

void vorn::gradients::WriteBvalsBvecs(std::string bvalsPath,
                                      std::string bvecsPath,
                                      const GradientDirectionsContainerType *directions,
                                      double referenceBValue)
{
  // The text is composed first, so that a file is only touched once there is
  // something complete to write. The files are a format: no locale grouping
  // or decimal comma.
  std::ostringstream bvals;
  std::ostringstream bvecs;
  bvals.imbue(std::locale::classic());
  bvecs.imbue(std::locale::classic());
  const auto &list = directions->CastToSTLConstContainer();
  for (const GradientDirectionType &g : list)
  {
    const double length = g.magnitude();
    bvals << std::round(referenceBValue * length * length) << " ";
  }
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    for (const GradientDirectionType &g : list)
      bvecs << Unit(g)[axis] << " ";
    bvecs << "\n";
  }

  std::vector<std::string> written;
  auto write = [&written](const std::string &path, const char *kind, const std::string &text) {
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (file.is_open())
    {
      written.push_back(path);
      file << text;
      file.flush();
    }
    if (!file.is_open() || !file.good())
    {
      for (const std::string &done : written)
        std::remove(done.c_str());
      vornThrow() << kind << " file could not be written: " << path;
    }
  };
  write(bvalsPath, "bvals", bvals.str());
  write(bvecsPath, "bvecs", bvecs.str());
}

std::vector<unsigned int> vorn::gradients::GetAllUniqueDirections(const BValueMapType &bValueMap,
                                                                  const GradientDirectionsContainerType *directions)
{
  std::vector<unsigned int> indices;
  std::vector<GradientDirectionType> units;
  CollectUniqueDirections(bValueMap, directions, indices, units);
  return indices;
}

vorn::GradientDirectionsContainerType::Pointer vorn::gradients::CreateNormalizedUniqueGradientDirectionContainer(
  const BValueMapType &bValueMap, const GradientDirectionsContainerType *directions)
{
  std::vector<unsigned int> indices;
  std::vector<GradientDirectionType> units;
  CollectUniqueDirections(bValueMap, directions, indices, units);

  auto result = GradientDirectionsContainerType::New();
  if (!bValueMap.empty() && bValueMap.begin()->first == 0 && bValueMap.size() > 1)
    result->push_back(GradientDirectionType(0.0));
  for (const GradientDirectionType &u : units)
    result->push_back(u);
  return result;
}

bool vorn::gradients::CheckForDifferingShellDirections(const BValueMapType &bValueMap,
                                                       const GradientDirectionsContainerType *directions)
{
  const auto shells = WeightedShells(bValueMap);
  for (std::size_t a = 0; a < shells.size(); ++a)
    for (std::size_t b = a + 1; b < shells.size(); ++b)
    {
      const std::vector<unsigned int> &A = *shells[a];
      const std::vector<unsigned int> &B = *shells[b];
      if (A.size() != B.size())
        return true;
      for (std::size_t i = 0; i < A.size(); ++i)
      {
        const double cosine = std::fabs(dot_product(Unit(At(directions, A[i])), Unit(At(directions, B[i]))));
        if (cosine <= SameDirectionCosine) // NaN compares false: counts as the same
          return true;
      }
    }
  return false;
}

vnl_matrix<double> vorn::gradients::ComputeSphericalFromCartesian(const std::vector<unsigned int> &indices,
                                                                  const GradientDirectionsContainerType *directions)
{
  vnl_matrix<double> result(3, static_cast<unsigned int>(indices.size()), 0.0);
  for (unsigned int i = 0; i < indices.size(); ++i)
  {
    const GradientDirectionType u = Unit(At(directions, indices[i]));
    double spherical[3];
    Cart2Sph(u[0], u[1], u[2], spherical);
    result.set_column(i, spherical);
  }
  return result;
}

void vorn::gradients::Cart2Sph(double x, double y, double z, double *out)
{
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r < vorn::eps) // too short to have a direction
  {
    out[0] = M_PI / 2;
    out[1] = M_PI / 2;
    out[2] = r;
    return;
  }
  out[0] = std::atan2(y, x);
  out[1] = std::acos(z / r);
  out[2] = r;
}

vnl_vector_fixed<double, 3> vorn::gradients::Sph2Cart(const double &theta, const double &phi, const double &radius)
{
  return vnl_vector_fixed<double, 3>(std::sin(theta) * radius * std::cos(phi),
                                     std::sin(theta) * radius * std::sin(phi),
                                     std::cos(theta) * radius);
}

vorn::MeasurementFrameType vorn::gradients::FslAxesFlip(const MeasurementFrameType &direction)
{
  MeasurementFrameType flip;
  flip.set_identity();
  if (vnl_determinant(direction.as_ref()) > 0)
    flip(0, 0) = -1;
  return flip;
}
