#ifndef itkOrientationDistributionFunction_h
#define itkOrientationDistributionFunction_h

#include <itkFixedArray.h>
#include <itkMatrix.h>
#include <vnl/vnl_matrix_fixed.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

class vtkPolyData;

namespace itk
{
  template <typename TComponent>
  class DiffusionTensor3D;

  /** The ODF of one voxel: one value per direction of the fixed direction set
   *  (value d belongs to column d of m_Directions), plus the eigen-system of the
   *  tensor it was last built from.
   *
   *  The class-wide direction table, base mesh and neighbour lists are shared
   *  by all objects. <float, 252> (the ODF images) and <float, 20242> (the
   *  dense sampling of the peak search) exist; they live in the modelling
   *  library. */
  template <typename TComponent, unsigned int NOdfDirections>
  class OrientationDistributionFunction : public FixedArray<TComponent, NOdfDirections>
  {
  public:
    using Self = OrientationDistributionFunction;
    using Superclass = FixedArray<TComponent, NOdfDirections>;
    using ComponentType = TComponent;
    using ValueType = TComponent;
    using DirectionsType = vnl_matrix_fixed<double, 3, NOdfDirections>;
    using EigenValuesArrayType = FixedArray<TComponent, 3>;
    using EigenVectorsMatrixType = Matrix<TComponent, 3, 3>;
    using TensorType = DiffusionTensor3D<TComponent>;
    /** Per (minAngle, maxAngle): for each direction the indices of its neighbours. */
    using AngularRangeCacheType = std::map<std::pair<double, double>, std::vector<std::vector<int>>>;

    /** All values and eigen fields zero. */
    OrientationDistributionFunction();
    OrientationDistributionFunction(const Superclass &values);

    /** Sets m_Directions on the first call and returns it. Every piece of code
     *  that may read the table while the library loads calls this first, so
     *  the table is never seen null whatever the order of static initialisation. */
    static const DirectionsType *InitializeDirections();

    /** Builds m_BaseMesh once per process: the triangles over the directions,
     *  point d = direction d. A triangle found by both projections appears twice.
     *  The triangulation is VTK's: the first call loads the modelling library's
     *  VTK companion (vorn::DiffusionModellingVtk), so programs that never ask
     *  for the mesh or the neighbours load no VTK. */
    static void ComputeBaseMesh();

    /** The directions that share a triangle of the base mesh with direction
     *  index, ascending and without repeats. The table is built for all
     *  directions on the first call, from the base mesh (built then if it is
     *  not yet), and kept for the life of the process.
     *  Throws std::out_of_range for an index outside 0 .. N-1. */
    static std::vector<int> GetAdjacentDirections(int index);

    /** How sharply the ODF falls off around its maximum (mode 0) or minimum
     *  (other modes): c/b - 1 or b/c - 1, b the smallest value of the
     *  directions whose angle to the extreme direction lies strictly between
     *  minAngle and maxAngle (degrees). 0 when no direction lies in that
     *  window. Throws itk::RangeError when no extreme value exists (all NaN). */
    TComponent GetPrincipleCurvature(double minAngle, double maxAngle, int mode) const;

    /** Fills the values with the radius of the tensor's ellipsoid in each
     *  direction (0 for radii above 1, made for tensors in mm^2/s) and stores
     *  the tensor's eigen-system. */
    void InitFromEllipsoid(TensorType tensor);

    const EigenValuesArrayType &GetEigenValues() const { return m_EigenValues; }
    const EigenVectorsMatrixType &GetEigenVectors() const { return m_EigenVectors; }
    bool GetEigenAnalysisDone() const { return m_EigenAnalysisDone; }

    /** The direction table: row 0 x, row 1 y, row 2 z; set once at load. */
    static const DirectionsType *m_Directions;
    /** The mesh over the directions; null until ComputeBaseMesh() ran. Never freed. */
    static vtkPolyData *m_BaseMesh;
    /** Entry d lists the neighbours of direction d; null until the first
     *  GetAdjacentDirections() call. Never changed or freed once set. */
    static const std::vector<std::vector<int>> *m_AdjacentDirectionIdxs;

  private:
    const std::vector<std::vector<int>> &NeighbourLists(double minAngle, double maxAngle) const;

    EigenValuesArrayType m_EigenValues;
    EigenVectorsMatrixType m_EigenVectors;
    bool m_EigenAnalysisDone = false;

    static std::mutex m_MutexBaseMesh;
    static std::mutex m_MutexAdjacentDirections;
    static AngularRangeCacheType *m_AngularRangeIdxs;
    static std::mutex m_MutexAngularRange;
  };

  extern template class OrientationDistributionFunction<float, 252>;
  extern template class OrientationDistributionFunction<float, 20242>;
} // namespace itk

#endif
