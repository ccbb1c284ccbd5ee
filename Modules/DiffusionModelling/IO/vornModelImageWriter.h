#ifndef vornModelImageWriter_h
#define vornModelImageWriter_h

#include "vornAbstractFileWriter.h"
#include "vornException.h"
#include "vornGzipFile.h"

#include <itkMacro.h>

#include <functional>
#include <string>

namespace vorn
{
  /** Logs and throws, with the messages every model image writer gives,
   *  when there is nothing to write ("Sorry, input to <writerName> is
   *  nullptr!", also for an input of another type) or nowhere to write it
   *  ("Sorry, filename has not been set!"). */
  void RefuseModelImageWrite(const char *writerName, bool hasInput, const std::string &location);

  /** The frame the model image writers (tensor, ODF, SH, peak) share: the
   *  base data type, mime type and description they are made with, a clone by
   *  the writer's own copy constructor, confidence Supported for a TData and
   *  Unsupported for anything else, the refusals of a write without input or
   *  location, and the staged, compressed write itself. A writer registers
   *  itself in its own constructor, so that it is offered in its own module's
   *  context and only once it is whole. */
  template <class TData, class TWriter>
  class ModelImageWriter : public AbstractFileWriter
  {
  public:
    ConfidenceLevel GetConfidenceLevel() const override
    {
      return dynamic_cast<const TData *>(GetInput()) ? Supported : Unsupported;
    }

    AbstractFileWriter *Clone() const override { return new TWriter(static_cast<const TWriter &>(*this)); }

  protected:
    ModelImageWriter(const std::string &baseDataType,
                     const CustomMimeType &mimeType,
                     const std::string &description,
                     const char *writerName)
      : AbstractFileWriter(baseDataType, mimeType, description), m_WriterName(writerName)
    {
    }
    ModelImageWriter(const ModelImageWriter &other) = default;

    /** The input to write; refused (RefuseModelImageWrite) without one or
     *  without an output location. */
    const TData *InputToWrite() const
    {
      const auto *input = dynamic_cast<const TData *>(GetInput());
      RefuseModelImageWrite(m_WriterName, input != nullptr, GetOutputLocation());
      return input;
    }

    /** Runs the ITK image file writer on a staged file beside path: written
     *  plain, then compressed on several threads as step says (its own
     *  compression only where step leaves it to the image IO). A failure that
     *  WriteBesideTarget put in one line of its own ("Cannot write "<path>":
     *  the device is full; ...") is passed on as it is; any other ITK failure
     *  is thrown as "Could not write the <what> <path>: <its description>". */
    template <class TItkWriter>
    void WriteStaged(TItkWriter *writer,
                     const std::string &path,
                     CompressionStep step,
                     const char *what,
                     const std::function<void(const std::string &)> &afterWrite = nullptr) const
    {
      writer->SetUseCompression(step != CompressionStep::NrrdData);
      try
      {
        WriteBesideTargetCompressed(path, step, [&](const std::string &stagedPath) {
          writer->SetFileName(stagedPath);
          writer->Update();
          if (afterWrite)
            afterWrite(stagedPath);
        });
      }
      catch (const itk::ExceptionObject &e)
      {
        const std::string own = "Cannot write \"" + path + "\": ";
        if (std::string(e.GetDescription()).compare(0, own.size(), own) == 0)
          throw;
        vornThrow() << "Could not write the " << what << " " << path << ": " << e.GetDescription();
      }
    }

  private:
    const char *m_WriterName;
  };
} // namespace vorn

#endif
