#ifndef vornDataNode_h
#define vornDataNode_h

#include "vornBaseData.h"
#include "vornMapper.h"
#include "vornPropertyList.h"

#include <itkDataObject.h>

#include <map>
#include <string>

class vtkLinearTransform;

namespace vorn
{
  class BaseRenderer;

  /** A place in a data storage: a data object plus properties. The node has
   *  one property list of its own and one per renderer (created on demand);
   *  the renderer is null for the node's own list.
   *
   *  Property lookup (GetProperty): the renderer's list, then the node's,
   *  then, with fallBackOnData, the data's own properties. */
  class DataNode : public itk::DataObject
  {
  public:
    vornClassMacroItkParent(DataNode, itk::DataObject);
    itkFactorylessNewMacro(Self);

    BaseData *GetData() const { return m_Data; }
    /** Replaces the data; the node's name and properties stay. When the new
     *  data is of a class the node did not hold before, the node's mappers
     *  are dropped and the core object factory adds the default properties
     *  of that class (without overwriting); data of the same class keeps the
     *  mappers and the user's settings. */
    virtual void SetData(BaseData *data);

    /** The node's mapper for a slot (Mapper::Standard2D, Mapper::Standard3D
     *  or another): the one set, else, on first request, the one the core
     *  object factory creates for the node's data (null when none does). */
    Mapper *GetMapper(MapperSlotId id) const;
    /** Sets or (null) removes the mapper of a slot. */
    void SetMapper(MapperSlotId id, Mapper *mapper);

    /** The node's list (renderer null) or that renderer's list, created on demand. */
    PropertyList *GetPropertyList(const BaseRenderer *renderer = nullptr) const;

    BaseProperty *
    GetProperty(const std::string &key, const BaseRenderer *renderer = nullptr, bool fallBackOnData = true) const;
    /** As PropertyList::SetProperty on the chosen list. */
    void SetProperty(const std::string &key, BaseProperty *property, const BaseRenderer *renderer = nullptr);
    void ReplaceProperty(const std::string &key, BaseProperty *property, const BaseRenderer *renderer = nullptr);
    /** Sets the property only when the chosen list lacks the key, or with overwrite. */
    void AddProperty(const std::string &key,
                     BaseProperty *property,
                     const BaseRenderer *renderer = nullptr,
                     bool overwrite = false);

    // Typed properties. A getter returns true and fills `value` when the lookup
    // finds a property of that type; otherwise false, `value` untouched.
    void SetBoolProperty(const std::string &key, bool value, const BaseRenderer *renderer = nullptr);
    void SetIntProperty(const std::string &key, int value, const BaseRenderer *renderer = nullptr);
    void SetFloatProperty(const std::string &key, float value, const BaseRenderer *renderer = nullptr);
    void SetStringProperty(const std::string &key, const std::string &value, const BaseRenderer *renderer = nullptr);
    bool GetBoolProperty(const std::string &key, bool &value, const BaseRenderer *renderer = nullptr) const;
    bool GetIntProperty(const std::string &key, int &value, const BaseRenderer *renderer = nullptr) const;
    bool GetFloatProperty(const std::string &key, float &value, const BaseRenderer *renderer = nullptr) const;
    bool GetStringProperty(const std::string &key, std::string &value, const BaseRenderer *renderer = nullptr) const;

    /** The name is the string property "name". It lives on the data when the
     *  data carries a string property "name", else on the node. A null name
     *  changes nothing. */
    virtual void SetName(const char *name);
    /** Calls SetName(const char*) through the virtual interface. */
    virtual void SetName(const std::string &name);
    /** The data's string property "name" when there is one, else the node's; empty when neither has one. */
    std::string GetName() const;

    /** The colour property (ColorProperty) under `key`. */
    void SetColor(float red, float green, float blue, const BaseRenderer *renderer = nullptr, const char *key = "color");
    void SetColor(const float rgb[3], const BaseRenderer *renderer = nullptr, const char *key = "color");
    /** Fills rgb and returns true when the lookup finds a ColorProperty; else false, rgb untouched. */
    bool GetColor(float rgb[3], const BaseRenderer *renderer = nullptr, const char *key = "color") const;

    /** The bool property "visible" (or `key`); true when absent. */
    bool GetVisibility(const BaseRenderer *renderer = nullptr, const std::string &key = "visible") const;
    void SetVisibility(bool visible, const BaseRenderer *renderer = nullptr, const std::string &key = "visible");

    /** The bool property "selected" (the data manager's selection); false when absent. */
    bool IsSelected(const BaseRenderer *renderer = nullptr) const;
    void SetSelected(bool selected, const BaseRenderer *renderer = nullptr);

    /** The transform of the data's geometry at the time step (index to
     *  world, spacing included), or null without data or geometry there.
     *  Defined in the core's VTK library (libVornCoreVtk). */
    vtkLinearTransform *GetVtkTransform(int t = 0) const;

    /** The latest change of the node, its property lists or its data. */
    itk::ModifiedTimeType GetMTime() const override;

    /** The data interactor bound to the node (a vorn::DataInteractor of the
     *  interaction library; an itk::Object here so that the core does not
     *  depend on it), or null. The node holds it counted. Interactors bind
     *  and unbind themselves through DataInteractor::SetDataNode, which also
     *  unbinds the interactor the node held before. */
    itk::Object *GetDataInteractor() const { return m_DataInteractor; }
    void SetDataInteractor(itk::Object *interactor);

  protected:
    DataNode();
    ~DataNode() override;
    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    BaseData::Pointer m_Data;
    mutable std::map<MapperSlotId, Mapper::Pointer> m_Mappers;
    PropertyList::Pointer m_PropertyList;
    mutable std::map<const BaseRenderer *, PropertyList::Pointer> m_RendererPropertyLists;
    itk::Object::Pointer m_DataInteractor;
  };
} // namespace vorn

#endif
