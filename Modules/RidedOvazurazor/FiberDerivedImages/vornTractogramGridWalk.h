#ifndef vornTractogramGridWalk_h
#define vornTractogramGridWalk_h

// The voxel grid of an image rendered from a tractogram, copied from a
// reference image or derived from the bounding box of the fibers and refined
// by an upsampling factor, and the walk of a polyline through it. Shared by
// the tractogram-to-image filters, which differ only in how they round the
// bundle-derived size, and by the programs that stream tractograms: these
// need no fiber bundle, nor any VTK library.

#include "vornBaseGeometry.h"
#include "vornException.h"
#include "vornImageSegmentIntersection.h"

#include <itkContinuousIndex.h>
#include <itkImage.h>
#include <vtkType.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vorn
{
  /** How a bundle-derived grid is sized and placed, per axis with extent e
   *  (index units) and factor f. */
  enum class TractogramGridRule
  {
    CentredCeil,    ///< ceil(f e) voxels, first voxel centre half an output voxel inside the box
    CornerTruncate, ///< trunc(f e) voxels, first voxel centre on the box corner
    CornerInclusive ///< trunc(f e + 1) voxels, first voxel centre on the box corner
  };

  /** Throws unless the factor is a finite value above 0. */
  inline void RequireUpsamplingFactor(float factor, const char *filter)
  {
    if (!(factor > 0) || !std::isfinite(factor))
      vornThrow() << filter << ": the upsampling factor must be a finite value above 0, not " << factor << ".";
  }

  /** One axis of a computed grid as a voxel count; 0 voxels, or more than an
   *  image can index, is refused before anything is allocated. */
  inline itk::SizeValueType GridAxisSize(double size, unsigned int axis, const char *filter)
  {
    if (!(size >= 1) || size > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      vornThrow() << filter << ": the output grid would have " << size << " voxels along axis " << axis
                  << "; check the upsampling factor and the extent of the input.";
    return static_cast<itk::SizeValueType>(size);
  }

  /** Gives the image the grid of the reference (when not null) or of the
   *  tractogram whose geometry is given, refined by factor, and allocates it
   *  filled with zero. The factor must have passed RequireUpsamplingFactor. */
  template <typename TImage, typename TReference>
  void InitializeTractogramGrid(TImage *image,
                                const BaseGeometry *tractogramGeometry,
                                const TReference *reference,
                                float factor,
                                TractogramGridRule rule,
                                const char *filter)
  {
    static_assert(TImage::ImageDimension == 3, "tractogram images are 3-D");
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    typename TImage::DirectionType direction;
    typename TImage::RegionType region;
    if (reference != nullptr)
    {
      const auto &largest = reference->GetLargestPossibleRegion();
      for (unsigned int i = 0; i < 3; ++i)
      {
        spacing[i] = reference->GetSpacing()[i] / factor;
        // The size is refined in single precision, as the reference's voxel count times the factor.
        const float size = static_cast<float>(largest.GetSize(i)) * factor;
        region.SetSize(i, GridAxisSize(std::trunc(size), i, filter));
        region.SetIndex(i, largest.GetIndex(i));
      }
      origin = reference->GetOrigin();
      direction = reference->GetDirection();
    }
    else
    {
      const BaseGeometry *geometry = tractogramGeometry;
      for (unsigned int i = 0; i < 3; ++i)
      {
        spacing[i] = geometry->GetSpacing()[i] / factor;
        origin[i] = geometry->GetOrigin()[i] + geometry->GetBounds()[2 * i];
        const double size = static_cast<double>(factor) * geometry->GetExtent(i);
        if (rule == TractogramGridRule::CentredCeil)
        {
          origin[i] += 0.5 * spacing[i];
          region.SetSize(i, GridAxisSize(std::ceil(size), i, filter));
        }
        else if (rule == TractogramGridRule::CornerTruncate)
          region.SetSize(i, GridAxisSize(std::trunc(size), i, filter));
        else
          region.SetSize(i, GridAxisSize(std::trunc(size + 1), i, filter));
        region.SetIndex(i, 0);
        const auto column = geometry->GetMatrixColumn(i);
        for (unsigned int r = 0; r < 3; ++r)
          direction(r, i) = column[r];
      }
    }
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->SetRegions(region);
    // A second run may reuse the buffer of the first: clear it explicitly.
    try
    {
      image->Allocate();
    }
    catch (const itk::MemoryAllocationError &)
    {
      // A grid as large as the tractogram's extent allows: name it.
      vornThrow() << filter << ": the output grid of " << region.GetSize(0) << " x " << region.GetSize(1) << " x "
                  << region.GetSize(2) << " voxels does not fit in memory; check the upsampling factor and the "
                     "extent of the input.";
    }
    image->FillBuffer(itk::NumericTraits<typename TImage::PixelType>::ZeroValue());
  }

  /** Maps points in single precision to the voxel that holds each and to its
   *  continuous index, as the image's TransformPhysicalPointToIndex and
   *  TransformPhysicalPointToContinuousIndex<float> do (the same operations
   *  in the same order: the same values to the bit), the point's offset
   *  from the origin computed once for both and the three axes' sums side by
   *  side rather than one after the other. */
  template <typename TImage>
  class PhysicalPointMapping
  {
  public:
    explicit PhysicalPointMapping(const TImage *image)
      : m_Matrix(image->*Access::Matrix()), m_Origin(image->GetOrigin())
    {
    }

    void Map(const itk::Point<float, 3> &point, itk::Index<3> &index, itk::ContinuousIndex<float, 3> &continuous) const
    {
      const double d[3] = {point[0] - m_Origin[0], point[1] - m_Origin[1], point[2] - m_Origin[2]};
      // Written out axis by axis so that the three sums run side by side: the
      // index summed in the point's precision, the continuous index in double
      // and then rounded to float.
      const auto row = [&](unsigned int i, itk::IndexValueType &voxel, float &at)
      {
        const double t0 = m_Matrix[i][0] * d[0];
        const double t1 = m_Matrix[i][1] * d[1];
        const double t2 = m_Matrix[i][2] * d[2];
        float sum = 0;
        sum += t0;
        sum += t1;
        sum += t2;
        double exact = 0;
        exact += t0;
        exact += t1;
        exact += t2;
        voxel = itk::Math::RoundHalfIntegerUp<itk::IndexValueType>(sum);
        at = static_cast<float>(exact);
      };
      row(0, index[0], continuous[0]);
      row(1, index[1], continuous[1]);
      row(2, index[2], continuous[2]);
    }

  private:
    // The image's own physical-to-index matrix (a protected member: read
    // through a member pointer taken in a derived class's scope).
    struct Access : itk::ImageBase<3>
    {
      static auto Matrix() { return &Access::m_PhysicalPointToIndex; }
    };

    typename TImage::DirectionType m_Matrix;
    typename TImage::PointType m_Origin;
  };

  /** Calls visit(p, q, pIndex, qIndex, pContinuous, qContinuous) for every
   *  segment (p, q) of a polyline of `count` points, point(j) giving point j
   *  in single precision, with the voxels that hold its ends and their
   *  continuous indices; each point is mapped once. (The mapping does not
   *  test the point against the image's region: pieces outside it are the
   *  caller's to skip.) */
  template <typename TImage, typename TPoint, typename TVisit>
  void ForEachMappedSegment(const TImage *image, vtkIdType count, TPoint &&point, TVisit &&visit)
  {
    if (count < 2)
      return;
    const PhysicalPointMapping<TImage> mapping(image);
    itk::Point<float, 3> p = point(vtkIdType(0));
    itk::Index<3> pIndex;
    itk::ContinuousIndex<float, 3> pContinuous;
    mapping.Map(p, pIndex, pContinuous);
    for (vtkIdType j = 0; j + 1 < count; ++j)
    {
      const itk::Point<float, 3> q = point(j + 1);
      itk::Index<3> qIndex;
      itk::ContinuousIndex<float, 3> qContinuous;
      mapping.Map(q, qIndex, qContinuous);
      visit(p, q, pIndex, qIndex, pContinuous, qContinuous);
      p = q;
      pIndex = qIndex;
      pContinuous = qContinuous;
    }
  }

  /** Calls visit(p, q, pieces) for every segment (p, q) of a polyline of
   *  `count` points, point(j) giving point j in single precision, with pieces
   *  the voxels of the image's grid that the segment crosses, each with the
   *  length (mm) inside it. Pieces may lie outside the image's region. Every
   *  fiber walk of the tractogram-to-image filters is this one. */
  template <typename TImage, typename TPoint, typename TVisit>
  void ForEachPolylineSegment(const TImage *image, vtkIdType count, TPoint &&point, TVisit &&visit)
  {
    const itk::Vector<double, 3> spacing = image->GetSpacing();
    thread_local std::vector<std::pair<itk::Index<3>, double>> pieces;
    ForEachMappedSegment(image, count, point,
                         [&](const auto &p, const auto &q, itk::Index<3> startIndex, itk::Index<3> endIndex,
                             itk::ContinuousIndex<float, 3> start, itk::ContinuousIndex<float, 3> end)
                         {
                           // IntersectImage sorts its index arguments: it gets copies.
                           imv::IntersectImage(spacing, startIndex, endIndex, start, end, pieces);
                           visit(p, q, pieces);
                         });
  }

  /** Calls visit(voxel, length) for every piece of the walk of
   *  ForEachPolylineSegment, in its order: the same voxels and lengths to the
   *  bit. A segment that stays in one voxel (most, where the step is a small
   *  part of a voxel) is measured here, without the general intersection. */
  template <typename TImage, typename TPoint, typename TVisit>
  void ForEachPolylinePiece(const TImage *image, vtkIdType count, TPoint &&point, TVisit &&visit)
  {
    const itk::Vector<double, 3> spacing = image->GetSpacing();
    thread_local std::vector<std::pair<itk::Index<3>, double>> pieces;
    ForEachMappedSegment(image, count, point,
                         [&](const auto &, const auto &, itk::Index<3> startIndex, itk::Index<3> endIndex,
                             itk::ContinuousIndex<float, 3> start, itk::ContinuousIndex<float, 3> end)
                         {
                           if (startIndex[0] == endIndex[0] && startIndex[1] == endIndex[1] &&
                               startIndex[2] == endIndex[2])
                           {
                             if (imv::SegmentHasPlace(start, end))
                               visit(startIndex, imv::SegmentLength(spacing, start, end));
                             return;
                           }
                           imv::IntersectImage(spacing, startIndex, endIndex, start, end, pieces);
                           for (const auto &piece : pieces)
                             visit(piece.first, piece.second);
                         });
  }
} // namespace vorn

#endif
