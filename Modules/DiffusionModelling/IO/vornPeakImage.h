#ifndef vornPeakImage_h
#define vornPeakImage_h

#include "vornImage.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace itk
{
  template <typename TPixel, unsigned int VImageDimension>
  class Image;
} // namespace itk

namespace vorn
{
  /** A peak image: a 4-D float image whose fourth axis holds P peak vectors
   *  per voxel, value (x, y, z, 3p + c) = component c of peak p, in world
   *  coordinates (the image's direction matrix is not applied). A vector
   *  shorter than 0.001 marks an absent peak.
   *
   *  For display it carries a line poly-data, built by ConstructPolydata():
   *  one two-point cell per drawn peak, cell k owning points 2k and 2k + 1,
   *  with the RGBA point colours "FIBER_COLORS". It is a snapshot: voxel
   *  changes show after the next ConstructPolydata(). */
  class PeakImage : public Image
  {
  public:
    using ItkPeakImageType = itk::Image<float, 4>;

    vornClassMacro(PeakImage, Image);
    itkFactorylessNewMacro(Self);

    /** Builds a new line poly-data from the voxels (replacing the earlier one),
     *  colours it by orientation and marks the image modified. Each peak v of
     *  voxel centre c becomes the segment c - s v / 2 .. c + s v / 2, s the
     *  smallest spatial spacing. Throws vorn::Exception "Fourth dimension
     *  needs to be a multiple of 3", and itk::ExceptionObject for voxels that
     *  are not a 4-D float image; the earlier poly-data then stays. */
    void ConstructPolydata();

    /** Colours both points of each segment by |direction| x 255, alpha 255.
     *  Does nothing before ConstructPolydata() or on a poly-data without lines. */
    void ColorByOrientation();

    /** Gives every point (r, g, b, 255), each value truncated to an integer
     *  whose lowest 8 bits are kept (callers pass 0 to 255). Does nothing
     *  before ConstructPolydata(). */
    void SetCustomColor(float r, float g, float b);

    /** A new ITK image with its own copy of the voxels. */
    itk::SmartPointer<ItkPeakImageType> GetItkPeakImage() const;

    /** The peak lines; null until ConstructPolydata() has run. */
    vtkSmartPointer<vtkPolyData> GetPolyData() const;

  protected:
    PeakImage();
    ~PeakImage() override;

  private:
    vtkSmartPointer<vtkPolyData> m_PolyData;
  };
} // namespace vorn

#endif
