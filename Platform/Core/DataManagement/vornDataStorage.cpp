/*
 * Provides node lookups, listener bookkeeping and a common bounding geometry on top of GetAll,
 * GetDerivations and the Add that takes a set of parents. The lookups walk a set in its order and
 * differ in their test and in whether they stop at the first match. Added and removed listeners
 * sit in two maps that share one tag counter and one calling routine. The bounding geometry merges
 * the world corners and finest spacings of the chosen nodes over their time steps into a single
 * box.
 */
#include "vornDataStorage.h"

#include "vornGeometry3D.h"
#include "vornProportionalTimeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

vorn::DataStorage::DataStorage() = default;

vorn::DataStorage::~DataStorage() = default;

void vorn::DataStorage::Add(DataNode *node, DataNode *parent)
{
  SetOfObjects::Pointer parents = SetOfObjects::New();
  // Without a parent the set stays empty rather than null, so the other overload receives a valid
  // set in both cases.
  if (parent != nullptr)
    parents->push_back(parent);
  this->Add(node, parents);
}

void vorn::DataStorage::Remove(const SetOfObjects *nodes)
{
  if (nodes == nullptr)
    return;
  for (const auto &node : *nodes)
    this->Remove(node);
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::DataStorage::FilterNodes(const SetOfObjects *all,
                                                                             const NodePredicateBase *condition)
{
  SetOfObjects::Pointer result = SetOfObjects::New();
  // A null condition accepts every node, and the result keeps the order of the input.
  for (const auto &node : *all)
    if (condition == nullptr || condition->CheckNode(node))
      result->push_back(node);
  return result.GetPointer();
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::DataStorage::GetSubset(const NodePredicateBase *condition) const
{
  return FilterNodes(this->GetAll(), condition);
}

// The result is a bare pointer that holds no reference; a caller that keeps the node needs a smart
// pointer of its own.
vorn::DataNode *vorn::DataStorage::GetNode(const NodePredicateBase *condition) const
{
  const SetOfObjects::ConstPointer all = this->GetAll();
  for (const auto &node : *all)
    if (condition == nullptr || condition->CheckNode(node))
      return node;
  return nullptr;
}

vorn::DataNode *vorn::DataStorage::GetNamedNode(const std::string &name) const
{
  const SetOfObjects::ConstPointer all = this->GetAll();
  // Names need not be unique: among several nodes with this name, the first in the set's order is
  // returned.
  for (const auto &node : *all)
    if (node->GetName() == name)
      return node;
  return nullptr;
}

vorn::DataNode *vorn::DataStorage::GetNamedDerivedNode(const std::string &name,
                                                       const DataNode *sourceNode,
                                                       bool onlyDirectDerivations) const
{
  const SetOfObjects::ConstPointer derived = this->GetDerivations(sourceNode, nullptr, onlyDirectDerivations);
  for (const auto &node : *derived)
    if (node->GetName() == name)
      return node;
  return nullptr;
}

unsigned long vorn::DataStorage::AddNodeAddedListener(NodeListener listener)
{
  // Both kinds of listener draw from this counter, so a tag is found in at most one of the two
  // maps.
  const unsigned long tag = m_NextListenerTag++;
  m_AddedListeners[tag] = std::move(listener);
  return tag;
}

unsigned long vorn::DataStorage::AddNodeRemovedListener(NodeListener listener)
{
  const unsigned long tag = m_NextListenerTag++;
  m_RemovedListeners[tag] = std::move(listener);
  return tag;
}

void vorn::DataStorage::RemoveNodeListener(unsigned long tag)
{
  // Erasing a tag that a map does not hold does nothing, so the caller need not say which kind of
  // listener it was, and a repeated removal has no effect.
  m_AddedListeners.erase(tag);
  m_RemovedListeners.erase(tag);
}

void vorn::DataStorage::NotifyNodeAdded(const DataNode *node)
{
  this->Notify(m_AddedListeners, node);
}

void vorn::DataStorage::NotifyNodeRemoved(const DataNode *node)
{
  this->Notify(m_RemovedListeners, node);
}

void vorn::DataStorage::Notify(const std::map<unsigned long, NodeListener> &listeners, const DataNode *node)
{
  // A listener may add or remove listeners: call the ones present at the
  // start that are still registered when their turn comes.
  std::vector<unsigned long> tags;
  for (const auto &entry : listeners)
    tags.push_back(entry.first);
  for (const unsigned long tag : tags)
  {
    const auto it = listeners.find(tag);
    if (it == listeners.end())
      continue;
    // Calls a copy, because a listener may remove itself while it runs, and erasing its map entry
    // would destroy the function being executed.
    const NodeListener listener = it->second;
    listener(node);
  }
}

namespace
{
  bool CountsForBounds(const vorn::DataNode *node, const char *key, const vorn::BaseRenderer *renderer)
  {
    // A node counts unless a bool property says false; a null key or a missing property leaves it
    // in.
    bool value = true;
    if (key != nullptr)
      node->GetBoolProperty(key, value, renderer);
    return value;
  }
} // namespace

vorn::TimeGeometry::Pointer vorn::DataStorage::ComputeBoundingGeometry3D(const SetOfObjects *input,
                                                                        const char *boundingKey,
                                                                        const BaseRenderer *renderer,
                                                                        const char *boundingKey2) const
{
  SetOfObjects::ConstPointer all;
  if (input == nullptr)
  {
    // The smart pointer keeps the set alive until the function ends, while input only points to
    // it.
    all = this->GetAll();
    input = all;
  }
  // Starting at the opposite extremes lets the first corner replace both limits. For the spacing,
  // this value also marks an axis to which no image has lent one.
  const double huge = std::numeric_limits<double>::max();
  double low[3] = {huge, huge, huge};
  double high[3] = {-huge, -huge, -huge};
  double spacing[3] = {huge, huge, huge};
  unsigned int timeSteps = 0;
  for (const DataNode::Pointer &node : *input)
  {
    // The fixed key is looked up without a renderer and so holds for all views, while the caller's
    // two keys may be set per renderer. One false among the three leaves the node out.
    if (node.IsNull() || node->GetData() == nullptr || !CountsForBounds(node, "includeInBoundingBox", nullptr) ||
        !CountsForBounds(node, boundingKey, renderer) || !CountsForBounds(node, boundingKey2, renderer))
      continue;
    const TimeGeometry *timeGeometry = node->GetData()->GetTimeGeometry();
    if (timeGeometry == nullptr || timeGeometry->CountTimeSteps() == 0)
      continue;
    // The longest series sets the count: nodes with 1 and 10 time steps give 10.
    timeSteps = std::max(timeSteps, timeGeometry->CountTimeSteps());
    for (unsigned int t = 0; t < timeGeometry->CountTimeSteps(); ++t)
    {
      const BaseGeometry::Pointer geometry = timeGeometry->GetGeometryForTimeStep(t);
      if (geometry.IsNull())
        continue;
      // In a rotated geometry the extreme along a world axis may lie at any corner, so all eight
      // are compared.
      for (unsigned int corner = 0; corner < 8; ++corner)
      {
        const Point3D world = geometry->GetCornerPoint(corner);
        for (unsigned int axis = 0; axis < 3; ++axis)
        {
          low[axis] = std::min(low[axis], world[axis]);
          high[axis] = std::max(high[axis], world[axis]);
        }
      }
      if (geometry->GetImageGeometry())
      {
        // A voxel axis lends its spacing to the world axis it runs closest to.
        for (unsigned int j = 0; j < 3; ++j)
        {
          // The column is the world-space step of one voxel along axis j: its largest component
          // picks the world axis, and its length is the spacing. For example, (0, -1.6, 1.2) goes
          // to axis 1 with spacing 2. On a tie the lower axis wins, and among several images the
          // finest spacing stays.
          const BaseGeometry::VnlVector column = geometry->GetMatrixColumn(j);
          unsigned int along = 0;
          for (unsigned int axis = 1; axis < 3; ++axis)
            if (std::abs(column[axis]) > std::abs(column[along]))
              along = axis;
          spacing[along] = std::min(spacing[along], column.magnitude());
        }
      }
    }
  }
  // No node passed the tests with a time geometry that has steps; callers have to expect null.
  if (timeSteps == 0)
    return nullptr;

  auto box = Geometry3D::New();
  box->ImageGeometryOn();
  Vector3D boxSpacing;
  Point3D origin;
  BaseGeometry::BoundsArrayType boxBounds;
  // Example for one axis with low 0, high 10.3 and spacing 1: the extent needs 11 voxels, and the
  // origin, the centre of the first voxel, is 5.15 - 5 = 0.15. The box then runs from -0.35 to
  // 10.65, with its middle at 5.15 like the data's.
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // An axis without a lent spacing, as when only surfaces are present, or with one that is
    // nearly zero falls back to 1.0, which also keeps the division below valid.
    if (!(spacing[axis] > eps && spacing[axis] < huge))
      spacing[axis] = 1.0;
    const double extent = high[axis] - low[axis];
    // The small deduction stops rounding noise from adding a voxel: an extent of 10.0000001 at
    // spacing 1 gives 10, not 11. Flat data still gets one voxel, so the box has a thickness on
    // each axis.
    const double voxels = std::max(1.0, std::ceil(extent / spacing[axis] - 1e-6));
    boxSpacing[axis] = spacing[axis];
    // Whole voxels, centred on the data: an oblique image's extent is no
    // multiple of the spacing, and the box's middle is the data's middle.
    origin[axis] = (low[axis] + high[axis]) / 2.0 - (voxels - 1.0) * spacing[axis] / 2.0;
    boxBounds[2 * axis] = 0.0;
    boxBounds[2 * axis + 1] = voxels;
  }
  box->SetSpacing(boxSpacing);
  box->SetOrigin(origin);
  box->SetBounds(boxBounds);
  auto result = ProportionalTimeGeometry::New();
  result->Initialize(box, timeSteps);
  return result.GetPointer();
}
