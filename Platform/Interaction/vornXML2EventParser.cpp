/*
 * Turns a recorded interaction document into event objects, entirely within the constructor. The
 * stream is read whole and parsed by TinyXML-2; each event element is then reduced to a map from
 * property name to text, from which the sender is looked up and MakeEvent builds the object. The
 * helpers report failure through their return value, and the constructor does the logging. A
 * failure of the whole document ends the constructor with an empty list, while a failure in one
 * element skips just that element, so the remaining events keep their file order.
 */
#include "vornXML2EventParser.h"

#include "vornBaseRenderer.h"
#include "vornInteractionKeyEvent.h"
#include "vornLog.h"
#include "vornMouseDoubleClickEvent.h"
#include "vornMouseMoveEvent.h"
#include "vornMousePressEvent.h"
#include "vornMouseReleaseEvent.h"
#include "vornMouseWheelEvent.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

namespace
{
  using C = vorn::InteractionEventConst;

  /** Comma-separated finite numbers, exactly `count` of them. */
  bool ReadNumbers(const std::string &text, unsigned int count, double *values)
  {
    std::stringstream stream(text);
    std::string item;
    unsigned int n = 0;
    while (std::getline(stream, item, ','))
    {
      // Tested before the write, so the caller's array is never overrun: with count 2, "1,2,3" is
      // refused at the third item. The first values are already stored by then, so the array is
      // meaningless after false.
      if (n == count)
        return false;
      const char *begin = item.c_str();
      char *end = nullptr;
      // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
      // would otherwise refuse a good number.
      errno = 0;
      const double value = std::strtod(begin, &end);
      // strtod skips leading blanks itself but stops at trailing ones, so "10 , 20" needs this
      // step to read as 10 and 20.
      while (end && (*end == ' ' || *end == '\t'))
        ++end;
      // Refuses an empty item as in "1,,3", a remainder as in "10px", and "nan" or "inf", which
      // strtod accepts.
      if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
      values[n++] = value;
    }
    // Too few items fail here: "100" with count 2 leaves n at 1.
    return n == count;
  }

  // Accepts any spelling of a whole number, so "120.0" gives 120 while "1.5" is refused. The 1e9
  // bound keeps the cast within a 32-bit int, and value is untouched on failure.
  bool ReadInt(const std::string &text, int &value)
  {
    double number = 0;
    if (!ReadNumbers(text, 1, &number) || number != std::floor(number) || std::abs(number) > 1e9)
      return false;
    value = static_cast<int>(number);
    return true;
  }

  /** Makes the event of one element; false with the reason when it cannot. */
  bool MakeEvent(const std::string &eventClass,
                 std::map<std::string, std::string> &properties,
                 vorn::BaseRenderer *sender,
                 vorn::InteractionEvent::Pointer &event,
                 std::string &reason)
  {
    int modifiers = 0, buttonStates = 0, eventButton = 0, delta = 0;
    // operator[] adds an empty text for a property the element lacks, which is why the map is not
    // const. The comma expression stores the reason and then returns false.
    if (!C::ModifiersFromList(properties[C::xmlEventPropertyModifier()], modifiers))
      return reason = "unknown modifiers", false;
    // Key events carry no position, so they must be finished before the position checks below,
    // which would refuse them.
    if (eventClass == C::xmlEventClassInteractionKeyEvent())
    {
      event = vorn::InteractionKeyEvent::New(sender, properties[C::xmlEventPropertyKey()], modifiers).GetPointer();
      return true;
    }
    double screen[2] = {0, 0};
    double world[3] = {0, 0, 0};
    if (!ReadNumbers(properties[C::xmlEventPropertyPositionOnScreen()], 2, screen))
      return reason = "no readable " + C::xmlEventPropertyPositionOnScreen(), false;
    if (!ReadNumbers(properties[C::xmlEventPropertyPositionInWorld()], 3, world))
      return reason = "no readable " + C::xmlEventPropertyPositionInWorld(), false;
    // Both lists are checked for every class that gets here, so an unknown event button also drops
    // a move event, although that class does not take one.
    if (!C::ButtonsFromList(properties[C::xmlEventPropertyButtonState()], buttonStates) ||
        !C::ButtonsFromList(properties[C::xmlEventPropertyEventButton()], eventButton))
      return reason = "unknown buttons", false;
    vorn::InteractionPositionEvent::Point2D p;
    p[0] = screen[0];
    p[1] = screen[1];
    vorn::Point3D w;
    for (int i = 0; i < 3; ++i)
      w[i] = world[i];
    if (eventClass == C::xmlEventClassMousePressEvent())
      event = vorn::MousePressEvent::New(sender, p, w, buttonStates, modifiers, eventButton).GetPointer();
    else if (eventClass == C::xmlEventClassMouseReleaseEvent())
      event = vorn::MouseReleaseEvent::New(sender, p, w, buttonStates, modifiers, eventButton).GetPointer();
    else if (eventClass == C::xmlEventClassMouseDoubleClickEvent())
      event = vorn::MouseDoubleClickEvent::New(sender, p, w, buttonStates, modifiers, eventButton).GetPointer();
    else if (eventClass == C::xmlEventClassMouseMoveEvent())
      event = vorn::MouseMoveEvent::New(sender, p, w, buttonStates, modifiers).GetPointer();
    else if (eventClass == C::xmlEventClassMouseWheelEvent())
    {
      if (!ReadInt(properties[C::xmlEventPropertyWheelDelta()], delta))
        return reason = "no readable " + C::xmlEventPropertyWheelDelta(), false;
      event = vorn::MouseWheelEvent::New(sender, p, w, buttonStates, modifiers, delta).GetPointer();
    }
    else
      return reason = "unknown event class \"" + eventClass + "\"", false;
    return true;
  }
} // namespace

vorn::XML2EventParser::XML2EventParser(std::istream &input)
{
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  // A file stream that could not be opened has its fail bit set without the end-of-file bit.
  if (input.bad() || (input.fail() && !input.eof()))
  {
    VORN_ERROR << "Cannot read the recorded interaction: the stream failed";
    return;
  }
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
  {
    VORN_ERROR << "Cannot read the recorded interaction: " << (document.ErrorStr() ? document.ErrorStr() : "");
    return;
  }
  const tinyxml2::XMLElement *root = document.FirstChildElement(C::xmlTagInteractions().c_str());
  if (!root)
  {
    VORN_ERROR << "Cannot read the recorded interaction: no <" << C::xmlTagInteractions() << "> element";
    return;
  }
  // A missing events element leaves the pointer null, so the loop does not run and the list stays
  // empty without a message.
  const tinyxml2::XMLElement *events = root->FirstChildElement(C::xmlTagEvents().c_str());
  for (const tinyxml2::XMLElement *element = events ? events->FirstChildElement(C::xmlTagEventVariant().c_str()) : nullptr;
       element;
       element = element->NextSiblingElement(C::xmlTagEventVariant().c_str()))
  {
    const char *eventClass = element->Attribute(C::xmlParameterEventClass().c_str());
    std::map<std::string, std::string> properties;
    for (const tinyxml2::XMLElement *attribute = element->FirstChildElement(C::xmlTagAttribute().c_str()); attribute;
         attribute = attribute->NextSiblingElement(C::xmlTagAttribute().c_str()))
    {
      const char *name = attribute->Attribute(C::xmlParameterName().c_str());
      const char *value = attribute->Attribute(C::xmlParameterValue().c_str());
      // A repeated name keeps the last value; a missing value becomes empty text, because a
      // std::string must not be built from null.
      if (name)
        properties[name] = value ? value : "";
    }
    const std::string rendererName = properties[C::xmlEventPropertyRendererName()];
    // Looked up before MakeEvent, so no event is built without a sender.
    BaseRenderer *sender = BaseRenderer::GetByName(rendererName);
    if (!sender)
    {
      VORN_WARN << "Recorded event at line " << element->GetLineNum() << " skipped: no render window named \""
                << rendererName << "\"";
      continue;
    }
    InteractionEvent::Pointer event;
    std::string reason;
    if (!MakeEvent(eventClass ? eventClass : "", properties, sender, event, reason))
    {
      VORN_WARN << "Recorded event at line " << element->GetLineNum() << " skipped: " << reason;
      continue;
    }
    m_Events.push_back(event);
  }
}
