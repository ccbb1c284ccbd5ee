#ifndef vornDiffusionImageReaderErrors_h
#define vornDiffusionImageReaderErrors_h

#include <string>

namespace vorn
{
  /** How the DWI readers report a failed read: raised as
   *  itk::ImageFileReaderException with the location "Unknown", its
   *  description one line naming the file and the reason (IOReason). */
  class DiffusionImageReaderErrors
  {
  public:
    /** An empty input location. */
    [[noreturn]] static void ThrowEmptyFileName();
    /** Call inside a catch block: raises the reader exception for the
     *  exception being handled, its description naming the file. */
    [[noreturn]] static void RethrowCurrent(const std::string &fileName);
  };
} // namespace vorn

#endif
