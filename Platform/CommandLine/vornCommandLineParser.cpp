#include "vornCommandLineParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
  // std::from_chars never consults the locale, and the whole token must be
  // the number: "12x" and "2.5" are no ints, "0,5" is no float.
  bool ToInt(const std::string &text, int &value)
  {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
  }

  bool ToFloat(const std::string &text, float &value)
  {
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
    return !prefix.empty() && text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
  }
} // namespace

vornCommandLineParser::vornCommandLineParser() = default;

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
  m_LongPrefix = longPrefix;
  m_ShortPrefix = shortPrefix;
}

void vornCommandLineParser::beginGroup(const std::string &title)
{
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
  if (type < String || type > Float)
    throw std::invalid_argument("Option " + (longName.empty() ? shortName : longName) + " has an unknown type");
  for (const Option &other : m_Options)
    if ((!longName.empty() && other.longName == longName) || (!shortName.empty() && other.shortName == shortName) ||
        other.Key() == (longName.empty() ? shortName : longName))
      throw std::invalid_argument("Option " + (longName.empty() ? shortName : longName) + " is declared twice");
  m_Options.push_back(
    Option{longName, shortName, type, label, help, defaultValue, optional, ignoreRest, deprecated, channel, m_Group});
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

bool vornCommandLineParser::IsHelpRequest(const std::string &token) const
{
  // An app that declares "help" or "h" itself handles them.
  auto declared = [this](bool isLong, const std::string &name) {
    for (const Option &option : m_Options)
      if ((isLong ? option.longName : option.shortName) == name)
        return true;
    return false;
  };
  return (token == m_LongPrefix + "help" && !declared(true, "help")) ||
         (token == m_ShortPrefix + "h" && !declared(false, "h"));
}

bool vornCommandLineParser::LooksLikeOption(const std::string &token) const
{
  // A prefix and then no digit or point: "-90" and "-.5" are values.
  for (const std::string &prefix : {m_LongPrefix, m_ShortPrefix})
    if (StartsWith(token, prefix))
    {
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
  for (int i = 0; i < argc && argv; ++i)
    arguments.emplace_back(argv[i] ? argv[i] : "");
  return parseArguments(arguments, ok);
}

std::map<std::string, us::Any> vornCommandLineParser::parseArguments(const std::vector<std::string> &arguments,
                                                                     bool *ok)
{
  if (ok)
    *ok = false;
  const std::vector<std::string> tokens(arguments.empty() ? arguments.begin() : arguments.begin() + 1,
                                        arguments.end());

  for (const std::string &token : tokens)
    if (IsHelpRequest(token))
    {
      std::cout << helpText() << std::flush;
      return {};
    }

  auto fail = [](const std::string &message) {
    std::cerr << message << std::endl;
    return std::map<std::string, us::Any>();
  };

  std::map<std::string, us::Any> parsed;
  for (std::size_t i = 0; i < tokens.size(); ++i)
  {
    const Option *option = Find(tokens[i]);
    if (!option)
    {
      // Not ours: skip it with its value (another parser may declare it), or
      // skip a stray token.
      if (LooksLikeOption(tokens[i]) && i + 1 < tokens.size() && !LooksLikeOption(tokens[i + 1]) && !Find(tokens[i + 1]))
        ++i;
      continue;
    }

    const std::string name = Spelling(*option);
    if (option->type == Bool)
    {
      parsed[option->Key()] = true;
    }
    else if (option->type == StringList)
    {
      std::vector<std::string> values;
      while (i + 1 < tokens.size() &&
             (option->ignoreRest || (!LooksLikeOption(tokens[i + 1]) && !Find(tokens[i + 1]))))
        values.push_back(tokens[++i]);
      if (values.empty())
        return fail("Option " + name + " expects one or more values");
      parsed[option->Key()] = values;
    }
    else
    {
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
    if (option->ignoreRest)
      break;
  }

  for (const Option &option : m_Options)
    if (!option.optional && parsed.find(option.Key()) == parsed.end())
      return fail("Missing required option " + Spelling(option) + (option.label.empty() ? "" : " (" + option.label + ")"));

  if (ok)
    *ok = true;
  return parsed;
}

std::string vornCommandLineParser::helpText() const
{
  std::ostringstream text;
  if (!m_Title.empty())
    text << m_Title << "\n";
  if (!m_Description.empty())
    text << m_Description << "\n";
  if (!m_Category.empty())
    text << "Category: " << m_Category << "\n";
  if (!m_Contributor.empty())
    text << "Contributor: " << m_Contributor << "\n";

  const std::string *group = nullptr;
  for (const Option &option : m_Options)
  {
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
    text << "\n      ";
    if (!option.label.empty())
      text << option.label << " ";
    if (!option.help.empty())
      text << option.help << " ";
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
