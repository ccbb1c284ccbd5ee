#ifndef vornAbstractFileWriter_h
#define vornAbstractFileWriter_h

#include "usGetModuleContext.h"
#include "usServiceRegistration.h"
#include "vornAbstractFileIO.h"
#include "vornBaseData.h"

#include <iosfwd>
#include <string>

namespace vorn
{
  /** Base of the file writers. A writer serves one mime type and data of one
   *  base data type (a class name: "Image" takes every image class). The IO
   *  registry (IOUtil::Save) offers data to the writers whose base data type
   *  is in the data's class hierarchy, through a fresh Clone() each, and
   *  picks the one with the highest GetConfidenceLevel(); a writer at
   *  Unsupported is never used.
   *
   *  A subclass
   *  - passes base data type, mime type and description to the constructor,
   *  - registers itself, usually at the end of its constructor, with
   *    RegisterService() (the handle may be dropped: deleting the writer
   *    withdraws it anyway),
   *  - implements Write (write GetInput() to GetOutputLocation(), which it
   *    may change, say to add an extension; throw vorn::Exception naming the
   *    file and the reason on failure), GetConfidenceLevel and Clone.
   *
   *  The registry hands writers a file location, never a stream:
   *  GetOutputStream() is always null. */
  class AbstractFileWriter : public AbstractFileIO
  {
  public:
    ~AbstractFileWriter() override;

    const std::string &GetBaseDataType() const { return m_BaseDataType; }

    /** The data to write; the writer holds a reference. */
    void SetInput(const BaseData *data) { m_Input = data; }
    const BaseData *GetInput() const { return m_Input; }

    void SetOutputLocation(const std::string &location) { m_OutputLocation = location; }
    const std::string &GetOutputLocation() const { return m_OutputLocation; }

    /** Always null: the data goes to GetOutputLocation(). */
    std::ostream *GetOutputStream() const { return nullptr; }

    /** Writes GetInput() to GetOutputLocation(). */
    virtual void Write() = 0;

    /** Base: Supported for an input whose class hierarchy holds the base data
     *  type, else Unsupported. */
    virtual ConfidenceLevel GetConfidenceLevel() const;

    /** A new writer of the same class with the same options, not registered. */
    virtual AbstractFileWriter *Clone() const = 0;

    /** Offers the writer to the IO registry in the context (by default the
     *  caller's module) and makes its mime type known there. */
    us::ServiceRegistration<AbstractFileWriter> RegisterService(us::ModuleContext *context = us::GetModuleContext());

  protected:
    AbstractFileWriter(const std::string &baseDataType, const CustomMimeType &mimeType, const std::string &description);
    /** Copies base data type, input, output location and options; not the registration. */
    AbstractFileWriter(const AbstractFileWriter &other);

  private:
    std::string m_BaseDataType;
    BaseData::ConstPointer m_Input;
    std::string m_OutputLocation;
  };
} // namespace vorn

US_DECLARE_SERVICE_INTERFACE(vorn::AbstractFileWriter, "org.vorn.FileWriter")

#endif
