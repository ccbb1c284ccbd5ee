// The sphere and sphere segmentation interactors, driven by mouse events
// through the dispatcher with their module resources.
#include "vornDissectionInteractionFixture.h"

#include "vornFloatProperty.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornLabelSetImage.h"
#include "vornSphereInteractor.h"
#include "vornSphereSegmentationInteractor.h"
#include "vornSurface.h"
#include "vornTestCapturingLogBackend.h"

#include <itkImage.h>
#include <vtkFloatArray.h>

using namespace vorn::testing;

namespace
{
  // Null when the node has no data or holds something other than a surface.
  vorn::Surface *SurfaceOf(vorn::DataNode *node) { return dynamic_cast<vorn::Surface *>(node->GetData()); }

  // Filters by module and level, so messages from elsewhere do not disturb the comparisons with
  // exact lists.
  std::vector<std::string> Messages(const CapturingLogBackend &log, vorn::LogLevel level)
  {
    std::vector<std::string> texts;
    for (const auto &record : log.Records())
      if (record.moduleName == "VornFiberDissection" && record.level == level)
        texts.push_back(record.message);
    return texts;
  }

  // Adds a start and an end node, both without data, to the storage and supplies the mouse
  // gestures that turn them into spheres.
  class Spheres : public DissectionInteraction
  {
  protected:
    void SetUp() override
    {
      // Has to run first, because it creates the storage the nodes are added to.
      DissectionInteraction::SetUp();
      start = vorn::DataNode::New();
      start->SetName("StartRegion");
      end = vorn::DataNode::New();
      end->SetName("EndRegion");
      storage->Add(start);
      storage->Add(end);
    }

    /** Middle press at a world point. */
    bool Click(const vorn::Point3D &world, int button = C::MiddleMouseButton)
    {
      // The screen position is the same for every click; only the world point decides where a
      // sphere goes.
      auto event = vorn::MousePressEvent::New(renderer3D, Screen(7), world, button, C::NoKey, button);
      return renderer3D->GetDispatcher()->ProcessEvent(event);
    }

    // No button is held: after the first click the radius follows the bare pointer.
    bool Drag(const vorn::Point3D &world) { return Move(7, C::NoKey, C::NoButton, &world); }

    /** Centre, radius and confirmation of one sphere. */
    void Draw(const vorn::Point3D &centre, double radius)
    {
      // The first click sets the centre, the move sets the radius as the distance from it, and the
      // second click confirms. For centre x = 10 and radius 5 the pointer moves to x = 15.
      EXPECT_TRUE(Click(centre));
      EXPECT_TRUE(Drag(World(centre[0] + radius, centre[1], centre[2])));
      EXPECT_TRUE(Click(centre));
    }

  public:
    // Public because the cases of ErrorPaths reach these through a SphereSegmentation reference,
    // which protected access from the derived test class would not allow.
    vorn::DataNode::Pointer start, end;
  };
} // namespace

TEST_F(Spheres, DrawBothSpheresAndExtractTheFibersBetweenThem)
{
  // Fibers: 0 start -> end, 1 end -> start, 2 start only, 3 one point in
  // both spheres, 4 outside.
  auto tractogram = AddNode("tractogram",
                            {Line({0, 0, 0}, {5, 0, 0}, 3), Line({10, 1, 0}, {-5, 0, 0}, 3),
                             Line({0, 0, 0}, {0, 5, 0}, 3), {{5.2, 0, 0}}, Line({30, 30, 30}, {1, 0, 0}, 2)});
  auto *source = dynamic_cast<vorn::FiberBundle *>(tractogram->GetData());
  // The weights 0.5, 1.5, 2.5, 3.5 and 4.5 all differ, so the subset can show that a weight moved
  // with its fiber and not with its index.
  for (unsigned int i = 0; i < 5; ++i)
    source->SetFiberWeight(i, 0.5f + i);
  // Holds an empty bundle from the start, since extraction needs a bundle in the subset node and
  // gives up without one.
  auto reduced = AddNode("Reduced", {});

  auto interactor = vorn::SphereInteractor::New();
  ASSERT_TRUE(interactor->LoadStateMachine("SphereInteractionsStates.xml", Module()));
  ASSERT_TRUE(interactor->SetEventConfig("SphereInteractionsConfig.xml", Module()));
  EXPECT_EQ("SphereInteractior", interactor->GetStateMachineName());
  // Source, subset and sphere nodes are all set before the first click, because confirming the end
  // sphere runs the extraction at once.
  interactor->workingBundleNode(tractogram, reduced);
  interactor->StartEndNodes(start, end);
  EXPECT_EQ(start.GetPointer(), interactor->GetDataNode());
  ASSERT_NE(nullptr, SurfaceOf(start)) << "a node without data gets an empty surface";

  CapturingLogBackend log;
  EXPECT_FALSE(Click(World(0, 0, 0), C::LeftMouseButton)) << "the left button is no variant";
  EXPECT_TRUE(Click(World(0.5, 0, 0)));
  EXPECT_EQ("radius", interactor->GetCurrentStateName());
  // Starts at the opposite of the expected value, so a read that leaves it alone cannot pass.
  bool created = true;
  EXPECT_TRUE(start->GetBoolProperty("zone.created", created));
  EXPECT_FALSE(created);
  float opacity = 0;
  EXPECT_TRUE(start->GetFloatProperty("opacity", opacity));
  EXPECT_FLOAT_EQ(0.6f, opacity);
  // The comparison covers the whole list, so it also shows that the left click before logged
  // nothing at this level.
  EXPECT_EQ((std::vector<std::string>{"Critical Structure added on position [7, 5] (Image Coordinates); [0.5, 0, 0] "
                                      "(World Coordinates)"}),
            Messages(log, vorn::Info));

  // The radius follows the pointer; moving onto the centre gives 0.
  EXPECT_TRUE(Drag(World(0.5, 3, 4)));
  float radius = 0;
  EXPECT_TRUE(start->GetFloatProperty("zone.size", radius));
  // The pointer is (0, 3, 4) away from the centre (0.5, 0, 0), and the root of 9 + 16 is 5.
  EXPECT_FLOAT_EQ(5, radius);
  EXPECT_TRUE(Drag(World(0.5, 0, 0)));
  start->GetFloatProperty("zone.size", radius);
  EXPECT_EQ(0, radius);
  // Brings the radius back from 0 to 5 before confirming, so the start box runs from x = -4.5 to
  // 5.5.
  EXPECT_TRUE(Drag(World(0.5, 0, 5)));
  EXPECT_EQ(0.5, SurfaceOf(start)->GetGeometry()->GetOrigin()[0]) << "the centre stays";
  ASSERT_NE(nullptr, SurfaceOf(start)->GetVtkPolyData());
  // The confirming click is not at the centre, and it must change neither centre nor radius: the
  // extraction below depends on the box keeping its place.
  EXPECT_TRUE(Click(World(0, 0, 0)));
  EXPECT_EQ("start2", interactor->GetCurrentStateName());
  // Confirming hands the interactor over to the end node, so the next clicks shape that one.
  EXPECT_EQ(end.GetPointer(), interactor->GetDataNode());
  start->GetBoolProperty("zone.created", created);
  EXPECT_TRUE(created);

  // Abort the end sphere once: the start sphere stays.
  EXPECT_TRUE(Click(World(10, 0, 0)));
  EXPECT_TRUE(Drag(World(10, 2, 0)));
  // A right press while the radius is being set goes back to waiting for the end centre.
  EXPECT_TRUE(Click(World(0, 0, 0), C::RightMouseButton));
  EXPECT_EQ("start2", interactor->GetCurrentStateName());
  // Aborting takes away the poly data but leaves the surface object on the node, so the same node
  // can be drawn again.
  EXPECT_EQ(nullptr, SurfaceOf(end)->GetVtkPolyData());
  EXPECT_NE(nullptr, SurfaceOf(start)->GetVtkPolyData());

  // The end box runs from x = 5 to 15 and the start box ends at 5.5, so the single point at 5.2
  // counts for both. Fiber 2 stays at x = 0 and never reaches the end box.
  Draw(World(10, 0, 0), 5); // the two boxes share x = 5.2, where fiber 3 lies
  EXPECT_EQ("final", interactor->GetCurrentStateName());
  EXPECT_FALSE(Click(World(0, 0, 0))) << "nothing after final";

  auto *subset = dynamic_cast<vorn::FiberBundle *>(reduced->GetData());
  // Fatal, because the lines below index three fibers. They are expected in source order, whatever
  // their direction: fiber 1 runs from end to start and is not reversed.
  ASSERT_EQ(3u, subset->GetNumFibers());
  EXPECT_EQ(FiberOf(source, 0), FiberOf(subset, 0));
  EXPECT_EQ(FiberOf(source, 1), FiberOf(subset, 1));
  EXPECT_EQ(FiberOf(source, 3), FiberOf(subset, 2));
  EXPECT_FLOAT_EQ(0.5f, subset->GetFiberWeight(0));
  EXPECT_FLOAT_EQ(1.5f, subset->GetFiberWeight(1));
  // Source fiber 3 is subset fiber 2, so its weight is 3.5 and not the 2.5 found at index 2 of the
  // source.
  EXPECT_FLOAT_EQ(3.5f, subset->GetFiberWeight(2));
  EXPECT_FALSE(start->GetVisibility());
  EXPECT_FALSE(end->GetVisibility());
  EXPECT_FALSE(tractogram->GetVisibility());
  EXPECT_TRUE(reduced->GetVisibility());
  EXPECT_EQ(5u, source->GetNumFibers()) << "the source is unchanged";
}

TEST_F(Spheres, EqualNamesNeverExtractAndMissingPiecesChangeNothing)
{
  // The fiber has points at x = 0, 5 and 10 and so joins both spheres; with different names it
  // would be extracted.
  auto tractogram = AddNode("tractogram", {Line({0, 0, 0}, {5, 0, 0}, 3)});
  auto reduced = AddNode("Reduced", {});
  end->SetName("StartRegion");
  auto interactor = vorn::SphereInteractor::New();
  ASSERT_TRUE(interactor->LoadStateMachine("SphereInteractionsStates.xml", Module()));
  ASSERT_TRUE(interactor->SetEventConfig("SphereInteractionsConfig.xml", Module()));
  interactor->workingBundleNode(tractogram, reduced);
  interactor->StartEndNodes(start, end);
  Draw(World(0, 0, 0), 2);
  Draw(World(10, 0, 0), 2);
  // The state machine still runs to its end; only the extraction is left out, so the subset stays
  // empty and the tractogram visible.
  EXPECT_EQ("final", interactor->GetCurrentStateName());
  EXPECT_EQ(end.GetPointer(), interactor->GetDataNode());
  EXPECT_EQ(0u, dynamic_cast<vorn::FiberBundle *>(reduced->GetData())->GetNumFibers());
  EXPECT_TRUE(tractogram->GetVisibility());

  // A subset node without a bundle, a sphere without a surface: logged, nothing extracted.
  CapturingLogBackend log;
  auto other = vorn::DataNode::New();
  // Only the bundle nodes are exchanged; both spheres stay as drawn.
  interactor->workingBundleNode(tractogram, other);
  // Called directly because the final state accepts no more clicks.
  interactor->ExtractFibers();
  start->SetData(nullptr);
  interactor->workingBundleNode(tractogram, reduced);
  interactor->ExtractFibers();
  // Two calls that extract nothing, two messages in all.
  EXPECT_EQ(2u, Messages(log, vorn::Info).size());
  EXPECT_TRUE(tractogram->GetVisibility());

  // UpdateSurface's two warnings.
  log.Clear();
  // The start node lost its data above, which leads to the first warning. The node below has a
  // surface but no "zone.size", which leads to the second.
  vorn::SphereInteractor::UpdateSurface(start);
  auto noRadius = vorn::DataNode::New();
  noRadius->SetData(vorn::Surface::New());
  vorn::SphereInteractor::UpdateSurface(noRadius);
  EXPECT_EQ((std::vector<std::string>{"Cannot update surface for node as no data is set to the node.",
                                      "Cannut update surface for node as no radius is specified in the node "
                                      "properties."}),
            Messages(log, vorn::Warn));
}

TEST_F(Spheres, ExtractionSkipsEmptyCells)
{
  // Both fibers run from x = 0 to 10 within 2 of the axis, so both would be extracted if neither
  // were deleted.
  auto tractogram = AddNode("tractogram", {Line({0, 0, 0}, {5, 0, 0}, 3), Line({0, 1, 0}, {5, 0, 0}, 3)});
  auto *source = dynamic_cast<vorn::FiberBundle *>(tractogram->GetData());
  // Fiber 0 marked deleted reads back as an empty cell.
  source->GetFiberPolyData()->BuildCells();
  // DeleteCell marks the cell in the table that BuildCells sets up, so that call must come first.
  // Nothing is compacted: the other fiber keeps index 1.
  source->GetFiberPolyData()->DeleteCell(0);
  auto reduced = AddNode("Reduced", {});
  auto interactor = vorn::SphereInteractor::New();
  ASSERT_TRUE(interactor->LoadStateMachine("SphereInteractionsStates.xml", Module()));
  ASSERT_TRUE(interactor->SetEventConfig("SphereInteractionsConfig.xml", Module()));
  interactor->workingBundleNode(tractogram, reduced);
  interactor->StartEndNodes(start, end);
  Draw(World(0, 0, 0), 2);
  Draw(World(10, 0, 0), 2);
  auto *subset = dynamic_cast<vorn::FiberBundle *>(reduced->GetData());
  ASSERT_EQ(1u, subset->GetNumFibers());
  EXPECT_EQ(FiberOf(source, 1), FiberOf(subset, 0));
}

namespace
{
  // A 10 x 10 x 10 image with ITK's default origin 0 and spacing 1, so voxel indices equal world
  // coordinates.
  vorn::Image::Pointer Reference()
  {
    auto image = itk::Image<short, 3>::New();
    image->SetRegions(itk::Image<short, 3>::SizeType{{10, 10, 10}});
    image->Allocate();
    // Allocate leaves the voxels undefined, so they are set explicitly.
    image->FillBuffer(0);
    vorn::Image::Pointer reference;
    vorn::CastToVornImage(image.GetPointer(), reference);
    return reference;
  }

  // Counts voxels with any label other than 0. A node without a label image also gives 0, so a
  // test that must tell the two apart checks the data as well.
  unsigned int LabelledVoxels(vorn::DataNode *node)
  {
    auto *labels = dynamic_cast<vorn::LabelSetImage *>(node->GetData());
    if (!labels)
      return 0;
    itk::Image<unsigned short, 3>::Pointer values;
    vorn::CastToItkImage(labels, values);
    unsigned int count = 0;
    const auto *buffer = values->GetBufferPointer();
    for (std::size_t i = 0; i < values->GetBufferedRegion().GetNumberOfPixels(); ++i)
      count += buffer[i] != 0;
    return count;
  }

  // Adds two nodes for the resulting label images and an interactor with its resources loaded. The
  // image and the nodes are handed over in Begin, so each test can prepare them first.
  class SphereSegmentation : public Spheres
  {
  protected:
    void SetUp() override
    {
      Spheres::SetUp();
      startRoi = vorn::DataNode::New();
      startRoi->SetName("StartROI");
      endRoi = vorn::DataNode::New();
      endRoi->SetName("EndROI");
      interactor = vorn::SphereSegmentationInteractor::New();
      // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
      // half-loaded interactor.
      ASSERT_TRUE(interactor->LoadStateMachine("SphereSegmentationInteractionsStates.xml", Module()));
      ASSERT_TRUE(interactor->SetEventConfig("SphereSegmentationInteractionsConfig.xml", Module()));
    }

    // Must run before the first click or CreateSegmentation. It may be called again, which is how
    // ErrorPaths restores the image that one of its cases removes.
    void Begin(vorn::Image::Pointer image)
    {
      interactor->SetImage(image);
      interactor->StartEndNodes(start, end);
      interactor->StartEndSurfaceNodes(startRoi, endRoi);
    }

  public:
    vorn::DataNode::Pointer startRoi, endRoi;
    vorn::SphereSegmentationInteractor::Pointer interactor;
  };
} // namespace

TEST_F(SphereSegmentation, BothSpheresBecomeLabelImagesOnTheReferenceGrid)
{
  EXPECT_EQ("SphereSegmentationInteractior", interactor->GetStateMachineName());
  auto reference = Reference();
  Begin(reference);
  CapturingLogBackend log;
  // The centre lies on a voxel and the radius of 1.1 takes in neighbours at distance 1 but not
  // diagonal ones at about 1.41, which gives 1 + 6 = 7 voxels.
  Draw(World(2, 2, 2), 1.1);
  Draw(World(7, 7, 7), 1.1);
  EXPECT_EQ("final", interactor->GetCurrentStateName());
  EXPECT_EQ((std::vector<std::string>{}), Messages(log, vorn::Error));
  // The node was called StartROI before; its name now derives from the sphere node.
  EXPECT_EQ("StartRegion_ROI", startRoi->GetName());
  EXPECT_EQ("EndRegion_ROI", endRoi->GetName());
  for (auto *roi : {startRoi.GetPointer(), endRoi.GetPointer()})
  {
    auto *labels = dynamic_cast<vorn::LabelSetImage *>(roi->GetData());
    ASSERT_NE(nullptr, labels);
    // The grid is that of the reference image, not one fitted to the sphere.
    EXPECT_EQ(10u, labels->GetDimension(0));
    EXPECT_EQ(7u, LabelledVoxels(roi)) << "the centre voxel and its six neighbours";
  }
  EXPECT_FALSE(start->GetVisibility());
  EXPECT_FALSE(end->GetVisibility());
}

TEST_F(SphereSegmentation, ErrorPaths)
{
  // Makes a finished sphere without mouse events. The centre is the origin of the surface's
  // geometry and the radius is "zone.size"; both must be set before UpdateSurface builds the mesh
  // from them.
  auto place = [](vorn::DataNode *node, double centre)
  {
    node->SetData(vorn::Surface::New());
    node->GetData()->GetGeometry()->SetOrigin(World(centre, centre, centre));
    node->SetFloatProperty("zone.size", 1.1f);
    vorn::SphereInteractor::UpdateSurface(node);
  };
  // One way to spoil a valid setup, the single error it must log, and how many voxels the start
  // image holds afterwards.
  struct Case
  {
    const char *what;
    std::function<void(SphereSegmentation &)> spoil;
    std::string error;
    unsigned int startVoxels;
  };
  // The start sphere is converted before the end sphere. So a bad end surface still leaves the 7
  // start voxels, while the other cases stop before any label image exists.
  const std::vector<Case> cases = {
    {"no reference image", [](SphereSegmentation &t) { t.interactor->SetImage(nullptr); },
     "Required objects are missing.", 0},
    {"no surface", [](SphereSegmentation &t) { t.end->SetData(vorn::Image::New()); },
     "Required surface data is missing.", 0},
    {"empty start surface", [](SphereSegmentation &t) { t.start->SetData(vorn::Surface::New()); },
     "Convert Start Surface to binary image failed", 0},
    {"empty end surface", [](SphereSegmentation &t) { t.end->SetData(vorn::Surface::New()); },
     "Convert End Surface to binary image failed", 7},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so results of an earlier case are removed before they could be
    // counted again.
    startRoi->SetData(nullptr);
    endRoi->SetData(nullptr);
    Begin(Reference());
    place(start, 2);
    place(end, 7);
    // Comes last, after everything valid is in place, so each case differs from a working setup in
    // one point only.
    c.spoil(*this);
    CapturingLogBackend log;
    interactor->CreateSegmentation();
    // Exactly one error: the method must stop at the first problem and not go on to report others.
    EXPECT_EQ(std::vector<std::string>{c.error}, Messages(log, vorn::Error));
    EXPECT_EQ(c.startVoxels, LabelledVoxels(startRoi));
    EXPECT_EQ(nullptr, endRoi->GetData());
    // The spheres are hidden only on success; after an error they stay visible.
    EXPECT_TRUE(start->GetVisibility());
    EXPECT_TRUE(end->GetVisibility());
  }
}

TEST_F(SphereSegmentation, ANamelessSphereGivesANamelessRoi)
{
  // Without the property the node's name is empty, so the derived name is the bare suffix, and the
  // segmentation must still run through.
  start->GetPropertyList()->RemoveProperty("name");
  Begin(Reference());
  Draw(World(2, 2, 2), 1.1);
  Draw(World(7, 7, 7), 1.1);
  EXPECT_EQ("_ROI", startRoi->GetName());
}
