#ifndef vornDICOMTagCache_h
#define vornDICOMTagCache_h

#include "vornDICOMDatasetAccessingImageFrameInfo.h"

#include <itkObject.h>

#include <map>
#include <string>
#include <vector>

namespace vorn
{
  /** The tag values a scan found, one frame per scanned file, in scan order. */
  class DICOMTagCache : public itk::Object
  {
  public:
    using Self = DICOMTagCache;
    using Superclass = itk::Object;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using TagValues = std::map<DICOMTag, std::string>;

    itkNewMacro(Self);
    itkTypeMacro(DICOMTagCache, itk::Object);

    void AddFrame(DICOMImageFrameInfo *frame, const TagValues &values);

    /** Every frame with access to its values, in the order they were added. */
    DICOMDatasetAccessingImageFrameList GetFrameInfoList() const;

    /** The value text of the tag in the frame's file; "" when the file lacks
     *  it, the tag was not scanned or the frame is not in this cache. */
    std::string GetTagValue(const DICOMImageFrameInfo *frame, const DICOMTag &tag) const;

  protected:
    DICOMTagCache();
    ~DICOMTagCache() override;

  private:
    DICOMTagCache(const Self &) = delete;
    void operator=(const Self &) = delete;

    struct Entry
    {
      DICOMImageFrameInfo::Pointer frame;
      TagValues values;
    };
    std::vector<Entry> m_Entries;
    std::map<const DICOMImageFrameInfo *, std::size_t> m_Index;
  };
} // namespace vorn

#endif
