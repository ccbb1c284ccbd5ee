#ifndef vornInteractionEventHandler_h
#define vornInteractionEventHandler_h

#include "vornCommon.h"
#include "vornEventConfig.h"

#include <itkObject.h>

#include <string>

namespace us
{
  class Module;
}

namespace vorn
{
  class InteractionEvent;

  /** Something that reacts to events through an event configuration, which
   *  maps each event to a variant name. Configurations are module resources:
   *  the file "x.xml" is the resource "Interactions/x.xml" of the module; a
   *  null module means the interaction library's own resources. */
  class InteractionEventHandler : public itk::Object
  {
  public:
    vornClassMacroItkParent(InteractionEventHandler, itk::Object);

    /** Replaces the configuration by the file's. A missing resource or a
     *  file that cannot be read logs one error naming module and file,
     *  returns false and keeps the configuration. */
    bool SetEventConfig(const std::string &file, const us::Module *module = nullptr);
    /** Appends the file's variants after those already there (same errors). */
    bool AddEventConfig(const std::string &file, const us::Module *module = nullptr);

    void SetEventConfig(const EventConfig &config) { m_EventConfig = config; }
    const EventConfig &GetEventConfig() const { return m_EventConfig; }

    /** The variant the event maps to, or an empty string. */
    std::string GetMappedEvent(const InteractionEvent *event) const { return m_EventConfig.GetMappedEvent(event); }

  protected:
    InteractionEventHandler();
    ~InteractionEventHandler() override;

    /** The text of "Interactions/" + file of the module (null: this library's
     *  module). Logs one error naming module and file and returns false when
     *  there is no such resource. */
    static bool ReadInteractionResource(const std::string &file,
                                        const us::Module *module,
                                        std::string &text,
                                        std::string &moduleName);

  private:
    bool LoadEventConfig(const std::string &file, const us::Module *module, bool append);

    EventConfig m_EventConfig;
  };
} // namespace vorn

#endif
