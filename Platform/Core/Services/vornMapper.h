#ifndef vornMapper_h
#define vornMapper_h

#include "vornCommon.h"

#include <itkObject.h>
#include <itkTimeStamp.h>

namespace vorn
{
  class BaseRenderer;
  class DataNode;

  /** The slot of a mapper: which kind of view draws through it. */
  using MapperSlotId = unsigned int;

  /** Draws the data of one node in one kind of view. Object factories create
   *  mappers per node and slot (CoreObjectFactoryBase::CreateMapper); what a
   *  mapper draws is added by the rendering layer. */
  class Mapper : public itk::Object
  {
  public:
    vornClassMacroItkParent(Mapper, itk::Object);

    /** The slots of the standard views. */
    enum StandardMapperSlot : MapperSlotId
    {
      Standard2D = 1,
      Standard3D = 2
    };

    /** What a mapper keeps for one renderer (see LocalStorageHandler in the
     *  rendering library): at least when it last generated its data there. */
    class BaseLocalStorage
    {
    public:
      BaseLocalStorage() = default;
      virtual ~BaseLocalStorage() = default;
      BaseLocalStorage(const BaseLocalStorage &) = delete;
      BaseLocalStorage &operator=(const BaseLocalStorage &) = delete;

      /** True when the data was never generated here, or the mapper, the
       *  node (its data, its own and its per-renderer properties) or the
       *  data changed since. Null mapper or node: true. */
      bool IsGenerateDataRequired(BaseRenderer *renderer, Mapper *mapper, DataNode *dataNode) const;
      void UpdateGenerateDataTime() { m_LastGenerateDataTime.Modified(); }
      itk::TimeStamp &GetLastGenerateDataTime() { return m_LastGenerateDataTime; }

    protected:
      itk::TimeStamp m_LastGenerateDataTime;
    };

    /** The properties every drawn node has: "visible" true and "layer" 0,
     *  added for the renderer (null: the node's own list), keeping existing
     *  values unless overwrite. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

    /** The node whose data the mapper draws. The mapper does not keep the
     *  node alive (the node will hold its mappers); once the node is deleted
     *  GetDataNode() gives null. Virtual: mappers made of other mappers
     *  hand the node on to them. */
    virtual void SetDataNode(DataNode *node);
    DataNode *GetDataNode() const;

  protected:
    Mapper();
    ~Mapper() override;

    /** Stores the node (and watches for its deletion) without marking the
     *  mapper modified; true when it differs from the one held. */
    bool AttachDataNode(DataNode *node);

  private:
    void ForgetDataNode();

    DataNode *m_DataNode = nullptr;
    unsigned long m_DeleteObserver = 0;
  };
} // namespace vorn

#endif
