#ifndef vornMapper_h
#define vornMapper_h

#include "vornCommon.h"

#include <itkObject.h>

namespace vorn
{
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

    /** The node whose data the mapper draws. The mapper does not keep the
     *  node alive (the node will hold its mappers); once the node is deleted
     *  GetDataNode() gives null. */
    void SetDataNode(DataNode *node);
    DataNode *GetDataNode() const;

  protected:
    Mapper();
    ~Mapper() override;

  private:
    void ForgetDataNode();

    DataNode *m_DataNode = nullptr;
    unsigned long m_DeleteObserver = 0;
  };
} // namespace vorn

#endif
