#ifndef vornBaseGeometry_h
#define vornBaseGeometry_h

#include "vornCommon.h"
#include "vornNumericTypes.h"

#include <itkFixedArray.h>
#include <itkIndex.h>
#include <itkObject.h>
#include <itkScalableAffineTransform.h>
#include <vnl/vnl_vector_fixed.h>

#include <atomic>

class vtkMatrix4x4;
class vtkLinearTransform;
class vtkTransform;

namespace vorn
{
  /** Placement of data in the world: an index-to-world transform (matrix =
   *  direction * diag(spacing), offset = origin) and a bounding box given in
   *  index units.
   *
   *  Conventions:
   *  - Index coordinates are continuous; world = matrix * index + origin.
   *  - Image geometries (the image-geometry flag on) have bounds [0, n] along
   *    an axis of n voxels, and index i is the centre of voxel i: voxel i
   *    covers [i - 0.5, i + 0.5] in index units, so the box corners lie at the
   *    indices bounds - 0.5. The origin is the world position of the centre
   *    of voxel (0, 0, 0), as in ITK.
   *  - Other geometries (a fiber bundle's fresh Geometry3D bounded by its
   *    points, with identity transform) have corners at the bounds themselves.
   *  - Spacing is the length of each matrix column; the direction is the
   *    matrix with its columns divided by the spacing.
   *
   *  GetIndexToWorldTransform gives the geometry's own transform: changing it
   *  changes the geometry. Everything derived from the transform is computed
   *  when asked for, so const operations may run in parallel threads. */
  class BaseGeometry : public itk::Object
  {
  public:
    vornClassMacroItkParent(BaseGeometry, itk::Object);
    itkCloneMacro(Self);

    using TransformType = AffineTransform3D;
    using BoundsArrayType = itk::FixedArray<ScalarType, 6>;
    using VnlVector = vnl_vector_fixed<ScalarType, 3>;

    // Origin: the world position of index (0, 0, 0).
    Point3D GetOrigin() const;
    void SetOrigin(const Point3D &origin);

    /** Identity matrix, origin (0, 0, 0); the bounds are kept. */
    void SetIdentity();
    /** Moves the origin by the vector (world, mm); the matrix is kept. */
    void Translate(const Vector3D &vector);

    // Spacing: the lengths of the matrix columns.
    Vector3D GetSpacing() const;
    /** Rescales the matrix columns to the given lengths, keeping the direction
     *  and the origin. Entries smaller than eps are refused (vorn::Exception).
     *  The second argument is accepted for callers that pass it and changes
     *  nothing. */
    void SetSpacing(const Vector3D &spacing, bool enforceSetSpacing = false);

    TransformType *GetIndexToWorldTransform();
    const TransformType *GetIndexToWorldTransform() const;
    /** Copies matrix and offset of the given transform; a null transform is ignored. */
    void SetIndexToWorldTransform(const TransformType *transform);
    /** Column j of the index-to-world matrix (direction j times spacing j). */
    VnlVector GetMatrixColumn(unsigned int j) const;

    // The VTK views and setters are defined in the core's VTK library
    // (libVornCoreVtk), so that a program that never asks for them does not
    // load VTK.

    /** The index-to-world transform as a VTK 4x4 matrix, refreshed on each call;
     *  owned by the geometry. Unlike the other const operations, this one and
     *  GetVtkTransform are not for concurrent use. */
    vtkMatrix4x4 *GetVtkMatrix() const;
    /** The index-to-world transform as a VTK transform, refreshed on each call;
     *  owned by the geometry. */
    vtkLinearTransform *GetVtkTransform() const;
    /** Takes matrix and translation of a VTK 4x4 matrix; null is ignored. */
    void SetIndexToWorldTransformByVtkMatrix(vtkMatrix4x4 *matrix);
    /** Takes the directions of the matrix columns and the translation, keeping
     *  the current spacing; null is ignored. A column shorter than eps gives no
     *  direction: vorn::Exception, geometry unchanged. */
    void SetIndexToWorldTransformByVtkMatrixWithoutChangingSpacing(vtkMatrix4x4 *matrix);

    // Bounds: (x-min, x-max, y-min, y-max, z-min, z-max) in index units.
    const BoundsArrayType &GetBounds() const { return m_Bounds; }
    void SetBounds(const BoundsArrayType &bounds);
    void SetFloatBounds(const double bounds[6]);
    void SetFloatBounds(const float bounds[6]);
    /** Size of the box along an axis in index units (voxels for image geometries). */
    ScalarType GetExtent(unsigned int axis) const;
    /** Size of the box along an axis in world units (millimetres). */
    ScalarType GetExtentInMM(unsigned int axis) const;
    /** World length of the box diagonal. */
    ScalarType GetDiagonalLength() const;
    /** World position of the centre of the box. */
    Point3D GetCenter() const;

    bool GetImageGeometry() const { return m_ImageGeometry; }
    void SetImageGeometry(bool isImageGeometry);
    void ImageGeometryOn() { this->SetImageGeometry(true); }
    void ImageGeometryOff() { this->SetImageGeometry(false); }

    // Index <-> world. WorldToIndex throws itk::ExceptionObject for a singular matrix.
    void IndexToWorld(const Point3D &index, Point3D &world) const;
    void WorldToIndex(const Point3D &world, Point3D &index) const;
    /** Direction vectors: only the matrix applies, not the origin. */
    void IndexToWorld(const Vector3D &indexVector, Vector3D &worldVector) const;
    void WorldToIndex(const Vector3D &worldVector, Vector3D &indexVector) const;
    /** The index of the voxel (image geometry) or grid point containing the point, rounded to nearest. */
    void WorldToIndex(const Point3D &world, itk::Index<3> &index) const;

    /** World position of corner `id` (0 to 7) of the box: bit 0 picks the
     *  high x bound, bit 1 the high y, bit 2 the high z. */
    Point3D GetCornerPoint(unsigned int id) const;

    /** Whether the world point lies within the box (borders included). */
    bool IsInside(const Point3D &world) const;
    /** Whether the continuous index lies within the box (borders included). */
    bool IsIndexInside(const Point3D &index) const;
    bool IsIndexInside(const itk::Index<3> &index) const;

    /** The latest change of the geometry or of its transform. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    BaseGeometry();
    BaseGeometry(const BaseGeometry &other);
    ~BaseGeometry() override;

    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    TransformType::Pointer m_IndexToWorldTransform;
    BoundsArrayType m_Bounds;
    bool m_ImageGeometry = false;

    // VTK views of the transform, refreshed when asked for.
    mutable vtkMatrix4x4 *m_VtkMatrix = nullptr;
    mutable vtkTransform *m_VtkTransform = nullptr;
    /** Deletes the VTK views: set by the core's VTK library when it makes one
     *  (atomic: geometries on several threads may make their first at once). */
    static std::atomic<void (*)(vtkMatrix4x4 *, vtkTransform *)> s_ReleaseVtkViews;
  };
} // namespace vorn

#endif
