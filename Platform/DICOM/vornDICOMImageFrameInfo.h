#ifndef vornDICOMImageFrameInfo_h
#define vornDICOMImageFrameInfo_h

#include <itkLightObject.h>
#include <itkObjectFactory.h>

#include <string>
#include <vector>

namespace vorn
{
  /** One image frame of a DICOM file: the file and the frame's number in it
   *  (0 for single-frame files; a multi-frame file counts as one frame). */
  class DICOMImageFrameInfo : public itk::LightObject
  {
  public:
    using Self = DICOMImageFrameInfo;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(DICOMImageFrameInfo, itk::LightObject);

    static Pointer New(const std::string &filename = "", unsigned int frameNo = 0);

    std::string Filename;
    unsigned int FrameNo = 0;

  protected:
    DICOMImageFrameInfo(const std::string &filename, unsigned int frameNo);
    ~DICOMImageFrameInfo() override;

  private:
    DICOMImageFrameInfo(const Self &) = delete;
    void operator=(const Self &) = delete;
  };

  /** Frames in the order a sorter or a block gives them. */
  using DICOMImageFrameList = std::vector<DICOMImageFrameInfo::Pointer>;
} // namespace vorn

#endif
