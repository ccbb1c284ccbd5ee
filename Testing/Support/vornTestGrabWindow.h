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

    /** Non-zero values (channels of pixels that are not background black) of
     *  the picture the window holds. */
    inline int LitValues(vtkRenderWindow *window)
    {
      const vtkSmartPointer<vtkImageData> picture = GrabWindow(window);
      const auto *pixels = static_cast<const unsigned char *>(picture->GetScalarPointer());
      const vtkIdType count = picture->GetNumberOfPoints() * picture->GetNumberOfScalarComponents();
      int lit = 0;
      for (vtkIdType i = 0; i < count; ++i)
        lit += pixels[i] > 0 ? 1 : 0;
      return lit;
    }
  } // namespace test
} // namespace vorn

#endif
