#ifndef vornFiberBundle_h
#define vornFiberBundle_h

#include "vornBaseData.h"
#include "vornCoreItkImageTypes.h"
#include "vornLookupTable.h"
#include "vornTrackVisHeader.h"

#include <itkMatrix.h>
#include <itkScalableAffineTransform.h>
#include <itkTimeStamp.h>
#include <vnl/vnl_vector_fixed.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkDataSet;
class vtkDoubleArray;
class vtkFloatArray;
class vtkPolyData;
class vtkUnsignedCharArray;

namespace vorn
{
  class Image;

  /** A tractogram: fibers (streamlines) as polylines of world points in mm,
   *  one weight per fiber ("FIBER_WEIGHTS") and one RGBA colour per point
   *  ("FIBER_COLORS"), length statistics, a cached TrackVis header record and
   *  a flag telling whether it came from a VTK file read in RAS space.
   *
   *  Cell i of the poly data is fiber i, and points are numbered fiber by
   *  fiber in fiber order: the geometry update rebuilds the poly data so
   *  (copying the line cells in order, numbering points by first use, keeping
   *  one-point fibers and dropping empty cells), and the colourings that
   *  address colours by a running point number rely on it.
   *
   *  Refusals are logged at level Info and leave the bundle unchanged; no
   *  operation throws. The bundle has no lock: it must not be changed while
   *  another thread uses it. */
  class FiberBundle : public BaseData
  {
  public:
    vornClassMacro(FiberBundle, BaseData);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(Self, vtkPolyData *);
    /** A bundle of the fibers of a poly data that the caller gives up (readers
     *  hand over what they built): when nothing else holds it and its fibers
     *  already are in the cleaned form, the bundle takes that poly data and
     *  its arrays as its own instead of copying them, which spares a
     *  whole-brain tractogram a second copy. Otherwise as New(fibers.Get()). */
    static Pointer New(vtkSmartPointer<vtkPolyData> &&fibers);

    using TrackVis_header = TrackVisHeader;

    /** Name of the cell-id array of the fiber-id data set. */
    static const char *FIBER_ID_ARRAY;

    // Fibers.
    /** The bundle's own poly data, shared: changes made through it are seen
     *  only after SetFiberPolyData or UpdateFiberGeometry. */
    vtkSmartPointer<vtkPolyData> GetFiberPolyData() const;
    /** Takes over the structure (points and cells) of the given poly data, or
     *  an empty one for null; with updateGeometry the geometry, statistics and
     *  weights are re-derived. Colours are always rebuilt by orientation. */
    void SetFiberPolyData(vtkSmartPointer<vtkPolyData> fibers, bool updateGeometry = true);
    /** Re-derives everything that depends on the points: the cleaned poly
     *  data, fiber count, lengths and statistics, bounds, colours and weights
     *  where their sizes no longer fit, and the TrackVis header if it was
     *  never derived. */
    void UpdateFiberGeometry();
    /** Rebuilds the data set whose cell array FIBER_ID_ARRAY tags every fiber with its id. */
    void GenerateFiberIds();
    /** An independent copy: same fibers in the same order, colours, weights and header; RAS flag false. */
    itk::SmartPointer<FiberBundle> GetDeepCopy();
    /** A new poly data with one copy of each listed fiber, in list order. The
     *  weights array gets the weight of each fiber written. The list stops at
     *  the first id that is not a fiber (logged). */
    vtkSmartPointer<vtkPolyData> GeneratePolyDataByIds(std::vector<unsigned int> fiberIds,
                                                       vtkSmartPointer<vtkFloatArray> weights);

    virtual unsigned int GetNumFibers() const { return m_NumFibers; }
    /** The sum of the point counts of all fibers. */
    int GetNumberOfPoints() const;

    // Weights.
    vtkSmartPointer<vtkFloatArray> GetFiberWeights() const { return m_FiberWeights; }
    /** The weight of a fiber; 0 (logged) for an index that is not a fiber. */
    float GetFiberWeight(unsigned int fiber) const;
    /** Refused (logged) for an index that is not a fiber. */
    void SetFiberWeight(unsigned int fiber, float weight);
    void SetFiberWeights(float weight);
    /** Copies the values when the array holds one per fiber; refused (logged) otherwise. */
    void SetFiberWeights(vtkSmartPointer<vtkFloatArray> weights);

    // Colours.
    vtkSmartPointer<vtkUnsignedCharArray> GetFiberColors() const { return m_FiberColors; }
    /** Copies tuple k of the array to point k, at most four components (missing
     *  ones become 0). Refused (logged) when the array holds fewer tuples than
     *  the bundle has points. */
    void SetFiberColors(vtkSmartPointer<vtkUnsignedCharArray> colors);
    /** One colour for every point; components 0 to 255. */
    void SetFiberColors(float r, float g, float b, float alpha = 255);
    /** Colours every point by the local fiber direction (|dx|, |dy|, |dz|). */
    void ColorFibersByOrientation();
    /** Colours every point by the local curvature: 1 - (mean angular deviation
     *  within 2.5 mm either way) / 180. With weight, each fiber's weight
     *  becomes its mean deviation in degrees. */
    void ColorFibersByCurvature(bool opacity, bool weightFibers, LookupTable::LookupTableType type);
    void ColorFibersByFiberWeights(bool opacity, LookupTable::LookupTableType type);
    /** With weight, each fiber's weight becomes its length. Refused (logged)
     *  while the stored lengths do not match the fibers. */
    void ColorFibersByLength(bool opacity, bool weightFibers, LookupTable::LookupTableType type);
    /** Colours every point by the image value there (0 outside the image).
     *  Integer pixel types are sampled as int, all others as float. With
     *  weight, each fiber's weight becomes its mean sample; a positive cap
     *  sets the table range to [minimum, cap x maximum]. MULTILABEL keeps its
     *  table range and samples the nearest voxel. */
    void ColorFibersByScalarMap(itk::SmartPointer<Image> image,
                                bool opacity,
                                bool weightFibers,
                                LookupTable::LookupTableType type,
                                double cap,
                                bool interpolate);
    /** The work of the above for int and float images. */
    template <typename TPixel>
    void ColorFibersByScalarMap(itk::SmartPointer<itk::Image<TPixel, 3>> image,
                                bool opacity,
                                bool weightFibers,
                                LookupTable::LookupTableType type,
                                double cap,
                                bool interpolate);
    /** Shows one fiber in the given colour and all others white. Note the
     *  argument order: blue before green. */
    void SetSingleFiberColor(float red, float blue, float green, unsigned int fiber, float alpha = 255);
    /** Colours one point of one fiber; rgb in [0, 1]. Refused (logged) for an index out of range. */
    void ColorSinglePoint(int fiber, int point, double *rgb);
    /** Alpha of colour tuple k becomes 255 x value k. Refused (logged) for a
     *  missing array or one shorter than the colour array. */
    void SetFiberOpacity(vtkDoubleArray *opacities);
    void ResetFiberOpacity();

    // Length statistics (mm).
    virtual float GetMinFiberLength() const { return m_MinFiberLength; }
    virtual float GetMaxFiberLength() const { return m_MaxFiberLength; }
    virtual float GetMeanFiberLength() const { return m_MeanFiberLength; }
    /** The upper of the two middle lengths for an even count. */
    virtual float GetMedianFiberLength() const { return m_MedianFiberLength; }
    virtual float GetLengthStDev() const { return m_LengthStDev; }

    /** The stamps themselves: the mappers compare them, and
     *  GetUpdateTime3D().Modified() makes every 3-D view regenerate. */
    itk::TimeStamp &GetUpdateTime2D() { return m_UpdateTime2D; }
    itk::TimeStamp &GetUpdateTime3D() { return m_UpdateTime3D; }
    const itk::TimeStamp &GetUpdateTime2D() const { return m_UpdateTime2D; }
    const itk::TimeStamp &GetUpdateTime3D() const { return m_UpdateTime3D; }

    // TrackVis header.
    /** Stores the record unchanged. */
    void SetTrackVisHeader(const TrackVis_header &header);
    /** Derives the record from a geometry (TrackVisSpace::FillFromGeometry):
     *  the true voxel-to-RAS matrix of its grid (the LPS index-to-world matrix
     *  with rows 0 and 1 negated) and that matrix's axis letters as voxel
     *  order, so other TrackVis readers place the points where this toolkit
     *  does. Null changes nothing. */
    void SetTrackVisHeader(BaseGeometry *geometry);
    /** The cached record, derived from the bundle's geometry first if it never was. */
    TrackVis_header GetTrackVisHeader();

    bool IsRAS() const { return m_IsRAS; }
    void setIsRAS(bool isRAS) { m_IsRAS = isRAS; }

    /** Counts, length statistics, extent, the header's reference geometry and
     *  the weight quantiles. Public: the statistics app writes it into its report. */
    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

    /** Point-by-point comparison of the fibers within eps per coordinate
     *  (weights, colours, header and flag take no part); differences are logged. */
    bool Equals(FiberBundle *other, double eps);

    // Geometry operations. The in-place ones rebuild the fibers point by point
    // (fibers and points keep their order), re-derive the geometry and keep the
    // weights while the fiber count stays; the others leave this bundle as it
    // is and return a new one with orientation colours. Angles are in degrees,
    // lengths in mm. Refusals are logged at level Info.

    /** R(x, y, z) * m, with R = Rz * Ry * Rx (a point turns about x first). */
    itk::Matrix<double, 3, 3> TransformMatrix(itk::Matrix<double, 3, 3> m, double rx, double ry, double rz);
    /** Rotates about the centre of the geometry, then translates; orientation colours. */
    void TransformFibers(double rx, double ry, double rz, double tx, double ty, double tz);
    /** Moves every point by the transform (points taken in single precision);
     *  orientation colours. A null transform is refused. */
    void TransformFibers(itk::ScalableAffineTransform<double, 3>::Pointer transform);
    /** Rotates about the centre of the geometry; colours kept. */
    void RotateAroundAxis(double x, double y, double z);
    /** Scales about the centre of the geometry (or about the origin without
     *  subtractCenter); orientation colours. */
    void ScaleFibers(double x, double y, double z, bool subtractCenter = true);
    /** Orientation colours. */
    void TranslateFibers(double x, double y, double z);
    /** Negates coordinate `axis` (0, 1, 2) of every point; colours kept; other axes do nothing. */
    void MirrorFibers(unsigned int axis);

    /** Points `pointDistance` apart in a straight line, the last vertex kept
     *  when it lies more than 0.0001 mm beyond the last step. Refused for a
     *  distance that is not greater than 0. */
    void ResampleLinear(double pointDistance = 1);
    /** Exactly `targetPoints` points per fiber (a fiber of zero length gets
     *  copies of its point); each fiber keeps its weight. Throws
     *  vorn::Exception for fewer than 2. */
    void ResampleToNumPoints(unsigned int targetPoints);
    /** Kochanek spline through each fiber's points, sampled about
     *  `pointDistance` apart; fibers of fewer than two points or of zero
     *  length are kept as they are. A distance not greater than 0 changes nothing. */
    void ResampleSpline(float pointDistance, double tension, double continuity, double bias);
    void ResampleSpline(float pointDistance);
    /** Drops interior points while the polyline moves by less than `error`,
     *  smallest deviation first; each fiber keeps its weight. */
    void Compress(float error = 0.0);

    /** Keeps the fibers at least `lengthInMM` long. False when refused or when nothing would remain. */
    bool RemoveShortFibers(float lengthInMM);
    /** Keeps the fibers at most `lengthInMM` long. False when nothing would remain. */
    bool RemoveLongFibers(float lengthInMM);
    /** Cuts fibers where three consecutive points lie on a circle smaller than
     *  `minRadius`, or drops such fibers whole; fibers of fewer than three
     *  points go. False (bundle unchanged) when nothing would remain. */
    bool ApplyCurvatureThreshold(float minRadius, bool deleteFibers);
    /** Drops every fiber with a segment (longer than 0.001 mm) whose |cos| to
     *  the direction exceeds the threshold. */
    void RemoveDir(vnl_vector_fixed<double, 3> dir, double threshold);

    /** The fibers of weight above the threshold (inverted: not above), with
     *  their weights and this bundle's TrackVis header. */
    itk::SmartPointer<FiberBundle> FilterByWeights(float weightThreshold, bool invert = false);
    /** The runs of two or more consecutive points inside the mask's non-zero
     *  voxels (inverted: outside them), each with the weight of its fiber and
     *  this bundle's header; null when no run remains or no mask is given. */
    itk::SmartPointer<FiberBundle> RemoveFibersOutside(itk::Image<unsigned char, 3> *mask, bool invert = false);
    /** round(N x factor) fibers in shuffled order with their weights and this
     *  bundle's header; seed 0 unless `random`. Throws vorn::Exception for a
     *  factor below 0 (or not a number) or one that asks for more fibers than there are. */
    itk::SmartPointer<FiberBundle> SubsampleFibers(float factor, bool random);

    /** This bundle's fibers, then the other's, with their weights; a deep copy for null. */
    itk::SmartPointer<FiberBundle> AddBundle(FiberBundle *fib);
    /** This bundle's fibers, then those of each listed bundle in list order,
     *  with their weights; null entries are skipped. */
    itk::SmartPointer<FiberBundle> AddBundles(std::vector<itk::SmartPointer<FiberBundle>> fibs);
    /** The fibers whose end points (either way round) match no fiber of the
     *  other within a mean squared distance of 1e-6, in this bundle's order,
     *  weight 1; a deep copy for null. */
    itk::SmartPointer<FiberBundle> SubtractBundle(FiberBundle *fib);

    // Extraction by planar figures and composites. A ROI node holds a
    // PlanarCircle, a PlanarPolygon or a PlanarFigureComposite; a composite
    // combines the nodes derived directly from it in the storage (AND, OR,
    // NOT, recursively) and finds no operands without a storage.
    /** The indices of the fibers the ROI selects, ascending, each once. */
    std::vector<unsigned int> ExtractFiberIdSubset(class DataNode *roi, class DataStorage *storage);
    /** A new bundle of the selected fibers with their weights and this
     *  bundle's TrackVis header; an empty bundle when none is selected; null
     *  for a null node or data that is neither planar figure nor composite. */
    itk::SmartPointer<FiberBundle> ExtractFiberSubset(class DataNode *roi, class DataStorage *storage);

    // Pipeline: the bundle is always complete.
    void UpdateOutputInformation() override {}
    void SetRequestedRegionToLargestPossibleRegion() override {}
    bool RequestedRegionIsOutsideOfTheBufferedRegion() override { return false; }
    bool VerifyRequestedRegion() override { return true; }
    void SetRequestedRegion(const itk::DataObject *) override {}

  protected:
    FiberBundle(vtkPolyData *fibers = nullptr);
    ~FiberBundle() override;

  private:
    /** Takes `fibers`, already in the cleaned form, as the bundle's poly data. */
    struct AdoptCleanFibers
    {
    };
    FiberBundle(vtkSmartPointer<vtkPolyData> fibers, AdoptCleanFibers);
    /** Sets the weight array, or an empty poly data for null `fibers`. */
    void InitializeFibers(vtkPolyData *fibers);
    /** UpdateFiberGeometry after the cleaning step. */
    void DeriveFromCleanFibers();
    /** Installs an empty colour array with room for 4 x points values. */
    void ReplaceColorArray(vtkIdType numberOfPoints);
    void MarkColorsChanged();

    vtkSmartPointer<vtkPolyData> m_FiberPolyData;
    vtkSmartPointer<vtkDataSet> m_FiberIdDataSet;
    unsigned int m_NumFibers = 0;
    vtkSmartPointer<vtkUnsignedCharArray> m_FiberColors;
    vtkSmartPointer<vtkFloatArray> m_FiberWeights;
    std::vector<float> m_FiberLengths;
    float m_MinFiberLength = 0;
    float m_MaxFiberLength = 0;
    float m_MeanFiberLength = 0;
    float m_MedianFiberLength = 0;
    float m_LengthStDev = 0;
    itk::TimeStamp m_UpdateTime2D;
    itk::TimeStamp m_UpdateTime3D;
    TrackVis_header m_TrackVisHeader;
    bool m_IsRAS = false;
  };
} // namespace vorn

#endif
