#ifndef vornRendererPNG_h
#define vornRendererPNG_h

#include <string>

class vtkRenderer;

namespace vorn
{
  /** Renders the renderer's picture (vtkRenderLargeImage at the given
   *  magnification) and writes it as a PNG file. Nothing is left half-written:
   *  on failure the target is untouched and vorn::Exception names the file
   *  and the reason. */
  void WriteRendererPNG(vtkRenderer *renderer, const std::string &fileName, int magnification = 1);
} // namespace vorn

#endif
