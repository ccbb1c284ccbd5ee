/*
 * Converts the gradients, b-value and measurement frame of a DWI to and from the text and number
 * fields of an NRRD header. The writing side puts numbers into text through one fixed formatter,
 * so keys and values do not depend on the global locale. The parsing side throws on malformed text
 * instead of guessing. An index from a gradient key and a direction from its value form the pairs
 * that OrderGradients checks against the volume count and sorts into a container. The functions
 * keep no state between calls.
 */
#include "vornDiffusionImageNrrdHeader.h"

#include "vornException.h"
#include "vornNrrdHeaderCheck.h"

#include <algorithm>
#include <cctype>

#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
  const std::string GradientPrefix = "DWMRI_gradient_";

  /** Six decimals, at least one character, in the classic locale: "%1f"
   *  without a fixed buffer, so 1e300 cannot overflow anything. */
  std::string Fixed6(double value)
  {
    std::ostringstream stream;
    // Under a global locale with a decimal comma, 0.5 would come out as "0,5" and could not be
    // told from the commas that separate frame entries.
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    // Further digits are rounded away: 0.1234567 is written as 0.123457, so a value read back can
    // differ by up to 5e-7.
    stream.precision(6);
    stream << value;
    return stream.str();
  }

  std::string Shown(const std::string &text) { return vorn::ShownNrrdText(text); }

  // True when no entry is further than 1e-9 from zero. A NaN compares false and would count as
  // zero, so MeasurementFrameFromField tests for finite values first.
  bool Absent(const vorn::MeasurementFrameType &frame)
  {
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        if (std::fabs(frame(r, c)) > 1e-9)
          return false;
    return true;
  }
} // namespace

std::string vorn::DiffusionImageNrrdHeader::GradientKey(unsigned int index)
{
  // Padded with zeros to at least four digits: 12 gives "DWMRI_gradient_0012", while 12345 keeps
  // its five digits.
  std::string number = std::to_string(index);
  if (number.size() < 4)
    number.insert(0, 4 - number.size(), '0');
  return GradientPrefix + number;
}

std::string vorn::DiffusionImageNrrdHeader::FormatGradient(const GradientDirectionType &g)
{
  return Fixed6(g[0]) + " " + Fixed6(g[1]) + " " + Fixed6(g[2]);
}

std::string vorn::DiffusionImageNrrdHeader::FormatBValue(double b)
{
  return Fixed6(b);
}

std::string vorn::DiffusionImageNrrdHeader::FormatMeasurementFrame(const MeasurementFrameType &frame)
{
  std::string text;
  // Each row is one parenthesised triple with a space before it, so the text also begins with a
  // space.
  for (unsigned int r = 0; r < 3; ++r)
    text += " (" + Fixed6(frame(r, 0)) + "," + Fixed6(frame(r, 1)) + "," + Fixed6(frame(r, 2)) + ")";
  return text;
}

bool vorn::DiffusionImageNrrdHeader::IsGradientKey(const std::string &key)
{
  // Looser than ParseGradientIndex: the name may stand anywhere and needs no underscore or number
  // after it. A key such as "DWMRI_gradient" passes here and then throws there.
  return key.find("DWMRI_gradient") != std::string::npos;
}

unsigned int vorn::DiffusionImageNrrdHeader::ParseGradientIndex(const std::string &key)
{
  // The last occurrence counts, so text in front of the prefix is allowed. Without the prefix the
  // digits stay empty and the next check throws.
  const auto at = key.rfind(GradientPrefix);
  const std::string digits = at == std::string::npos ? std::string() : key.substr(at + GradientPrefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    vornThrow() << "gradient key \"" << key << "\" does not end in a volume number";
  // More digits than any volume count could need: refuse rather than wrap.
  if (digits.size() > 9)
    vornThrow() << "gradient key \"" << key << "\": volume number out of range";
  // Nine digits give at most 999999999, which fits an unsigned int. Leading zeros do not mean
  // octal, as stoul reads base 10: "0012" gives 12.
  return static_cast<unsigned int>(std::stoul(digits));
}

vorn::GradientDirectionType vorn::DiffusionImageNrrdHeader::ParseGradient(const std::string &key,
                                                                          const std::string &value)
{
  // Three numbers, each read whole: "0.1H8333" or "0.930.43" is no number.
  std::istringstream words(value);
  std::vector<std::string> numbers;
  for (std::string word; words >> word;)
    numbers.push_back(word);
  if (numbers.size() < 3)
    vornThrow() << "gradient \"" << key << "\" holds fewer than three numbers: \"" << Shown(value) << "\"";
  if (numbers.size() > 3)
    vornThrow() << "gradient \"" << key << "\" holds more than three numbers: \"" << Shown(value) << "\"";
  // The numbers are kept as given: a zero vector is accepted and nothing is normalised.
  GradientDirectionType g;
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (!ParseNrrdNumber(numbers[i], g[i]))
      vornThrow() << "gradient \"" << key << "\" holds \"" << Shown(numbers[i]) << "\", which is no number";
    if (!std::isfinite(g[i]))
      vornThrow() << "gradient \"" << key << "\" holds a value that is not finite: \"" << Shown(value) << "\"";
  }
  return g;
}

float vorn::DiffusionImageNrrdHeader::ParseBValue(const std::string &key, const std::string &value)
{
  double b = 0;
  if (!ParseNrrdNumber(value, b))
    vornThrow() << "\"" << key << "\" holds no number: \"" << Shown(value) << "\"";
  // NaN has to be caught here, since it would pass both range comparisons.
  if (!std::isfinite(b) || b < 0)
    vornThrow() << "\"" << key << "\" is not a finite b-value >= 0: \"" << Shown(value) << "\"";
  // The b-value map keeps b-values as whole numbers of this range.
  if (b > static_cast<double>(std::numeric_limits<unsigned int>::max()))
    vornThrow() << "\"" << key << "\" gives the b-value " << Shown(value) << ", beyond "
                << std::numeric_limits<unsigned int>::max() << " s/mm^2, the largest a DWI holds";
  return static_cast<float>(b);
}

bool vorn::DiffusionImageNrrdHeader::ParseMeasurementFrame(const std::string &key,
                                                           const std::string &value,
                                                           MeasurementFrameType &frame)
{
  std::vector<std::vector<double>> vectors;
  if (!ParseNrrdVectors(value, vectors) || vectors.size() != 3)
    vornThrow() << "\"" << key << "\" is not three triples of numbers: \"" << Shown(value) << "\"";
  for (const auto &vector : vectors)
    if (vector.size() != 3)
      vornThrow() << "\"" << key << "\" holds fewer than nine numbers: \"" << Shown(value) << "\"";
  // False means a frame of zeros, which counts as no frame; malformed text throws instead.
  return MeasurementFrameFromField(vectors, frame);
}

bool vorn::DiffusionImageNrrdHeader::MeasurementFrameFromField(const std::vector<std::vector<double>> &field,
                                                               MeasurementFrameType &frame)
{
  MeasurementFrameType read;
  // Vectors after the third, and numbers after the third in a vector, are ignored here;
  // ParseMeasurementFrame refuses them before calling.
  if (field.size() < 3)
    vornThrow() << "\"measurement frame\" field holds " << field.size() << " vectors where 3 are needed";
  for (unsigned int r = 0; r < 3; ++r)
  {
    if (field[r].size() < 3)
      vornThrow() << "\"measurement frame\" field vector " << r << " holds " << field[r].size()
                  << " numbers where 3 are needed";
    for (unsigned int c = 0; c < 3; ++c)
    {
      if (!std::isfinite(field[r][c]))
        vornThrow() << "\"measurement frame\" field holds a value that is not finite";
      // Vector r of the field becomes row r, the layout MeasurementFrameToField writes.
      read(r, c) = field[r][c];
    }
  }
  // The caller's frame is assigned only after this test, so it keeps its old value on false or on
  // an exception.
  if (Absent(read))
    return false;
  frame = read;
  return true;
}

std::vector<std::vector<double>> vorn::DiffusionImageNrrdHeader::MeasurementFrameToField(
  const MeasurementFrameType &frame)
{
  std::vector<std::vector<double>> field(3, std::vector<double>(3));
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      field[r][c] = frame(r, c);
  return field;
}

vorn::GradientDirectionsContainerType::Pointer vorn::DiffusionImageNrrdHeader::OrderGradients(
  const std::vector<std::pair<unsigned int, GradientDirectionType>> &gradients,
  unsigned int volumes,
  const std::string &fileName)
{
  auto container = GradientDirectionsContainerType::New();
  container->resize(volumes);
  // Tells filled slots from those resize merely made. With 3 volumes and indices 0 and 2, the last
  // loop throws for volume 1.
  std::vector<bool> seen(volumes, false);
  for (const auto &entry : gradients)
  {
    if (entry.first >= volumes)
      vornThrow() << fileName << ": gradient index " << entry.first << " out of range for " << volumes
                  << " volumes";
    if (seen[entry.first])
      vornThrow() << fileName << ": gradient index " << entry.first << " given twice";
    seen[entry.first] = true;
    container->SetElement(entry.first, entry.second);
  }
  for (unsigned int i = 0; i < volumes; ++i)
    if (!seen[i])
      vornThrow() << fileName << ": " << gradients.size() << " gradient keys for " << volumes
                  << " volumes, none for volume " << i;
  return container;
}

vorn::MeasurementFrameType vorn::DiffusionImageNrrdHeader::SpaceToLps(const NrrdHeaderFields &header)
{
  // Diagonal of signs, with 1 for an axis that already agrees with LPS. RAS differs in x and y,
  // LAS in y only.
  MeasurementFrameType flip;
  flip.set_identity();
  std::string space = header.Field("space");
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which is
  // undefined.
  std::transform(space.begin(), space.end(), space.begin(), [](unsigned char c) { return std::tolower(c); });
  if (space == "right-anterior-superior" || space == "ras" || space == "right-anterior-superior-time" ||
      space == "rast")
    flip(0, 0) = flip(1, 1) = -1;
  else if (space == "left-anterior-superior" || space == "las" || space == "left-anterior-superior-time" ||
           space == "last")
    flip(1, 1) = -1;
  // A space not named above, LPS included, leaves the identity and raises no error.
  return flip;
}
