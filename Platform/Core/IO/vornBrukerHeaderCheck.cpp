#include "vornImageIOGeometryCheck.h"

#include "vornException.h"

#include <itkImageIOBase.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
  /** How many values a parameter record's value text holds: struct groups
   *  "(...)" at the top level, or words, where "@n*(v)" stands for n of them. */
  long double CountValues(const std::string &text)
  {
    long double count = 0;
    int depth = 0;
    bool inString = false;
    std::string word;
    auto endWord = [&] {
      if (word.empty())
        return;
      if (word[0] == '@')
      {
        const long double n = std::strtold(word.c_str() + 1, nullptr);
        count += std::isfinite(n) && n > 0 ? n : 1;
      }
      else
        count += 1;
      word.clear();
    };
    for (const char c : text)
    {
      if (inString)
        inString = c != '>';
      else if (c == '<')
        inString = true;
      else if (c == '(' && word.empty())
      {
        if (depth++ == 0)
          count += 1;
        continue;
      }
      else if (c == '(' || c == ')')
      {
        if (!word.empty() && word[0] == '@')
          word += c; // "@n*(v)"
        else if (c == ')' && depth > 0)
          --depth;
        if (c == ')' && !word.empty() && word[0] == '@')
          endWord();
        continue;
      }
      if (depth > 0)
        continue;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        endWord();
      else
        word += c;
    }
    endWord();
    return count;
  }

  /** Records the scanner's 2dseq IO reads as numbers (it looks up the values
   *  of visu_pars and reco by these names). Its parser types an array by its
   *  first value: one that is no number makes the array text, and the IO then
   *  indexes an empty list of numbers. */
  bool NumericRecord(const std::string &record)
  {
    static const char *const names[] = {
      "##$VisuCoreFrameCount", "##$VisuCoreDim",         "##$VisuCoreSize",          "##$VisuCoreExtent",
      "##$VisuCoreFrameThickness", "##$VisuCoreDataSlope", "##$VisuCoreDataOffs",    "##$VisuCorePosition",
      "##$VisuCoreOrientation", "##$VisuFGOrderDescDim", "##$VisuCoreDataMin",       "##$VisuCoreDataMax",
      "##$VisuCoreTransposition", "##$RECO_size",        "##$RECO_fov",              "##$RECO_transposition",
      "##$RECO_map_slope",    "##$RECO_map_offset"};
    for (const char *name : names)
      if (record == name)
        return true;
    return false;
  }

  /** The first word of text that is not one finite number ("@n*(v)", the
   *  format's n repeats of v, counts by its v); "" when every word is one. */
  std::string FirstNonNumber(const std::string &text)
  {
    std::istringstream words(text);
    std::string word;
    while (words >> word)
    {
      std::string number = word;
      if (word[0] == '@')
      {
        const auto open = word.find("*(");
        if (open == std::string::npos || word.back() != ')')
          return word;
        number = word.substr(open + 2, word.size() - open - 3);
      }
      std::istringstream in(number);
      in.imbue(std::locale::classic());
      double value = 0;
      if (!(in >> value) || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return word;
    }
    return "";
  }

  /** The records of a parameter file by name: the count an array declares
   *  (-1 for no array) and its value text. */
  using ParameterRecords = std::map<std::string, std::pair<long double, std::string>>;

  /** The numbers of a record's text (all checked numeric before). */
  std::vector<long double> Numbers(const std::string &text)
  {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<long double> numbers;
    for (long double value; in >> value;)
      numbers.push_back(value);
    return numbers;
  }

  /** The frames of visu_pars must agree with each other and with the data
   *  file: the IO sizes its image by the frame groups but reads, scales and
   *  writes as many frames as the frame count says, with one slope and offset
   *  each. refuse(why) throws. */
  template <typename TRefuse>
  void CheckFrames(const ParameterRecords &records, const std::string &dataPath, TRefuse refuse)
  {
    const auto count = records.find("##$VisuCoreFrameCount");
    if (count == records.end())
      return;
    const std::vector<long double> given = Numbers(count->second.second);
    const long double frames = given.empty() ? 0 : given.front();
    if (given.size() != 1 || frames < 1 || frames != std::floor(frames))
      refuse("gives the frame count \"" + count->second.second + "\"");
    const std::string framesText = std::to_string(static_cast<unsigned long long>(std::min<long double>(frames, 1e18)));
    for (const char *perFrame : {"##$VisuCoreDataSlope", "##$VisuCoreDataOffs"})
    {
      const auto record = records.find(perFrame);
      if (record != records.end() && record->second.first >= 0 && record->second.first < frames)
        refuse("declares " + std::to_string(static_cast<double>(record->second.first)) + " values for " + perFrame +
               " but " + framesText + " frames");
    }
    // "( n, <name>, <>, a, b ) ...": n frames in each group.
    const auto groups = records.find("##$VisuFGOrderDesc");
    if (groups != records.end() && groups->second.first >= 0)
    {
      long double product = 1;
      const std::string &text = groups->second.second;
      for (std::size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1))
      {
        const std::vector<long double> first = Numbers(text.substr(at + 1, text.find(',', at) - at - 1));
        product *= first.empty() ? 0 : first.front();
      }
      if (product != frames)
        refuse("gives " + framesText + " frames in ##$VisuCoreFrameCount but " +
               std::to_string(static_cast<double>(product)) + " in the groups of ##$VisuFGOrderDesc");
    }
    // The data file holds every frame the IO will read.
    const auto size = records.find("##$VisuCoreSize");
    const auto type = records.find("##$VisuCoreWordType");
    if (size == records.end() || type == records.end())
      return;
    static const std::pair<const char *, int> wordSizes[] = {
      {"_8BIT_UNSGN_INT", 1}, {"_16BIT_SGN_INT", 2}, {"_32BIT_SGN_INT", 4}, {"_32BIT_FLOAT", 4}};
    long double bytes = frames;
    for (const auto &word : wordSizes)
      if (type->second.second.find(word.first) != std::string::npos)
        bytes *= word.second;
    for (const long double extent : Numbers(size->second.second))
      bytes *= extent;
    std::ifstream data(dataPath, std::ios::binary | std::ios::ate);
    const long double fileSize = data ? static_cast<long double>(data.tellg()) : 0;
    if (data && bytes > fileSize)
      refuse("describes " + std::to_string(static_cast<double>(bytes)) + " bytes of frames, more than the " +
             std::to_string(static_cast<double>(fileSize)) + " bytes of the data file");
  }

  /** The product of the sizes of "( n, m, ... )", or -1 where the text is no such list. */
  long double DeclaredSize(const std::string &text)
  {
    long double product = 1;
    std::size_t at = 0;
    bool any = false;
    while (at < text.size())
    {
      const char c = text[at];
      if (c == ' ' || c == ',' || c == '\t')
      {
        ++at;
        continue;
      }
      if (c < '0' || c > '9')
        return -1;
      char *end = nullptr;
      product *= std::strtold(text.c_str() + at, &end);
      at = static_cast<std::size_t>(end - text.c_str());
      any = true;
    }
    return any ? product : -1;
  }
} // namespace

void vorn::ImageIOGeometryCheck::CheckBrukerParameterFile(const std::string &path)
{
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  // The parameter files of the processed data and of its scan, as the IO may read them.
  for (const char *name : {"/visu_pars", "/reco", "/../../method", "/../../acqp"})
  {
    const std::string parameters = folder + name;
    std::ifstream file(parameters, std::ios::binary);
    if (!file)
      continue; // the IO names a missing file it needs itself
    auto refuse = [&](const std::string &why) {
      vornThrow() << "Cannot read \"" << path << "\": its parameter file \"" << parameters << "\" " << why;
    };
    std::string line;
    std::string record;        // the name of the record being read, for the messages
    long double declared = -1; // the values an array record declares
    std::string values;        // what follows its declaration
    std::string scalar;        // the value of a record that is no array
    int parentheses = 0;
    bool inString = false;
    bool ended = false;
    ParameterRecords records;
    auto endRecord = [&] {
      if (parentheses != 0 || inString)
        refuse("has a value whose brackets do not close: " + record);
      // Text arrays are sized in characters; the IO reads what they hold.
      const auto first = values.find_first_not_of(" \t\r\n");
      if (declared >= 0 && (first == std::string::npos || values[first] != '<') && CountValues(values) < declared)
        refuse("declares " + std::to_string(static_cast<double>(declared)) + " values for " + record + " but holds " +
               std::to_string(static_cast<double>(CountValues(values))));
      if (NumericRecord(record))
      {
        const std::string bad = FirstNonNumber(declared >= 0 ? values : scalar);
        if (!bad.empty())
          refuse("holds \"" + bad + "\" among the numbers of " + record + ", not a finite number");
      }
      if (!record.empty())
        records[record] = {declared, declared >= 0 ? values : scalar};
      declared = -1;
      values.clear();
      scalar.clear();
    };
    while (std::getline(file, line))
    {
      const bool recordLine = line.compare(0, 2, "##") == 0;
      if (recordLine || line.compare(0, 2, "$$") == 0)
      {
        endRecord();
        if (line.compare(0, 6, "##END=") == 0)
        {
          ended = true;
          break;
        }
        if (!recordLine)
          continue; // a comment
        const auto equals = line.find('=');
        record = line.substr(0, equals);
        scalar = equals == std::string::npos ? "" : line.substr(equals + 1);
        // "##$Name=( n, m )": an array; its values follow.
        const auto open = equals == std::string::npos ? std::string::npos : line.find_first_not_of(' ', equals + 1);
        if (open != std::string::npos && line[open] == '(')
        {
          const auto close = line.find(')', open);
          if (close == std::string::npos)
            refuse("has a value whose brackets do not close: " + record);
          declared = DeclaredSize(line.substr(open + 1, close - open - 1));
          values = line.substr(close + 1) + "\n";
          continue;
        }
      }
      else if (declared >= 0)
        values += line + "\n";
      for (const char c : line)
      {
        if (inString)
          inString = c != '>';
        else if (c == '<')
          inString = true;
        else if (c == '(')
          ++parentheses;
        else if (c == ')' && --parentheses < 0)
          refuse("has a value whose brackets do not close: " + record);
      }
    }
    if (!ended)
    {
      endRecord();
      refuse("ends without its \"##END=\" line");
    }
    if (std::strcmp(name, "/visu_pars") == 0)
      CheckFrames(records, path, refuse);
  }
}

void vorn::ImageIOGeometryCheck::ProbeInChildProcess(itk::ImageIOBase *io, const std::string &path)
{
  const pid_t child = fork();
  if (child < 0)
    return; // no probe possible: the read below runs unguarded, as it would anyway
  if (child == 0)
  {
    // The child reads the header and reports; it never returns into the caller's code.
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      std::signal(s, SIG_DFL); // the parent's crash handlers are not for the probe
    int result = 0;
    try
    {
      io->SetFileName(path);
      io->ReadImageInformation();
    }
    catch (...)
    {
      result = 1;
    }
    _exit(result);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;)
  {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child)
      break;
    if (done < 0)
      return; // someone else reaped it: read as usual
    if (std::chrono::steady_clock::now() > deadline)
    {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      vornThrow() << "Cannot read \"" << path << "\": reading its header did not end (damaged parameter files?)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(status))
    vornThrow() << "Cannot read \"" << path << "\": its header or parameter files are damaged (reading them failed with signal "
                << WTERMSIG(status) << ")";
}
