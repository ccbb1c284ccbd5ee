#ifndef vornTestGrabWindow_h
#define vornTestGrabWindow_h

// The picture a VTK render window holds, for pixel tests (the test links VTK's
// rendering side). The window is not drawn again.

#include <vtkImageData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

namespace vorn
{
  namespace test
  {
    inline vtkSmartPointer<vtkImageData> GrabWindow(vtkRenderWindow *window)
    {
      auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
      grab->SetInput(window);
      grab->SetInputBufferTypeToRGB();
      grab->ReadFrontBufferOff();
      grab->ShouldRerenderOff();
      grab->Update();
      vtkSmartPointer<vtkImageData> picture = grab->GetOutput();
      return picture;
    }
  } // namespace test
} // namespace vorn

#endif
