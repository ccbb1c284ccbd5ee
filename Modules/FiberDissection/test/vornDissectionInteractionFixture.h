/*
 * Runs the dissection interactors against two renderers that share one in-memory data storage,
 * with a scripted pick in place of a real one. A test adds its nodes with AddNode, states with
 * Place which fiber lies at which screen x, then sends Press or Move through a renderer's
 * dispatcher. The pick function installed in SetUp answers from the table Place filled and records
 * what it was asked. Place looks a node up by the actors of its mappers, so AddNode has to come
 * first. The free functions at the end read colours and points back for comparison.
 */
#ifndef vornDissectionInteractionFixture_h
#define vornDissectionInteractionFixture_h

// Drives the dissection interactors the way the workbench does: events go
// to a renderer's dispatcher, which offers them to the interactors of the
// nodes in its data storage. The VTK pick is replaced by a table of what
// lies under the pointer, so no display is needed.
#include "vornDissectionTestBundles.h"

#include "vornBaseRenderer.h"
#include "vornDataNode.h"
#include "vornDispatcher.h"
#include "vornInteractionEventConst.h"
#include "vornMouseMoveEvent.h"
#include "vornMousePressEvent.h"
#include "vornStandaloneDataStorage.h"
#include "vornStreamlinePicker.h"
#include "vornVtkMapper.h"

#include "usModuleRegistry.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>

#include <gtest/gtest.h>

#include <map>

namespace vorn
{
  namespace testing
  {
    /** A mapper whose prop is a bare actor: what the pick list receives. */
    class PropMapper : public VtkMapper
    {
    public:
      vornClassMacro(PropMapper, VtkMapper);
      itkFactorylessNewMacro(Self);
      vtkProp *GetVtkProp(BaseRenderer *) override { return m_Actor; }
      // The actor's address is the key for both lookup tables of the fixture. One mapper per slot
      // means a node has a different key in 2D and in 3D.
      vtkSmartPointer<vtkActor> m_Actor = vtkSmartPointer<vtkActor>::New();
    };

    using C = InteractionEventConst;

    class DissectionInteraction : public ::testing::Test
    {
    protected:
      // One entry of the pick table: the cell to report and the data set it is reported to belong
      // to.
      struct Under
      {
        vtkIdType cell;
        vtkSmartPointer<vtkDataSet> dataSet; // null: the node's own fibers
      };

      void SetUp() override
      {
        storage = StandaloneDataStorage::New().GetPointer();
        renderer3D = BaseRenderer::New("dissection 3d");
        renderer3D->SetMapperID(BaseRenderer::Standard3D);
        renderer3D->SetDataStorage(storage);
        renderer2D = BaseRenderer::New("dissection 2d");
        renderer2D->SetMapperID(BaseRenderer::Standard2D);
        renderer2D->SetDataStorage(storage);
        // The function is registered on the class, not on an instance, and captures this fixture,
        // so it must not outlive the test; TearDown takes it out again.
        StreamlinePicker::SetPickFunction(
          [this](vtkCellPicker *picker, BaseRenderer *, double x, double) -> StreamlinePicker::Hit
          {
            ++picks;
            // Checked on every pick: the tolerance, and that the list holds exactly one prop.
            // These are EXPECTs because an ASSERT returns without a value, which does not compile
            // in a lambda that returns a Hit.
            EXPECT_DOUBLE_EQ(0.01, picker->GetTolerance());
            EXPECT_TRUE(picker->GetPickFromList());
            EXPECT_EQ(1, picker->GetPickList()->GetNumberOfItems());
            auto *prop = vtkProp::SafeDownCast(picker->GetPickList()->GetItemAsObject(0));
            pickedProps.push_back(prop);
            // The key is the prop and the screen x cut to an integer; y is ignored. No entry
            // stands for a pointer over empty space and gives a default Hit.
            auto found = under.find({prop, static_cast<int>(x)});
            if (found == under.end())
              return {};
            vtkDataSet *dataSet = found->second.dataSet;
            // Without a data set of its own the entry means the node's fibers, fetched at pick
            // time so that poly data replaced inside the bundle is seen. The prop must come from
            // AddNode, or at() throws.
            if (!dataSet)
              dataSet = propBundles.at(prop)->GetFiberPolyData();
            return {found->second.cell, dataSet};
          });
      }

      // Passing null removes the function that captured this fixture.
      void TearDown() override { StreamlinePicker::SetPickFunction(nullptr); }

      /** A node holding the fibers, with pickable props in both slots. */
      DataNode::Pointer AddNode(const std::string &name, const std::vector<Fiber> &fibers)
      {
        auto node = DataNode::New();
        node->SetName(name);
        node->SetData(MakeBundle(fibers));
        for (MapperSlotId slot : {BaseRenderer::Standard2D, BaseRenderer::Standard3D})
        {
          auto mapper = PropMapper::New();
          node->SetMapper(slot, mapper);
          // A raw pointer: the node must keep the bundle it was added with for as long as picks
          // fall back to it.
          propBundles[mapper->m_Actor] = dynamic_cast<FiberBundle *>(node->GetData());
        }
        storage->Add(node);
        return node;
      }

      // Meant for nodes made by AddNode, since the mapper has to be a PropMapper.
      vtkProp *Prop(DataNode *node, MapperSlotId slot = BaseRenderer::Standard3D)
      {
        return dynamic_cast<PropMapper *>(node->GetMapper(slot))->m_Actor;
      }

      /** At screen x, fiber `cell` of the node lies under the pointer. */
      void Place(int x, DataNode *node, vtkIdType cell, vtkDataSet *dataSet = nullptr)
      {
        // Entered for both slots, so the same x hits the fiber in either renderer. A second call
        // for the same node and x replaces the first.
        for (MapperSlotId slot : {BaseRenderer::Standard2D, BaseRenderer::Standard3D})
          under[{Prop(node, slot), x}] = {cell, dataSet};
      }

      // Sends the press to the 3D renderer unless told otherwise. Screen x and world x are the
      // same number, so Press(3, ...) is at world (3, 0, 0). The result is the dispatcher's own
      // answer.
      bool Press(int x, int modifiers, int button = C::RightMouseButton, BaseRenderer *renderer = nullptr)
      {
        renderer = renderer ? renderer : renderer3D.GetPointer();
        auto event = MousePressEvent::New(renderer, Screen(x), World(x, 0, 0), button, modifiers, button);
        return renderer->GetDispatcher()->ProcessEvent(event);
      }

      // Goes to the 3D renderer. Passing a world point separates it from the screen position,
      // which is how a sphere's radius can be dragged while screen x stays put.
      bool Move(int x, int modifiers = C::NoKey, int buttons = C::NoButton, const Point3D *world = nullptr)
      {
        auto event = MouseMoveEvent::New(renderer3D, Screen(x), world ? *world : World(x, 0, 0), buttons, modifiers);
        return renderer3D->GetDispatcher()->ProcessEvent(event);
      }

      static Point3D World(double x, double y, double z)
      {
        Point3D p;
        p[0] = x;
        p[1] = y;
        p[2] = z;
        return p;
      }

      static InteractionPositionEvent::Point2D Screen(double x)
      {
        InteractionPositionEvent::Point2D p;
        p[0] = x;
        // The fixed y appears in logged positions: Screen(7) is reported as [7, 5].
        p[1] = 5;
        return p;
      }

      // The module whose resources hold the state machine and event configuration files.
      static const us::Module *Module() { return us::ModuleRegistry::GetModule("VornFiberDissection"); }

      DataStorage::Pointer storage;
      BaseRenderer::Pointer renderer3D;
      BaseRenderer::Pointer renderer2D;
      std::map<std::pair<vtkProp *, int>, Under> under;
      std::map<vtkProp *, FiberBundle *> propBundles;
      // The prop of each pick in call order, hits and misses alike.
      std::vector<vtkProp *> pickedProps;
      // Counts every call of the pick function, also those that found nothing.
      int picks = 0;
    };

    /** Colour of point `point` of a bundle as (r, g, b, a). */
    inline std::array<int, 4> ColorAt(FiberBundle *bundle, vtkIdType point)
    {
      // The index counts points over the whole bundle, not within one fiber.
      std::array<int, 4> rgba{};
      for (int c = 0; c < 4; ++c)
        rgba[c] = bundle->GetFiberColors()->GetTypedComponent(point, c);
      return rgba;
    }

    /** Whether every point of the bundle has the colour. */
    inline bool AllColored(FiberBundle *bundle, std::array<int, 4> rgba)
    {
      const vtkIdType n = bundle->GetFiberPolyData()->GetNumberOfPoints();
      // Checked first so that the loop cannot read past the colour array: with 6 points and 5
      // colours the answer is false at once. A bundle without points or colours gives true.
      if (bundle->GetFiberColors()->GetNumberOfTuples() != n)
        return false;
      for (vtkIdType p = 0; p < n; ++p)
        if (ColorAt(bundle, p) != rgba)
          return false;
      return true;
    }

    // Uses cell numbers as line numbers, which agree as long as the bundle holds nothing but
    // lines, as MakeBundle builds it.
    inline std::vector<Fiber> FibersOf(FiberBundle *bundle)
    {
      std::vector<Fiber> fibers;
      for (vtkIdType i = 0; i < bundle->GetFiberPolyData()->GetNumberOfCells(); ++i)
        fibers.push_back(FiberOf(bundle, i));
      return fibers;
    }
  } // namespace testing
} // namespace vorn

#endif
