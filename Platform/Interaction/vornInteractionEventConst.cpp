/*
 * Supplies the words of the interaction XML files and converts between comma-separated name lists
 * and bit flags. The converters and EventConfig::ReadXml take their names from the string
 * functions here. Reading goes through DecodeList, which splits and trims the text and leaves each
 * name to a decoder for buttons or modifiers. Writing goes through Join, which walks a table of
 * flags and names.
 */
#include "vornInteractionEventConst.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
  // For "  shift " first is 2 and last is 6, so 6 - 2 + 1 = 5 characters are kept. Text of blanks
  // alone returns early, before npos could enter the arithmetic.
  std::string Trim(const std::string &text)
  {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
      return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
  }

  std::string Lower(std::string text)
  {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char outside ASCII may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }

  // Combines the decoded items with OR, so order and repetition do not matter. One unknown item
  // fails the whole list and leaves flags untouched. Thus "shift, alt" gives ShiftKey | AltKey,
  // while an empty list succeeds with 0.
  template <class Decode>
  bool DecodeList(const std::string &list, int &flags, Decode decode)
  {
    int result = 0;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ','))
    {
      item = Trim(item);
      // Tolerates doubled or trailing commas, as in "shift,,alt".
      if (item.empty())
        continue;
      int flag = 0;
      if (!decode(item, flag))
        return false;
      result |= flag;
    }
    flags = result;
    return true;
  }

  // Names come out in table order, separated by commas without blanks. Bits without an entry are
  // left out, and 0 gives an empty string.
  std::string Join(const std::vector<std::pair<int, std::string>> &names, int flags)
  {
    std::string result;
    for (const auto &entry : names)
    {
      if (flags & entry.first)
        result += (result.empty() ? "" : ",") + entry.second;
    }
    return result;
  }
} // namespace

using C = vorn::InteractionEventConst;

// Each call returns a new string, so a c_str() taken from the result is valid only until the end
// of the full expression.
std::string C::xmlTagInteractions() { return "interactions"; }
std::string C::xmlTagConfigRoot() { return "config"; }
std::string C::xmlTagRenderer() { return "renderer"; }
std::string C::xmlEventPropertyRendererName() { return "RendererName"; }
std::string C::xmlEventPropertyViewDirection() { return "ViewDirection"; }
std::string C::xmlEventPropertyMapperID() { return "MapperID"; }
std::string C::xmlRenderSizeX() { return "Size_X"; }
std::string C::xmlRenderSizeY() { return "Size_Y"; }
std::string C::xmlCameraFocalPointX() { return "FocalPointX"; }
std::string C::xmlCameraFocalPointY() { return "FocalPointY"; }
std::string C::xmlCameraFocalPointZ() { return "FocalPointZ"; }
std::string C::xmlCameraPositionX() { return "PositionX"; }
std::string C::xmlCameraPositionY() { return "PositionY"; }
std::string C::xmlCameraPositionZ() { return "PositionZ"; }
std::string C::xmlViewUpX() { return "ViewUpX"; }
std::string C::xmlViewUpY() { return "ViewUpY"; }
std::string C::xmlViewUpZ() { return "ViewUpZ"; }

std::string C::xmlTagEvents() { return "events"; }
std::string C::xmlTagEventVariant() { return "event_variant"; }
std::string C::xmlTagAttribute() { return "attribute"; }
std::string C::xmlParameterEventClass() { return "class"; }
std::string C::xmlParameterName() { return "name"; }
std::string C::xmlParameterValue() { return "value"; }

// In an event variant EventConfig::ReadXml accepts just EventButton and Modifiers; another
// attribute name, such as ButtonState, disables the variant.
std::string C::xmlEventPropertyEventButton() { return "EventButton"; }
std::string C::xmlEventPropertyButtonState() { return "ButtonState"; }
std::string C::xmlEventPropertyModifier() { return "Modifiers"; }
std::string C::xmlEventPropertyPositionInWorld() { return "PositionInWorld"; }
std::string C::xmlEventPropertyPositionOnScreen() { return "PositionOnScreen"; }
std::string C::xmlEventPropertyWheelDelta() { return "WheelDelta"; }
std::string C::xmlEventPropertyKey() { return "Key"; }

std::string C::xmlEventClassMousePressEvent() { return "MousePressEvent"; }
std::string C::xmlEventClassMouseMoveEvent() { return "MouseMoveEvent"; }
std::string C::xmlEventClassMouseReleaseEvent() { return "MouseReleaseEvent"; }
std::string C::xmlEventClassMouseDoubleClickEvent() { return "MouseDoubleClickEvent"; }
std::string C::xmlEventClassMouseWheelEvent() { return "MouseWheelEvent"; }
std::string C::xmlEventClassInteractionKeyEvent() { return "InteractionKeyEvent"; }

std::string C::xmlValueLeftMouseButton() { return "LeftMouseButton"; }
std::string C::xmlValueRightMouseButton() { return "RightMouseButton"; }
std::string C::xmlValueMiddleMouseButton() { return "MiddleMouseButton"; }
// The modifier names must stay in lower case, because ModifiersFromList lowers the item before
// comparing; a capital here would never match.
std::string C::xmlValueShift() { return "shift"; }
std::string C::xmlValueCtrl() { return "ctrl"; }
std::string C::xmlValueAlt() { return "alt"; }

// Compares the spelling exactly, so "leftmousebutton" is refused, and leaves button unchanged on
// failure.
bool C::ButtonFromName(const std::string &name, int &button)
{
  if (name == xmlValueLeftMouseButton())
    button = LeftMouseButton;
  else if (name == xmlValueRightMouseButton())
    button = RightMouseButton;
  else if (name == xmlValueMiddleMouseButton())
    button = MiddleMouseButton;
  else
    return false;
  return true;
}

bool C::ButtonsFromList(const std::string &list, int &buttons)
{
  return DecodeList(list, buttons, [](const std::string &item, int &flag) { return ButtonFromName(item, flag); });
}

bool C::ModifiersFromList(const std::string &list, int &modifiers)
{
  return DecodeList(list,
                    modifiers,
                    [](const std::string &item, int &flag)
                    {
                      // Lowering the item first lets "Shift" and "SHIFT" stand for the same key.
                      const std::string name = Lower(item);
                      if (name == xmlValueShift())
                        flag = ShiftKey;
                      else if (name == xmlValueCtrl())
                        flag = ControlKey;
                      else if (name == xmlValueAlt())
                        flag = AltKey;
                      else
                        return false;
                      return true;
                    });
}

std::string C::ButtonsToList(int buttons)
{
  // With left and middle set this gives "LeftMouseButton,MiddleMouseButton", which ButtonsFromList
  // turns back into the same flags.
  return Join({{LeftMouseButton, xmlValueLeftMouseButton()},
               {RightMouseButton, xmlValueRightMouseButton()},
               {MiddleMouseButton, xmlValueMiddleMouseButton()}},
              buttons);
}

std::string C::ModifiersToList(int modifiers)
{
  // Flags read from "Alt, shift" are written as "shift,alt", so the text may change on a round
  // trip while the flags do not.
  return Join({{ShiftKey, xmlValueShift()}, {ControlKey, xmlValueCtrl()}, {AltKey, xmlValueAlt()}}, modifiers);
}
