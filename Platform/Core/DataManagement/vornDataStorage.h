#ifndef vornDataStorage_h
#define vornDataStorage_h

#include "vornDataNode.h"
#include "vornNodePredicateBase.h"
#include "vornTimeGeometry.h"

#include <itkVectorContainer.h>

#include <functional>
#include <map>
#include <string>

namespace vorn
{
  /** The nodes of a scene and their source-derivation relations. Results
   *  come in storage order (the order in which the nodes were added). */
  class DataStorage : public itk::Object
  {
  public:
    vornClassMacroItkParent(DataStorage, itk::Object);

    using SetOfObjects = itk::VectorContainer<unsigned int, DataNode::Pointer>;

    /** Adds a node derived from the given sources (none for null). Throws
     *  vorn::Exception, adding nothing, for a null node, a node already in the
     *  storage, or a source that is null or not in the storage. */
    virtual void Add(DataNode *node, const SetOfObjects *parents = nullptr) = 0;
    void Add(DataNode *node, DataNode *parent);

    /** Removes the node and its relations; nodes not in the storage are ignored. */
    virtual void Remove(const DataNode *node) = 0;
    void Remove(const SetOfObjects *nodes);

    virtual bool Exists(const DataNode *node) const = 0;
    virtual SetOfObjects::ConstPointer GetAll() const = 0;

    /** The sources of a node (its parents, or with onlyDirectSources false
     *  also theirs, and so on) that pass the predicate (all for null). */
    virtual SetOfObjects::ConstPointer GetSources(const DataNode *node,
                                                  const NodePredicateBase *condition = nullptr,
                                                  bool onlyDirectSources = true) const = 0;
    /** The nodes derived from a node, likewise. */
    virtual SetOfObjects::ConstPointer GetDerivations(const DataNode *node,
                                                      const NodePredicateBase *condition = nullptr,
                                                      bool onlyDirectDerivations = true) const = 0;

    /** All nodes that pass the predicate (all for null). */
    SetOfObjects::ConstPointer GetSubset(const NodePredicateBase *condition) const;
    /** The first node that passes the predicate, or null. */
    DataNode *GetNode(const NodePredicateBase *condition = nullptr) const;
    /** The first node with that name, or null. */
    DataNode *GetNamedNode(const std::string &name) const;
    /** The first node with that name among the derivations of the source, or null. */
    DataNode *
    GetNamedDerivedNode(const std::string &name, const DataNode *sourceNode, bool onlyDirectDerivations = true) const;

    /** Listeners are called synchronously, in the thread that changes the
     *  storage: an added node after its insertion, a removed node before its
     *  removal (it is still in the storage and alive). Each call returns a tag
     *  for RemoveNodeListener; a listener may remove itself while called. */
    using NodeListener = std::function<void(const DataNode *)>;
    unsigned long AddNodeAddedListener(NodeListener listener);
    unsigned long AddNodeRemovedListener(NodeListener listener);
    void RemoveNodeListener(unsigned long tag);

    /** The world box around the data of the nodes (all nodes for null), as a
     *  time geometry with as many time steps as the longest data. A node
     *  counts when it has data and its bool property "includeInBoundingBox"
     *  is not false; with boundingKey (and boundingKey2) also only when that
     *  bool property, read for the renderer, is not false. The geometry's
     *  axes are the world axes; along each its spacing is the finest voxel
     *  spacing of the image data lying along it (1 without image data), and
     *  index i is the centre of the i-th voxel of that grid from the box's
     *  low corner, so one axis-aligned image gives back its own grid. Null
     *  when no node counts. */
    TimeGeometry::Pointer ComputeBoundingGeometry3D(const SetOfObjects *input = nullptr,
                                                    const char *boundingKey = nullptr,
                                                    const BaseRenderer *renderer = nullptr,
                                                    const char *boundingKey2 = nullptr) const;

  protected:
    DataStorage();
    ~DataStorage() override;

    /** The nodes of `all` that pass the predicate, in their order. */
    static SetOfObjects::ConstPointer FilterNodes(const SetOfObjects *all, const NodePredicateBase *condition);

    /** Called by implementations after inserting and before removing a node. */
    void NotifyNodeAdded(const DataNode *node);
    void NotifyNodeRemoved(const DataNode *node);

  private:
    void Notify(const std::map<unsigned long, NodeListener> &listeners, const DataNode *node);
    std::map<unsigned long, NodeListener> m_AddedListeners;
    std::map<unsigned long, NodeListener> m_RemovedListeners;
    unsigned long m_NextListenerTag = 1;
  };
} // namespace vorn

#endif
