#ifndef vornDiffusionImageReaderErrors_h
#define vornDiffusionImageReaderErrors_h

#include <string>

namespace vorn
{
  /** How the DWI readers report a failed read: logged, then raised as
   *  itk::ImageFileReaderException with the location "Unknown". */
  class DiffusionImageReaderErrors
  {
  public:
    /** An empty input location. */
    [[noreturn]] static void ThrowEmptyFileName();
    /** Call inside a catch block: logs the exception being handled and raises
     *  the reader exception for it, its description naming the file. */
    [[noreturn]] static void RethrowCurrent(const std::string &fileName);
  };
} // namespace vorn

#endif
