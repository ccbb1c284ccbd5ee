#ifndef vornLiftTowardsCamera_h
#define vornLiftTowardsCamera_h

class vtkMapper;
class vtkProp3D;

namespace vorn
{
  class BaseRenderer;

  /** Moves a prop that lies in a 2-D renderer's world plane a little towards
   *  the camera, so that lines drawn in the plane stay in front of the image
   *  slice in that plane. The projection of the prop does not change. */
  void LiftTowardsCamera(vtkProp3D *prop, BaseRenderer *renderer);

  /** Draws a 2-D renderer's prop pressed flat onto the renderer's plane
   *  (through origin, with the normal): everything within `reach` of the
   *  plane keeps its place on screen and its depth order, squeezed into
   *  0.02 mm, in front of the image slices of every node the renderer shows
   *  (whatever their "layer"), so that what lies just behind the plane is not
   *  hidden by the slice. The prop gets the pressing as its user matrix; the
   *  mapper's clipping planes, given around the unpressed prop, are moved
   *  with it, so they cut what they cut before. */
  void PressOntoPlane(vtkProp3D *prop,
                      vtkMapper *mapper,
                      BaseRenderer *renderer,
                      const double origin[3],
                      const double normal[3],
                      double reach);
} // namespace vorn

#endif
