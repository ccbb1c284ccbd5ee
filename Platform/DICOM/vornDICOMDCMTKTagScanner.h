#ifndef vornDICOMDCMTKTagScanner_h
#define vornDICOMDCMTKTagScanner_h

#include "vornDICOMTagCache.h"

#include <set>

namespace vorn
{
  /** Reads the values of chosen tags from a list of files into a tag cache,
   *  one frame per file. Files that cannot be parsed as DICOM get no frame;
   *  GetSkippedFiles() lists them. */
  class DICOMDCMTKTagScanner : public itk::Object
  {
  public:
    using Self = DICOMDCMTKTagScanner;
    using Superclass = itk::Object;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DICOMDCMTKTagScanner, itk::Object);

    void AddTag(const DICOMTag &tag);
    void AddTags(const std::vector<DICOMTag> &tags);
    void SetInputFiles(const std::vector<std::string> &files);
    const std::vector<std::string> &GetInputFiles() const { return m_InputFiles; }

    /** Scans the input files anew; the previous cache is replaced. */
    void Scan();

    DICOMTagCache::Pointer GetScanCache() const { return m_Cache; }
    DICOMDatasetAccessingImageFrameList GetFrameInfoList() const { return m_Cache->GetFrameInfoList(); }
    const std::vector<std::string> &GetSkippedFiles() const { return m_SkippedFiles; }

  protected:
    DICOMDCMTKTagScanner();
    ~DICOMDCMTKTagScanner() override;

  private:
    DICOMDCMTKTagScanner(const Self &) = delete;
    void operator=(const Self &) = delete;

    std::set<DICOMTag> m_Tags;
    std::vector<std::string> m_InputFiles;
    std::vector<std::string> m_SkippedFiles;
    DICOMTagCache::Pointer m_Cache;
  };
} // namespace vorn

#endif
