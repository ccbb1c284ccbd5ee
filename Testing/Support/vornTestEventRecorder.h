/*
 * Turns ITK observer callbacks into a list that a test reads back in order of arrival. Both
 * Execute overloads end in the const one, which appends a record under a mutex. Readers get copies
 * taken under the same mutex, so later events don't change what they hold.
 */
#ifndef vornTestEventRecorder_h
#define vornTestEventRecorder_h

#include <mutex>
#include <string>
#include <vector>

#include "itkCommand.h"

#include "cvnEventObject.h"

namespace vorn
{
  namespace testing
  {
    /** An ITK command that records every event it observes: the event name and,
     *  for framework events, the comment and the sender. For tests of targets
     *  that link VornCVN. */
    class EventRecorder : public itk::Command
    {
    public:
      using Self = EventRecorder;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);

      struct Record
      {
        std::string name;
        std::string comment;
        // Not owned: nothing here keeps the sender alive. Null for events that are not framework
        // events.
        const void *sender;
      };

      void Execute(itk::Object *caller, const itk::EventObject &event) override
      {
        // The cast selects the const overload; without it this call would recurse without end.
        Execute(static_cast<const itk::Object *>(caller), event);
      }

      void Execute(const itk::Object *, const itk::EventObject &event) override
      {
        Record record{ event.GetEventName(), std::string(), nullptr };
        if (const auto *framework = dynamic_cast<const cvn::core::EventObject *>(&event))
        {
          record.comment = framework->getComment();
          record.sender = framework->getSender();
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.push_back(record);
      }

      std::vector<Record> Records() const
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
      }

      std::vector<std::string> Names() const
      {
        std::vector<std::string> names;
        // Records() takes the lock itself, so holding m_Mutex here would lock a non-recursive
        // mutex twice.
        for (const auto &record : Records())
          names.push_back(record.name);
        return names;
      }

      void Clear()
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.clear();
      }

    protected:
      EventRecorder() = default;

    private:
      mutable std::mutex m_Mutex;
      std::vector<Record> m_Records;
    };
  } // namespace testing
} // namespace vorn

#endif
