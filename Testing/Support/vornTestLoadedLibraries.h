#ifndef vornTestLoadedLibraries_h
#define vornTestLoadedLibraries_h

#include "vornTestRunProgram.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** A program's run and the shared libraries it loaded in that run (file
     *  names without folders): those it was linked with and those it opened
     *  later, as the dynamic loader reports them (LD_DEBUG=files). */
    struct LoadedLibrariesRun
    {
      ProgramResult run;
      std::set<std::string> libraries;

      /** Whether a library whose file name matches the pattern was loaded. */
      bool Loaded(const std::string &pattern) const
      {
        const std::regex name(pattern);
        for (const std::string &library : libraries)
          if (std::regex_search(library, name))
            return true;
        return false;
      }

      std::string List() const
      {
        std::string text;
        for (const std::string &library : libraries)
          text += library + "\n";
        return text;
      }
    };

    inline LoadedLibrariesRun RunListingLoadedLibraries(const std::string &program,
                                                        const std::vector<std::string> &arguments)
    {
      TemporaryDirectory folder;
      std::vector<std::string> all = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + folder.File("loader"), program};
      all.insert(all.end(), arguments.begin(), arguments.end());
      LoadedLibrariesRun result;
      result.run = RunProgram("/usr/bin/env", all);
      // One file per process that ran the program: loader.<pid>.
      const std::regex loaded(R"(file=(\S+) \[\d+\];)");
      for (const auto &entry : std::filesystem::directory_iterator(folder.Path()))
      {
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line))
          if (std::regex_search(line, match, loaded))
            result.libraries.insert(std::filesystem::path(match[1].str()).filename().string());
      }
      return result;
    }
  } // namespace testing
} // namespace vorn

#endif
