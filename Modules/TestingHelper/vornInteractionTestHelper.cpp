/*
 * Replays interactions recorded in an XML file on real render windows, so that a test can inspect
 * the state they leave behind. Construction reads the renderer elements, builds one window for
 * each in file order, and gives the windows a common data storage that also receives their plane
 * nodes. The events are read later, on the first playback, and go to the dispatcher of the
 * renderer that each names as sender. Test data has to be added before playback, because the views
 * are fitted to the storage. The file must stay in place after construction, as events and 3-D
 * cameras are read from it again.
 */
#include "vornInteractionTestHelper.h"

#include "vornBaseRenderer.h"
#include "vornBoolProperty.h"
#include "vornDispatcher.h"
#include "vornIntProperty.h"
#include "vornInteractionEventConst.h"
#include "vornLog.h"
#include "vornPlaneGeometryDataMapper2D.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornStringProperty.h"
#include "vornXML2EventParser.h"

#include <tinyxml2.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace
{
  using C = vorn::InteractionEventConst;

  /** An integer attribute read like strtol with base 10 (leading blanks, a
   *  sign, digits up to the first other character, none gives 0); false when
   *  absent or outside int. */
  bool ReadInt(const tinyxml2::XMLElement *element, const std::string &name, int &value)
  {
    const char *text = element->Attribute(name.c_str());
    if (!text)
      return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number. The comparison with the int limits is needed where long is
    // wider: 3000000000 fits a 64-bit long but not an int.
    errno = 0;
    const long number = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
      return false;
    // The only place that writes value, so a default set by the caller survives an absent or
    // unusable attribute.
    value = static_cast<int>(number);
    return true;
  }

  /** A camera triple, applied only when all three attributes can be read. */
  bool ReadTriple(const tinyxml2::XMLElement *element, const std::string &x, const std::string &y, const std::string &z,
                  double triple[3])
  {
    // The numbers go into a local array first, so the caller's triple stays untouched if one of
    // them cannot be read.
    int values[3];
    if (!ReadInt(element, x, values[0]) || !ReadInt(element, y, values[1]) || !ReadInt(element, z, values[2]))
      return false;
    for (int i = 0; i < 3; ++i)
      triple[i] = values[i];
    return true;
  }

  // The three triples are independent: a position without its Y is skipped, while a complete focal
  // point in the same element still takes effect.
  void ApplyCamera(const tinyxml2::XMLElement *element, vtkCamera *camera)
  {
    double triple[3];
    if (ReadTriple(element, C::xmlCameraFocalPointX(), C::xmlCameraFocalPointY(), C::xmlCameraFocalPointZ(), triple))
      camera->SetFocalPoint(triple);
    if (ReadTriple(element, C::xmlCameraPositionX(), C::xmlCameraPositionY(), C::xmlCameraPositionZ(), triple))
      camera->SetPosition(triple);
    if (ReadTriple(element, C::xmlViewUpX(), C::xmlViewUpY(), C::xmlViewUpZ(), triple))
      camera->SetViewUp(triple);
  }

  /** The first renderer element, or null when the file has no interactions/config. */
  const tinyxml2::XMLElement *FirstRenderer(const tinyxml2::XMLDocument &document)
  {
    const tinyxml2::XMLElement *interactions = document.FirstChildElement(C::xmlTagInteractions().c_str());
    const tinyxml2::XMLElement *config =
      interactions ? interactions->FirstChildElement(C::xmlTagConfigRoot().c_str()) : nullptr;
    return config ? config->FirstChildElement(C::xmlTagRenderer().c_str()) : nullptr;
  }

  int MapperSlot(const tinyxml2::XMLElement *element)
  {
    // An element without a mapper attribute counts as 2-D, because ReadInt leaves this default
    // alone.
    int slot = vorn::BaseRenderer::Standard2D;
    ReadInt(element, C::xmlEventPropertyMapperID(), slot);
    return slot;
  }
} // namespace

vorn::InteractionTestHelper::InteractionTestHelper(const std::string &interactionXmlFilePath)
  : m_InteractionFilePath(interactionXmlFilePath)
{
  // The path member is already set by the initializer list, which matters because the error
  // message in Initialize is built from it.
  this->Initialize(interactionXmlFilePath);
}

vorn::InteractionTestHelper::~InteractionTestHelper()
{
  // The renderers are deregistered by their VTK windows, so this has to happen while the list
  // still keeps those windows alive.
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
    BaseRenderer::RemoveInstance(window->GetVtkRenderWindow());
  // The helper adds no observer to the process-wide rendering manager; its
  // windows withdraw their own, and those of other code stay.
  m_DisplayActionEventBroadcast = nullptr;
  m_DataStorage = nullptr;
  m_RenderWindowList.clear();
  m_InteractionFilePath.clear();
  m_Events.clear();
}

void vorn::InteractionTestHelper::Initialize(const std::string &interactionXmlFilePath)
{
  tinyxml2::XMLDocument document;
  if (document.LoadFile(interactionXmlFilePath.c_str()) != tinyxml2::XML_SUCCESS)
    vornThrow() << "Can not load interaction xml file <" << m_InteractionFilePath << ">";

  // Created before the loop, since each renderer is handed this storage as soon as its window
  // exists.
  m_DataStorage = StandaloneDataStorage::New().GetPointer();
  for (const tinyxml2::XMLElement *element = FirstRenderer(document); element;
       element = element->NextSiblingElement(C::xmlTagRenderer().c_str()))
  {
    const char *name = element->Attribute(C::xmlEventPropertyRendererName().c_str());
    // Without a direction attribute the window is axial, the plane with the value 0. This holds
    // for 3-D windows too.
    int viewDirection = 0;
    ReadInt(element, C::xmlEventPropertyViewDirection(), viewDirection);
    const int slot = MapperSlot(element);
    int width = 0;
    int height = 0;
    // A size that is not a positive int counts as absent.
    if (!ReadInt(element, C::xmlRenderSizeX(), width) || width <= 0)
      width = 0;
    if (!ReadInt(element, C::xmlRenderSizeY(), height) || height <= 0)
      height = 0;

    RenderWindow::Pointer window = name ? RenderWindow::New(nullptr, name) : RenderWindow::New(nullptr);
    BaseRenderer *renderer = window->GetRenderer();
    // A size is applied only as a pair: a width of 77 without a height leaves the window at its
    // default size.
    if (width != 0 && height != 0)
    {
      window->SetSize(width, height);
      renderer->Resize(width, height);
    }
    renderer->SetDataStorage(m_DataStorage);
    window->GetSliceNavigationController()->SetDefaultViewDirection(static_cast<AnatomicalPlane>(viewDirection));
    renderer->SetMapperID(static_cast<MapperSlotId>(slot));
    renderer->PrepareRender();
    if (slot == BaseRenderer::Standard3D)
      ApplyCamera(element, renderer->GetVtkRenderer()->GetActiveCamera());
    // Each window is drawn once and finished before the next is made, so later code meets windows
    // that have already rendered.
    window->GetVtkRenderWindow()->Render();
    window->GetVtkRenderWindow()->WaitForCompletion();
    m_RenderWindowList.push_back(window);
  }
  this->InitializeDisplayActionEventHandling();
  // Has to follow the loop, because it walks the finished window list to find the planes.
  this->AddDisplayPlaneSubTree();
}

void vorn::InteractionTestHelper::InitializeDisplayActionEventHandling()
{
  // Held in a member, so the handling of display actions lasts until the destructor lets go of it.
  // The crosshair configuration is added to the base one, which is set first.
  m_DisplayActionEventBroadcast = DisplayActionEventBroadcast::New();
  m_DisplayActionEventBroadcast->LoadStateMachine("DisplayInteraction.xml");
  m_DisplayActionEventBroadcast->SetEventConfig("DisplayConfigVornBase.xml");
  m_DisplayActionEventBroadcast->AddEventConfig("DisplayConfigCrosshair.xml");
}

void vorn::InteractionTestHelper::AddDisplayPlaneSubTree()
{
  // One property object for all planes, so a change of the layer through any of them applies to
  // the rest.
  auto layer = IntProperty::New(1000);
  auto widgets = DataNode::New();
  widgets->SetProperty("name", StringProperty::New("Widgets"));
  widgets->SetProperty("helper object", BoolProperty::New(true));
  // The parent goes into the storage first, because the plane nodes below are added as derived
  // from it.
  m_DataStorage->Add(widgets);
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
  {
    BaseRenderer *renderer = BaseRenderer::GetInstance(window->GetVtkRenderWindow());
    // Windows in the 3-D slot get no plane node here, so the number of planes equals the number of
    // 2-D windows.
    if (!renderer || renderer->GetMapperID() == BaseRenderer::Standard3D)
      continue;
    // The node comes from the renderer and is not created here; it is only given properties and a
    // mapper and then shared through the storage.
    DataNode *plane = renderer->GetCurrentWorldPlaneGeometryNode();
    plane->SetProperty("visible", BoolProperty::New(true));
    plane->SetProperty("name", StringProperty::New("widget1Plane"));
    // Keeps the planes out of the bounding box, so that the views are fitted to the test data and
    // not to the planes.
    plane->SetProperty("includeInBoundingBox", BoolProperty::New(false));
    plane->SetProperty("helper object", BoolProperty::New(true));
    plane->SetProperty("layer", layer);
    plane->SetColor(1.0f, 0.0f, 0.0f);
    plane->SetMapper(BaseRenderer::Standard2D, PlaneGeometryDataMapper2D::New());
    m_DataStorage->Add(plane, widgets);
  }
}

void vorn::InteractionTestHelper::LoadInteraction()
{
  // Opened and checked here because the file may have gone since construction; the parser then
  // receives a stream known to be open.
  std::ifstream file(m_InteractionFilePath);
  if (!file)
    vornThrow() << "Can not load interaction xml file <" << m_InteractionFilePath << ">";
  XML2EventParser parser(file);
  m_Events = parser.GetInteractions();
}

void vorn::InteractionTestHelper::PlaybackInteraction()
{
  RenderingManager::Pointer manager = RenderingManager::GetInstance();
  manager->InitializeViewsByBoundingObjects(m_DataStorage);
  // Later playbacks reuse the loaded events. If the file yields none, the list stays empty and the
  // file is read again each time.
  if (m_Events.empty())
    this->LoadInteraction();
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
  {
    window->GetRenderer()->PrepareRender();
    window->GetVtkRenderWindow()->Render();
    window->GetVtkRenderWindow()->WaitForCompletion();
  }
  // The views are initialized again after the first drawing and drawn once more, so the events
  // meet windows that show these final views.
  manager->InitializeViewsByBoundingObjects(m_DataStorage);
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
  {
    window->GetVtkRenderWindow()->Render();
    window->GetVtkRenderWindow()->WaitForCompletion();
  }
  for (std::size_t i = 0; i < m_Events.size(); ++i)
  {
    InteractionEvent::Pointer event = m_Events[i];
    // An event without a sender, or whose renderer has no dispatcher, is passed over silently. The
    // rest are processed one after another in file order, which keeps a press ahead of its
    // release.
    BaseRenderer *sender = event->GetSender();
    Dispatcher *dispatcher = sender ? sender->GetDispatcher() : nullptr;
    if (dispatcher)
      dispatcher->ProcessEvent(event);
  }
}

// Reads the file anew, so the cameras follow its present content and not that at construction.
// Unlike the constructor, it returns without an exception when the file cannot be loaded.
void vorn::InteractionTestHelper::Set3dCameraSettings()
{
  tinyxml2::XMLDocument document;
  if (document.LoadFile(m_InteractionFilePath.c_str()) != tinyxml2::XML_SUCCESS)
    return;
  for (const tinyxml2::XMLElement *element = FirstRenderer(document); element;
       element = element->NextSiblingElement(C::xmlTagRenderer().c_str()))
  {
    int slot = 0;
    if (!ReadInt(element, C::xmlEventPropertyMapperID(), slot) || slot != BaseRenderer::Standard3D)
      continue;
    const char *name = element->Attribute(C::xmlEventPropertyRendererName().c_str());
    RenderWindow *window = name ? this->GetRenderWindowByName(name) : nullptr;
    if (!window)
    {
      VORN_ERROR << "No match for render window was found.";
      // Leaves the whole loop: cameras set by earlier elements stay, and later elements are not
      // applied even if their windows exist.
      return;
    }
    window->GetRenderer()->PrepareRender();
    ApplyCamera(element, window->GetRenderer()->GetVtkRenderer()->GetActiveCamera());
    window->GetVtkRenderWindow()->Render();
  }
}

void vorn::InteractionTestHelper::SetTimeStep(int timeStep)
{
  RenderingManager::Pointer manager = RenderingManager::GetInstance();
  // Brings the time controller up to date with the stored data, whose time geometry decides below
  // which steps are valid.
  manager->InitializeViewsByBoundingObjects(m_DataStorage);
  TimeNavigationController *time = manager->GetTimeNavigationController();
  const TimeGeometry *geometry = time->GetInputWorldTimeGeometry();
  // The sign is tested before the cast, since -1 as unsigned would be 4294967295. With data of one
  // time step, 0 is accepted, while 5 and -1 leave the stepper where it was.
  if (timeStep < 0 || !geometry || !geometry->IsValidTimeStep(static_cast<unsigned int>(timeStep)))
    return;
  time->GetStepper()->SetPos(static_cast<unsigned int>(timeStep));
}

void vorn::InteractionTestHelper::AddNodeToStorage(itk::SmartPointer<DataNode> node)
{
  m_DataStorage->Add(node);
  // Applies the cameras from the file again after each added node, so every call also reads the
  // file once more.
  this->Set3dCameraSettings();
}

vorn::DataStorage::Pointer vorn::InteractionTestHelper::GetDataStorage()
{
  return m_DataStorage;
}

// The window belongs to the helper's list, so the returned pointer should not be used after the
// helper is destroyed. An index past the end gives null.
vorn::RenderWindow *vorn::InteractionTestHelper::GetRenderWindow(unsigned int index)
{
  return index < m_RenderWindowList.size() ? m_RenderWindowList[index].GetPointer() : nullptr;
}

vorn::RenderWindow *vorn::InteractionTestHelper::GetRenderWindowByName(const std::string &name)
{
  // Compares the renderer's name exactly; if two windows share one, the first in file order is
  // returned.
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
  {
    if (window->GetRenderer()->GetName() == name)
      return window;
  }
  return nullptr;
}

vorn::RenderWindow *vorn::InteractionTestHelper::GetRenderWindowByDefaultViewDirection(AnatomicalPlane viewDirection)
{
  // The first match in file order wins. Windows without a direction count as axial, so a search
  // for that plane can also return a 3-D window if it comes first.
  for (const RenderWindow::Pointer &window : m_RenderWindowList)
  {
    if (window->GetSliceNavigationController()->GetDefaultViewDirection() == viewDirection)
      return window;
  }
  return nullptr;
}
