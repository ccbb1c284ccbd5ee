#ifndef vornBaseDataSerializer_h
#define vornBaseDataSerializer_h

#include "vornBaseData.h"

#include <itkObject.h>

#include <string>

namespace vorn
{
  /** Base of the scene serializers of data objects. A scene writer creates the
   *  serializer of a data class by name, the class name followed by
   *  "Serializer" ("TensorImageSerializer"), through ITK's object factory
   *  (register one with VORN_REGISTER_SERIALIZER), gives it the data, a
   *  filename hint (the node's name, say) and the working directory, and
   *  calls Serialize.
   *
   *  A subclass writes the file "<GetUniqueFilenameInWorkingDirectory()>_
   *  <GetFilenameHint()><extension>" into the working directory and returns
   *  that name. The hint never holds a folder separator, a NUL or other
   *  control character, or "..", so the file stays in the working directory
   *  whatever the node is called. */
  class BaseDataSerializer : public itk::Object
  {
  public:
    vornClassMacroItkParent(BaseDataSerializer, itk::Object);

    /** The data to write; the serializer holds a reference. */
    void SetData(const BaseData *data);
    const BaseData *GetData() const { return m_Data; }

    /** Separators ('/', '\\'), NUL and control characters become '_', and the
     *  second of two dots becomes '_' ("../a/b" gives ".__a_b"). A null text
     *  sets "". */
    void SetFilenameHint(const std::string &hint);
    void SetFilenameHint(const char *hint);
    const std::string &GetFilenameHint() const { return m_FilenameHint; }

    /** The folder that receives the file; a null text sets "". */
    void SetWorkingDirectory(const std::string &directory);
    void SetWorkingDirectory(const char *directory);
    const std::string &GetWorkingDirectory() const { return m_WorkingDirectory; }

    /** Writes the data into the working directory and returns the name of the
     *  file written (without folder), or "" when nothing was written. Base:
     *  writes nothing, returns "". */
    virtual std::string Serialize();

  protected:
    BaseDataSerializer();
    ~BaseDataSerializer() override;

    /** A random name of eight letters and digits that no entry of the
     *  working directory begins with. */
    std::string GetUniqueFilenameInWorkingDirectory() const;

  private:
    BaseData::ConstPointer m_Data;
    std::string m_FilenameHint;
    std::string m_WorkingDirectory;
  };
} // namespace vorn

#endif
