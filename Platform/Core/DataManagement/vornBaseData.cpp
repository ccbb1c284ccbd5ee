/*
 * Keeps the property list and the time geometry of a data object and passes most calls on to them.
 * The constructors set both and the setters keep null out, so the other methods use them
 * unchecked. Replacing either one marks the object modified, while changes made inside them show
 * up through GetMTime, which takes the latest of the three times.
 */
#include "vornBaseData.h"

#include "vornException.h"
#include "vornGeometry3D.h"
#include "vornProportionalTimeGeometry.h"

vorn::BaseData::BaseData() : m_PropertyList(PropertyList::New())
{
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(Geometry3D::New(), 1);
  m_TimeGeometry = timeGeometry;
}

vorn::BaseData::BaseData(const BaseData &other)
    : itk::DataObject(), m_PropertyList(other.m_PropertyList->Clone()), m_TimeGeometry(other.m_TimeGeometry->Clone())
{
}

vorn::BaseData::~BaseData() = default;

void vorn::BaseData::SetPropertyList(PropertyList *list)
{
  // newList takes its own reference before the temporary from New() is destroyed, so a fresh empty
  // list survives this statement.
  PropertyList::Pointer newList = list ? list : PropertyList::New().GetPointer();
  if (newList == m_PropertyList)
    return;
  m_PropertyList = newList;
  this->Modified();
}

vorn::BaseProperty::Pointer vorn::BaseData::GetProperty(const std::string &key) const
{
  return m_PropertyList->GetProperty(key);
}

void vorn::BaseData::SetProperty(const std::string &key, BaseProperty *property)
{
  m_PropertyList->SetProperty(key, property);
}

void vorn::BaseData::SetTimeGeometry(TimeGeometry *timeGeometry)
{
  if (timeGeometry == nullptr)
    vornThrow() << "Cannot give " << this->GetNameOfClass() << " a null time geometry.";
  if (timeGeometry == m_TimeGeometry.GetPointer())
    return;
  m_TimeGeometry = timeGeometry;
  this->Modified();
}

vorn::BaseGeometry *vorn::BaseData::GetGeometry(unsigned int timeStep) const
{
  // The caller gets a plain pointer without ownership: it stays valid only as long as something
  // else, normally the time geometry, holds that geometry.
  return m_TimeGeometry->GetGeometryForTimeStep(timeStep).GetPointer();
}

void vorn::BaseData::SetGeometry(BaseGeometry *geometry)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot give " << this->GetNameOfClass() << " a null geometry.";
  // Changes the time geometry in place, so another object sharing it through SetTimeGeometry sees
  // the new geometries too.
  m_TimeGeometry->ReplaceTimeStepGeometries(geometry);
  this->Modified();
}

unsigned int vorn::BaseData::GetTimeSteps() const
{
  return m_TimeGeometry->CountTimeSteps();
}

itk::SmartPointer<vorn::BaseDataSource> vorn::BaseData::GetSource() const
{
  // The cast gives null both when there is no source and when the source is a process object of
  // another class.
  return dynamic_cast<BaseDataSource *>(itk::DataObject::GetSource().GetPointer());
}

bool vorn::BaseData::IsInitialized() const
{
  return m_TimeGeometry->CountTimeSteps() > 0;
}

void vorn::BaseData::UpdateOutputInformation()
{
  // Asks the ITK GetSource, not the one above, so that a source of any process object class is
  // updated.
  if (itk::DataObject::GetSource())
    itk::DataObject::GetSource()->UpdateOutputInformation();
}

itk::ModifiedTimeType vorn::BaseData::GetMTime() const
{
  itk::ModifiedTimeType time = Superclass::GetMTime();
  time = std::max(time, m_PropertyList->GetMTime());
  time = std::max(time, m_TimeGeometry->GetMTime());
  return time;
}

void vorn::BaseData::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  os << indent << "Data: " << this->GetNameOfClass() << std::endl;
  os << indent << "Time steps: " << this->GetTimeSteps() << std::endl;
  if (!m_PropertyList->IsEmpty())
  {
    os << indent << "Properties:" << std::endl;
    for (const auto &entry : *m_PropertyList->GetMap())
      os << indent.GetNextIndent() << entry.first << ": " << entry.second->GetValueAsString() << std::endl;
  }
}
