// The interaction test helper on interaction files written through the
// InteractionEventConst accessors.
#include "vornInteractionTestHelper.h"

#include "vornBaseRenderer.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornInteractionEventConst.h"
#include "vornNodePredicateProperty.h"
#include "vornPlaneGeometryDataMapper2D.h"
#include "vornRenderingManager.h"
#include "vornStringProperty.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestRequireRendering.h"
#include "vornTestTemporaryDirectory.h"

#include <itkCommand.h>
#include <itkImage.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace
{
  using C = vorn::InteractionEventConst;
  using Attributes = std::map<std::string, std::string>;

  // Values go into the text as they are, with no XML escaping, so callers must pass names and
  // values free of quotes, ampersands and angle brackets. The map sorts attributes by name, so the
  // order of an initializer list does not reach the file. Without children the element closes
  // itself.
  std::string Element(const std::string &tag, const Attributes &attributes, const std::string &children = "")
  {
    std::string text = "<" + tag;
    for (const auto &[name, value] : attributes)
      text += " " + name + "=\"" + value + "\"";
    return children.empty() ? text + "/>\n" : text + ">\n" + children + "</" + tag + ">\n";
  }

  std::string Renderer(const Attributes &attributes)
  {
    return Element(C::xmlTagRenderer(), attributes);
  }

  // Properties are not attributes of the event element itself: each becomes a child element
  // carrying one name and one value, while only the event class sits on the parent.
  std::string Event(const std::string &eventClass, const Attributes &properties)
  {
    std::string children;
    for (const auto &[name, value] : properties)
      children += Element(C::xmlTagAttribute(), {{C::xmlParameterName(), name}, {C::xmlParameterValue(), value}});
    return Element(C::xmlTagEventVariant(), {{C::xmlParameterEventClass(), eventClass}}, children);
  }

  // Describes a window of 120 x 100 pixels without camera values. The tests expect the width 120
  // again, so both must change together.
  std::string Window(const std::string &name, int direction, int slot)
  {
    return Renderer({{C::xmlEventPropertyRendererName(), name},
                     {C::xmlEventPropertyViewDirection(), std::to_string(direction)},
                     {C::xmlEventPropertyMapperID(), std::to_string(slot)},
                     {C::xmlRenderSizeX(), "120"},
                     {C::xmlRenderSizeY(), "100"}});
  }

  /** A left click at the world point in the named window. */
  std::string Click(const std::string &window, const std::string &world)
  {
    std::string events;
    // The order matters: playback hands events on in file order, so the press has to come before
    // the release. One click therefore counts as two events.
    for (const std::string &eventClass : {C::xmlEventClassMousePressEvent(), C::xmlEventClassMouseReleaseEvent()})
      events += Event(eventClass,
                      {{C::xmlEventPropertyRendererName(), window},
                       {C::xmlEventPropertyPositionOnScreen(), "50,50"},
                       {C::xmlEventPropertyPositionInWorld(), world},
                       {C::xmlEventPropertyEventButton(), C::xmlValueLeftMouseButton()}});
    return events;
  }

  // The file name is fixed, so a second call with the same folder replaces the first file; one
  // test uses this to change a file behind a living helper. The stream is a temporary that closes
  // at the end of its statement, so the content is complete when the path is returned. Without
  // events the events element is left out altogether.
  std::string Write(const vorn::testing::TemporaryDirectory &folder,
                    const std::string &renderers,
                    const std::string &events = "")
  {
    const std::string path = folder.File("interaction.xml");
    std::ofstream(path) << Element(C::xmlTagInteractions(),
                                   {},
                                   Element(C::xmlTagConfigRoot(), {}, renderers) +
                                     (events.empty() ? "" : Element(C::xmlTagEvents(), {}, events)));
    return path;
  }

  /** A node holding a 40 mm cube of 1 mm voxels from (0, 0, 0). */
  vorn::DataNode::Pointer Cube()
  {
    // No voxel values are written here, because the tests use only the extent of the cube and its
    // single time step.
    auto image = vorn::Image::New();
    const unsigned int size[3] = {40, 40, 40};
    image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
    auto node = vorn::DataNode::New();
    node->SetData(image);
    return node;
  }

  class InteractionTestHelperTest : public ::testing::Test
  {
  protected:
    // Runs before each test and asks a throwaway window about OpenGL first, since the helper
    // already renders its windows in its constructor.
    void SetUp() override
    {
      auto probe = vorn::RenderWindow::New(nullptr, "probe");
      std::string detail;
      VORN_REQUIRE_RENDERING_OR_SKIP(probe->SupportsOpenGL(detail), detail);
    }

    // Directions 0, 1 and 2 stand for axial, sagittal and coronal, with mapper slot 1 for 2-D. The
    // "3d" window uses slot 2 and has no size, so it keeps the default one. Its focal point is
    // complete and is therefore applied, as (12, -3, 4).
    const std::string standard = Window("axial", 0, 1) + Window("sagittal", 1, 1) + Window("coronal", 2, 1) +
                                 Renderer({{C::xmlEventPropertyRendererName(), "3d"},
                                           {C::xmlEventPropertyMapperID(), "2"},
                                           {C::xmlCameraFocalPointX(), "12.7"},
                                           {C::xmlCameraFocalPointY(), "-3"},
                                           {C::xmlCameraFocalPointZ(), "4"}});
    // GoogleTest builds a new fixture object for each test, so no test sees the interaction file
    // of another.
    vorn::testing::TemporaryDirectory folder;
  };
} // namespace

TEST_F(InteractionTestHelperTest, WindowsComeFromTheRendererElements)
{
  // The extra elements probe the fallbacks: "bare" has only a name, "onlyWidth" lacks a height,
  // "negative" has an unusable width beside a valid height, and "3dNoY" gives a camera position
  // without its Y.
  const std::string path =
    Write(folder,
          standard + Renderer({{C::xmlEventPropertyRendererName(), "bare"}}) +
            Renderer({{C::xmlEventPropertyRendererName(), "onlyWidth"}, {C::xmlRenderSizeX(), "77"}}) +
            Renderer({{C::xmlEventPropertyRendererName(), "negative"},
                      {C::xmlRenderSizeX(), "-5"},
                      {C::xmlRenderSizeY(), "50"}}) +
            Renderer({{C::xmlEventPropertyRendererName(), "3dNoY"},
                      {C::xmlEventPropertyMapperID(), "2"},
                      {C::xmlCameraPositionX(), "5"},
                      {C::xmlCameraPositionZ(), "7"}}));
  vorn::InteractionTestHelper helper(path);

  // The default width is taken from a fresh window rather than written as a number, so the
  // expectation follows whatever size a new window has.
  const int defaultWidth = vorn::RenderWindow::New(nullptr, "default")->GetRenderer()->GetSizeX();
  struct Case
  {
    const char *name;
    vorn::AnatomicalPlane direction;
    unsigned int slot;
    int width;
  } cases[] = {
    {"axial", vorn::AnatomicalPlane::Axial, 1, 120},
    {"sagittal", vorn::AnatomicalPlane::Sagittal, 1, 120},
    {"coronal", vorn::AnatomicalPlane::Coronal, 1, 120},
    {"3d", vorn::AnatomicalPlane::Axial, 2, defaultWidth},
    {"bare", vorn::AnatomicalPlane::Axial, 1, defaultWidth},
    {"onlyWidth", vorn::AnatomicalPlane::Axial, 1, defaultWidth},
    {"negative", vorn::AnatomicalPlane::Axial, 1, defaultWidth},
    {"3dNoY", vorn::AnatomicalPlane::Axial, 2, defaultWidth},
  };
  // The cases stand in the order of the elements in the file. The helper appends its windows in
  // that order, so a lookup by index and one by name must meet at the same window.
  unsigned int index = 0;
  for (const Case &c : cases)
  {
    vorn::RenderWindow *window = helper.GetRenderWindow(index++);
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_EQ(window, helper.GetRenderWindowByName(c.name));
    EXPECT_EQ(window->GetRenderer()->GetName(), c.name);
    EXPECT_EQ(window->GetSliceNavigationController()->GetDefaultViewDirection(), c.direction) << c.name;
    EXPECT_EQ(window->GetRenderer()->GetMapperID(), c.slot) << c.name;
    EXPECT_EQ(window->GetRenderer()->GetSizeX(), c.width) << c.name;
  }
  // After eight cases the index is 8, one past the last window, which has to give null rather than
  // read beyond the list.
  EXPECT_EQ(helper.GetRenderWindow(index), nullptr);
  EXPECT_EQ(helper.GetRenderWindowByName("nothing"), nullptr);
  EXPECT_EQ(helper.GetRenderWindowByDefaultViewDirection(vorn::AnatomicalPlane::Coronal),
            helper.GetRenderWindowByName("coronal"));
  // No element in the file asks for this direction, so the search runs through all windows and
  // ends with null.
  EXPECT_EQ(helper.GetRenderWindowByDefaultViewDirection(vorn::AnatomicalPlane::Original), nullptr);

  // Camera values are integers (12.7 gives 12); a triple without its Y is skipped.
  double focal[3];
  helper.GetRenderWindowByName("3d")->GetRenderer()->GetVtkRenderer()->GetActiveCamera()->GetFocalPoint(focal);
  EXPECT_EQ(focal[0], 12.0);
  EXPECT_EQ(focal[1], -3.0);
  EXPECT_EQ(focal[2], 4.0);
  double position[3];
  helper.GetRenderWindowByName("3dNoY")->GetRenderer()->GetVtkRenderer()->GetActiveCamera()->GetPosition(position);
  // An X of exactly 5 would mean that the incomplete triple had been applied in part.
  EXPECT_NE(position[0], 5.0);

  // One "Widgets" node with a red plane node in layer 1000 per 2-D window.
  vorn::DataStorage::Pointer storage = helper.GetDataStorage();
  auto widgets = storage->GetNamedNode("Widgets");
  ASSERT_NE(widgets, nullptr);
  bool helperObject = false;
  EXPECT_TRUE(widgets->GetBoolProperty("helper object", helperObject) && helperObject);
  auto planes = storage->GetDerivations(widgets);
  // Eight windows less the two in the 3-D slot, "3d" and "3dNoY", leave six planes.
  ASSERT_EQ(planes->Size(), 6u);
  // Kept as a pointer because the loop checks identity, not just equal values: the planes share
  // one layer property object, so changing it through one node changes it for all.
  const vorn::BaseProperty *sharedLayer = planes->ElementAt(0)->GetProperty("layer");
  for (auto it = planes->Begin(); it != planes->End(); ++it)
  {
    vorn::DataNode *plane = it->Value();
    EXPECT_EQ(plane->GetName(), "widget1Plane");
    int layer = 0;
    EXPECT_TRUE(plane->GetIntProperty("layer", layer));
    EXPECT_EQ(layer, 1000);
    EXPECT_EQ(plane->GetProperty("layer"), sharedLayer);
    // Starts as true, so the check for false below can succeed only if the property was really
    // read.
    bool included = true;
    EXPECT_TRUE(plane->GetBoolProperty("includeInBoundingBox", included));
    EXPECT_FALSE(included);
    float rgb[3] = {0, 0, 0};
    EXPECT_TRUE(plane->GetColor(rgb));
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    EXPECT_NE(dynamic_cast<vorn::PlaneGeometryDataMapper2D *>(plane->GetMapper(1)), nullptr);
  }
}

TEST_F(InteractionTestHelperTest, PlaybackMovesTheCrosshairAndSkipsUnknownRenderers)
{
  // Three events are written: press and release in "axial", and a move in a renderer that no
  // window has.
  const std::string events = Click("axial", "10,20,15") +
                             Event(C::xmlEventClassMouseMoveEvent(),
                                   {{C::xmlEventPropertyRendererName(), "elsewhere"},
                                    {C::xmlEventPropertyPositionOnScreen(), "1,1"},
                                    {C::xmlEventPropertyPositionInWorld(), "1,1,1"}});
  // Capturing starts before the helper exists, so it covers the loading of the events, which
  // happens during the first playback.
  vorn::testing::CapturingLogBackend log;
  vorn::InteractionTestHelper helper(Write(folder, standard, events));
  // The cube must be in the storage before playback, which fits the views to the stored data. The
  // clicked point (10, 20, 15) lies inside its 0 to 40 mm range.
  helper.AddNodeToStorage(Cube());
  helper.PlaybackInteraction();
  // Of the three events in the file, the one for "elsewhere" is dropped and the two of the click
  // remain.
  ASSERT_EQ(helper.GetEvents().size(), 2u);
  int warnings = 0;
  for (const vorn::LogMessage &record : log.Records())
    warnings += record.level == vorn::Warn && record.message.find("elsewhere") != std::string::npos;
  EXPECT_EQ(warnings, 1);

  const vorn::PlaneGeometry *sagittal =
    helper.GetRenderWindowByName("sagittal")->GetSliceNavigationController()->GetCurrentPlaneGeometry();
  const vorn::PlaneGeometry *coronal =
    helper.GetRenderWindowByName("coronal")->GetSliceNavigationController()->GetCurrentPlaneGeometry();
  ASSERT_NE(sagittal, nullptr);
  ASSERT_NE(coronal, nullptr);
  // A click in the axial window has to move the other two planes through the clicked point: the
  // sagittal one to its X of 10, the coronal one to its Y of 20.
  EXPECT_NEAR(sagittal->GetOrigin()[0], 10.0, 1e-6);
  EXPECT_NEAR(coronal->GetOrigin()[1], 20.0, 1e-6);

  // The events are loaded once.
  helper.PlaybackInteraction();
  EXPECT_EQ(helper.GetEvents().size(), 2u);
}

TEST_F(InteractionTestHelperTest, MissingFilesAndUnmatchedCamerasAreReported)
{
  const std::string missing = folder.File("missing.xml");
  try
  {
    vorn::InteractionTestHelper helper(missing);
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "Can not load interaction xml file <" + missing + ">");
  }

  // A file deleted after construction: loading its events fails loudly.
  const std::string path = Write(folder, standard, Click("axial", "1,2,3"));
  // Construction reads only the renderer elements. The events wait for the first playback, so
  // removing the file in between reaches the second place that can throw, with the same message.
  vorn::InteractionTestHelper helper(path);
  std::filesystem::remove(path);
  try
  {
    helper.PlaybackInteraction();
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "Can not load interaction xml file <" + path + ">");
  }

  // An unnamed 3-D element stops the camera settings before the next one.
  Write(folder,
        standard + Renderer({{C::xmlEventPropertyMapperID(), "2"}, {C::xmlCameraFocalPointX(), "1"}}) +
          Renderer({{C::xmlEventPropertyRendererName(), "3d"},
                    {C::xmlEventPropertyMapperID(), "2"},
                    {C::xmlCameraFocalPointX(), "99"},
                    {C::xmlCameraFocalPointY(), "99"},
                    {C::xmlCameraFocalPointZ(), "99"}}));
  // The helper still has the windows of the first file but reads the rewritten one at the same
  // path. Its first "3d" element matches and sets 12, the unnamed one logs the error and ends the
  // loop, and the element with 99 is never reached.
  vorn::testing::CapturingLogBackend log;
  helper.Set3dCameraSettings();
  int errors = 0;
  for (const vorn::LogMessage &record : log.Records())
    errors += record.level == vorn::Error && record.message == "No match for render window was found.";
  EXPECT_EQ(errors, 1);
  double focal[3];
  helper.GetRenderWindowByName("3d")->GetRenderer()->GetVtkRenderer()->GetActiveCamera()->GetFocalPoint(focal);
  // Still 12 and not 99, which shows that the loop stopped instead of skipping the unnamed
  // element.
  EXPECT_EQ(focal[0], 12.0);
}

TEST_F(InteractionTestHelperTest, OtherObserversOfTheRenderingManagerSurviveAndTimeStepsAreChecked)
{
  auto manager = vorn::RenderingManager::GetInstance();
  struct Counter
  {
    int count = 0;
    void Count() { ++count; }
  } counter;
  auto counting = itk::SimpleMemberCommand<Counter>::New();
  counting->SetCallbackFunction(&counter, &Counter::Count);
  // The rendering manager is shared by the whole process and the counter lives on the stack, so
  // the tag is needed to remove the observer before this test returns.
  const unsigned long tag = manager->AddObserver(itk::UserEvent(), counting);
  {
    // The inner block destroys the helper before the event is sent, so the count below also covers
    // what its destructor does to the manager.
    vorn::InteractionTestHelper helper(Write(folder, standard));
    helper.AddNodeToStorage(Cube());
    auto *time = manager->GetTimeNavigationController();
    helper.SetTimeStep(0);
    const unsigned int before = time->GetStepper()->GetPos();
    helper.SetTimeStep(5); // the cube has one time step
    EXPECT_EQ(time->GetStepper()->GetPos(), before);
    // A negative step has to be refused before it is converted to unsigned, where -1 would become
    // a huge position.
    helper.SetTimeStep(-1);
    EXPECT_EQ(time->GetStepper()->GetPos(), before);
  }
  manager->InvokeEvent(itk::UserEvent());
  // Exactly 1 means that the observer outlived the helper and that no other user event reached it
  // meanwhile.
  EXPECT_EQ(counter.count, 1);
  manager->RemoveObserver(tag);
}
