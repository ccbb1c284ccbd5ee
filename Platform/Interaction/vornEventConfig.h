#ifndef vornEventConfig_h
#define vornEventConfig_h

#include <string>
#include <vector>

namespace vorn
{
  class InteractionEvent;

  /** Maps events to variant names. An event configuration file holds
   *
   *    <config>
   *      <event_variant class="MousePressEvent" name="AddClick">
   *        <attribute name="EventButton" value="RightMouseButton"/>
   *        <attribute name="Modifiers" value="shift,alt"/>
   *      </event_variant>
   *    </config>
   *
   *  An event maps to the first variant (in the order read) whose class is the
   *  event's class and whose buttons and modifiers equal the event's exactly;
   *  a missing attribute means none. Button names are exact, modifier names
   *  case-blind. A variant with a value or attribute it cannot read is
   *  disabled (it never matches) with one warning; everything else inside
   *  `config` (bare text, top-level attributes) is ignored. */
  class EventConfig
  {
  public:
    struct Variant
    {
      std::string eventClass;
      std::string name;
      int buttons = 0;
      int modifiers = 0;
      bool enabled = true;
    };

    /** Reads a configuration document. On error returns false, sets `error`
     *  and leaves the configuration as it was; `source` names the document
     *  in warnings. */
    bool ReadXml(const std::string &text, const std::string &source, std::string &error);

    /** Appends the variants of another configuration after these. */
    void Append(const EventConfig &other);

    /** The name of the variant the event maps to, or an empty string. */
    std::string GetMappedEvent(const InteractionEvent *event) const;

    const std::vector<Variant> &GetVariants() const { return m_Variants; }
    bool IsEmpty() const { return m_Variants.empty(); }

  private:
    std::vector<Variant> m_Variants;
  };
} // namespace vorn

#endif
