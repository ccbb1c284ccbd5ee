#ifndef vornCoreObjectFactoryBase_h
#define vornCoreObjectFactoryBase_h

#include "vornMapper.h"

#include <itkObject.h>

#include <map>
#include <string>

namespace vorn
{
  class DataNode;

  /** What a module contributes per data type: the mappers that draw a node's
   *  data and the node's default display properties, plus tables of file
   *  extensions for open and save dialogs. A module adds its factory to
   *  CoreObjectFactory::GetInstance() when its library loads and removes it
   *  when the library unloads.
   *
   *  File extension tables map a pattern ("*.dti") to a description
   *  ("Tensor Images"). */
  class CoreObjectFactoryBase : public itk::Object
  {
  public:
    vornClassMacroItkParent(CoreObjectFactoryBase, itk::Object);

    using MultimapType = std::multimap<std::string, std::string>;

    /** A new mapper for the node's data in the slot (Mapper::Standard2D,
     *  Mapper::Standard3D), or null when the factory has none for it. */
    virtual Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) = 0;

    /** Gives the node the default properties of its data type; leaves nodes
     *  of other data alone. Base: nothing. */
    virtual void SetDefaultProperties(DataNode *node);

    /** Base: the text (CreateFileExtensions) and a copy of the factory's
     *  table for opening, and the same for saving. */
    virtual std::string GetFileExtensions();
    virtual MultimapType GetFileExtensionsMap();
    virtual std::string GetSaveFileExtensions();
    virtual MultimapType GetSaveFileExtensionsMap();

    /** The ITK version the factory was built with ("itk version 5.2.1"). */
    virtual const char *GetITKSourceVersion() const;
    /** "Core Object Factory". */
    virtual const char *GetDescription() const;

    /** Turns an extension table into one filter text: per description, in
     *  the order of first appearance, "description (pattern pattern ...)",
     *  joined by ";;"; "" for an empty table. */
    static void CreateFileExtensions(MultimapType fileExtensionsMap, std::string &fileExtensions);

  protected:
    CoreObjectFactoryBase();
    ~CoreObjectFactoryBase() override;

    MultimapType m_FileExtensionsMap;
    MultimapType m_SaveFileExtensionsMap;
  };
} // namespace vorn

#endif
