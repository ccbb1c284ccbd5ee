/*
 * Renders a VTK renderer's picture at a multiple of its window size and writes it as PNG through
 * WriteBesideTarget. A magnification of 2 turns a 400 by 300 window into an 800 by 600 image.
 */
#include "vornRendererPNG.h"

#include "vornException.h"
#include "vornWriteBesideTarget.h"

#include <vtkPNGWriter.h>
#include <vtkRenderLargeImage.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <vtkErrorCode.h>

void vorn::WriteRendererPNG(vtkRenderer *renderer, const std::string &fileName, int magnification)
{
  if (renderer == nullptr || renderer->GetRenderWindow() == nullptr)
    vornThrow() << "Cannot write " << fileName << ": there is no render window to take the picture from.";
  auto large = vtkSmartPointer<vtkRenderLargeImage>::New();
  large->SetInput(renderer);
  large->SetMagnification(magnification);
  WriteBesideTarget(fileName, [&](const std::string &path) {
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    writer->SetInputConnection(large->GetOutputPort());
    writer->SetFileName(path.c_str());
    writer->Write();
    // The writer reports failure through its error code, not by throwing; the exception carries it
    // out of the callback.
    if (writer->GetErrorCode() != vtkErrorCode::NoError)
      vornThrow() << "Cannot write " << fileName << ": "
                  << vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode()) << '.';
  });
}
