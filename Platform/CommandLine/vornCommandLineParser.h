#ifndef vornCommandLineParser_h
#define vornCommandLineParser_h

#include "usAny.h"

#include <map>
#include <string>
#include <vector>

/** The option parser of the command-line apps. An app declares its options,
 *  parses argv once and reads the values it finds under each option's key:
 *
 *    vornCommandLineParser parser;
 *    parser.setArgumentPrefix("--", "-");
 *    parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image",
 *                       us::Any(), false, false, false, vornCommandLineParser::Input);
 *    auto parsed = parser.parseArguments(argc, argv);
 *    if (parsed.empty())
 *      return parser.exitCode(); // the help was shown, or the parser has said why
 *    auto input = us::any_cast<std::string>(parsed["i"]);
 *
 *  Rules the apps rely on:
 *  - The key is the long name, or the short name when the long one is empty;
 *    an option may be given by either name ("-sh" finds "shOrder"). Names are
 *    whole words: "-sh" is never "-s" and "-h".
 *  - Values are std::string, bool (true when given), std::vector<std::string>,
 *    int and float for String, Bool, StringList, Int and Float.
 *  - An optional option that is not given has no key; its declared default is
 *    only shown in the help and may be of any type.
 *  - The result is empty when the app must not run: a required option is
 *    missing, a value is missing or malformed, an option is unknown (the
 *    nearest declared one is suggested) or a token belongs to no option
 *    (one line on standard error says which), an output cannot be written
 *    (see below), or the help was asked for with "--help" or "-h" (the help
 *    goes to standard output) while the app declares no option of that name.
 *    Nothing on a command line is dropped without a word: a misspelled
 *    option would otherwise run the app with its defaults.
 *  - The values of options declared with the Output channel are checked
 *    before the app does any work: their folder must exist and be writable,
 *    and they must not name the same file as an Input value (compared by
 *    device and inode, so other spellings and links count too).
 *  - Numbers are read from the whole token and never through the locale:
 *    "0.5" is a float, "0,5" and "2.5" for an int are errors. */
class vornCommandLineParser
{
public:
  enum Type
  {
    String = 0,
    Bool = 1,
    StringList = 2,
    Int = 3,
    Float = 4
  };

  enum Channel
  {
    None = 0,
    Input = 1,
    Output = 2
  };

  vornCommandLineParser();

  void setTitle(const std::string &title);
  void setCategory(const std::string &category);
  void setDescription(const std::string &description);
  void setContributor(const std::string &contributor);

  /** The prefixes of long and short names; "--" and "-" unless set. */
  void setArgumentPrefix(const std::string &longPrefix, const std::string &shortPrefix);

  /** Options added until endGroup are shown under this title in the help. */
  void beginGroup(const std::string &title);
  void endGroup();

  /** Declares an option. One of the names may be empty. With ignoreRest the
   *  option ends the parse: a StringList takes every later token, another
   *  type its one value. A deprecated option still works and is marked so in
   *  the help. The channel tells whether the value names an input or output
   *  file. Throws std::invalid_argument for a declaration that cannot work
   *  (no name, an unknown type, a name declared twice). */
  void addArgument(const std::string &longName,
                   const std::string &shortName,
                   Type type,
                   const std::string &label,
                   const std::string &help = std::string(),
                   const us::Any &defaultValue = us::Any(),
                   bool optional = true,
                   bool ignoreRest = false,
                   bool deprecated = false,
                   Channel channel = None);

  /** Parses argv (argv[0] is the program). ok, when given, tells whether the
   *  result may be used. */
  std::map<std::string, us::Any> parseArguments(int argc, char **argv, bool *ok = nullptr);
  std::map<std::string, us::Any> parseArguments(const std::vector<std::string> &arguments, bool *ok = nullptr);

  /** Whether the last parse printed the help instead of giving values. */
  bool helpShown() const { return m_HelpShown; }

  /** The exit code of an app that stops because the last parse gave it no
   *  values: EXIT_SUCCESS when the help was asked for and shown, EXIT_FAILURE
   *  for a command line the parser refused (it has said why on standard
   *  error), as peer tools do. */
  int exitCode() const;

  /** Keeps a declared option working while the help no longer shows it: an
   *  old name that scripts may still give. Throws std::invalid_argument for a
   *  key that is not declared. */
  void retireArgument(const std::string &key);

  /** The help: title, description, then each group with its options. */
  std::string helpText() const;

private:
  struct Option
  {
    std::string longName;
    std::string shortName;
    Type type;
    std::string label;
    std::string help;
    us::Any defaultValue;
    bool optional;
    bool ignoreRest;
    bool deprecated;
    Channel channel;
    std::string group;
    bool retired; // still parsed, no longer shown in the help

    const std::string &Key() const { return longName.empty() ? shortName : longName; }
  };

  const Option *Find(const std::string &token) const;
  std::string Suggestion(const std::string &token) const;
  bool CheckFiles(const std::map<std::string, us::Any> &parsed) const;
  bool IsHelpRequest(const std::string &token) const;
  bool LooksLikeOption(const std::string &token) const;
  std::string Spelling(const Option &option) const;

  std::string m_Title;
  std::string m_Category;
  std::string m_Description;
  std::string m_Contributor;
  std::string m_LongPrefix = "--";
  std::string m_ShortPrefix = "-";
  std::string m_Group;
  std::vector<Option> m_Options;
  bool m_HelpShown = false;
};

#endif
