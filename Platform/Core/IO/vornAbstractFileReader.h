#ifndef vornAbstractFileReader_h
#define vornAbstractFileReader_h

#include "usGetModuleContext.h"
#include "usServiceRegistration.h"
#include "vornAbstractFileIO.h"
#include "vornBaseData.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Base of the file readers. A reader serves one mime type; the IO registry
   *  (IOUtil::Load) offers it the files its mime type accepts, each through a
   *  fresh Clone() of the registered reader, so a reader may cache what it
   *  read.
   *
   *  A subclass
   *  - passes its mime type and description to the constructor and declares
   *    its options (SetDefaultOptions),
   *  - registers itself, usually at the end of its constructor:
   *      m_ServiceRegistration = RegisterService();
   *    (the handle may be dropped: deleting the reader withdraws it anyway),
   *  - implements DoRead (read GetInputLocation(), return the objects read,
   *    throw vorn::Exception naming the file and the reason on failure) and
   *    Clone (through a copy constructor that calls this class's one),
   *  - appends the files it read besides the input (AddReadFile), where that
   *    is more than the input itself. */
  class AbstractFileReader : public AbstractFileIO
  {
  public:
    ~AbstractFileReader() override;

    /** The file or folder to read. */
    void SetInput(const std::string &location) { m_InputLocation = location; }
    const std::string &GetInputLocation() const { return m_InputLocation; }

    /** Reads the input location: DoRead(). */
    std::vector<BaseData::Pointer> Read();

    /** The objects read from GetInputLocation(), in the reader's order. */
    virtual std::vector<BaseData::Pointer> DoRead() = 0;

    /** A new reader of the same class with the same options, not registered. */
    virtual AbstractFileReader *Clone() const = 0;

    /** The files the reader read besides the input, as it reported them. */
    const std::vector<std::string> &GetReadFiles() const { return m_ReadFiles; }

    /** Offers the reader to the IO registry in the context (by default the
     *  caller's module) and makes its mime type known there. */
    us::ServiceRegistration<AbstractFileReader> RegisterService(us::ModuleContext *context = us::GetModuleContext());

  protected:
    AbstractFileReader(const CustomMimeType &mimeType, const std::string &description);
    /** Copies input location and options; neither the read files nor the registration. */
    AbstractFileReader(const AbstractFileReader &other);

    void AddReadFile(const std::string &path) { m_ReadFiles.push_back(path); }

  private:
    std::string m_InputLocation;
    std::vector<std::string> m_ReadFiles;
  };
} // namespace vorn

US_DECLARE_SERVICE_INTERFACE(vorn::AbstractFileReader, "org.vorn.FileReader")

#endif
