/*
 * Forwards log entries to the Vorn logging macros, keeps a process-level verbosity setting and
 * composes the text of entries. write() does not consult that setting; callers ask isInfoEnabled
 * or isDebugEnabled beforehand.
 */
#include "cvnLogbook.h"

#include <atomic>
#include <cstring>

#include "vornLog.h"

namespace cvn
{
  namespace core
  {
    namespace
    {
      // Atomic, so threads may read and change the level without a lock; the enum is cast to
      // unsigned char and back.
      std::atomic<unsigned char> currentPriorityLevel{
        static_cast<unsigned char>(::itk::LoggerBaseEnums::PriorityLevel::CRITICAL)};
    }

    void Logbook::write(PriorityLevelType level, const std::string &text)
    {
      try
      {
        switch (level)
        {
          case PriorityLevelType::MUSTFLUSH:
          case PriorityLevelType::FATAL:
            VORN_FATAL << text;
            break;
          case PriorityLevelType::CRITICAL:
            VORN_ERROR << text;
            break;
          case PriorityLevelType::WARNING:
            VORN_WARN << text;
            break;
          case PriorityLevelType::INFO:
            VORN_INFO << text;
            break;
          // Every remaining level, DEBUG among them, ends up here.
          default:
            VORN_DEBUG << text;
            break;
        }
      }
      catch (...)
      {
        // Writing an entry never fails for the writer.
      }
    }

    Logbook::PriorityLevelType Logbook::getCurrentPriorityLevel()
    {
      return static_cast<PriorityLevelType>(currentPriorityLevel.load());
    }

    void Logbook::setCurrentPriorityLevel(PriorityLevelType level)
    {
      currentPriorityLevel.store(static_cast<unsigned char>(level));
    }

    bool Logbook::isInfoEnabled()
    {
      // True for every level except CRITICAL, the starting value, so info is off until the level
      // is changed.
      return getCurrentPriorityLevel() != PriorityLevelType::CRITICAL;
    }

    bool Logbook::isDebugEnabled()
    {
      return getCurrentPriorityLevel() == PriorityLevelType::DEBUG;
    }

    namespace logbook
    {
      // Shortens a path to start at its "Code/" folder and drops the extension:
      // "/build/Code/Core/a.cpp" becomes "Code/Core/a". A path without that folder keeps its
      // directories, and null gives empty text.
      std::string sourceFileText(const char *file)
      {
        std::string path = file ? file : "";
        std::string::size_type start = std::string::npos;
        if (path.compare(0, 5, "Code/") == 0)
          start = 0;
        else
        {
          // The last match wins when the folder name occurs twice; the + 1 skips the leading
          // slash.
          const std::string::size_type found = path.rfind("/Code/");
          if (found != std::string::npos)
            start = found + 1;
        }
        if (start != std::string::npos)
          path = path.substr(start);
        const std::string::size_type slash = path.rfind('/');
        const std::string::size_type dot = path.rfind('.');
        // A dot before the last slash belongs to a folder name, so "v1.2/file" is left alone.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
          path.erase(dot);
        return path;
      }

      std::string composeObjectEntry(
        const char *file, unsigned int line, const char *className, const void *address, const std::string &text)
      {
        std::ostringstream entry;
        // A null class name is replaced by empty text, since streaming a null char pointer is
        // undefined.
        entry << "In " << sourceFileText(file) << ", line " << line << "\n"
              << (className ? className : "") << " (" << address << "): " << text << "\n";
        return entry.str();
      }

      std::string composeStaticEntry(const char *file, unsigned int line, const void *address, const std::string &text)
      {
        std::ostringstream entry;
        entry << "In " << sourceFileText(file) << ", line " << line << ", sig unkown\n"
              << " (& " << address << "): " << text << "\n";
        return entry.str();
      }
    } // namespace logbook
  } // namespace core
} // namespace cvn
