#ifndef vornBaseData_h
#define vornBaseData_h

#include "vornBaseDataSource.h"
#include "vornBaseGeometry.h"
#include "vornPropertyList.h"
#include "vornTimeGeometry.h"

#include <itkDataObject.h>

namespace vorn
{
  /** Base of the toolkit's data objects: a property list and a time geometry
   *  (one geometry per time step).
   *
   *  A fresh data object has one time step with a fresh Geometry3D. The
   *  requested-region operations of the ITK pipeline hold the whole data
   *  object in memory: the requested region is always everything. */
  class BaseData : public itk::DataObject
  {
  public:
    vornClassMacroItkParent(BaseData, itk::DataObject);
    itkCloneMacro(Self);

    // Properties.
    PropertyList *GetPropertyList() const { return m_PropertyList; }
    /** A null list is replaced by an empty one. */
    void SetPropertyList(PropertyList *list);
    BaseProperty::Pointer GetProperty(const std::string &key) const;
    /** As PropertyList::SetProperty. */
    void SetProperty(const std::string &key, BaseProperty *property);

    // Geometry.
    TimeGeometry *GetTimeGeometry() const { return m_TimeGeometry; }
    /** The data shares the given time geometry; null is refused (vorn::Exception). */
    virtual void SetTimeGeometry(TimeGeometry *timeGeometry);
    /** The geometry of a time step, or null out of range. */
    BaseGeometry *GetGeometry(unsigned int timeStep = 0) const;
    /** Every time step gets its own clone of the geometry. Null is refused (vorn::Exception). */
    virtual void SetGeometry(BaseGeometry *geometry);
    unsigned int GetTimeSteps() const;

    /** The source that produces this data object, or null. */
    itk::SmartPointer<BaseDataSource> GetSource() const;

    /** Whether the object holds a valid description of data (an image: pixel
     *  type and extents set). */
    virtual bool IsInitialized() const;

    // Requested regions: the whole object, always.
    void SetRequestedRegionToLargestPossibleRegion() override {}
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
    bool VerifyRequestedRegion() override { return true; }
    void SetRequestedRegion(const itk::DataObject *) override {}
    void UpdateOutputInformation() override;

    /** The latest change of the object, its properties or its time geometry. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    BaseData();
    /** Copies: properties (each cloned) and time geometry (cloned). */
    BaseData(const BaseData &other);
    ~BaseData() override;

    /** Short and stable (no addresses or times): data type, time steps, properties. */
    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    PropertyList::Pointer m_PropertyList;
    TimeGeometry::Pointer m_TimeGeometry;
  };
} // namespace vorn

#endif
