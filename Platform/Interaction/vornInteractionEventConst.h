#ifndef vornInteractionEventConst_h
#define vornInteractionEventConst_h

#include <string>

namespace vorn
{
  /** The constants of interaction events: mouse buttons and modifier keys
   *  (bit flags, combined with |), and the element and attribute names of
   *  the event configuration and recorded-interaction files. Callers spell
   *  these names only through the accessors. */
  struct InteractionEventConst
  {
    enum MouseButtons
    {
      NoButton = 0x0,
      LeftMouseButton = 0x1,
      RightMouseButton = 0x2,
      MiddleMouseButton = 0x4
    };

    enum ModifierKeys
    {
      NoKey = 0x0,
      ShiftKey = 0x1,
      ControlKey = 0x2,
      AltKey = 0x4
    };

    // Recorded-interaction file: layout of the windows.
    static std::string xmlTagInteractions();   // document element
    static std::string xmlTagConfigRoot();     // holds the renderer elements
    static std::string xmlTagRenderer();       // one render window
    static std::string xmlEventPropertyRendererName();
    static std::string xmlEventPropertyViewDirection();
    static std::string xmlEventPropertyMapperID();
    static std::string xmlRenderSizeX();
    static std::string xmlRenderSizeY();
    static std::string xmlCameraFocalPointX();
    static std::string xmlCameraFocalPointY();
    static std::string xmlCameraFocalPointZ();
    static std::string xmlCameraPositionX();
    static std::string xmlCameraPositionY();
    static std::string xmlCameraPositionZ();
    static std::string xmlViewUpX();
    static std::string xmlViewUpY();
    static std::string xmlViewUpZ();

    // Recorded-interaction file: the events, and the event configuration.
    static std::string xmlTagEvents();       // holds the recorded events
    static std::string xmlTagEventVariant(); // one event (recorded) or one variant (configuration)
    static std::string xmlTagAttribute();    // one property of an event or variant
    static std::string xmlParameterEventClass();
    static std::string xmlParameterName();
    static std::string xmlParameterValue();

    // Event properties (the name of an attribute element).
    static std::string xmlEventPropertyEventButton();
    static std::string xmlEventPropertyButtonState();
    static std::string xmlEventPropertyModifier();
    static std::string xmlEventPropertyPositionInWorld();
    static std::string xmlEventPropertyPositionOnScreen();
    static std::string xmlEventPropertyWheelDelta();
    static std::string xmlEventPropertyKey();

    // Event classes.
    static std::string xmlEventClassMousePressEvent();
    static std::string xmlEventClassMouseMoveEvent();
    static std::string xmlEventClassMouseReleaseEvent();
    static std::string xmlEventClassMouseDoubleClickEvent();
    static std::string xmlEventClassMouseWheelEvent();
    static std::string xmlEventClassInteractionKeyEvent();

    // Values of the button and modifier properties.
    static std::string xmlValueLeftMouseButton();
    static std::string xmlValueRightMouseButton();
    static std::string xmlValueMiddleMouseButton();
    static std::string xmlValueShift();
    static std::string xmlValueCtrl();
    static std::string xmlValueAlt();

    /** The button of an exact name ("LeftMouseButton" ...); false for any other text. */
    static bool ButtonFromName(const std::string &name, int &button);
    /** A comma list of buttons; false when one of them is unknown. Empty gives none. */
    static bool ButtonsFromList(const std::string &list, int &buttons);
    /** A comma list of modifiers, case-blind ("shift", "ctrl", "alt"); false
     *  when one of them is unknown. Empty gives none. */
    static bool ModifiersFromList(const std::string &list, int &modifiers);
    /** The comma lists written into recorded files. */
    static std::string ButtonsToList(int buttons);
    static std::string ModifiersToList(int modifiers);
  };
} // namespace vorn

#endif
