#ifndef vornAppFailure_h
#define vornAppFailure_h

// How an app tells its user that it failed: one line on standard error with
// the reason (the failing component names the file), without the exception's
// class, object address, source file or line.

#include <itkMacro.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace vorn
{
  /** The reason a failure gives, as one line: ITK's "ITK ERROR: Filter(0x...): "
   *  and similar class-and-address marks are dropped, line breaks and runs of
   *  blanks become one blank. */
  inline std::string FailureText(const std::exception &failure)
  {
    const auto *itkFailure = dynamic_cast<const itk::ExceptionObject *>(&failure);
    std::string text = itkFailure ? std::string(itkFailure->GetDescription()) : std::string(failure.what());
    // A mark is one class name (template arguments inside their brackets may
    // hold blanks), then at most one blank and the address: the words before
    // the name are part of the reason.
    static const std::regex marks(
      R"((ITK ERROR|ITK WARNING|ERROR|WARNING): |[A-Za-z_][\w:]*(<[\w:<>, ]*>)? ?\(0x[0-9a-fA-F]+\):? ?)");
    static const std::regex blanks(R"(\s+)");
    text = std::regex_replace(text, marks, "");
    text = std::regex_replace(text, blanks, " ");
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return text.empty() ? std::string("The run failed without a reason given") : text;
  }

  /** Why a file the app needs as a DWI was not read as one. A NIfTI DWI is
   *  one only with its FSL gradient files beside it, so those are named. */
  inline std::string NotADwiText(const std::string &path)
  {
    for (const std::string extension : {".nii.gz", ".nii"})
      if (path.size() > extension.size() &&
          path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
      {
        const std::string stem = path.substr(0, path.size() - extension.size());
        return path + " is not a DWI: no gradient files beside it (looked for " + stem + ".bval with " + stem +
               ".bvec, and " + stem + ".bvals with " + stem + ".bvecs)";
      }
    return path + " is not a DWI: it holds no gradient directions and b-values";
  }

  /** Writes the reason on standard error, after what the app printed so far. */
  inline void ReportFailure(const std::string &text)
  {
    std::cout.flush();
    std::cerr << text << std::endl;
  }

  inline void ReportFailure(const std::exception &failure) { ReportFailure(FailureText(failure)); }

  /** A refusal written like a stream, reported when the statement ends:
   *  FailureLine() << "The cluster size must be positive, not " << size; */
  class FailureLine
  {
  public:
    FailureLine() = default;
    FailureLine(const FailureLine &) = delete;
    FailureLine &operator=(const FailureLine &) = delete;
    ~FailureLine() { ReportFailure(m_Text.str()); }

    template <typename T>
    FailureLine &operator<<(const T &value)
    {
      m_Text << value;
      return *this;
    }

  private:
    std::ostringstream m_Text;
  };

  /** Runs the app's work and returns its exit code; what it throws is
   *  reported (unknownText for what is no std::exception) and gives 1. */
  template <typename TWork>
  int RunReportingFailure(TWork &&work, const char *unknownText)
  {
    try
    {
      return work();
    }
    catch (const std::exception &e)
    {
      ReportFailure(e);
    }
    catch (...)
    {
      ReportFailure(unknownText);
    }
    return EXIT_FAILURE;
  }
} // namespace vorn

#endif
