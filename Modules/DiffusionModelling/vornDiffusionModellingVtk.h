#ifndef vornDiffusionModellingVtk_h
#define vornDiffusionModellingVtk_h

#include <vector>

class vtkPolyData;

namespace vorn
{
  /** The VTK work of the modelling library: the peak images' display lines and
   *  the triangulation of the ODF sampling sphere. It lives in the companion
   *  libVornDiffusionModellingVtk, loaded when a peak image's lines or the
   *  sphere's mesh are first needed, so that the programs that only fit,
   *  convert and write model images load no VTK library. */
  struct DiffusionModellingVtk
  {
    /** What the companion gives. */
    struct Functions
    {
      /** The triangles of the sphere sampled by the `count` unit directions
       *  (`directions` row-major 3 x count: all x, then all y, then all z):
       *  a new poly-data whose point d is direction d. Never freed. */
      vtkPolyData *(*sphereMesh)(const double *directions, unsigned int count) = nullptr;
      /** The corners of the mesh's three-point cells, in cell order, three
       *  point ids each. */
      std::vector<int> (*meshTriangles)(vtkPolyData *mesh) = nullptr;

      /** A new line poly-data of the segments in `ends` (each list six values
       *  a segment, start then end point; the lists one after the other):
       *  segment k is cell k over points 2k and 2k + 1. No colours yet. */
      vtkPolyData *(*peakLines)(const std::vector<std::vector<double>> &ends) = nullptr;
      /** Replaces the lines' "FIBER_COLORS" by the orientation colours; false
       *  (nothing changed) when the poly-data has no line. */
      bool (*colourByOrientation)(vtkPolyData *lines) = nullptr;
      /** Replaces the lines' "FIBER_COLORS" by one colour for every point. */
      void (*setColour)(vtkPolyData *lines, const unsigned char rgba[4]) = nullptr;
      /** Lets go of a poly-data made by peakLines. */
      void (*release)(vtkPolyData *lines) = nullptr;
    };

    /** The companion's functions; loads it on first use (vorn::Exception
     *  when it cannot). */
    static const Functions &Get();
  };
} // namespace vorn

/** libVornDiffusionModellingVtk's entry point: its functions. */
extern "C" const vorn::DiffusionModellingVtk::Functions *vornDiffusionModellingVtkFunctions();

#endif
