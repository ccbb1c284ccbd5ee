#ifndef vornGibbsTestSupport_h
#define vornGibbsTestSupport_h

// Small inputs and log helpers of the global tracking filter's tests.

#include "vornGibbsPhantoms.h"
#include "vornLogBackendBase.h"
#include "vornTestCapturingLogBackend.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** A size^3 ODF image with a straight bundle along x through its middle. */
    inline OdfImage::Pointer SmallOdf(unsigned int size = 8, double spacing = 1)
    {
      Phantom phantom(size, size, size);
      phantom.spacing = spacing;
      phantom.tubes.push_back(StraightTube(Vec3(0, spacing * (size / 2), spacing * (size / 2)),
                                           Vec3(1, 0, 0),
                                           spacing * size,
                                           spacing * 2.5));
      return MakeGibbsOdf(OrientedPhantom(phantom));
    }

    inline std::vector<std::string> Messages(const std::vector<LogMessage> &records)
    {
      std::vector<std::string> texts;
      for (const LogMessage &r : records)
        texts.push_back(r.message);
      return texts;
    }

    inline bool Logged(const CapturingLogBackend &log, const std::string &text)
    {
      const auto texts = Messages(log.Records());
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    /** The first record whose text starts with the prefix. */
    inline std::optional<LogMessage> FindRecord(const CapturingLogBackend &log, const std::string &prefix)
    {
      for (const LogMessage &r : log.Records())
        if (r.message.compare(0, prefix.size(), prefix) == 0)
          return r;
      return std::nullopt;
    }

    /** Calls the action once, from the logging thread, when a record starting
     *  with the prefix arrives (the filter's stop button, pressed at a known
     *  moment of a run). */
    class ActOnRecord : public LogBackendBase
    {
    public:
      ActOnRecord(std::string prefix, std::function<void()> action)
        : m_Prefix(std::move(prefix)), m_Action(std::move(action))
      {
        RegisterBackend(this);
      }
      ~ActOnRecord() override { UnregisterBackend(this); }
      void ProcessMessage(const LogMessage &message) override
      {
        if (m_Action && message.message.compare(0, m_Prefix.size(), m_Prefix) == 0)
        {
          m_Action();
          m_Action = nullptr;
        }
      }
      OutputType GetOutputType() const override { return static_cast<OutputType>(43); }

    private:
      std::string m_Prefix;
      std::function<void()> m_Action;
    };
  } // namespace testing
} // namespace vorn

#endif
