/*
 * Builds small state-machine and event-configuration XML texts from tables of rows and registers
 * them as resources, so that tests can load them by file name. The constructor drives the work:
 * Machine and Config turn rows into text, and Add puts each text under the "Interactions/" path. A
 * machine and its configuration meet through the variant names, so a name changed in one table
 * must change in the other. The sphere pairs share one builder for the states and one for the
 * configuration, and differ in the machine name alone.
 */
#include "vornDissectionResources.h"

#include <string>

namespace
{
  // Only `condition` may be null, which leaves the condition element out. The other pointers go
  // straight into string concatenation and must not be null.
  struct TransitionRow
  {
    const char *state, *eventClass, *variant, *target, *condition, *action;
  };

  // A null `button` or `modifiers` leaves out that attribute, each independently of the other.
  // `eventClass` and `name` must be set.
  struct VariantRow
  {
    const char *eventClass, *name, *button, *modifiers;
  };

  /** A state machine; the states appear in the order of their first row,
   *  then `extraStates` (states without transitions). */
  std::string Machine(const char *name,
                      const char *start,
                      std::initializer_list<TransitionRow> rows,
                      std::initializer_list<const char *> extraStates = {})
  {
    // Names are inserted as they are, without XML escaping, so a row must not contain characters
    // such as "<", "&" or a double quote.
    std::string text = std::string("<statemachine NAME=\"") + name + "\">\n";
    std::string open;
    for (const TransitionRow &row : rows)
    {
      // Compares text, not addresses. Rows of one state must stand together: rows for start,
      // radius, start would write two "start" elements, because only the previous row's state is
      // remembered.
      if (open != row.state)
      {
        // `open` is empty only before the first row, when there is no element to close yet.
        if (!open.empty())
          text += "  </state>\n";
        open = row.state;
        text += std::string("  <state name=\"") + row.state + "\"" +
                (open == start ? " startstate=\"true\"" : "") + ">\n";
      }
      text += std::string("    <transition event_class=\"") + row.eventClass + "\" event_variant=\"" + row.variant +
              "\" target=\"" + row.target + "\">\n";
      if (row.condition)
        text += std::string("      <condition name=\"") + row.condition + "\"/>\n";
      text += std::string("      <action name=\"") + row.action + "\"/>\n    </transition>\n";
    }
    // Closes the state of the last row. It is written unconditionally, so an empty row list would
    // give a closing tag without its opening one.
    text += "  </state>\n";
    for (const char *state : extraStates)
      text += std::string("  <state name=\"") + state + "\"/>\n";
    return text + "</statemachine>\n";
  }

  /** An event configuration; `afterFirst` is put between the first and the
   *  second variant, `atEnd` after the last. */
  std::string Config(std::initializer_list<VariantRow> rows, const char *afterFirst = "", const char *atEnd = "")
  {
    std::string text = "<config>\n";
    bool first = true;
    for (const VariantRow &row : rows)
    {
      text += std::string("  <event_variant class=\"") + row.eventClass + "\" name=\"" + row.name + "\"";
      if (!row.button && !row.modifiers)
        text += "/>\n";
      else
      {
        text += ">\n";
        if (row.button)
          text += std::string("    <attribute name=\"EventButton\" value=\"") + row.button + "\"/>\n";
        if (row.modifiers)
          text += std::string("    <attribute name=\"Modifiers\" value=\"") + row.modifiers + "\"/>\n";
        text += "  </event_variant>\n";
      }
      // Added after the whole first element, so the extra text is a child of the root and not part
      // of a variant. With no rows it is never written.
      if (first)
        text += afterFirst;
      first = false;
    }
    return text + atEnd + "</config>\n";
  }

  const char *const Position = "InteractionPositionEvent";
  const char *const Press = "MousePressEvent";
  const char *const Move = "MouseMoveEvent";

  std::string SphereStates(const char *name)
  {
    // Two passes of the same three steps. LeftClick, move, LeftClick leads from "start" over
    // "radius" to "start2", and the same again over "radius2" to "final". RightClick goes back one
    // step only: from "radius2" to "start2", not to "start".
    return Machine(name,
                   "start",
                   {{"start", Press, "LeftClick", "radius", nullptr, "addCenter"},
                    {"radius", Move, "JustMouseMove", "radius", nullptr, "changeRadius"},
                    {"radius", Press, "LeftClick", "start2", nullptr, "endCreationStart"},
                    {"radius", Press, "RightClick", "start", nullptr, "abortCreation"},
                    {"start2", Press, "LeftClick", "radius2", nullptr, "addCenter"},
                    {"radius2", Move, "JustMouseMove", "radius2", nullptr, "changeRadius"},
                    {"radius2", Press, "LeftClick", "final", nullptr, "endCreationStart"},
                    {"radius2", Press, "RightClick", "start2", nullptr, "abortCreation"}},
                   {"final"});
  }

  std::string SphereConfig()
  {
    // The variant called "LeftClick" is bound to the middle button. The second row has "LeftClick"
    // as its button value, which is no button name; the tests count on the one warning this gives.
    return Config({{Press, "LeftClick", "MiddleMouseButton", nullptr},
                   {Press, "LeftClickNormal", "LeftClick", nullptr},
                   {Press, "RightClick", "RightMouseButton", nullptr},
                   {Move, "JustMouseMove", nullptr, nullptr}});
  }
} // namespace

vorn::testing::DissectionResources::DissectionResources()
{
  // Shared by both streamline machines. It targets its own state, so hovering never leaves
  // "start".
  const TransitionRow hover{"start", Move, "CheckSelected", "start", "isoverstreamline", "selectstreamline"};
  Add("Streamline3DStates.xml",
      Machine("StreamlineInteractor3D",
              "start",
              {hover,
               {"start", Position, "AddNegStreamlineClick", "start", nullptr, "addnegstreamline"},
               {"start", Position, "AddPosStreamlineClick", "start", nullptr, "addposstreamline"},
               {"start", Position, "AddNegStreamlinetolabelClick", "start", nullptr, "addnegtolabelstreamline"},
               {"start", Position, "AddPosStreamlinetolabelClick", "start", nullptr, "addpostolabelstreamline"}}));
  // Every press variant uses the right button, and the modifiers alone tell them apart. The last
  // argument puts an attribute directly under the root, outside any variant, to show that a reader
  // accepts it.
  Add("Streamline3DConfig.xml",
      Config({{Press, "AddNegStreamlineClick", "RightMouseButton", "shift"},
              {Press, "AddPosStreamlineClick", "RightMouseButton", "alt"},
              {Press, "AddNegStreamlinetolabelClick", "RightMouseButton", "ctrl,shift"},
              {Press, "AddPosStreamlinetolabelClick", "RightMouseButton", "ctrl,alt"},
              {Move, "CheckSelected", nullptr, nullptr}},
             "",
             "  <attribute name=\"Modifiers\" value=\"shift\"/>\n"));
  Add("StreamlineBrush3DStates.xml",
      Machine("StreamlineInteractor3D",
              "start",
              {hover,
               {"start", Position, "AddNegStreamlineClick", "start", nullptr, "addnegstreamline"},
               {"start", Position, "AddPosStreamlineClick", "start", nullptr, "addposstreamline"},
               {"start", Position, "AddStreamlinetolabelClick", "start", nullptr, "addtolabelstreamline"}}));
  // These variants are moves with the right button held, where the configuration above uses
  // presses. Bare text follows the first variant on purpose, as input that must load without a
  // warning.
  Add("StreamlineBrush3DConfig.xml",
      Config({{Move, "AddNegStreamlineClick", "RightMouseButton", "shift"},
              {Move, "AddPosStreamlineClick", "RightMouseButton", "alt"},
              {Move, "AddStreamlinetolabelClick", "RightMouseButton", "ctrl"},
              {Move, "CheckSelected", nullptr, nullptr}},
             "  addtolabelstreamline\n"));
  Add("SphereInteractionsStates.xml", SphereStates("SphereInteractior"));
  Add("SphereInteractionsConfig.xml", SphereConfig());
  Add("SphereSegmentationInteractionsStates.xml", SphereStates("SphereSegmentationInteractior"));
  Add("SphereSegmentationInteractionsConfig.xml", SphereConfig());
}

void vorn::testing::DissectionResources::Add(const char *file, const std::string &text)
{
  // The vector owns each registration through a pointer, so growing it moves the pointers and
  // leaves the registration objects where they are.
  m_Registrations.push_back(
    std::make_unique<us::ModuleResourceRegistration>("VornFiberDissection", std::string("Interactions/") + file, text));
}
