/*
 * Ties a data object to its mappers, its property lists and an interactor. Property setters write
 * to one chosen list, the node's own or a renderer's, while the typed getters go through
 * GetProperty, which searches several lists in turn. Mappers and renderer lists are made on first
 * request and kept in mutable maps, so even const methods can change the node's internal state.
 * Data of another class clears the mappers, and the next GetMapper call has one built for the new
 * data.
 */
#include "vornDataNode.h"

#include "vornBoolProperty.h"
#include "vornColorProperty.h"
#include "vornCoreObjectFactory.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"
#include "vornStringProperty.h"

vorn::DataNode::DataNode() : m_PropertyList(PropertyList::New()) {}

vorn::DataNode::~DataNode() = default;

void vorn::DataNode::SetData(BaseData *data)
{
  // Setting the same object again has no effect, not even on the modified time.
  if (m_Data == data)
    return;
  // Compares the run-time classes, so a derived class counts as a new kind beside its base. This
  // must be worked out before m_Data is replaced. A node without data also counts as changing
  // kind: going from an image to null and back to an image applies the defaults again.
  const bool newKind = data != nullptr && (m_Data.IsNull() || typeid(*m_Data) != typeid(*data));
  if (newKind || data == nullptr)
    m_Mappers.clear(); // mappers draw one kind of data
  m_Data = data;
  // Runs after m_Data is set, because the factory is handed only the node and has to find the data
  // through it.
  if (newKind)
    CoreObjectFactory::GetInstance()->SetDefaultProperties(this);
  this->Modified();
}

vorn::Mapper *vorn::DataNode::GetMapper(MapperSlotId id) const
{
  const auto it = m_Mappers.find(id);
  if (it != m_Mappers.end() && it->second.IsNotNull())
    return it->second;
  if (m_Data.IsNull())
    return nullptr;
  Mapper::Pointer mapper = CoreObjectFactory::GetInstance()->CreateMapper(const_cast<DataNode *>(this), id);
  // A failed creation is not stored, so the next request asks the factory again.
  if (mapper.IsNull())
    return nullptr;
  m_Mappers[id] = mapper;
  return mapper;
}

void vorn::DataNode::SetMapper(MapperSlotId id, Mapper *mapper)
{
  if (mapper == nullptr)
  {
    // While the node has data, the next GetMapper call for this slot asks the factory for a new
    // mapper, so removing one does not leave the slot empty for good.
    m_Mappers.erase(id);
    return;
  }
  mapper->SetDataNode(this);
  m_Mappers[id] = mapper;
}

vorn::PropertyList *vorn::DataNode::GetPropertyList(const BaseRenderer *renderer) const
{
  if (renderer == nullptr)
    return m_PropertyList;
  // The index operator adds an empty entry for an unknown renderer, and the next step fills it;
  // GetProperty and GetMTime rely on this and use the lists they find without a null check. The
  // key is just the renderer's address and does not keep the renderer alive.
  PropertyList::Pointer &list = m_RendererPropertyLists[renderer];
  if (list.IsNull())
    list = PropertyList::New();
  return list;
}

vorn::BaseProperty *
vorn::DataNode::GetProperty(const std::string &key, const BaseRenderer *renderer, bool fallBackOnData) const
{
  // A renderer's value hides the node's: with "visible" false in one renderer's list and true in
  // the node's, that renderer gets false and the others get true.
  if (renderer != nullptr)
  {
    // Uses find rather than GetPropertyList, which would create an empty list for each renderer
    // that is merely asked about.
    const auto it = m_RendererPropertyLists.find(renderer);
    if (it != m_RendererPropertyLists.end())
    {
      if (BaseProperty *property = it->second->GetProperty(key))
        return property;
    }
  }
  if (BaseProperty *property = m_PropertyList->GetProperty(key))
    return property;
  if (fallBackOnData && m_Data)
    return m_Data->GetPropertyList()->GetProperty(key);
  return nullptr;
}

void vorn::DataNode::SetDataInteractor(itk::Object *interactor)
{
  // Swapped out before the old one is released: its destructor may look at the node.
  itk::Object::Pointer previous = m_DataInteractor;
  m_DataInteractor = interactor;
}

void vorn::DataNode::SetProperty(const std::string &key, BaseProperty *property, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->SetProperty(key, property);
}

void vorn::DataNode::ReplaceProperty(const std::string &key, BaseProperty *property, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->ReplaceProperty(key, property);
}

void vorn::DataNode::AddProperty(const std::string &key,
                                 BaseProperty *property,
                                 const BaseRenderer *renderer,
                                 bool overwrite)
{
  PropertyList *list = this->GetPropertyList(renderer);
  // Asks the chosen list itself, without the fallbacks of GetProperty. A key known only to the
  // node or the data is therefore still added to a renderer's list.
  if (overwrite || list->GetProperty(key) == nullptr)
    list->SetProperty(key, property);
}

void vorn::DataNode::SetBoolProperty(const std::string &key, bool value, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->SetBoolProperty(key, value);
}

void vorn::DataNode::SetIntProperty(const std::string &key, int value, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->SetIntProperty(key, value);
}

void vorn::DataNode::SetFloatProperty(const std::string &key, float value, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->SetFloatProperty(key, value);
}

void vorn::DataNode::SetStringProperty(const std::string &key, const std::string &value, const BaseRenderer *renderer)
{
  this->GetPropertyList(renderer)->SetStringProperty(key, value);
}

bool vorn::DataNode::GetBoolProperty(const std::string &key, bool &value, const BaseRenderer *renderer) const
{
  // The lookup stops at the first property with this key, whatever its type. An int property in
  // the renderer's list hides a bool property of the same key on the node, and the result is
  // false. The other typed getters behave alike.
  return GetPropertyValue<BoolProperty>(GetProperty(key, renderer), value);
}

bool vorn::DataNode::GetIntProperty(const std::string &key, int &value, const BaseRenderer *renderer) const
{
  return GetPropertyValue<IntProperty>(GetProperty(key, renderer), value);
}

bool vorn::DataNode::GetFloatProperty(const std::string &key, float &value, const BaseRenderer *renderer) const
{
  return GetPropertyValue<FloatProperty>(GetProperty(key, renderer), value);
}

bool vorn::DataNode::GetStringProperty(const std::string &key, std::string &value, const BaseRenderer *renderer) const
{
  return GetPropertyValue<StringProperty>(GetProperty(key, renderer), value);
}

void vorn::DataNode::SetName(const char *name)
{
  if (name == nullptr)
    return;
  if (m_Data)
  {
    if (const BaseProperty::Pointer property = m_Data->GetProperty("name"))
    {
      // When the data's "name" is of another type it is left alone, and the name goes to the
      // node's own list.
      if (auto *stringProperty = dynamic_cast<StringProperty *>(property.GetPointer()))
      {
        // This changes the data's own property, so other nodes that hold the same data report the
        // new name too.
        stringProperty->SetValue(name);
        return;
      }
    }
  }
  this->SetStringProperty("name", name, nullptr);
}

void vorn::DataNode::SetName(const std::string &name)
{
  this->SetName(name.c_str());
}

std::string vorn::DataNode::GetName() const
{
  std::string name;
  if (m_Data && m_Data->GetPropertyList()->GetStringProperty("name", name))
    return name;
  m_PropertyList->GetStringProperty("name", name);
  return name;
}

void vorn::DataNode::SetColor(float red, float green, float blue, const BaseRenderer *renderer, const char *key)
{
  this->SetProperty(key, ColorProperty::New(red, green, blue), renderer);
}

void vorn::DataNode::SetColor(const float rgb[3], const BaseRenderer *renderer, const char *key)
{
  this->SetColor(rgb[0], rgb[1], rgb[2], renderer, key);
}

bool vorn::DataNode::GetColor(float rgb[3], const BaseRenderer *renderer, const char *key) const
{
  // The cast gives null both for a missing property and for one of another type, so the two cases
  // end alike.
  const auto *property = dynamic_cast<const ColorProperty *>(this->GetProperty(key, renderer));
  if (property == nullptr)
    return false;
  for (unsigned int i = 0; i < 3; ++i)
    rgb[i] = property->GetColor()[i];
  return true;
}

bool vorn::DataNode::GetVisibility(const BaseRenderer *renderer, const std::string &key) const
{
  // The getter leaves this value untouched when it finds no bool property, so it serves as the
  // default.
  bool visible = true;
  this->GetBoolProperty(key, visible, renderer);
  return visible;
}

void vorn::DataNode::SetVisibility(bool visible, const BaseRenderer *renderer, const std::string &key)
{
  this->SetBoolProperty(key, visible, renderer);
}

itk::ModifiedTimeType vorn::DataNode::GetMTime() const
{
  // Setting a property does not call Modified on the node, so the lists and the data have to be
  // asked as well. With times 5 for the node, 9 for a renderer's list and 7 for the data, the
  // result is 9. Mappers and the interactor do not count.
  itk::ModifiedTimeType time = std::max(Superclass::GetMTime(), m_PropertyList->GetMTime());
  for (const auto &entry : m_RendererPropertyLists)
    time = std::max(time, entry.second->GetMTime());
  if (m_Data)
    time = std::max(time, m_Data->GetMTime());
  return time;
}

void vorn::DataNode::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  os << indent << "Name: " << this->GetName() << std::endl;
  os << indent << "Data: " << (m_Data ? m_Data->GetNameOfClass() : "none") << std::endl;
}

bool vorn::DataNode::IsSelected(const BaseRenderer *renderer) const
{
  bool selected = false;
  this->GetBoolProperty("selected", selected, renderer);
  return selected;
}

void vorn::DataNode::SetSelected(bool selected, const BaseRenderer *renderer)
{
  this->SetBoolProperty("selected", selected, renderer);
}
