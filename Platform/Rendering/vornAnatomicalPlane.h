#ifndef vornAnatomicalPlane_h
#define vornAnatomicalPlane_h

namespace vorn
{
  /** The view direction of a 2-D render window, relative to the axes of the
   *  geometry it slices: axial planes span its x and y axes (stepping along
   *  z), sagittal y and z (along x), coronal x and z (along y). */
  enum class AnatomicalPlane
  {
    Axial = 0,
    Sagittal = 1,
    Coronal = 2,
    Original = 3
  };
} // namespace vorn

#endif
