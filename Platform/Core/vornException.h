#ifndef vornException_h
#define vornException_h

#include <itkMacro.h>

#include <sstream>
#include <string>
#include <vector>

#include "vornStreamInsert.h"

namespace vorn
{
  /** The toolkit's failure type. A throw site appends its message with <<:
   *
   *    vornThrow() << "Cannot read " << path;
   *
   *  Unlike the log stream, values are formatted with the global locale. */
  class Exception : public itk::ExceptionObject
  {
  public:
    struct ReThrowData
    {
      std::string RethrowClassname;
      int RethrowLine;
      std::string RethrowMessage;
    };

    Exception(const char *file, unsigned int lineNumber = 0, const char *desc = "None", const char *loc = "Unknown");
    Exception(const std::string &file,
              unsigned int lineNumber = 0,
              const std::string &desc = "None",
              const std::string &loc = "Unknown");
    Exception(const Exception &other);
    Exception &operator=(const Exception &other);
    ~Exception() noexcept override;

    const char *GetNameOfClass() const override;

    /** Appends a value to the description. A null C string appends nothing. */
    template <typename T>
    Exception &operator<<(const T &value)
    {
      std::stringstream ss;
      ss << this->GetDescription();
      InsertIntoStream(ss, value);
      if (!ss.fail())
        this->SetDescription(ss.str());
      return *this;
    }

    const std::vector<ReThrowData> &GetReThrowData() const { return m_RethrowData; }

  private:
    std::vector<ReThrowData> m_RethrowData;
  };
} // namespace vorn

/** Throws a vorn::Exception from the current source line; append the message. */
#define vornThrow() throw ::vorn::Exception(__FILE__, __LINE__, "", "unknown")

#endif
