#ifndef vornDICOMDatasetAccessingImageFrameInfo_h
#define vornDICOMDatasetAccessingImageFrameInfo_h

#include "vornDICOMImageFrameInfo.h"
#include "vornDICOMTag.h"

namespace vorn
{
  class DICOMTagCache;

  /** A frame together with the tag values scanned from its file: what the
   *  sorters and sort criteria compare. */
  class DICOMDatasetAccessingImageFrameInfo : public itk::LightObject
  {
  public:
    using Self = DICOMDatasetAccessingImageFrameInfo;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(DICOMDatasetAccessingImageFrameInfo, itk::LightObject);

    static Pointer New(DICOMImageFrameInfo *frame, const DICOMTagCache *cache);

    DICOMImageFrameInfo *GetFrameInfo() const { return m_Frame; }
    std::string GetFilenameIfAvailable() const;

    /** The scanned value text, without its padding; "" when the file lacks
     *  the tag or the tag was not scanned. */
    std::string GetTagValueAsString(const DICOMTag &tag) const;

  protected:
    DICOMDatasetAccessingImageFrameInfo(DICOMImageFrameInfo *frame, const DICOMTagCache *cache);
    ~DICOMDatasetAccessingImageFrameInfo() override;

  private:
    DICOMDatasetAccessingImageFrameInfo(const Self &) = delete;
    void operator=(const Self &) = delete;

    DICOMImageFrameInfo::Pointer m_Frame;
    itk::SmartPointer<const DICOMTagCache> m_Cache;
  };

  using DICOMDatasetAccessingImageFrameList = std::vector<DICOMDatasetAccessingImageFrameInfo::Pointer>;

  /** The bare frames of a scanned frame list, in the same order. */
  DICOMImageFrameList ConvertToDICOMImageFrameList(const DICOMDatasetAccessingImageFrameList &frames);
} // namespace vorn

#endif
