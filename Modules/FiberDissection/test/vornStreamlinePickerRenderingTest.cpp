// VTK's own cell picker on the fiber bundle mapper in a render window: the
// streamline under the pointer is found on lines and on tubes.
#include "vornDissectionTestBundles.h"

#include "vornBaseRenderer.h"
#include "vornDispatcher.h"
#include "vornFloatProperty.h"
#include "vornInteractionEventConst.h"
#include "vornMousePressEvent.h"
#include "vornRenderWindow.h"
#include "vornStandaloneDataStorage.h"
#include "vornStreamlineInteractor.h"
#include "vornTestRequireRendering.h"

#include "usModuleRegistry.h"

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

using namespace vorn::testing;
using C = vorn::InteractionEventConst;

// Builds a small scene with a bundle to label and two empty target bundles, computes the pixel
// over one known fiber from the camera itself, and sends an Alt plus right button press there
// through the renderer's dispatcher. The outcome is read from the bundles: a picked fiber leaves
// the labelled bundle and appears in the positive one.
TEST(StreamlinePickerRendering, ClickPicksTheFiberUnderThePointerOnLinesAndTubes)
{
  // Radius 0 is the line case and 0.5 the tube case; each pass makes its own window, storage and
  // nodes, so no fiber moved in the first pass is left in the second.
  for (float tubeRadius : {0.0f, 0.5f})
  {
    SCOPED_TRACE(tubeRadius);
    auto window = vorn::RenderWindow::New(nullptr, "dissection pick");
    std::string detail;
    VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
    window->SetSize(300, 300);
    vorn::BaseRenderer *renderer = window->GetRenderer();
    renderer->SetMapperID(vorn::BaseRenderer::Standard3D);
    auto storage = vorn::StandaloneDataStorage::New();
    renderer->SetDataStorage(storage);

    auto node = [&](const std::vector<Fiber> &fibers)
    {
      auto n = vorn::DataNode::New();
      n->SetData(MakeBundle(fibers));
      storage->Add(n);
      return n;
    };
    // The fibers differ only in y (-6, 0 and 6), so the point (0, 6, 0) singles out the last one.
    const std::vector<Fiber> fibers = {Line({-10, -6, 0}, {1, 0, 0}, 21), Line({-10, 0, 0}, {1, 0, 0}, 21),
                                       Line({-10, 6, 0}, {1, 0, 0}, 21)};
    auto toLabel = node(fibers);
    toLabel->SetFloatProperty("shape.tuberadius", tubeRadius);
    auto positive = node({});
    auto negative = node({});

    vtkRenderer *vtk = renderer->GetVtkRenderer();
    window->GetVtkRenderWindow()->Render();
    // Looking down the z axis with y up keeps the three fibers apart on screen.
    vtk->GetActiveCamera()->SetPosition(0, 0, 50);
    vtk->GetActiveCamera()->SetFocalPoint(0, 0, 0);
    vtk->GetActiveCamera()->SetViewUp(0, 1, 0);
    vtk->ResetCameraClippingRange();
    window->GetVtkRenderWindow()->Render();

    // The display position of the middle of fiber 2.
    vtk->SetWorldPoint(0, 6, 0, 1);
    // The conversion uses the current camera and window size, so neither may change between here
    // and the press.
    vtk->WorldToDisplay();
    double display[3];
    vtk->GetDisplayPoint(display);

    auto interactor = vorn::StreamlineInteractor::New();
    const us::Module *module = us::ModuleRegistry::GetModule("VornFiberDissection");
    ASSERT_TRUE(interactor->LoadStateMachine("Streamline3DStates.xml", module));
    ASSERT_TRUE(interactor->SetEventConfig("Streamline3DConfig.xml", module));
    interactor->SetNegativeNode(negative);
    interactor->SetPositiveNode(positive);
    interactor->SetToLabelNode(toLabel);

    vorn::InteractionPositionEvent::Point2D screen;
    screen[0] = display[0];
    screen[1] = display[1];
    vorn::Point3D world;
    // The world position stays at the origin, which lies on the middle fiber; finding fiber 2
    // therefore shows that the screen position decided the pick.
    world.Fill(0);
    auto press = vorn::MousePressEvent::New(renderer, screen, world, C::RightMouseButton, C::AltKey, C::RightMouseButton);
    EXPECT_TRUE(renderer->GetDispatcher()->ProcessEvent(press));
    auto *positives = dynamic_cast<vorn::FiberBundle *>(positive->GetData());
    // An assertion that stops the test, because the next line reads fiber 0.
    ASSERT_EQ(1u, positives->GetNumFibers());
    EXPECT_EQ(fibers[2], FiberOf(positives, 0));
    EXPECT_EQ(2u, dynamic_cast<vorn::FiberBundle *>(toLabel->GetData())->GetNumFibers());

    // Away from every fiber: nothing moves.
    screen[0] = 2;
    screen[1] = 2;
    press = vorn::MousePressEvent::New(renderer, screen, world, C::RightMouseButton, C::AltKey, C::RightMouseButton);
    renderer->GetDispatcher()->ProcessEvent(press);
    EXPECT_EQ(1u, positives->GetNumFibers());
  }
}
