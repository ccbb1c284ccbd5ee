/*
 * Parses the text in one pass: a header line announces how many values follow, and the lines after
 * it are consumed while that count is open. The b-values and gradient numbers are gathered in two
 * flat lists, in whichever order they come. Once the text ends, the lists are matched by index and
 * each vector is scaled by its b-value relative to the largest one.
 */
#include "vornBrukerMethodFile.h"

#include "vornException.h"
#include "vornLog.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <cmath>
#include <istream>
#include <string>
#include <vector>

namespace
{
  // With merge, a run of separators counts as one; without it, neighbouring separators yield empty
  // tokens, which the callers skip. Text that starts with a separator gives an empty first token
  // either way.
  std::vector<std::string> Split(const std::string &text, const char *separators, bool merge)
  {
    std::vector<std::string> parts;
    boost::split(parts,
                 text,
                 boost::is_any_of(separators),
                 merge ? boost::token_compress_on : boost::token_compress_off);
    return parts;
  }

  // The first non-empty token decides: "( 30, 3 )" gives 30. Negative counts and text without a
  // token give 0, so no list is opened.
  int FirstCount(const std::string &text, const char *separators)
  {
    for (const std::string &token : Split(text, separators, true))
      if (!token.empty())
      {
        try
        {
          const int count = boost::lexical_cast<int>(token);
          return count > 0 ? count : 0;
        }
        catch (const boost::bad_lexical_cast &)
        {
          vornThrow() << "method file: count \"" << token << "\" is not a number";
        }
      }
    return 0;
  }

  double Number(const std::string &token)
  {
    double value = 0;
    try
    {
      value = boost::lexical_cast<double>(token);
    }
    catch (const boost::bad_lexical_cast &)
    {
      vornThrow() << "method file: \"" << token << "\" is not a number";
    }
    // The cast accepts "nan" and "inf", which would otherwise spread into the scaling.
    if (!std::isfinite(value))
      vornThrow() << "method file: \"" << token << "\" is not a finite number";
    return value;
  }
} // namespace

vorn::GradientDirectionsContainerType::Pointer vorn::BrukerMethodFile::Parse(std::istream &text,
                                                                             double &referenceBValue)
{
  int pendingGradients = 0;
  int pendingBValues = 0;
  unsigned long gradientValues = 0;
  std::vector<double> gradientNumbers;
  std::vector<double> bValues;
  // Below every accepted b-value, so that even a first value of 0 replaces it.
  double bMax = -1;

  std::string line;
  while (std::getline(text, line))
  {
    // Empty tokens are kept here, so a line with a second "=" has three parts and is not taken for
    // a header.
    const std::vector<std::string> parts = Split(line, "=", false);
    if (parts.size() == 2 && parts[0] == "##$PVM_DwEffBval")
    {
      pendingBValues = FirstCount(parts[1], "( )");
      VORN_INFO << "Found " << pendingBValues << " b-values";
      continue;
    }
    if (parts.size() == 2 && parts[0] == "##$PVM_DwGradVec")
    {
      pendingGradients = FirstCount(parts[1], "( ,)");
      VORN_INFO << "Found " << pendingGradients << " gradients";
      continue;
    }
    // A line is consumed whole by whichever list is still open.
    if (pendingGradients > 0)
      for (const std::string &token : Split(line, " ", false))
        if (!token.empty())
        {
          gradientNumbers.push_back(Number(token));
          // A gradient is complete after three numbers, wherever the lines break.
          if (++gradientValues % 3 == 0)
            --pendingGradients;
        }
    if (pendingBValues > 0)
      for (const std::string &token : Split(line, " ", false))
        if (!token.empty())
        {
          const double b = Number(token);
          if (b < 0)
            vornThrow() << "method file: negative b-value " << token;
          bValues.push_back(b);
          if (b > bMax)
            bMax = b;
          --pendingBValues;
        }
  }

  // Surplus or absent values show up here: 7 b-values need exactly 21 gradient numbers.
  if (bValues.empty() || 3 * bValues.size() != gradientNumbers.size())
    vornThrow() << "No valid gradient information found.";

  auto directions = GradientDirectionsContainerType::New();
  for (std::size_t i = 0; i < bValues.size(); ++i)
  {
    GradientDirectionType g(gradientNumbers[3 * i], gradientNumbers[3 * i + 1], gradientNumbers[3 * i + 2]);
    // With bMax 1000, a b-value of 250 gives the length sqrt(0.25) = 0.5. A zero vector cannot be
    // normalized and stays zero; if all b-values are 0, the vectors keep their length.
    if (bMax > 0 && g.magnitude() > 0)
    {
      g.normalize();
      g *= std::sqrt(bValues[i] / bMax);
    }
    directions->InsertElement(static_cast<unsigned int>(i), g);
  }
  referenceBValue = bMax;
  return directions;
}
