#ifndef vornInteractionTestHelper_h
#define vornInteractionTestHelper_h

#include "vornAnatomicalPlane.h"
#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornDisplayActionEventBroadcast.h"
#include "vornInteractionEvent.h"
#include "vornRenderWindow.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Replays a recorded interaction. The interaction file (InteractionEventConst
   *  names its elements) describes render windows (name, view direction,
   *  mapper slot, size, 3-D camera) and holds the recorded events. The
   *  constructor builds the windows with one shared data storage, the display
   *  interaction (crosshair, scrolling, pan, zoom) and a plane node per 2-D
   *  window; a program then adds its nodes (AddNodeToStorage), may choose a
   *  time step and plays the events back (PlaybackInteraction), each through
   *  the dispatcher of the renderer that sent it. */
  class InteractionTestHelper
  {
  public:
    /** Throws vorn::Exception "Can not load interaction xml file <path>" when
     *  the file cannot be read as XML. */
    explicit InteractionTestHelper(const std::string &interactionXmlFilePath);
    virtual ~InteractionTestHelper();

    InteractionTestHelper(const InteractionTestHelper &) = delete;
    InteractionTestHelper &operator=(const InteractionTestHelper &) = delete;

    void Initialize(const std::string &interactionXmlFilePath);
    /** Reads the recorded events; throws vorn::Exception "Can not load
     *  interaction xml file <path>" when the file cannot be opened. Events of
     *  renderers without window are left out (with a warning). */
    void LoadInteraction();
    /** Renders every window, then hands every event to its renderer's dispatcher. */
    void PlaybackInteraction();
    /** Applies the camera attributes of the 3-D renderer elements again. */
    void Set3dCameraSettings();
    /** Moves the global time to the step when the time geometry has it. */
    void SetTimeStep(int timeStep);

    void AddNodeToStorage(itk::SmartPointer<DataNode> node);
    DataStorage::Pointer GetDataStorage();
    RenderWindow *GetRenderWindow(unsigned int index);
    RenderWindow *GetRenderWindowByName(const std::string &name);
    RenderWindow *GetRenderWindowByDefaultViewDirection(AnatomicalPlane viewDirection);

    void InitializeDisplayActionEventHandling();
    void AddDisplayPlaneSubTree();

    /** The recorded events loaded so far (file order). */
    const std::vector<InteractionEvent::Pointer> &GetEvents() const { return m_Events; }

  private:
    std::vector<InteractionEvent::Pointer> m_Events;
    std::string m_InteractionFilePath;
    std::vector<RenderWindow::Pointer> m_RenderWindowList;
    DataStorage::Pointer m_DataStorage;
    DisplayActionEventBroadcast::Pointer m_DisplayActionEventBroadcast;
  };
} // namespace vorn

#endif
