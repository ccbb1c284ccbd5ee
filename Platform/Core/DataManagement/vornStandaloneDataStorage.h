/*
 * Declares a data storage that holds its nodes by smart pointer and their relations in two maps of
 * raw pointers. The maps mirror each other: if A is in the source list of B, then B is in the
 * derivation list of A, so a change to one needs its counterpart in the other. Neither map keeps a
 * node alive.
 */
#ifndef vornStandaloneDataStorage_h
#define vornStandaloneDataStorage_h

#include "vornDataStorage.h"

#include <map>
#include <vector>

namespace vorn
{
  /** A data storage held in memory, on its own. */
  class StandaloneDataStorage : public DataStorage
  {
  public:
    vornClassMacro(StandaloneDataStorage, DataStorage);
    itkFactorylessNewMacro(Self);

    using DataStorage::Add;
    using DataStorage::Remove;
    // Throws vorn::Exception for a null node, a node already stored, or a source that is null or
    // not stored. Sources must therefore be added before the nodes derived from them.
    void Add(DataNode *node, const SetOfObjects *parents = nullptr) override;
    // A null or unknown node is ignored.
    void Remove(const DataNode *node) override;
    bool Exists(const DataNode *node) const override;
    SetOfObjects::ConstPointer GetAll() const override;
    // With onlyDirectSources false, the sources of sources are included too. An unknown node gives
    // an empty set.
    SetOfObjects::ConstPointer GetSources(const DataNode *node,
                                          const NodePredicateBase *condition = nullptr,
                                          bool onlyDirectSources = true) const override;
    SetOfObjects::ConstPointer GetDerivations(const DataNode *node,
                                              const NodePredicateBase *condition = nullptr,
                                              bool onlyDirectDerivations = true) const override;

  protected:
    StandaloneDataStorage();
    ~StandaloneDataStorage() override;

  private:
    using Relations = std::map<const DataNode *, std::vector<const DataNode *>>;

    /** The nodes reachable from `node` through `relations`, in storage order. */
    SetOfObjects::ConstPointer Collect(const DataNode *node,
                                       const Relations &relations,
                                       const NodePredicateBase *condition,
                                       bool onlyDirect) const;

    std::vector<DataNode::Pointer> m_Nodes; // storage order
    Relations m_Sources;                    // node -> its direct sources
    Relations m_Derivations;                // node -> its direct derivations
  };
} // namespace vorn

#endif
