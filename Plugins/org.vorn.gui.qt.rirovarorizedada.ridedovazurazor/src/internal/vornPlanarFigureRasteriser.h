#ifndef vornPlanarFigureRasteriser_h
#define vornPlanarFigureRasteriser_h

#include "vornBaseGeometry.h"
#include "vornImage.h"
#include "vornPlanarFigure.h"

#include <itkImage.h>

namespace vorn
{
  /** Writes planar figures into a binary ROI volume (1 where a figure's area
   *  reaches a voxel). Each figure is rasterised on a one-slice grid laid on
   *  its own plane (spacing of the volume divided by the upsampling factor
   *  in-plane) with VTK's poly-data stencil, and every marked plane pixel is
   *  carried into the volume through world coordinates, so figures on
   *  oblique planes reach the voxels their plane passes through. */
  class PlanarFigureRasteriser
  {
  public:
    using RoiVolumeType = itk::Image<unsigned char, 3>;

    /** A volume of zeros on the ROI grid of the reference geometry:
     *  spacing / f, origin + the lower bounds (elements 0, 2, 4), the
     *  direction cosines (matrix columns divided by their length), size =
     *  extent x f truncated. */
    static RoiVolumeType::Pointer CreateRoiVolume(const BaseGeometry *reference, float upsampling);

    /** Starts a volume: the figures rasterised from now on write into it. */
    void SetRoiVolume(RoiVolumeType *volume, float upsampling);
    RoiVolumeType *GetRoiVolume() const { return m_RoiVolume; }

    /** Writes the figure into the ROI volume; `target` describes the ROI grid
     *  (a toolkit image of the volume). A figure whose outline encloses no
     *  pixel of its plane grid contributes nothing. Throws
     *  vorn::AccessByItkException for a target that is not a 3-D scalar
     *  image. */
    void RasteriseFigure(PlanarFigure *figure, Image *target);

    /** The plane grid of the figure: resamples `image` onto a one-slice grid
     *  on the plane; with a negative additional index the result becomes the
     *  plane image. */
    template <typename T>
    void ReorientImageToFigurePlane(itk::Image<T, 3> *image, const BaseGeometry *planeGeometry, int additionalIndex);
    /** Marks the pixels of the plane grid inside the current figure and
     *  carries them into the ROI volume; `axis` is the plane grid's normal axis. */
    template <typename T>
    void RasteriseFigureOnPlane(itk::Image<T, 3> *plane, unsigned int axis);

    PlanarFigure *GetCurrentFigure() const { return m_CurrentFigure; }
    Image *GetPlaneImage() const { return m_PlaneImage; }
    RoiVolumeType *GetPlaneMask() const { return m_PlaneMask; }

  private:
    PlanarFigure::Pointer m_CurrentFigure;
    Image::Pointer m_PlaneImage;
    RoiVolumeType::Pointer m_PlaneMask;
    RoiVolumeType::Pointer m_RoiVolume;
    float m_UpsamplingFactor = 1.0f;
  };
} // namespace vorn

#endif
