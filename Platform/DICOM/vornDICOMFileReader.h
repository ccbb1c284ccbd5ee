#ifndef vornDICOMFileReader_h
#define vornDICOMFileReader_h

#include "vornDICOMImageBlockDescriptor.h"
#include "vornDICOMTagCache.h"

#include <itkObject.h>

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** Base of the DICOM series readers: given candidate files, AnalyzeInputFiles
   *  sorts them into outputs (image blocks) and LoadImages attaches an image
   *  to every output. */
  class DICOMFileReader : public itk::Object
  {
  public:
    using Self = DICOMFileReader;
    using Superclass = itk::Object;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(DICOMFileReader, itk::Object);

    /** The class's name followed by those of its bases. */
    virtual std::vector<std::string> GetClassHierarchy() const;

    /** The files to read; those whose DICOM structure is damaged or cut
     *  short, and entries that are no regular file (a FIFO, a device: never
     *  opened), are left out with a warning. */
    void SetInputFiles(const std::vector<std::string> &files);
    const std::vector<std::string> &GetInputFiles() const { return m_InputFiles; }
    /** One line per file SetInputFiles left out (damaged or cut short, or no regular file), naming it and why. */
    const std::vector<std::string> &GetInputFileProblems() const { return m_InputFileProblems; }
    /** The files SetInputFiles left out as damaged, each with its problem line. */
    const std::vector<std::pair<std::string, std::string>> &GetDamagedInputFiles() const { return m_DamagedInputFiles; }

    virtual bool CanHandleFile(const std::string &path) = 0;
    virtual void AnalyzeInputFiles() = 0;
    /** True when every output received an image. */
    virtual bool LoadImages() = 0;

    /** The tags the analysis reads from every file. */
    virtual std::vector<DICOMTag> GetTagsOfInterest() const = 0;
    virtual void SetTagCache(DICOMTagCache *cache) = 0;
    /** Same kind of reader with the same sorting configuration. */
    virtual bool operator==(const DICOMFileReader &other) const = 0;

    std::size_t GetNumberOfOutputs() const { return m_Outputs.size(); }
    /** Output i; vorn::Exception naming index and count when out of range. */
    const DICOMImageBlockDescriptor &GetOutput(std::size_t index) const;

    void PrintConfiguration(std::ostream &os) const;

  protected:
    DICOMFileReader();
    /** Copies the input files and the outputs; for InternalClone of subclasses. */
    DICOMFileReader(const Self &other);
    ~DICOMFileReader() override;

    virtual void InternalPrintConfiguration(std::ostream &os) const;

    DICOMImageBlockDescriptor &InternalGetOutput(std::size_t index);
    void ClearOutputs() { m_Outputs.clear(); }
    void SetNumberOfOutputs(std::size_t count) { m_Outputs.resize(count); }
    /** Stores a copy of the block. */
    void SetOutput(std::size_t index, const DICOMImageBlockDescriptor &block);

  private:
    void operator=(const Self &) = delete;

    void CheckOutputIndex(std::size_t index) const;

    std::vector<std::string> m_InputFiles;
    std::vector<std::string> m_InputFileProblems;
    std::vector<std::pair<std::string, std::string>> m_DamagedInputFiles;
    std::vector<DICOMImageBlockDescriptor> m_Outputs;
  };
} // namespace vorn

#endif
