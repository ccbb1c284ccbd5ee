#ifndef vornTrackingHandlerOdf_h
#define vornTrackingHandlerOdf_h

#include "vornTrackingDataHandler.h"

#include <itkImage.h>
#include <itkVector.h>

#include <cstdint>
#include <vector>

namespace vorn
{
  /** Tracking on an ODF image (252 directions per voxel). Deterministic: the
   *  direction of the largest ODF value within the angular threshold of the
   *  last step, refined by the values around it. Probabilistic: a direction
   *  within the threshold drawn with weight ODF^m_SharpenOdfs, values below
   *  m_OdfCutoff left out. The cutoff applies to the GFA, computed from the
   *  ODFs or taken from the given image. ODFs computed from tensors are
   *  min-max normalised before they are sharpened. */
  class TrackingHandlerOdf : public TrackingDataHandler
  {
  public:
    using OdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
    using FloatImageType = itk::Image<float, 3>;
    using VoxelMaskType = itk::Image<unsigned char, 3>;

    /** The voxels of a grid whose ODFs a streamline can read when the
     *  tracker's mask holds it: those at most one voxel along each axis from a
     *  voxel where the mask is 0.5 or more, since the values at a point that
     *  the mask lets a streamline enter come from the voxels around it. 1
     *  there, else 0, on the grid; null when any voxel may be read (no mask,
     *  or a mask on another grid). ODFs need not be computed elsewhere. */
    static VoxelMaskType::Pointer ReadableVoxels(const FloatImageType *mask, const itk::ImageBase<3> *grid);

    TrackingHandlerOdf();
    ~TrackingHandlerOdf() override;

    void SetOdfImage(OdfImageType::ConstPointer image);
    void SetGfaImage(FloatImageType::ConstPointer image);
    void SetIsOdfFromTensor(bool fromTensor);
    bool GetIsOdfFromTensor() const { return m_IsOdfFromTensor; }

    DirectionType ProposeDirection(const PointType &point,
                                   const DirectionType &lastDirection,
                                   RandomGenerator &random) const override;

    std::pair<std::string, std::string> GetModelCode() const override;

  protected:
    void InitData() override;
    void UpdateFromParameters() override;

  private:
    /** The ODF at a point: the rows of the neighbourhood's voxels, weighted. */
    void BlendOdfs(const TrackingImageGrid::Neighbourhood &n, float *odf) const;
    /** The cone cell a unit direction points into; -1 for another vector. */
    int ConeCell(const float l[3]) const;
    /** Per cone cell, the directions a cone around a direction in it may hold. */
    void BuildCones();
    static constexpr int ConeCells = 32;

    OdfImageType::ConstPointer m_OdfImage;
    FloatImageType::ConstPointer m_GfaImage;
    TrackingImageGrid m_GfaGrid;
    std::vector<float> m_Gfa; // computed when no GFA image is given
    bool m_IsOdfFromTensor = false;

    std::vector<DirectionType> m_Directions;        // the ODF directions as world directions
    std::vector<float> m_DirectionRows;             // the same, x of all, then y of all, then z of all
    /** The directions near one grid direction, coordinates side by side. */
    struct Window
    {
      std::vector<int> index;
      std::vector<float> x, y, z;
    };
    std::vector<Window> m_Windows; // per direction, those a refinement window around it may hold
    std::vector<std::uint8_t> m_AllDirections;    // 0 .. 251
    std::vector<std::uint8_t> m_ConeMembers;      // per cone cell, ascending direction indices
    std::vector<std::uint32_t> m_ConeStart;       // where each cell's members start, and the end
    bool m_Probabilistic = false;
    bool m_Interpolate = true;
    float m_Cutoff = 0.1f;
    float m_OdfCutoff = 0;
    int m_Sharpen = 1;
    float m_AngularDot = 0;
  };
} // namespace vorn

#endif
