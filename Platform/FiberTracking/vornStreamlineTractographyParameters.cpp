/*
 * Saves the tracking settings to a JSON file, loads them back and works out the angular threshold
 * in effect. Saving and loading walk the same table, which pairs each key with a typed pointer
 * into a record, so a setting added there takes part in both. Both work on a copy of the record:
 * saving because the table needs pointers to non-const fields, loading so that an exception leaves
 * the object untouched. The smallest voxel size is not in the table and keeps its current value
 * through a load.
 */
#include "vornStreamlineTractographyParameters.h"

#include "vornException.h"
#include "vornWriteBesideTarget.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <variant>
#include <vector>


namespace
{
  // Raised version numbers mark files that older readers must refuse.
  const int FileVersion = 1;

  using Params = vorn::StreamlineTractographyParameters;
  using FieldPointer = std::variant<int *, float *, bool *, Params::EndpointConstraints *, Params::MODE *>;

  // One row of the table. The pointer leads into the record the table was built from and is good
  // only while that record lives; its type decides how the text is written and checked.
  struct Field
  {
    const char *key;
    FieldPointer value;
  };

  // Writes max_digits10 (9) significant digits, enough for a float to come back bit for bit: 0.1f
  // becomes 0.100000001, while 0.5f stays 0.5. The classic locale keeps the decimal point a point
  // whatever the user's language.
  std::string FloatText(float value)
  {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(std::numeric_limits<float>::max_digits10);
    out << value;
    return out.str();
  }

  /** The whole text as a number in the "C" locale, or false. */
  template <typename T>
  bool ParseNumber(const std::string &text, T &value)
  {
    // Reading stops at the first character that does not fit, so success alone is not enough: as
    // an int, "1.5" yields 1 and leaves ".5". A failed read may already have overwritten value.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    // The fail test comes first because skipping blanks on a stream already at its end can set the
    // fail bit itself. Trailing blanks are accepted, any other remainder is not.
    return !in.fail() && (in >> std::ws).eof();
  }
} // namespace

// Any negative setting, not just -1, selects the automatic value. A step of 0.5 voxels gives 45
// degrees; a step of 0.1 would give 9 and is raised to 15.
float vorn::StreamlineTractographyParameters::GetEffectiveAngularThresholdDeg() const
{
  if (m_AngularThresholdDeg < 0)
    return std::max(15.0f, 90.0f * m_StepSizeVox);
  return m_AngularThresholdDeg;
}

// The cosine falls as the angle grows, so a wider threshold gives a smaller number: 45 degrees
// gives about 0.707.
float vorn::StreamlineTractographyParameters::GetAngularThresholdDot() const
{
  return static_cast<float>(std::cos(GetEffectiveAngularThresholdDeg() * M_PI / 180.0));
}

// The file's keys, one per field and accessor, in record order. Built inside a
// member so that the private fields can take part.
#define VORN_STP_FIELDS(p)                                                                                           \
  std::vector<Field>                                                                                                 \
  {                                                                                                                  \
    {"SeedsPerVoxel", &p.m_SeedsPerVoxel}, {"TrialsPerSeed", &p.m_TrialsPerSeed},                                    \
      {"MaxNumFibers", &p.m_MaxNumFibers}, {"SeedRadius", &p.m_SeedRadius}, {"NumSeeds", &p.m_NumSeeds},             \
      {"Interactive", &p.m_Interactive}, {"EpConstraints", &p.m_EpConstraints}, {"Mode", &p.m_Mode},                 \
      {"SharpenOdfs", &p.m_SharpenOdfs}, {"Cutoff", &p.m_Cutoff}, {"OdfCutoff", &p.m_OdfCutoff},                     \
      {"MinTractLength", &p.m_MinTractLength}, {"MaxTractLength", &p.m_MaxTractLength}, {"f", &p.m_f},               \
      {"g", &p.m_g}, {"FixSeed", &p.m_FixSeed}, {"StepSizeVox", &p.m_StepSizeVox},                                   \
      {"PeakJitter", &p.m_PeakJitter}, {"SecondOrder", &p.m_SecondOrder}, {"PriorWeight", &p.m_PriorWeight},         \
      {"PriorAsMask", &p.m_PriorAsMask}, {"NewDirectionsFromPrior", &p.m_NewDirectionsFromPrior},                    \
      {"PriorFlipX", &p.m_PriorFlipX}, {"PriorFlipY", &p.m_PriorFlipY}, {"PriorFlipZ", &p.m_PriorFlipZ},             \
      {"NumSamples", &p.m_NumSamples}, {"FrontalSamples", &p.m_FrontalSamples}, {"StopVotes", &p.m_StopVotes},       \
      {"SamplingDistanceVox", &p.m_SamplingDistanceVox}, {"FlipX", &p.m_FlipX}, {"FlipY", &p.m_FlipY},               \
      {"FlipZ", &p.m_FlipZ}, {"Interpolation", &p.m_Interpolation}, {"MaskInterpolation", &p.m_MaskInterpolation},   \
      {"CompressFibers", &p.m_CompressFibers},                                                                       \
      {"Compression", &p.m_Compression}, {"OutputProbMap", &p.m_OutputProbMap},                                      \
      {"AngularThresholdDeg", &p.m_AngularThresholdDeg}, {"LoopCheckDeg", &p.m_LoopCheckDeg},                        \
  }

void vorn::StreamlineTractographyParameters::SaveParameters(const std::string &path) const
{
  Params copy = *this;
  boost::property_tree::ptree tree;
  tree.put("version", std::to_string(FileVersion));
  for (const Field &field : VORN_STP_FIELDS(copy))
  {
    std::string text;
    // The chain tries the types in turn, and the last branch takes MODE for granted: a new type in
    // FieldPointer needs its own branch here and in LoadParameters, or std::get throws. Enums are
    // stored as numbers, so reordering their enumerators changes what existing files mean.
    if (auto i = std::get_if<int *>(&field.value))
      text = std::to_string(**i);
    else if (auto f = std::get_if<float *>(&field.value))
      text = FloatText(**f);
    else if (auto b = std::get_if<bool *>(&field.value))
      text = **b ? "true" : "false";
    else if (auto e = std::get_if<EndpointConstraints *>(&field.value))
      text = std::to_string(static_cast<int>(**e));
    else
      text = std::to_string(static_cast<int>(*std::get<MODE *>(field.value)));
    // A dot in a key would be taken as a path into a nested object, so the keys must stay free of
    // dots.
    tree.put(field.key, text);
  }

  // The whole text is built in memory first, so an error while forming the JSON comes before any
  // file is touched.
  std::ostringstream json;
  json.imbue(std::locale::classic());
  boost::property_tree::write_json(json, tree);
  const std::string text = json.str();

  // Written beside the target and moved into place: a failed write keeps an older file.
  WriteBesideTarget(path, [&](const std::string &staged) {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    // Flushed explicitly so that an error in the last buffered bytes is reported; the stream's
    // destructor would swallow it.
    if (!(out << text) || !out.flush())
      vornThrow() << "Cannot write the tractography parameter file " << path << ": " << std::strerror(errno);
  });
}

void vorn::StreamlineTractographyParameters::LoadParameters(const std::string &path)
{
  std::ifstream in(path);
  if (!in)
    vornThrow() << "Cannot read the tractography parameter file " << path << ": " << std::strerror(errno);

  boost::property_tree::ptree tree;
  try
  {
    boost::property_tree::read_json(in, tree);
  }
  catch (const boost::property_tree::json_parser_error &e)
  {
    vornThrow() << "The tractography parameter file " << path << " is not a valid json file (line " << e.line()
                << "): " << e.message();
  }

  // Ends in an exception, so the checks below need no return after calling it.
  auto bad = [&path](const std::string &key, const std::string &value) {
    vornThrow() << "The tractography parameter file " << path << " holds a bad value for " << key << ": \"" << value
                << "\"";
  };

  // Tested ahead of the fields, so that a file of version 2 is reported as too new and not as
  // holding a bad value. A file without a version is read like a current one.
  if (auto version = tree.get_optional<std::string>("version"))
  {
    int number = 0;
    if (!ParseNumber(*version, number))
      bad("version", *version);
    if (number > FileVersion)
      vornThrow() << "The tractography parameter file " << path << " has version " << number
                  << ", newer than this program reads (" << FileVersion << ")";
  }

  // Filled into a copy so that a bad value changes nothing.
  Params loaded = *this;
  for (const Field &field : VORN_STP_FIELDS(loaded))
  {
    // Read as text whatever its JSON type, so 5 and "5" are equivalent.
    const auto value = tree.get_optional<std::string>(field.key);
    if (!value)
      continue;
    const std::string &text = *value;
    if (auto i = std::get_if<int *>(&field.value))
    {
      // Only the form is checked, not the range: negative numbers have to pass, since -1 stands
      // for no limit in MaxNumFibers.
      if (!ParseNumber(text, **i))
        bad(field.key, text);
    }
    else if (auto f = std::get_if<float *>(&field.value))
    {
      // Text too large for a float, such as 1e50, already fails in the parser; isfinite keeps out
      // infinity and NaN should the stream accept them.
      if (!ParseNumber(text, **f) || !std::isfinite(**f))
        bad(field.key, text);
    }
    else if (auto b = std::get_if<bool *>(&field.value))
    {
      // The match is exact, so "True" or "yes" is refused.
      if (text == "true" || text == "1")
        **b = true;
      else if (text == "false" || text == "0")
        **b = false;
      else
        bad(field.key, text);
    }
    else
    {
      int number = -1;
      const bool isMode = std::holds_alternative<MODE *>(field.value);
      // Checked before the cast so that only declared enumerators get in. The upper bounds are the
      // last enumerators, 1 for Mode and 6 for EpConstraints: a 2 is refused for the first and
      // accepted for the second. An enumerator added at the end has to replace its bound here.
      if (!ParseNumber(text, number) || number < 0 || number > (isMode ? static_cast<int>(PROBABILISTIC) : static_cast<int>(NO_EP_IN_TARGET)))
        bad(field.key, text);
      if (isMode)
        *std::get<MODE *>(field.value) = static_cast<MODE>(number);
      else
        *std::get<EndpointConstraints *>(field.value) = static_cast<EndpointConstraints>(number);
    }
  }
  *this = loaded;
}
