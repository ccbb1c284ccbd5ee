#ifndef vornFileFuzzer_h
#define vornFileFuzzer_h

// Deterministic mutation fuzzing of file readers. A seed is a set of files
// (the one the reader is given and its side files); each mutant damages one of
// them in one way, is written to a private folder under the seed's names, and
// is handed to the reader. The reader must return data or throw the toolkit's
// exception; data it returns must survive a use (a fit, a filter, a write)
// that either succeeds or throws the same way. Signals and sanitizer reports
// end the process: the mutant being run is printed first, with the numbers
// that reproduce it.
//
// After the mutants, the file the reader is given is cut at random lengths
// (one cut per eight mutants, chosen by a stream of their own, so that the
// mutants stay as they were); a seed whose every byte is data must have each
// of them refused.
//
// VORN_FUZZ_MUTANTS sets the mutants per seed (default: the test's own
// number), VORN_FUZZ_SEED the seed of the random choices (default 28). With
// VORN_FUZZ_KEEP=<folder> each mutant is also written there, so the one that
// ended the process is left for a closer look.

#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkMacro.h>
#include <itkMultiThreaderBase.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vorn
{
  namespace testing
  {
    /** A binary header field the mutator may set to hostile values. */
    struct BinaryField
    {
      enum Kind
      {
        Int16,
        Int32,
        Int64,
        Float32,
        Float64
      };
      std::size_t offset;
      Kind kind;
      /** Values the field is set to in place of the generic hostile ones
       *  (those a reader tells apart: codes, extents, orders); none: those. */
      std::vector<double> values = {};
    };

    /** One file of a seed: its bytes and where its header ends (a text header
     *  gets its numbers and lines mutated, a binary one its fields). */
    struct FuzzFile
    {
      std::string name;
      std::string bytes;
      std::size_t headerEnd = 0;    // bytes [0, headerEnd) are the header
      bool textHeader = false;      // the header is lines of text
      std::vector<BinaryField> fields;
      std::vector<std::size_t> sections; // offsets where a part of the file begins
      /** A mutation of the file's own kind (the lengths of its vectors ...),
       *  chosen for half of its mutants; it changes the bytes and says how.
       *  Files without one keep the generic mutations and their streams. */
      std::function<std::string(std::string &bytes, std::mt19937_64 &random)> ownMutation = {};
    };

    struct FuzzSeed
    {
      std::vector<FuzzFile> files; // files[0] is the file the reader is given
      /** Every byte of files[0] is data its header promises (an image, plain
       *  or compressed): cut short anywhere, it must be refused. */
      bool cutIsRefused = false;
      /** The file every mutant damages, where one side file is the matter of
       *  the test; -1: mostly the main file, a side file now and then. */
      int mutatedFile = -1;
    };

    struct FuzzSettings
    {
      unsigned int mutants;
      std::uint64_t seed;
    };

    inline FuzzSettings FuzzSettingsFromEnvironment(unsigned int defaultMutants)
    {
      FuzzSettings settings{defaultMutants, 28};
      if (const char *m = std::getenv("VORN_FUZZ_MUTANTS"))
        settings.mutants = static_cast<unsigned int>(std::strtoul(m, nullptr, 10));
      if (const char *s = std::getenv("VORN_FUZZ_SEED"))
        settings.seed = std::strtoull(s, nullptr, 10);
      return settings;
    }

    /** What the process prints when it dies while a mutant runs. */
    inline char *CurrentMutantText()
    {
      static char text[1024] = {};
      return text;
    }

    inline void PrintMutantAndDie(int signal)
    {
      const char *text = CurrentMutantText();
      if (text[0] != '\0')
      {
        const char lead[] = "\n*** died while reading the mutant: ";
        (void)!write(2, lead, sizeof(lead) - 1);
        (void)!write(2, text, std::strlen(text));
        (void)!write(2, "\n", 1);
      }
      std::signal(signal, SIG_DFL);
      std::raise(signal);
    }

    inline void InstallMutantReporter()
    {
      for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(s, PrintMutantAndDie);
    }

    /** Makes the mutants of one seed, all chosen by one random generator. */
    class FileMutator
    {
    public:
      FileMutator(const FuzzSeed &seed, std::uint64_t randomSeed) : m_Seed(seed), m_Random(randomSeed) {}

      /** The mutated copy of the seed and a description of what changed. */
      FuzzSeed Next(std::string &description)
      {
        FuzzSeed mutant = m_Seed;
        // The main file most of the time, a side file now and then.
        std::size_t which = 0;
        if (m_Seed.mutatedFile >= 0)
          which = std::min(static_cast<std::size_t>(m_Seed.mutatedFile), mutant.files.size() - 1);
        else if (mutant.files.size() > 1 && Pick(4) == 0)
          which = 1 + Pick(mutant.files.size() - 1);
        FuzzFile &file = mutant.files[which];
        description = file.name + ": " + Mutate(file);
        return mutant;
      }

    private:
      std::size_t Pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_Random); }

      std::string Mutate(FuzzFile &file)
      {
        std::string &b = file.bytes;
        if (file.ownMutation && Pick(2) == 0)
          return file.ownMutation(b, m_Random);
        const std::size_t header = std::min(file.headerEnd, b.size());
        const bool hasData = b.size() > header;
        for (;;)
        {
          switch (Pick(8))
          {
            case 0: // cut at a random point
            {
              const std::size_t at = Pick(b.size() + 1);
              b.resize(at);
              return "cut at byte " + std::to_string(at);
            }
            case 1: // cut where a part begins (or just after the header)
            {
              std::vector<std::size_t> cuts = file.sections;
              cuts.push_back(header);
              const std::size_t at = std::min(b.size(), cuts[Pick(cuts.size())] + Pick(3) * (Pick(2) ? 1 : 0));
              b.resize(at);
              return "cut at section boundary byte " + std::to_string(at);
            }
            case 2: // flip bytes in the header
            case 3: // flip bytes in the data
            {
              const bool inData = (Pick(2) == 1 && hasData) || header == 0;
              if (b.empty())
                continue;
              const std::size_t from = inData ? header : 0;
              const std::size_t to = inData ? b.size() : header;
              if (to <= from)
                continue;
              std::string what;
              const std::size_t flips = 1 + Pick(4);
              for (std::size_t i = 0; i < flips; ++i)
              {
                const std::size_t at = from + Pick(to - from);
                const unsigned char mask = static_cast<unsigned char>(1u << Pick(8));
                b[at] = static_cast<char>(static_cast<unsigned char>(b[at]) ^ mask);
                what += " " + std::to_string(at);
              }
              return std::string("bytes flipped in the ") + (inData ? "data" : "header") + " at" + what;
            }
            case 4: // a number of the text header replaced by a hostile one
            case 5:
            {
              if (file.textHeader)
              {
                std::string what;
                if (!ReplaceNumber(b, header, what))
                  continue;
                return what;
              }
              if (file.fields.empty())
                continue;
              return SetField(b, file.fields[Pick(file.fields.size())]);
            }
            case 6: // header lines duplicated, dropped or cut
            {
              if (!file.textHeader || header == 0)
                continue;
              std::vector<std::string> lines;
              std::size_t start = 0;
              while (start < header)
              {
                std::size_t end = b.find('\n', start);
                if (end == std::string::npos || end >= header)
                  end = header - 1;
                lines.push_back(b.substr(start, end - start + 1));
                start = end + 1;
              }
              const std::size_t i = Pick(lines.size());
              std::string what;
              switch (Pick(3))
              {
                case 0:
                  lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
                  what = "header line " + std::to_string(i) + " duplicated";
                  break;
                case 1:
                  lines.erase(lines.begin() + static_cast<long>(i));
                  what = "header line " + std::to_string(i) + " dropped";
                  break;
                default:
                {
                  const std::size_t keep = Pick(lines[i].size());
                  lines[i] = lines[i].substr(0, keep) + "\n";
                  what = "header line " + std::to_string(i) + " cut after " + std::to_string(keep) + " bytes";
                }
              }
              std::string text;
              for (const std::string &l : lines)
                text += l;
              b = text + b.substr(header);
              return what;
            }
            default: // a binary field set to a hostile value
            {
              if (file.fields.empty())
                continue;
              return SetField(b, file.fields[Pick(file.fields.size())]);
            }
          }
        }
      }

      /** Replaces one number of the header text by a hostile one; false when there is none. */
      bool ReplaceNumber(std::string &b, std::size_t header, std::string &what)
      {
        static const std::regex number(R"([-+]?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?)");
        const std::string text = b.substr(0, header);
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
          spans.emplace_back(static_cast<std::size_t>(it->position()), static_cast<std::size_t>(it->length()));
        if (spans.empty())
          return false;
        static const char *const hostile[] = {"0",  "-1",   "1",    "2147483647", "4294967296", "1e308",
                                              "nan", "inf", "-inf", "",           "-2147483648", "1e-320"};
        const auto span = spans[Pick(spans.size())];
        const std::string value = hostile[Pick(sizeof(hostile) / sizeof(*hostile))];
        what = "header number \"" + text.substr(span.first, span.second) + "\" at byte " +
               std::to_string(span.first) + " replaced by \"" + value + "\"";
        b = text.substr(0, span.first) + value + text.substr(span.first + span.second) + b.substr(header);
        return true;
      }

      std::string SetField(std::string &b, const BinaryField &field)
      {
        static const long long ints[] = {0, -1, 1, 2, 2147483647LL, 4294967296LL, -2147483648LL, 32767, -32768, 65535};
        static const double floats[] = {0, -1, 1, 1e308, 3e38, -3e38, std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(), 1e-40};
        std::size_t size = 0;
        unsigned char bytes[8];
        std::string value;
        const bool own = !field.values.empty();
        const double ownValue = own ? field.values[Pick(field.values.size())] : 0;
        switch (field.kind)
        {
          case BinaryField::Int16:
          case BinaryField::Int32:
          case BinaryField::Int64:
          {
            const long long v = own ? static_cast<long long>(ownValue) : ints[Pick(sizeof(ints) / sizeof(*ints))];
            size = field.kind == BinaryField::Int16 ? 2 : field.kind == BinaryField::Int32 ? 4 : 8;
            std::memcpy(bytes, &v, size); // little-endian host: the low bytes
            value = std::to_string(v);
            break;
          }
          case BinaryField::Float32:
          {
            const float v = static_cast<float>(own ? ownValue : floats[Pick(sizeof(floats) / sizeof(*floats))]);
            size = 4;
            std::memcpy(bytes, &v, size);
            value = std::to_string(v);
            break;
          }
          case BinaryField::Float64:
          {
            const double v = own ? ownValue : floats[Pick(sizeof(floats) / sizeof(*floats))];
            size = 8;
            std::memcpy(bytes, &v, size);
            value = std::to_string(v);
            break;
          }
        }
        if (field.offset + size > b.size())
          return "field at byte " + std::to_string(field.offset) + " beyond the file: unchanged";
        std::memcpy(&b[field.offset], bytes, size);
        return "binary field at byte " + std::to_string(field.offset) + " set to " + value;
      }

      const FuzzSeed &m_Seed;
      std::mt19937_64 m_Random;
    };

    /** Ends the process, naming the mutant, when one read takes longer than
     *  any read of a file this small can take: a hang. */
    class FuzzWatchdog
    {
    public:
      explicit FuzzWatchdog(std::chrono::seconds limit) : m_Limit(limit), m_Thread([this] { Run(); }) {}
      ~FuzzWatchdog()
      {
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          m_Done = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
      }
      void Start()
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Started = std::chrono::steady_clock::now();
        m_Running = true;
      }
      void Stop()
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running = false;
      }

    private:
      void Run()
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Done)
        {
          m_Wake.wait_for(lock, std::chrono::milliseconds(200));
          if (m_Running && std::chrono::steady_clock::now() - m_Started > m_Limit)
          {
            const char lead[] = "\n*** a read did not end in time (a hang)\n";
            (void)!write(2, lead, sizeof(lead) - 1);
            std::abort(); // the reporter prints the mutant
          }
        }
      }

      std::chrono::seconds m_Limit;
      std::mutex m_Mutex;
      std::condition_variable m_Wake;
      std::chrono::steady_clock::time_point m_Started;
      bool m_Running = false;
      bool m_Done = false;
      std::thread m_Thread;
    };

    struct FuzzCounts
    {
      unsigned int accepted = 0, refused = 0, used = 0;
    };

    /** Runs `mutants` mutants of the seed (and the seed itself, which must be
     *  read) through read(path of files[0]); use(data) runs on what is read. */
    template <typename TData>
    FuzzCounts FuzzReader(const std::string &format,
                          const FuzzSeed &seed,
                          unsigned int defaultMutants,
                          const std::function<TData(const std::string &)> &read,
                          const std::function<void(const TData &)> &use)
    {
      InstallMutantReporter();
      // Files this small take longer to share out among threads than to read.
      omp_set_num_threads(1);
      itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
      const FuzzSettings settings = FuzzSettingsFromEnvironment(defaultMutants);
      // One stream of choices per format, so that adding a format changes no other's mutants.
      std::uint64_t formatHash = settings.seed;
      for (char c : format)
        formatHash = formatHash * 1099511628211ULL + static_cast<unsigned char>(c);
      FileMutator mutator(seed, formatHash);
      std::mt19937_64 cutter(formatHash ^ 0x9e3779b97f4a7c15ULL);
      const unsigned int cuts = std::max(1u, settings.mutants / 8);
      FuzzWatchdog watchdog(std::chrono::seconds(60));
      FuzzCounts counts;

      for (unsigned int i = 0; i <= settings.mutants + cuts; ++i)
      {
        std::string description = "the seed itself";
        FuzzSeed files = seed;
        std::string label;
        const bool cut = i > settings.mutants;
        if (cut)
        {
          std::string &bytes = files.files[0].bytes;
          const std::size_t at =
            bytes.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(cutter);
          description = files.files[0].name + ": cut at byte " + std::to_string(at) + " of " +
                        std::to_string(bytes.size());
          bytes.resize(at);
          label = format + " cut " + std::to_string(i - settings.mutants);
        }
        else
        {
          if (i > 0)
            files = mutator.Next(description);
          label = format + " mutant " + std::to_string(i);
        }
        label += " (VORN_FUZZ_SEED=" + std::to_string(settings.seed) + "): " + description;
        std::snprintf(CurrentMutantText(), 1024, "%s", label.c_str());

        TemporaryDirectory folder;
        for (const FuzzFile &f : files.files)
        {
          // Names may hold folders (a scanner's scan folder).
          const std::filesystem::path target = folder.File(f.name);
          std::filesystem::create_directories(target.parent_path());
          std::ofstream(target, std::ios::binary) << f.bytes;
          if (const char *keep = std::getenv("VORN_FUZZ_KEEP"))
          {
            const std::filesystem::path kept = std::filesystem::path(keep) / f.name;
            std::filesystem::create_directories(kept.parent_path());
            std::ofstream(kept, std::ios::binary) << f.bytes;
          }
        }
        const std::string path = folder.File(files.files[0].name);

        watchdog.Start();
        bool accepted = false;
        TData data{};
        try
        {
          data = read(path);
          accepted = true;
        }
        catch (const itk::ExceptionObject &)
        {
          ++counts.refused;
        }
        catch (const std::exception &e)
        {
          ADD_FAILURE() << label << ": the reader threw " << typeid(e).name() << ": " << e.what();
        }
        if (i == 0)
        {
          EXPECT_TRUE(accepted) << format << ": the seed file itself was not read";
        }
        if (cut && seed.cutIsRefused)
        {
          EXPECT_FALSE(accepted) << label << ": a file cut short was read as data";
        }
        if (accepted)
        {
          ++counts.accepted;
          try
          {
            use(data);
            ++counts.used;
          }
          catch (const itk::ExceptionObject &)
          {
          }
          catch (const std::exception &e)
          {
            ADD_FAILURE() << label << ": using what was read threw " << typeid(e).name() << ": " << e.what();
          }
        }
        watchdog.Stop();
        CurrentMutantText()[0] = '\0';
      }
      std::printf("%s: %u mutants and %u cuts, %u refused, %u read (%u of them used without error)\n",
                  format.c_str(), settings.mutants, cuts, counts.refused, counts.accepted - 1, counts.used - (counts.used > 0 ? 1 : 0));
      return counts;
    }

    /** The lines of a text file as section boundaries (every line start). */
    inline std::vector<std::size_t> LineStarts(const std::string &text, std::size_t end)
    {
      std::vector<std::size_t> starts;
      for (std::size_t i = 0; i < std::min(end, text.size()); ++i)
        if (text[i] == '\n')
          starts.push_back(i + 1);
      return starts;
    }

    inline std::string FileBytes(const std::string &path)
    {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  } // namespace testing
} // namespace vorn

#endif
