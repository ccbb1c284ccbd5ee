#ifndef vornLiftTowardsCamera_h
#define vornLiftTowardsCamera_h

class vtkProp3D;

namespace vorn
{
  class BaseRenderer;

  /** Moves a prop that lies in a 2-D renderer's world plane a little towards
   *  the camera, so that lines drawn in the plane stay in front of the image
   *  slice in that plane. The projection of the prop does not change. */
  void LiftTowardsCamera(vtkProp3D *prop, BaseRenderer *renderer);
} // namespace vorn

#endif
