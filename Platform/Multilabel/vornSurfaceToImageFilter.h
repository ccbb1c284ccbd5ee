#ifndef vornSurfaceToImageFilter_h
#define vornSurfaceToImageFilter_h

#include "vornImage.h"
#include "vornSurface.h"

#include <itkObject.h>

namespace vorn
{
  /** Turns a closed surface (time step 0, placed in the world by its
   *  geometry) into a binary image on the grid of a reference image: voxels
   *  whose centre lies inside the surface are 1, all others 0 (unsigned char).
   *  Only binary output is made; MakeOutputBinaryOn states that for callers. */
  class SurfaceToImageFilter : public itk::Object
  {
  public:
    vornClassMacroItkParent(SurfaceToImageFilter, itk::Object);
    itkFactorylessNewMacro(Self);

    void MakeOutputBinaryOn() { m_MakeOutputBinary = true; }
    void SetInput(const Surface *surface) { m_Input = surface; }
    /** The reference image whose grid the output takes. */
    void SetImage(const Image *image) { m_Image = image; }

    /** Builds the output. Throws itk::ExceptionObject, leaving the output
     *  null, when the surface, its poly data or the reference image is
     *  missing, or the reference image is not 3-D. */
    void Update();
    Image::Pointer GetOutput() const { return m_Output; }

  protected:
    SurfaceToImageFilter();
    ~SurfaceToImageFilter() override;

  private:
    Surface::ConstPointer m_Input;
    Image::ConstPointer m_Image;
    Image::Pointer m_Output;
    bool m_MakeOutputBinary = true;
  };
} // namespace vorn

#endif
