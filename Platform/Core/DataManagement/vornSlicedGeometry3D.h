#ifndef vornSlicedGeometry3D_h
#define vornSlicedGeometry3D_h

#include "vornPlaneGeometry.h"

#include <vector>

namespace vorn
{
  /** A 3-D geometry made of evenly spaced slices. Its transform, bounds and
   *  image-geometry flag describe the whole volume; the bounds span
   *  [0, slices] along z. The plane of slice s sits at index z = s. */
  class SlicedGeometry3D : public BaseGeometry
  {
  public:
    vornClassMacro(SlicedGeometry3D, BaseGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(SlicedGeometry3D);

    unsigned int GetSlices() const { return m_Slices; }

    /** The plane of slice s, derived from this geometry on each call; the same
     *  object is returned for a slice every time. Changing the returned plane
     *  does not change this geometry: pass it to InitializeEvenlySpaced. Not
     *  for concurrent use.
     *  Null for a slice out of range. */
    PlaneGeometry *GetPlaneGeometry(unsigned int s) const;

    /** Takes transform, x and y bounds and the image-geometry flag of the
     *  plane and stacks `slices` slices along its third matrix column.
     *  Zero slices or a null plane throw vorn::Exception. */
    void InitializeEvenlySpaced(const PlaneGeometry *plane, unsigned int slices);

    /** A sliced geometry describing the same box as `geometry`, with
     *  max(1, round(z extent)) slices. */
    static Pointer NewFrom(const BaseGeometry *geometry);

  protected:
    SlicedGeometry3D();
    SlicedGeometry3D(const SlicedGeometry3D &other);
    ~SlicedGeometry3D() override;

    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    unsigned int m_Slices = 1;
    mutable std::vector<PlaneGeometry::Pointer> m_Planes;
  };
} // namespace vorn

#endif
