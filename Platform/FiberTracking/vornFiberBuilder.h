#ifndef vornFiberBuilder_h
#define vornFiberBuilder_h

#include "vornParticleGrid.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace vorn
{
  /** Turns the chains of connected particles of a grid into fibers: one
   *  polyline per chain through the particle centres (all inside the mask),
   *  in world mm. Reads the grid only. */
  class FiberBuilder
  {
  public:
    using MaskImageType = ParticleGrid::MaskImageType;

    FiberBuilder(ParticleGrid *grid, MaskImageType *mask);

    /** The fibers of at least minFiberLengthMm (polyline length); chains of
     *  a single particle are no fibers. */
    vtkSmartPointer<vtkPolyData> iterate(int minFiberLengthMm);

  private:
    ParticleGrid *m_Grid;
    MaskImageType::Pointer m_Mask;
  };
} // namespace vorn

#endif
