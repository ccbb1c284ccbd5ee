#ifndef vornPeakImage_h
#define vornPeakImage_h

#include "vornImage.h"

#include <type_traits>

class vtkPolyData;
template <class T>
class vtkSmartPointer;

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
   *  changes show after the next ConstructPolydata().
   *
   *  The lines are VTK data, made by the modelling library's VTK companion
   *  (vorn::DiffusionModellingVtk), which the first ConstructPolydata() loads:
   *  a program that never draws or colours peaks loads no VTK. An image read
   *  from a file (PeakImageReader) builds its lines when they are first asked
   *  for (GetPolyData, ColorByOrientation, SetCustomColor), from its voxels of
   *  that moment, and the read image shows them as if built at the read. */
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

    /** The peak lines; null until ConstructPolydata() has run. A template
     *  only so that the VTK code of the smart pointer is compiled into the
     *  callers, which draw (TPolyData is vtkPolyData; include vtkPolyData.h). */
    template <class TPolyData = vtkPolyData>
    vtkSmartPointer<TPolyData> GetPolyData() const
    {
      static_assert(std::is_same_v<TPolyData, vtkPolyData>, "the peak lines are a vtkPolyData");
      return vtkSmartPointer<TPolyData>(this->Lines());
    }

  protected:
    PeakImage();
    ~PeakImage() override;
    /** The lines belong to one image (Image::Clone() copies the voxels only). */
    PeakImage(const PeakImage &) = delete;
    PeakImage &operator=(const PeakImage &) = delete;

  private:
    friend class PeakImageReader;

    /** The lines, built first where the reader left that to the first use;
     *  null when there are none. */
    vtkPolyData *Lines() const;
    /** ConstructPolydata() without marking the image modified. */
    void BuildLines();
    /** ColorByOrientation() without marking the image modified: whether it coloured. */
    bool ColourLinesByOrientation();

    /** Owned: let go of through the companion. */
    vtkPolyData *m_PolyData = nullptr;
    /** Set by the reader: the lines are built at their first use. */
    mutable bool m_LinesOnFirstUse = false;
  };
} // namespace vorn

#endif
