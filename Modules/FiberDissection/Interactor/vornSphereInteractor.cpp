/*
 * Turns mouse events into two spheres and then copies the streamlines that join them. The actions
 * work on the current data node: AddCenter fixes the geometry origin, ChangeRadius stores a radius
 * as a node property, and UpdateSurface builds a new mesh from those two values. A confirmation
 * goes through ConfirmSphere, which switches the data node from the start to the end sphere and
 * lets the extraction run after the second one. The bundles have to be set before that, or the
 * extraction logs a message and leaves the subset as it was.
 */
#include "vornSphereInteractor.h"

#include "vornInteractionPositionEvent.h"
#include "vornLog.h"
#include "vornMessage.h"
#include "vornRenderingManager.h"
#include "vornSurface.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

const char *const vorn::SphereInteractor::DATANODE_PROPERTY_CREATED = "zone.created";
// ChangeRadius writes this property and UpdateSurface reads it back; the radius reaches the mesh
// by no other way.
const char *const vorn::SphereInteractor::DATANODE_PROPERTY_SIZE = "zone.size";

namespace
{
  // A null node gives an empty name, so callers can compare names without testing the nodes first.
  std::string NameOf(const vorn::DataNode *node)
  {
    std::string name;
    if (node)
      node->GetStringProperty("name", name);
    return name;
  }

  void RequestRedraw()
  {
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(vorn::RenderingManager::REQUEST_UPDATE_ALL);
  }
} // namespace

vorn::SphereInteractor::SphereInteractor() = default;

vorn::SphereInteractor::~SphereInteractor() = default;

// The strings are the names by which the state machine finds these methods, so a change here needs
// the same change in the states file.
void vorn::SphereInteractor::ConnectActionsAndFunctions()
{
  AddActionFunction("addCenter", MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AddCenter));
  AddActionFunction("changeRadius",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::ChangeRadius));
  // EndCreationStart is virtual, so this member pointer also reaches the override of a derived
  // class, which need not register the action again.
  AddActionFunction("endCreationStart",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::EndCreationStart));
  AddActionFunction("abortCreation",
                    MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>(this, &Self::AbortCreation));
}

void vorn::SphereInteractor::DataNodeChanged()
{
  DataNode *node = this->GetDataNode();
  if (node && node->GetData() == nullptr)
    node->SetData(Surface::New());
}

void vorn::SphereInteractor::StartEndNodes(DataNode::Pointer startNode, DataNode::Pointer endNode)
{
  m_StartNode = startNode;
  m_EndNode = endNode;
  this->SetDataNode(m_StartNode);
}

void vorn::SphereInteractor::workingBundleNode(DataNode::Pointer bundleNode, DataNode::Pointer subsetNode)
{
  // The bundles are looked up once, here. If a node is given other data later, this method must be
  // called again. Data of another type gives a null bundle, which ExtractFibers reports.
  m_WorkingBundleNode = bundleNode;
  m_WorkingBundle = bundleNode ? dynamic_cast<FiberBundle *>(bundleNode->GetData()) : nullptr;
  m_SubsetNode = subsetNode;
  m_SubsetBundle = subsetNode ? dynamic_cast<FiberBundle *>(subsetNode->GetData()) : nullptr;
}

void vorn::SphereInteractor::AddCenter(StateMachineAction *, InteractionEvent *event)
{
  DataNode *node = this->GetDataNode();
  auto *position = dynamic_cast<InteractionPositionEvent *>(event);
  if (node == nullptr || position == nullptr)
  {
    VORN_INFO << "No sphere node to place a centre in; event ignored.";
    return;
  }
  // A new centre reopens the sphere; the flag stays false until ConfirmSphere sets it.
  node->SetBoolProperty(DATANODE_PROPERTY_CREATED, false);
  if (node->GetData() == nullptr)
    node->SetData(Surface::New());
  const Point3D world = position->GetPositionInWorld();
  // A surface already in the node is kept and only its origin moves; the mesh is rebuilt when the
  // radius changes.
  node->GetData()->GetGeometry(0)->SetOrigin(world);
  const InteractionPositionEvent::Point2D screen = position->GetPointerPositionOnScreen();
  VORN_INFO << "Critical Structure added on position "
            << "[" << screen[0] << ", " << screen[1] << "]"
            << " (Image Coordinates); "
            << "[" << world[0] << ", " << world[1] << ", " << world[2] << "]"
            << " (World Coordinates)";
  node->SetFloatProperty("opacity", 0.6f);
}

void vorn::SphereInteractor::ChangeRadius(StateMachineAction *, InteractionEvent *event)
{
  DataNode *node = this->GetDataNode();
  auto *position = dynamic_cast<InteractionPositionEvent *>(event);
  if (node == nullptr || node->GetData() == nullptr || position == nullptr)
    return;
  // The radius is the distance from the stored centre to the pointer: centre (10, 0, 0) and
  // pointer (13, 4, 0) give 5 mm.
  const double radius = position->GetPositionInWorld().EuclideanDistanceTo(node->GetData()->GetGeometry(0)->GetOrigin());
  node->SetFloatProperty(DATANODE_PROPERTY_SIZE, static_cast<float>(radius));
  UpdateSurface(node);
}

void vorn::SphereInteractor::UpdateSurface(DataNode::Pointer node)
{
  if (node.IsNull())
    return;
  if (node->GetData() == nullptr)
  {
    VORN_WARN << "Cannot update surface for node as no data is set to the node.";
    return;
  }
  // The origin is copied before SetData below replaces the old surface together with its geometry;
  // read later, the centre would be lost.
  const Point3D origin = node->GetData()->GetGeometry(0)->GetOrigin();
  float radius = 0;
  if (!node->GetFloatProperty(DATANODE_PROPERTY_SIZE, radius))
  {
    VORN_WARN << "Cannut update surface for node as no radius is specified in the node properties.";
    return;
  }
  auto source = vtkSmartPointer<vtkSphereSource>::New();
  source->SetRadius(static_cast<double>(radius));
  source->SetCenter(0, 0, 0);
  source->SetThetaResolution(20);
  source->SetPhiResolution(20);
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  node->SetData(surface);
  // The mesh is built around (0, 0, 0), so this origin alone puts the sphere at its centre.
  surface->GetGeometry(0)->SetOrigin(origin);
  RequestRedraw();
}

bool vorn::SphereInteractor::ConfirmSphere()
{
  DataNode *node = this->GetDataNode();
  if (node == nullptr || m_StartNode.IsNull())
  {
    VORN_INFO << "No sphere nodes set; confirmation ignored.";
    return false;
  }
  // Set before the names are compared, so that both the start and the end sphere get the mark.
  node->SetBoolProperty(DATANODE_PROPERTY_CREATED, true);
  // With nodes named "A" and "B", the first confirmation compares "A" with "A" and switches to the
  // end node; the second compares "B" with "A" and returns true. The two nodes therefore need
  // different names.
  if (NameOf(m_StartNode) == NameOf(node))
  {
    this->SetDataNode(m_EndNode);
    return false;
  }
  return true;
}

void vorn::SphereInteractor::EndCreationStart(StateMachineAction *, InteractionEvent *)
{
  if (this->ConfirmSphere())
    this->ExtractFibers();
}

void vorn::SphereInteractor::AbortCreation(StateMachineAction *, InteractionEvent *)
{
  // The centre goes with the old surface, while the data node stays the same, so the next centre
  // is placed in the same sphere node.
  if (DataNode *node = this->GetDataNode())
    node->SetData(Surface::New());
  RequestRedraw();
}

void vorn::SphereInteractor::ExtractFibers()
{
  auto *start = m_StartNode ? dynamic_cast<Surface *>(m_StartNode->GetData()) : nullptr;
  auto *end = m_EndNode ? dynamic_cast<Surface *>(m_EndNode->GetData()) : nullptr;
  if (m_WorkingBundle.IsNull() || m_SubsetBundle.IsNull())
  {
    VORN_INFO << "No tractogram or no subset bundle to extract fibers with; nothing extracted.";
    return;
  }
  if (start == nullptr || end == nullptr)
  {
    VORN_INFO << "A sphere node holds no surface; nothing extracted.";
    return;
  }
  const BaseGeometry *startGeometry = start->GetGeometry(0);
  const BaseGeometry *endGeometry = end->GetGeometry(0);

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  // Counts the copied fibers and indexes their weights, while i indexes the source: if only fibers
  // 2 and 5 match, their weights land at 0 and 1.
  vtkIdType k = 0;
  vtkPolyData *fibers = m_WorkingBundle->GetFiberPolyData();
  const vtkIdType cells = fibers->GetLines() ? fibers->GetLines()->GetNumberOfCells() : 0;
  for (vtkIdType i = 0; i < cells; ++i)
  {
    vtkIdType n = 0;
    const vtkIdType *ids = nullptr;
    fibers->GetLines()->GetCellAtId(i, n, ids);
    // An empty cell has no end points to test.
    if (n == 0 || (!fibers->NeedToBuildCells() && fibers->GetCellType(i) == VTK_EMPTY_CELL))
      continue;
    Point3D first, last;
    fibers->GetPoint(ids[0], first.GetDataPointer());
    fibers->GetPoint(ids[n - 1], last.GetDataPointer());
    // Both directions are tested because a streamline may be stored either way round. One with
    // both ends in the same sphere fails both tests unless the boxes overlap.
    const bool forward = startGeometry->IsInside(first) && endGeometry->IsInside(last);
    const bool backward = startGeometry->IsInside(last) && endGeometry->IsInside(first);
    if (!forward && !backward)
      continue;
    // The cell is announced with n points, so exactly n point ids must follow. Points are copied
    // under new ids, in their stored order even for a backward match.
    lines->InsertNextCell(n);
    for (vtkIdType j = 0; j < n; ++j)
      lines->InsertCellPoint(points->InsertNextPoint(fibers->GetPoint(ids[j])));
    weights->InsertValue(k, m_WorkingBundle->GetFiberWeight(static_cast<unsigned int>(i)));
    ++k;
  }

  auto subset = vtkSmartPointer<vtkPolyData>::New();
  subset->SetPoints(points);
  subset->SetLines(lines);
  // This also runs when nothing matched; the subset then receives poly data without lines.
  m_SubsetBundle->SetFiberPolyData(subset, true);
  m_SubsetBundle->ColorFibersByOrientation();
  RequestRedraw();
  m_SubsetBundle->SetFiberWeights(weights);

  // The subset node is not in this list, so its visibility is left alone.
  for (DataNode *node : {m_StartNode.GetPointer(), m_EndNode.GetPointer(), m_WorkingBundleNode.GetPointer()})
    if (node)
      node->SetVisibility(false);
}
