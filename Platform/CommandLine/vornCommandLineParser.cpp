/*
 * Turns an app's argument list into a map of typed values, following the options the app has
 * declared. addArgument fills m_Options; parseArguments then looks up each token with Find,
 * converts its value, and finishes with the checks for required options and files. A failed parse
 * prints one message to std::cerr and returns an empty map with *ok false. A help request returns
 * the same but sets m_HelpShown, which exitCode uses to tell the two apart. Options store bare
 * names and prefixes are applied at each lookup, so prefixes must be set before parsing but may be
 * set after the declarations.
 */
#include "vornCommandLineParser.h"

#include "vornCommandLineFiles.h"
#include "vornProcessThreads.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
  // std::from_chars never consults the locale, and the whole token must be
  // the number: "12x" and "2.5" are no ints, "0,5" is no float.
  bool ToInt(const std::string &text, int &value)
  {
    // from_chars also refuses a leading "+" or blank, and a number beyond the range of int gives
    // an error code, not a wrapped value.
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
  }

  bool ToFloat(const std::string &text, float &value)
  {
    // The general format takes both "0.001" and "1e-3". "inf" is accepted, while "nan" parses but
    // is refused by the last test.
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && !std::isnan(value);
  }

  const char *TypeName(vornCommandLineParser::Type type)
  {
    switch (type)
    {
      case vornCommandLineParser::String:
        return "string";
      case vornCommandLineParser::Bool:
        return "bool";
      case vornCommandLineParser::StringList:
        return "string list";
      case vornCommandLineParser::Int:
        return "int";
      case vornCommandLineParser::Float:
        return "float";
    }
    return "?";
  }

  bool StartsWith(const std::string &text, const std::string &prefix)
  {
    // The text must be longer than the prefix, so with the prefix "-" a lone "-" is a plain value,
    // and callers may read the character after the prefix. An empty prefix matches nothing;
    // otherwise every token would look like an option.
    return !prefix.empty() && text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
  }

  /** Names as typed are compared without case and with "-" for "_": the
   *  commonest slips ("--seed-image", "--shorder") cost nothing. */
  std::string Folded(const std::string &name)
  {
    std::string folded;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be.
    for (const char c : name)
      folded += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
  }

  /** Edits (insertions, deletions, substitutions, swaps of neighbours)
   *  between two names. */
  std::size_t EditDistance(const std::string &a, const std::string &b)
  {
    // d[i][j] holds the distance between the first i characters of a and the first j of b. The
    // first row and column are the cost of building a name from nothing.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
      d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
      d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
      for (std::size_t j = 1; j <= b.size(); ++j)
      {
        d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // Swapped neighbours cost one edit instead of two substitutions: "haed" is 1 away from
        // "head".
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[a.size()][b.size()];
  }
} // namespace

// Every app constructs its parser first: its thread pools are sized here,
// before any filter exists, by the CPU set it was started on.
vornCommandLineParser::vornCommandLineParser()
{
  vorn::ConfigureProcessThreads();
}

void vornCommandLineParser::setTitle(const std::string &title)
{
  m_Title = title;
}

void vornCommandLineParser::setCategory(const std::string &category)
{
  m_Category = category;
}

void vornCommandLineParser::setDescription(const std::string &description)
{
  m_Description = description;
}

void vornCommandLineParser::setContributor(const std::string &contributor)
{
  m_Contributor = contributor;
}

void vornCommandLineParser::setArgumentPrefix(const std::string &longPrefix, const std::string &shortPrefix)
{
  // The long prefix is tried first everywhere. If it also began the short spellings, Find would
  // stop at the long names and never reach the short ones.
  m_LongPrefix = longPrefix;
  m_ShortPrefix = shortPrefix;
}

void vornCommandLineParser::beginGroup(const std::string &title)
{
  // The title applies to options added from now on, until the next beginGroup or endGroup.
  m_Group = title;
}

void vornCommandLineParser::endGroup()
{
  m_Group.clear();
}

void vornCommandLineParser::addArgument(const std::string &longName,
                                        const std::string &shortName,
                                        Type type,
                                        const std::string &label,
                                        const std::string &help,
                                        const us::Any &defaultValue,
                                        bool optional,
                                        bool ignoreRest,
                                        bool deprecated,
                                        Channel channel)
{
  if (longName.empty() && shortName.empty())
    throw std::invalid_argument("An option needs a long or a short name");
  // This relies on String and Float being the first and last enumerators of Type.
  if (type < String || type > Float)
    throw std::invalid_argument("Option " + (longName.empty() ? shortName : longName) + " has an unknown type");
  // The third comparison keeps keys distinct across long and short names. Parsed values are stored
  // by Key(), so a shared key would let one option overwrite the other.
  for (const Option &other : m_Options)
    if ((!longName.empty() && other.longName == longName) || (!shortName.empty() && other.shortName == shortName) ||
        other.Key() == (longName.empty() ? shortName : longName))
      throw std::invalid_argument("Option " + (longName.empty() ? shortName : longName) + " is declared twice");
  m_Options.push_back(
    Option{longName, shortName, type, label, help, defaultValue, optional, ignoreRest, deprecated, channel, m_Group, false});
}

const vornCommandLineParser::Option *vornCommandLineParser::Find(const std::string &token) const
{
  // The long prefix first: with "--" and "-", "--x" is the long name "x".
  if (StartsWith(token, m_LongPrefix))
  {
    const std::string name = token.substr(m_LongPrefix.size());
    for (const Option &option : m_Options)
      if (!option.longName.empty() && option.longName == name)
        return &option;
    // A token with the long prefix is not retried as a short one: with "--" and "-", "--x" would
    // otherwise be looked up as the short name "-x".
    return nullptr;
  }
  if (StartsWith(token, m_ShortPrefix))
  {
    const std::string name = token.substr(m_ShortPrefix.size());
    for (const Option &option : m_Options)
      if (!option.shortName.empty() && option.shortName == name)
        return &option;
  }
  return nullptr;
}

std::string vornCommandLineParser::Suggestion(const std::string &token) const
{
  // The name without whichever prefix it was typed with: "-shOrder" finds "--shOrder".
  std::string name = token;
  // The long prefix must go first and end the loop, or "--x" would lose only one dash and keep the
  // other in the name.
  for (const std::string &prefix : {m_LongPrefix, m_ShortPrefix})
    if (StartsWith(name, prefix))
    {
      name = name.substr(prefix.size());
      break;
    }
  const std::string typed = Folded(name);

  // Near enough: a third of the name may be mistyped, and never all of it
  // ("-s" is not taken for "-i").
  std::string best;
  // The start value is one above the largest distance allowed, as the test below is strict. Eight
  // typed characters give 8 / 3 = 2, so bestDistance starts at 3 and up to two edits pass; names
  // of up to five characters may have one.
  std::size_t bestDistance = std::max<std::size_t>(1, typed.size() / 3) + 1;
  for (const Option &option : m_Options)
    for (const bool isLong : {true, false})
    {
      const std::string &candidate = isLong ? option.longName : option.shortName;
      if (candidate.empty())
        continue;
      const std::size_t distance = EditDistance(typed, Folded(candidate));
      // On a tie the option declared first wins. A distance of 0 is possible too, when only case,
      // dashes or the prefix differ.
      if (distance < bestDistance && distance < std::min(typed.size(), candidate.size()))
      {
        bestDistance = distance;
        best = (isLong ? m_LongPrefix : m_ShortPrefix) + candidate;
      }
    }
  return best;
}

bool vornCommandLineParser::CheckFiles(const std::map<std::string, us::Any> &parsed) const
{
  // Yields the paths given for an option: one for a String, several for a StringList, none if the
  // option was not given or holds another type.
  auto values = [&parsed](const Option &option) {
    std::vector<std::string> paths;
    const auto it = parsed.find(option.Key());
    if (it == parsed.end())
      return paths;
    if (const auto *text = us::any_cast<std::string>(&it->second))
      paths.push_back(*text);
    else if (const auto *list = us::any_cast<std::vector<std::string>>(&it->second))
      paths = *list;
    return paths;
  };

  // All inputs are gathered before any output is checked, because an output may be declared ahead
  // of the input it would replace.
  std::vector<std::string> inputs;
  for (const Option &option : m_Options)
    if (option.channel == Input)
      for (const std::string &path : values(option))
        inputs.push_back(path);
  for (const Option &option : m_Options)
    if (option.channel == Output)
      for (const std::string &path : values(option))
      {
        const std::string problem = vorn::OutputProblem(path, inputs);
        if (!problem.empty())
        {
          std::cerr << problem << " (option " << Spelling(option) << ")" << std::endl;
          return false;
        }
      }
  return true;
}

bool vornCommandLineParser::IsHelpRequest(const std::string &token) const
{
  // An app that declares "help" or "h" itself handles them.
  auto declared = [this](bool isLong, const std::string &name) {
    for (const Option &option : m_Options)
      if ((isLong ? option.longName : option.shortName) == name)
        return true;
    return false;
  };
  // Each spelling is released separately: an app that declares only the short name "h" still gets
  // the built-in answer to the long form.
  return (token == m_LongPrefix + "help" && !declared(true, "help")) ||
         (token == m_ShortPrefix + "h" && !declared(false, "h"));
}

bool vornCommandLineParser::LooksLikeOption(const std::string &token) const
{
  // A prefix and then no digit or point: "-90" and "-.5" are values.
  for (const std::string &prefix : {m_LongPrefix, m_ShortPrefix})
    if (StartsWith(token, prefix))
    {
      // StartsWith guarantees a character after the prefix, so this index is in range.
      const unsigned char next = static_cast<unsigned char>(token[prefix.size()]);
      return !std::isdigit(next) && next != '.';
    }
  return false;
}

std::string vornCommandLineParser::Spelling(const Option &option) const
{
  return option.longName.empty() ? m_ShortPrefix + option.shortName : m_LongPrefix + option.longName;
}

std::map<std::string, us::Any> vornCommandLineParser::parseArguments(int argc, char **argv, bool *ok)
{
  std::vector<std::string> arguments;
  // A null entry becomes an empty token, so the others keep their positions.
  for (int i = 0; i < argc && argv; ++i)
    arguments.emplace_back(argv[i] ? argv[i] : "");
  return parseArguments(arguments, ok);
}

std::map<std::string, us::Any> vornCommandLineParser::parseArguments(const std::vector<std::string> &arguments,
                                                                     bool *ok)
{
  // Set to false first so that every early return reports failure; only the last step sets it to
  // true.
  if (ok)
    *ok = false;
  // Reset so that a parser used again does not report success from an earlier help request.
  m_HelpShown = false;
  // Drops the program name. The test for an empty list keeps begin() + 1 from passing the end.
  const std::vector<std::string> tokens(arguments.empty() ? arguments.begin() : arguments.begin() + 1,
                                        arguments.end());

  // Help is searched for in all tokens before any parsing, so it is shown even when other
  // arguments are wrong or required ones are missing.
  for (const std::string &token : tokens)
    if (IsHelpRequest(token))
    {
      std::cout << helpText() << std::flush;
      m_HelpShown = true;
      return {};
    }

  auto fail = [](const std::string &message) {
    std::cerr << message << std::endl;
    return std::map<std::string, us::Any>();
  };
  const std::string seeHelp = " (see " + m_LongPrefix + "help)";

  std::map<std::string, us::Any> parsed;
  const Option *previous = nullptr; // the option the last tokens belonged to
  for (std::size_t i = 0; i < tokens.size(); ++i)
  {
    const Option *option = Find(tokens[i]);
    if (!option)
    {
      if (!LooksLikeOption(tokens[i]))
      {
        // A value no option takes, such as a second file after a single-file option.
        std::string owner;
        // A StringList is never the owner here: it stops only at tokens that look like options or
        // are declared ones, and neither kind reaches this branch as a stray value.
        if (previous)
          owner = previous->type == Bool ? ": " + Spelling(*previous) + " takes no value"
                                         : ": " + Spelling(*previous) + " takes one value";
        return fail("Unexpected argument \"" + tokens[i] + "\"" + owner + seeHelp);
      }
      const std::string suggestion = Suggestion(tokens[i]);
      return fail("Unknown option " + tokens[i] +
                  (suggestion.empty() ? seeHelp : " (did you mean " + suggestion + "?)"));
    }

    const std::string name = Spelling(*option);
    if (option->type == Bool)
    {
      // A flag is true by its presence and has no entry when absent. Defaults are not filled in
      // for any type; the map holds only what was given.
      parsed[option->Key()] = true;
    }
    else if (option->type == StringList)
    {
      std::vector<std::string> values;
      // An undeclared name also ends the list, so a mistyped option is reported instead of taken
      // as a value. "a b -90 --out" yields a, b and -90. The Find test is still needed for a
      // declared name that starts with a digit. With ignoreRest everything up to the end is taken.
      while (i + 1 < tokens.size() &&
             (option->ignoreRest || (!LooksLikeOption(tokens[i + 1]) && !Find(tokens[i + 1]))))
        values.push_back(tokens[++i]);
      if (values.empty())
        return fail("Option " + name + " expects one or more values");
      // A repeated option replaces its earlier values; lists are not joined.
      parsed[option->Key()] = values;
    }
    else
    {
      // Only declared options are refused as a value, unlike in a list. A text such as "-inf" or a
      // file name starting with a dash can therefore be given to a single-value option.
      if (i + 1 >= tokens.size() || Find(tokens[i + 1]))
        return fail("Option " + name + " expects a value");
      const std::string &text = tokens[++i];
      if (option->type == String)
      {
        parsed[option->Key()] = text;
      }
      else if (option->type == Int)
      {
        int value = 0;
        if (!ToInt(text, value))
          return fail("Option " + name + " expects an integer, not \"" + text + "\"");
        parsed[option->Key()] = value;
      }
      else
      {
        float value = 0;
        if (!ToFloat(text, value))
          return fail("Option " + name + " expects a number, not \"" + text + "\"");
        parsed[option->Key()] = value;
      }
    }
    // A list has already taken all tokens by now; for other types the remaining ones are left
    // unread and cause no error.
    if (option->ignoreRest)
      break;
    previous = option;
  }

  // Runs after the loop because options may come in any order.
  for (const Option &option : m_Options)
    if (!option.optional && parsed.find(option.Key()) == parsed.end())
      return fail("Missing required option " + Spelling(option) + (option.label.empty() ? "" : " (" + option.label + ")"));

  // The disk is consulted only once the arguments themselves are complete. CheckFiles has already
  // printed the reason, so fail is not used.
  if (!CheckFiles(parsed))
    return {};

  if (ok)
    *ok = true;
  return parsed;
}

int vornCommandLineParser::exitCode() const
{
  // Meant for a parse that left *ok false: after a successful one m_HelpShown is false as well,
  // and this returns EXIT_FAILURE.
  return m_HelpShown ? EXIT_SUCCESS : EXIT_FAILURE;
}

void vornCommandLineParser::retireArgument(const std::string &key)
{
  for (Option &option : m_Options)
    if (option.Key() == key)
    {
      // Retiring only hides the option from helpText. It is still found, parsed and, if not
      // optional, still required.
      option.retired = true;
      return;
    }
  throw std::invalid_argument("Option " + key + " is not declared");
}

std::string vornCommandLineParser::helpText() const
{
  std::ostringstream text;
  if (!m_Title.empty())
    text << m_Title << "\n";
  if (!m_Description.empty())
    text << m_Description << "\n";
  // The contributor is kept for listings of the apps, not shown to users.
  if (!m_Category.empty())
    text << "Category: " << m_Category << "\n";

  // Null until the first heading, so that even an empty group title prints "Options:" once. A
  // heading appears whenever the group changes, so options of one group must be declared together
  // to share it.
  const std::string *group = nullptr;
  for (const Option &option : m_Options)
  {
    // Skipped before the heading is written, so a group with only retired options leaves no empty
    // section.
    if (option.retired)
      continue;
    if (!group || *group != option.group)
    {
      group = &option.group;
      text << "\n" << (group->empty() ? std::string("Options:") : *group) << "\n";
    }
    text << "  ";
    if (!option.shortName.empty())
      text << m_ShortPrefix << option.shortName << (option.longName.empty() ? "" : ", ");
    if (!option.longName.empty())
      text << m_LongPrefix << option.longName;
    // The label is a GUI caption that the help text mostly repeats; it is
    // shown only for an option without help.
    text << "\n      ";
    if (!option.help.empty())
      text << option.help << " ";
    else if (!option.label.empty())
      text << option.label << " ";
    text << "[" << TypeName(option.type);
    if (!option.defaultValue.Empty())
      text << ", default: " << option.defaultValue.ToString();
    if (!option.optional)
      text << ", required";
    if (option.deprecated)
      text << ", deprecated";
    text << "]\n";
  }
  return text.str();
}
