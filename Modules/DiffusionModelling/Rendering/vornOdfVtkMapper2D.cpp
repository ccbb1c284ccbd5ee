/*
 * Draws the voxels of ODF, tensor and SH images as glyphs on the planes of the 2-D views. Update
 * wraps the image values in index x spacing coordinates, GenerateDataForRenderer decides whether
 * the view needs new glyphs, and Slice cuts, crops and samples the plane. The glyph filter then
 * calls back the static GlyphMethod, which shapes the shared source for a point, and
 * PressOntoThePlane flattens the result. Source, transform and settings are shared by the whole
 * process, so they must be set for a node right before its glyphs are made. The index from
 * GetIndex selects a view's pipeline objects.
 */
#include "vornOdfVtkMapper2D.h"

#include "itkOrientationDistributionFunction.h"
#include "vornBoolProperty.h"
#include "vornException.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"
#include "vornOdfImage.h"
#include "vornOdfNormalizationMethodProperty.h"
#include "vornOdfScaleByProperty.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vtkMaskedProgrammableGlyphFilter.h"
#include "vtkOdfSource.h"
#include "vtkThickPlane.h"

#include <itkDiffusionTensor3D.h>
#include <itkMacro.h>
#include <vtkAbstractArray.h>
#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkDelaunay2D.h>
#include <vtkIdList.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkImageInterpolator.h>
#include <vtkImageProbeFilter.h>
#include <vtkLinearTransform.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTypeUInt64Array.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
  using OdfType = itk::OrientationDistributionFunction<float, 252>;

  // Slice prints this for every value count it cannot draw, also for one that fits no SH order,
  // such as 7.
  const char *const UnsupportedCountMessage = "SH order larger 12 not supported in current ODF mapper version";

  /** What every ODF slice mapper of the process shares: the glyph source and
   *  transform, the SH bases and the glyph settings of the node whose slice
   *  is being made. */
  struct SharedGlyphState
  {
    // Source and transform feed the glyph pipeline that Slice builds; GlyphMethod changes both
    // between one glyph and the next.
    vtkSmartPointer<vtkOdfSource> m_OdfSource;
    vtkSmartPointer<vtkTransform> m_OdfTransform;
    // [convention: 0 FSL, 1 MRtrix][order / 2 - 1] for the orders 2 .. 12.
    vnl_matrix<float> m_ShBases[2][6];
    // ApplyPropertySettings overwrites these from the node before each Slice. They live here
    // because GlyphMethod is static and gets the filter, not the mapper, as its argument.
    float m_Scaling = 0;
    int m_Normalization = 0;
    int m_ScaleBy = 0;
    float m_IndexParam1 = 0;
    float m_IndexParam2 = 0;
    bool m_ToggleColourisationMode = false;
    bool m_ToggleTensorEllipsoidView = false;
    bool m_ToggleGlyphPlacementMode = true;
    // Of the slice being made: the value array, six values as SH, the convention.
    std::string m_ValueArrayName;
    // Six components are ambiguous: a tensor has six, and so has an SH series of order 2. This
    // flag tells GlyphMethod which one it reads.
    bool m_SixValuesAreSh = false;
    bool m_ShMrtrix = true;

    SharedGlyphState()
    {
      m_OdfSource = vtkSmartPointer<vtkOdfSource>::New();
      m_OdfTransform = vtkSmartPointer<vtkTransform>::New();
      // The directions must exist before the bases, which are evaluated at them. Twelve matrices
      // are made once, for two conventions and six orders; order 2 goes to index 0 and order 12 to
      // index 5.
      const OdfType::DirectionsType &directions = *OdfType::InitializeDirections();
      const vnl_matrix<double> table = directions.as_matrix();
      for (int convention = 0; convention < 2; ++convention)
        for (int order = 2; order <= 12; order += 2)
          m_ShBases[convention][order / 2 - 1] = vorn::sh::CalcShBasisForDirections(order, table, convention == 1);
    }
  };

  SharedGlyphState &Shared()
  {
    // Built on the first call, so code that runs during static initialisation can use it whatever
    // the order of the other static objects.
    static SharedGlyphState state;
    return state;
  }

  int ShOrderOfCount(int count)
  {
    // An even SH series of order n has (n + 1)(n + 2) / 2 coefficients: 6, 15, 28, 45, 66 and 91
    // for the orders 2 to 12. A count of 15 gives (4 + 1)(4 + 2) / 2, so order 4. Any other count
    // gives 0, which callers read as no SH series.
    for (int order = 2; order <= 12; order += 2)
      if ((order + 1) * (order + 2) / 2 == count)
        return order;
    return 0;
  }

  bool IsSupportedCount(int count) { return count == 6 || count == 252 || ShOrderOfCount(count) != 0; }

  const char *const VoxelIdArrayName = "VoxelId";

  // The image is one voxel thick across the plane: it is its own slice.
  bool IsThinAcross(const int dimensions[3], const double normal[3])
  {
    // A 64 x 64 x 1 image is thin for the normal (0, 0, 1) but not for (1, 0, 0), whose plane cuts
    // through many voxels. A tilted normal counts as soon as its component along the thin axis is
    // not exactly 0.
    bool thin = false;
    for (int a = 0; a < 3; ++a)
      thin = thin || (dimensions[a] == 1 && normal[a] != 0.0);
    return thin;
  }

  // The image axis nearest a normal (the first of equal ones).
  int NearestAxis(const double normal[3])
  {
    int a = 0;
    for (int i = 1; i < 3; ++i)
      if (std::abs(normal[i]) > std::abs(normal[a]))
        a = i;
    return a;
  }

  /** The voxels a plane (image coordinates: index x spacing) runs through,
   *  one per voxel column along the image axis nearest the plane's normal:
   *  the voxel of each column that holds the point where the plane crosses
   *  it. Each point lies at that crossing, so the points form a regular grid
   *  on the plane, every point inside its own voxel; it carries the voxel's
   *  point id and a vertex of its own (the crop keeps points of cells). */
  vtkSmartPointer<vtkPolyData> VoxelsOnThePlane(vtkImageData *image, const double origin[3], const double normal[3])
  {
    auto slice = vtkSmartPointer<vtkPolyData>::New();
    const int *d = image->GetDimensions();
    const double *sp = image->GetSpacing();
    const int a = NearestAxis(normal);
    // The loop divides by both values. A null normal or a spacing that is zero, negative or NaN
    // gives an empty slice, for which the caller makes no glyphs.
    if (normal[a] == 0.0 || !(sp[a] > 0.0))
      return slice;
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto ids = vtkSmartPointer<vtkDoubleArray>::New();
    ids->SetName(VoxelIdArrayName);
    for (int j = 0; j < d[v]; ++j)
      for (int i = 0; i < d[u]; ++i)
      {
        double p[3];
        p[u] = i * sp[u];
        p[v] = j * sp[v];
        // Solves normal * (p - origin) = 0 for the coordinate along a. With normal (0, 0.6, 0.8)
        // and origin (0, 0, 10), the column at y = 4 is crossed at z = 10 - 0.6 * 4 / 0.8 = 7.
        p[a] = origin[a] - (normal[u] * (p[u] - origin[u]) + normal[v] * (p[v] - origin[v])) / normal[a];
        // Voxel centres lie at whole multiples of the spacing, so adding a half and rounding down
        // finds the voxel around the crossing. For 7 and a spacing of 3 that is floor(2.83) = 2,
        // the voxel from 4.5 to 7.5.
        const double k = std::floor(p[a] / sp[a] + 0.5);
        // Written as a negation so that NaN is skipped as well; the cast to int below therefore
        // sees a valid index.
        if (!(k >= 0.0 && k < d[a]))
          continue;
        int index[3];
        index[u] = i;
        index[v] = j;
        index[a] = static_cast<int>(k);
        points->InsertNextPoint(p);
        // The id travels through the clippers as point data and WithVoxelValues casts it back. A
        // double holds whole numbers exactly up to 2^53.
        ids->InsertNextValue(static_cast<double>(image->ComputePointId(index)));
      }
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id)
      vertices->InsertNextCell(1, &id);
    slice->SetPoints(points);
    slice->SetVerts(vertices);
    slice->GetPointData()->AddArray(ids);
    return slice;
  }

  /** The points of a cropped VoxelsOnThePlane with the values of their own
   *  voxels (no interpolation between voxels). */
  vtkSmartPointer<vtkPolyData> WithVoxelValues(vtkPolyData *cropped, vtkImageData *image)
  {
    auto sampled = vtkSmartPointer<vtkPolyData>::New();
    vtkDataArray *ids = cropped->GetPointData()->GetArray(VoxelIdArrayName);
    vtkAbstractArray *values = image->GetPointData()->GetAbstractArray(0);
    // An empty result makes Slice leave out the glyph stage, just as an empty crop does.
    if (ids == nullptr || values == nullptr || cropped->GetNumberOfPoints() == 0)
      return sampled;
    vtkNew<vtkIdList> list;
    list->SetNumberOfIds(ids->GetNumberOfTuples());
    for (vtkIdType i = 0; i < ids->GetNumberOfTuples(); ++i)
      list->SetId(i, static_cast<vtkIdType>(ids->GetComponent(i, 0)));
    // NewInstance hands over a reference that the caller owns. Take adopts it without adding
    // another, which would leak the array. The new array has the value type of the image's array.
    vtkSmartPointer<vtkAbstractArray> own = vtkSmartPointer<vtkAbstractArray>::Take(values->NewInstance());
    // GlyphMethod looks the values up by this name. The size has to be set too before GetTuples
    // writes into the array.
    own->SetName(values->GetName());
    own->SetNumberOfComponents(values->GetNumberOfComponents());
    own->SetNumberOfTuples(list->GetNumberOfIds());
    values->GetTuples(list, own);
    sampled->SetPoints(cropped->GetPoints());
    sampled->GetPointData()->AddArray(own);
    // GlyphMethod falls back on the scalars when it finds no array of the expected name.
    if (auto *scalars = vtkDataArray::SafeDownCast(own))
      sampled->GetPointData()->SetScalars(scalars);
    return sampled;
  }

  /** Ranks the points of a slice (image coordinates) by the voxel each one
   *  shows, for the glyph filter's cap: the glyphs kept are those of the
   *  voxels of lowest rank among what the view shows, so a voxel keeps its
   *  glyph when the view is resized or moved, as long as it stays in view and
   *  the cap is not spent on more. At random, a voxel's rank is a fixed
   *  scramble of its id. Regularly, the voxels on a coarser lattice of the
   *  slice (in-plane indices multiples of a higher power of two) come first,
   *  the scramble orders those of one lattice. */
  void RankByVoxel(vtkPolyData *points, vtkImageData *image, const double normal[3], bool random)
  {
    const int *d = image->GetDimensions();
    const double *sp = image->GetSpacing();
    const int a = NearestAxis(normal);
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    const vtkIdType count = points->GetNumberOfPoints();
    auto ranks = vtkSmartPointer<vtkTypeUInt64Array>::New();
    ranks->SetName(vtkMaskedProgrammableGlyphFilter::RankArrayName);
    ranks->SetNumberOfTuples(count);
    for (vtkIdType id = 0; id < count; ++id)
    {
      double p[3];
      points->GetPoint(id, p);
      std::uint64_t index[3];
      for (int c = 0; c < 3; ++c)
      {
        // Finds the voxel nearest to the point and clamps it into the image, so a point on or
        // slightly beyond the border takes the rank of the border voxel. An axis without a
        // positive spacing counts as index 0.
        const double k = sp[c] > 0.0 ? std::floor(p[c] / sp[c] + 0.5) : 0.0;
        index[c] = static_cast<std::uint64_t>(std::clamp(k, 0.0, static_cast<double>(std::max(d[c] - 1, 0))));
      }
      // A fixed scramble of the voxel id (a 64-bit finaliser).
      std::uint64_t z = index[0] + static_cast<std::uint64_t>(d[0]) * (index[1] + static_cast<std::uint64_t>(d[1]) * index[2]);
      // Unsigned arithmetic wraps modulo 2^64, so the same voxel id gives the same value in each
      // update, and neighbouring ids end up far apart in the order.
      z += 0x9e3779b97f4a7c15ull;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      z ^= z >> 31;
      std::uint64_t rank = z;
      if (!random)
      {
        // The in-plane indices 4 and 6 have the bits 100 and 110, so bit 0 is clear in both and
        // bit 1 is set in one: level 1. Indices 8 and 0 give level 3, and 0 and 0 run through to
        // 31.
        std::uint64_t level = 0; // the highest power of two dividing both in-plane indices, up to 2^31
        while (level < 31 && ((index[u] | index[v]) & (std::uint64_t{1} << level)) == 0)
          ++level;
        // The coarseness takes the bits from 58 upwards and the scramble the 58 bits below, so a
        // coarser lattice wins before the scramble is looked at. Level 31 gives 0 and ranks first,
        // level 0 gives 31, which still fits into 64 bits.
        rank = ((31 - level) << 58) | (z >> 6);
      }
      ranks->SetValue(id, rank);
    }
    points->GetPointData()->AddArray(ranks);
  }

  double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

  // Normal from b to a, of unit length unless it is exactly 0.
  void UnitDifference(const double a[3], const double b[3], double out[3])
  {
    for (int i = 0; i < 3; ++i)
      out[i] = a[i] - b[i];
    const double length = Length(out);
    if (length != 0.0)
      for (int i = 0; i < 3; ++i)
        out[i] /= length;
  }

  // Sets the source's colour from the main direction of the ODF: the leading eigenvector if an
  // eigen analysis was done, otherwise the sampled direction of the largest value. Opposite
  // directions get the same colour because the sign is dropped.
  void Colourise(vtkOdfSource *source, const OdfType &odf)
  {
    double r[3] = {0, 0, 0};
    bool found = false;
    if (odf.GetEigenAnalysisDone())
    {
      // The eigenvector of the largest eigenvalue (ascending order: row 2).
      const auto &vectors = odf.GetEigenVectors();
      for (int i = 0; i < 3; ++i)
        r[i] = vectors(2, i);
      const double length = Length(r);
      if (length > 0)
        for (double &c : r)
          c /= length;
      found = true;
    }
    else
    {
      // Reads the static table directly, so InitializeDirections must have run; GlyphMethod calls
      // it before it comes here.
      const auto &directions = *OdfType::m_Directions;
      // Starts at the lowest float so that an ODF with negative values still finds its maximum. If
      // all values are NaN, index stays -1 and the colour becomes 0, 0, 0.
      float best = std::numeric_limits<float>::lowest();
      int index = -1;
      for (unsigned int d = 0; d < 252; ++d)
        if (odf[d] >= best) // NaN never qualifies; the last of equal maxima wins
        {
          best = odf[d];
          index = static_cast<int>(d);
        }
      if (index >= 0)
      {
        for (int i = 0; i < 3; ++i)
          r[i] = directions(i, index);
        found = true;
      }
    }
    // Each unit component becomes a channel from 0 to 255, rounded down: -1 gives 255 and 0.5
    // gives 127.
    for (int i = 0; i < 3; ++i)
      source->Color[i] = found ? static_cast<int>(std::floor(255.0 * std::abs(r[i]))) : 0;
  }
} // namespace

template <class TPixelType, int NrOdfDirections>
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::LocalStorage::LocalStorage()
{
  vtkNew<vtkLookupTable> lut;
  for (int i = 0; i < 3; ++i)
  {
    m_Assemblies[i] = vtkSmartPointer<vtkPropAssembly>::New();
    m_GlyphAppenders[i] = vtkSmartPointer<vtkAppendPolyData>::New();
    // The empty input gives the appender something to run on before Slice has made any glyphs.
    m_GlyphAppenders[i]->AddInputData(vtkSmartPointer<vtkPolyData>::New());
    m_DrawnGlyphs[i] = vtkSmartPointer<vtkPolyData>::New();
    m_Actors[i] = vtkSmartPointer<vtkActor>::New();
    // 1 is Gouraud shading, which uses the point normals computed in Slice.
    m_Actors[i]->GetProperty()->SetInterpolation(1);
    m_PolyMappers[i] = vtkSmartPointer<vtkPolyDataMapper>::New();
    m_PolyMappers[i]->SetLookupTable(lut);
    m_Actors[i]->SetMapper(m_PolyMappers[i]);
  }
}

template <class TPixelType, int NrOdfDirections>
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::LocalStorage::~LocalStorage() = default;

template <class TPixelType, int NrOdfDirections>
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::OdfVtkMapper2D()
{
  for (int i = 0; i < 3; ++i)
  {
    m_Planes[i] = vtkSmartPointer<vtkPlane>::New();
    m_Cutters[i] = vtkSmartPointer<vtkCutter>::New();
    m_Cutters[i]->SetCutFunction(m_Planes[i]);
    // One contour at the value 0, where the plane function vanishes: the cut lies on the plane
    // itself.
    m_Cutters[i]->GenerateValues(1, 0.0, 1.0);
    m_HeightSlabs[i] = vtkSmartPointer<vtkThickPlane>::New();
    m_HeightClippers[i] = vtkSmartPointer<vtkClipPolyData>::New();
    // Slice sends its points first through the height clipper, then through the width clipper. The
    // clippers keep these functions for good, and Slice alters their pose and thickness.
    m_HeightClippers[i]->SetClipFunction(m_HeightSlabs[i]);
    m_WidthSlabs[i] = vtkSmartPointer<vtkThickPlane>::New();
    m_WidthClippers[i] = vtkSmartPointer<vtkClipPolyData>::New();
    m_WidthClippers[i]->SetClipFunction(m_WidthSlabs[i]);
  }
  m_Probe = vtkSmartPointer<vtkImageProbeFilter>::New();
  vtkNew<vtkImageInterpolator> interpolator;
  // Blending the components of neighbouring voxels would show a glyph that belongs to neither, so
  // each sample takes the values of one voxel.
  interpolator->SetInterpolationMode(0); // nearest neighbour
  m_Probe->SetInterpolator(interpolator);
}

template <class TPixelType, int NrOdfDirections>
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::~OdfVtkMapper2D() = default;

template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::InitializeClassMembers()
{
  // The call is made for its effect alone: the first one builds the shared state with all SH
  // bases.
  Shared();
}

template <class TPixelType, int NrOdfDirections>
vtkOdfSource *vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GetOdfSource()
{
  return Shared().m_OdfSource;
}

template <class TPixelType, int NrOdfDirections>
vtkTransform *vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GetOdfTransform()
{
  return Shared().m_OdfTransform;
}

template <class TPixelType, int NrOdfDirections>
const vnl_matrix<float> &vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GetShBasis(int order, bool mrtrix)
{
  // Keeps the array index in range: order 4 gives index 1, while 0, 5 or 14 throw. The returned
  // matrix belongs to the shared state and has one row per direction and one column per
  // coefficient.
  if (order < 2 || order > 12 || order % 2 != 0)
    vornThrow() << "No SH basis of order " << order << ".";
  return Shared().m_ShBases[mrtrix ? 1 : 0][order / 2 - 1];
}

// Renderer and overwrite flag are ignored. The Set calls replace what the node holds, so calling
// this again resets the user's choices for them, while the three mode bits go through AddProperty.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::SetDefaultProperties(DataNode *node, BaseRenderer *, bool)
{
  if (node == nullptr)
    return;
  const bool tensor = node->GetData() != nullptr && dynamic_cast<TensorImage *>(node->GetData()) != nullptr;
  node->SetIntProperty("ShowMaxNumber", 500);
  node->SetProperty("Normalization", OdfNormalizationMethodProperty::New());
  auto scaleBy = OdfScaleByProperty::New();
  // A new property stands at None, so scaling by GFA has to be selected here.
  scaleBy->SetScaleByGFA();
  node->SetProperty("ScaleBy", scaleBy);
  node->AddProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", BoolProperty::New(tensor));
  // Tensors start with twice the scaling of the other images and with direction colours switched
  // on.
  node->SetFloatProperty("Scaling", tensor ? 3.0f : 1.5f);
  node->SetFloatProperty("IndexParam1", 2.0f);
  node->SetFloatProperty("IndexParam2", 1.0f);
  node->SetBoolProperty("visible", true);
  node->SetBoolProperty("VisibleOdfs_T", false);
  node->SetBoolProperty("VisibleOdfs_C", false);
  node->SetBoolProperty("VisibleOdfs_S", false);
  node->SetIntProperty("layer", 100);
  node->SetBoolProperty("DoRefresh", true);
  node->AddProperty("DiffusionCore.Rendering.OdfVtkMapper.SwitchTensorView", BoolProperty::New(true));
  node->AddProperty("DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", BoolProperty::New(true));
}

// Copies the node's settings to where GlyphMethod can read them. It must run before each Slice,
// since another node's mapper may have left its own values in the shared state. The glyph cap
// alone is kept in the mapper.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::ApplyPropertySettings()
{
  DataNode *node = this->GetDataNode();
  if (node == nullptr)
    return;
  SharedGlyphState &shared = Shared();
  node->GetFloatProperty("Scaling", shared.m_Scaling);
  node->GetIntProperty("ShowMaxNumber", m_ShowMaxNumber);
  // If the node has no property of this type, the id last set stays in force.
  if (auto *normalization = dynamic_cast<OdfNormalizationMethodProperty *>(node->GetProperty("Normalization")))
    shared.m_Normalization = static_cast<int>(normalization->GetNormalization());
  if (auto *scaleBy = dynamic_cast<OdfScaleByProperty *>(node->GetProperty("ScaleBy")))
    shared.m_ScaleBy = static_cast<int>(scaleBy->GetScaleBy());
  node->GetFloatProperty("IndexParam1", shared.m_IndexParam1);
  node->GetFloatProperty("IndexParam2", shared.m_IndexParam2);
  node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.SwitchTensorView", shared.m_ToggleTensorEllipsoidView);
  node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", shared.m_ToggleColourisationMode);
  node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.RandomModeBit", shared.m_ToggleGlyphPlacementMode);
}

// Maps a renderer to 0, 1 or 2, the index of its planes, clippers, actors and last geometry. A
// null renderer and any name other than the two below share index 0.
template <class TPixelType, int NrOdfDirections>
int vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GetIndex(BaseRenderer *renderer)
{
  if (renderer == nullptr)
    return 0;
  const std::string &name = renderer->GetName();
  if (name == "stdmulti.widget1")
    return 1;
  if (name == "stdmulti.widget2")
    return 2;
  return 0;
}

// Prepares the image view shared by all slices of this mapper, then makes the glyphs for one
// renderer. A hidden node returns early and keeps its earlier glyphs and view.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::Update(BaseRenderer *renderer)
{
  DataNode *node = this->GetDataNode();
  if (node == nullptr)
    return;
  bool visible = true;
  node->GetBoolProperty("visible", visible, renderer);
  if (!visible)
    return;
  BaseData *data = node->GetData();
  if (data == nullptr)
    return;
  this->CalculateTimeStep(renderer);

  // The raw values of a model image; data of any other class leaves nothing
  // to draw (the view of an earlier image is not kept).
  vtkImageData *raw = nullptr;
  // Reset on every update, because the node's data may have changed from an SH image to another
  // class since the last one.
  m_IsShImage = false;
  m_ShMrtrix = true;
  const char *className = data->GetNameOfClass();
  // The name decides and the cast only gives access to the class. A derived class with a name of
  // its own is not drawn.
  if (std::strcmp(className, "TensorImage") == 0)
  {
    if (auto *tensors = dynamic_cast<TensorImage *>(data))
      raw = tensors->GetNonRgbVtkImageData(0, 0);
  }
  else if (std::strcmp(className, "OdfImage") == 0)
  {
    if (auto *odfs = dynamic_cast<OdfImage *>(data))
      raw = odfs->GetNonRgbVtkImageData(0, 0);
  }
  else if (std::strcmp(className, "ShImage") == 0)
  {
    if (auto *sh = dynamic_cast<ShImage *>(data))
    {
      raw = sh->GetNonRgbVtkImageData(0, 0);
      m_IsShImage = true;
      // Every convention other than FSL is read with the MRtrix basis.
      m_ShMrtrix = sh->GetShConvention() != ShImage::FSL;
    }
  }
  if (raw == nullptr)
  {
    m_VtkImage = nullptr;
    m_ViewedImage = nullptr;
  }
  else if (raw != m_ViewedImage || raw->GetMTime() != m_ViewedImageTime || m_VtkImage == nullptr)
  {
    // Image coordinates: index x spacing. The values are shared, not copied.
    auto view = vtkSmartPointer<vtkImageData>::New();
    // The view is rebuilt when the image pointer or its modification time has changed, or when no
    // view exists. Otherwise the cutter and the probe keep the same input and need not run again
    // for it.
    view->SetDimensions(raw->GetDimensions());
    view->SetSpacing(raw->GetSpacing());
    // With the origin at 0 a point's coordinates are exactly index x spacing. VoxelsOnThePlane,
    // RankByVoxel and GlyphMethod rely on this when they divide by the spacing; the place in the
    // world comes from the node's geometry.
    view->SetOrigin(0, 0, 0);
    view->GetPointData()->ShallowCopy(raw->GetPointData());
    m_VtkImage = view;
    m_ViewedImage = raw;
    m_ViewedImageTime = raw->GetMTime();
  }

  if (m_VtkImage == nullptr)
  {
    itkWarningMacro(<< "m_VtkImage is NULL!");
    return;
  }
  if (m_VtkImage->GetPointData() == nullptr)
  {
    itkWarningMacro(<< "m_VtkImage->GetPointData() returns NULL!");
    return;
  }
  if (m_VtkImage->GetPointData()->GetNumberOfArrays() == 0)
  {
    itkWarningMacro(<< "m_VtkImage->GetPointData()->GetNumberOfArrays() is 0!");
    return;
  }
  vtkAbstractArray *values = m_VtkImage->GetPointData()->GetAbstractArray(0);
  // GlyphMethod finds the values by name, so the array needs one. The view shares its arrays with
  // the image, so the image's own array gets the name too.
  if (values->GetName() == nullptr || values->GetName()[0] == '\0')
    values->SetName("vector");
  m_Probe->SetSourceData(m_VtkImage);
  this->GenerateDataForRenderer(renderer);
}

// Measures the plane and the visible part of it in world millimetres. A missing renderer or plane
// returns the geometry as it was constructed.
template <class TPixelType, int NrOdfDirections>
typename vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::OdfDisplayGeometry
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::MeasureDisplayedGeometry(BaseRenderer *renderer)
{
  OdfDisplayGeometry g;
  const PlaneGeometry *plane = renderer != nullptr ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  if (plane == nullptr)
    return g;
  const Point3D origin = plane->GetOrigin();
  Vector3D normal = plane->GetNormal();
  const double length = normal.GetNorm();
  // A normal shorter than the double epsilon is left as it is, which avoids a division by zero.
  if (length >= 2.220446049250313e-16)
    normal /= length;
  for (int i = 0; i < 3; ++i)
  {
    g.planeOrigin[i] = origin[i];
    g.planeNormal[i] = g.unitNormal[i] = normal[i];
  }
  const Vector2D size = renderer->GetViewportSizeInMM();
  const Point2D viewportOrigin = renderer->GetOriginInMM();
  Point2D middle, left, top;
  // Three points of the viewport are mapped to the world: its middle and the middles of its left
  // and top edges. For a viewport of 200 x 100 mm their distances give a half width of 100 and a
  // half height of 50, whatever the tilt of the plane.
  middle[0] = viewportOrigin[0] + size[0] / 2;
  middle[1] = viewportOrigin[1] + size[1] / 2;
  left[0] = viewportOrigin[0];
  left[1] = middle[1];
  top[0] = middle[0];
  top[1] = viewportOrigin[1] + size[1];
  Point3D center, leftMiddle, topMiddle;
  plane->Map(middle, center);
  plane->Map(left, leftMiddle);
  plane->Map(top, topMiddle);
  for (int i = 0; i < 3; ++i)
  {
    g.center[i] = center[i];
    g.leftMiddle[i] = leftMiddle[i];
    g.topMiddle[i] = topMiddle[i];
    // These copies are what GenerateDataForRenderer compares with the plane at the next update.
    g.measuredOrigin[i] = g.planeOrigin[i];
    g.measuredNormal[i] = g.planeNormal[i];
  }
  g.halfWidth = center.EuclideanDistanceTo(leftMiddle);
  g.halfHeight = center.EuclideanDistanceTo(topMiddle);
  g.extent = g.halfHeight;
  for (int i = 0; i < 2; ++i)
  {
    g.viewportSize[i] = size[i];
    g.viewportOrigin[i] = viewportOrigin[i];
  }
  return g;
}

// Tells whether the view plane runs obliquely through the voxel grid, that is, whether its normal
// is parallel to none of the image axes. Slice then places glyphs on the plane instead of snapping
// it to a voxel layer. Without an image or a geometry the answer is false.
template <class TPixelType, int NrOdfDirections>
bool vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::IsPlaneRotated(BaseRenderer *renderer)
{
  const PlaneGeometry *plane = renderer != nullptr ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  Vector3D n;
  n.Fill(0);
  if (plane != nullptr)
    n = plane->GetNormal();
  if (n.GetNorm() >= 2.220446049250313e-16)
    n.Normalize();
  DataNode *node = this->GetDataNode();
  auto *image = node != nullptr ? dynamic_cast<Image *>(node->GetData()) : nullptr;
  if (image == nullptr)
    return false;
  const BaseGeometry *geometry = image->GetSlicedGeometry(0);
  if (geometry == nullptr)
    return false;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const auto column = geometry->GetMatrixColumn(axis);
    Vector3D a;
    for (int i = 0; i < 3; ++i)
      a[i] = column[i];
    if (a.GetNorm() >= 2.220446049250313e-16)
      a.Normalize();
    // Both vectors have unit length, so their product is the cosine of the angle, and the absolute
    // value accepts either direction. A tolerance of 1e-6 on the cosine lets through tilts of up
    // to about 0.08 degrees.
    if (std::abs(std::abs(n * a) - 1.0) <= 1e-6)
      return false;
  }
  return true;
}

template <class TPixelType, int NrOdfDirections>
bool vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::IsVisibleOdfs(BaseRenderer *renderer)
{
  DataNode *node = this->GetDataNode();
  BaseData *data = node != nullptr ? node->GetData() : nullptr;
  if (data == nullptr)
    return false;
  const TimeGeometry *timeGeometry = data->GetTimeGeometry();
  // The time step comes from CalculateTimeStep in Update; outside the data's time range nothing is
  // shown.
  if (timeGeometry == nullptr || timeGeometry->CountTimeSteps() == 0 ||
      !timeGeometry->IsValidTimeStep(this->GetTimestep()))
    return false;
  // The order must match GetIndex: T for 0, S for 1 and C for 2.
  static const char *const Keys[3] = {"VisibleOdfs_T", "VisibleOdfs_S", "VisibleOdfs_C"};
  bool visible = false;
  node->GetBoolProperty(Keys[this->GetIndex(renderer)], visible, renderer);
  return visible;
}

// Skips the work unless the node, one of its property lists or the view has changed since the last
// slice. Otherwise it switches the actors, loads the shared settings and calls Slice.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  DataNode *node = this->GetDataNode();
  if (node == nullptr)
    return;
  const OdfDisplayGeometry g = this->MeasureDisplayedGeometry(renderer);
  const int index = this->GetIndex(renderer);
  const OdfDisplayGeometry &last = m_LastDisplayGeometries[index];
  const itk::ModifiedTimeType sliceTime = storage->m_SliceUpdateTime.GetMTime();
  bool sameView = true;
  // Compared exactly, so the smallest move of the plane or the viewport counts as a change.
  // MeasureDisplayedGeometry fills the measured fields with the plane's values, so an unmoved view
  // compares equal.
  for (int i = 0; i < 3; ++i)
    sameView = sameView && last.measuredOrigin[i] == g.planeOrigin[i] && last.measuredNormal[i] == g.planeNormal[i];
  for (int i = 0; i < 2; ++i)
    sameView = sameView && last.viewportSize[i] == g.viewportSize[i] && last.viewportOrigin[i] == g.viewportOrigin[i];
  // The renderer's list is made on first request: make it before the times
  // are compared, so that its birth is no change at the next update.
  const itk::ModifiedTimeType rendererListTime = node->GetPropertyList(renderer)->GetMTime();
  // A time of 0 means that this renderer has not been served yet.
  if (sliceTime != 0 && sliceTime >= node->GetMTime() && sliceTime >= node->GetPropertyList()->GetMTime() &&
      sliceTime >= rendererListTime && sameView)
    return;
  // Stamped before the visibility test, so a hidden view in an unchanged state is skipped at the
  // next update as well.
  storage->m_SliceUpdateTime.Modified();

  if (!this->IsVisibleOdfs(renderer))
  {
    for (auto &actor : storage->m_Actors)
      actor->VisibilityOff();
    return;
  }
  for (auto &actor : storage->m_Actors)
    actor->VisibilityOn();
  if (m_VtkImage == nullptr)
    return;

  const double *s = m_VtkImage->GetSpacing();
  // Fits the glyphs to the smaller of the two voxel sizes within the view. For a spacing of 2 x 2
  // x 1, index 0 gives 2, while indices 1 and 2 give 1.
  const double additionalScale =
    index == 0 ? std::min(s[0], s[1]) : (index == 1 ? std::min(s[1], s[2]) : std::min(s[0], s[2]));
  Shared().m_OdfSource->SetAdditionalScale(additionalScale);
  // Has to precede Slice, whose glyph callback reads the shared settings.
  this->ApplyPropertySettings();
  this->Slice(renderer, g);
  m_LastDisplayGeometries[index] = g;
  // What the slice itself touched on the node is no change to draw again.
  storage->m_SliceUpdateTime.Modified();
}

// Aligns the plane with the image axis its normal is closest to and keeps it between the first and
// last voxel centres, where the cutter finds something to cut. If the two largest components are
// equal, nothing changes.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::SnapToDominantAxis(double origin[3],
                                                                          double normal[3],
                                                                          const int dimensions[3],
                                                                          const double spacing[3])
{
  int axis = -1;
  const double n0 = std::abs(normal[0]), n1 = std::abs(normal[1]), n2 = std::abs(normal[2]);
  if (n0 > n1 && n0 > n2)
    axis = 0;
  else if (n1 > n0 && n1 > n2)
    axis = 1;
  else if (n2 > n0 && n2 > n1)
    axis = 2;
  if (axis < 0)
    return;
  // The position in voxels. With a spacing of 2 an origin of 0.3 gives 0.15, which is raised to
  // 0.4 voxels, so the origin becomes 0.8. That is inside the volume and still nearest to voxel 0
  // for the probe.
  double k = std::abs(origin[axis] / spacing[axis]);
  if (k < 0.4)
  {
    origin[axis] = 0.4 * spacing[axis];
    k = std::abs(origin[axis] / spacing[axis]);
  }
  // The same at the far end: with 10 voxels of spacing 2, any position above 8.6 becomes 17.2,
  // that is 8.6 voxels, which is nearest to voxel 9.
  if (k > dimensions[axis] - 1 - 0.4)
    origin[axis] = spacing[axis] * (dimensions[axis] - 1.4);
  // Removes the small remainder of tilt that IsPlaneRotated tolerates, so the cut does not drift
  // between layers across a wide image.
  for (int i = 0; i < 3; ++i)
    if (i != axis)
      normal[i] = 0.0;
}

// Returns the points of an axis-aligned slice, or of a one-voxel-thick image, with cells on them
// that the clippers can crop.
template <class TPixelType, int NrOdfDirections>
vtkSmartPointer<vtkPolyData>
vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::SlicePolyData(int index, const double normal[3])
{
  const int *d = m_VtkImage->GetDimensions();
  // A volume that is flat along the normal has no cells for the plane to pass through, so it takes
  // the path below instead of the cutter.
  if (!IsThinAcross(d, normal))
  {
    m_Cutters[index]->SetInputData(m_VtkImage);
    m_Cutters[index]->Update();
    vtkSmartPointer<vtkPolyData> cut = m_Cutters[index]->GetOutput();
    return cut;
  }

  // One voxel thick across the view: the image is its own slice.
  const vtkIdType count = m_VtkImage->GetNumberOfPoints();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetNumberOfPoints(count);
  auto flat = vtkSmartPointer<vtkPoints>::New();
  flat->SetNumberOfPoints(count);
  // Picks the two axes that span the image: 1 x 64 x 32 gives axes 1 and 2, 64 x 1 x 32 gives 0
  // and 2, and 64 x 32 x 1 gives 0 and 1.
  const int u = d[0] == 1 ? 1 : 0;
  const int v = (d[0] == 1 || d[1] == 1) ? 2 : 1;
  for (vtkIdType id = 0; id < count; ++id)
  {
    double p[3];
    m_VtkImage->GetPoint(id, p);
    points->SetPoint(id, p);
    // The triangulation works in the x-y plane, hence the flattened copy. Its point ids equal
    // those of the real points, so the triangles can be set on the points at their true positions.
    flat->SetPoint(id, p[u], p[v], 0.0);
  }
  auto flatData = vtkSmartPointer<vtkPolyData>::New();
  flatData->SetPoints(flat);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(flatData);
  delaunay->Update();
  auto slice = vtkSmartPointer<vtkPolyData>::New();
  slice->SetPoints(points);
  vtkCellArray *triangles = delaunay->GetOutput()->GetPolys();
  slice->SetPolys(triangles);
  // A row or a single voxel has no proper triangles, and the crop keeps only
  // points of cells: points no triangle uses get a vertex of their own.
  std::vector<bool> used(static_cast<std::size_t>(count), false);
  vtkIdType cellSize = 0;
  const vtkIdType *cellPoints = nullptr;
  for (triangles->InitTraversal(); triangles->GetNextCell(cellSize, cellPoints);)
    for (vtkIdType i = 0; i < cellSize; ++i)
      if (cellPoints[i] >= 0 && cellPoints[i] < count)
        used[static_cast<std::size_t>(cellPoints[i])] = true;
  auto vertices = vtkSmartPointer<vtkCellArray>::New();
  // With triangles across the whole image this adds nothing; for a row of five voxels without
  // triangles it adds five vertices.
  for (vtkIdType id = 0; id < count; ++id)
    if (!used[static_cast<std::size_t>(id)])
      vertices->InsertNextCell(1, &id);
  if (vertices->GetNumberOfCells() > 0)
    slice->SetVerts(vertices);
  return slice;
}

// Makes the glyphs of one view. The geometry comes by value because its origin and normal are
// converted to image coordinates in place, while the caller stores its own copy in world
// coordinates for the next comparison.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::Slice(BaseRenderer *renderer, OdfDisplayGeometry g)
{
  LocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  const int index = this->GetIndex(renderer);
  DataNode *node = this->GetDataNode();
  if (node == nullptr || m_VtkImage == nullptr)
    return;
  SharedGlyphState &shared = Shared();

  // World to image coordinates (index x spacing).
  auto imageTransform = vtkSmartPointer<vtkTransform>::New();
  if (vtkLinearTransform *world = node->GetVtkTransform(static_cast<int>(this->GetTimestep())))
  {
    auto nodeTransform = vtkSmartPointer<vtkTransform>::New();
    // The matrix takes an index to the world. Its scale is read as the voxel size, and the sign is
    // dropped so that a mirrored axis does not flip the image coordinates.
    nodeTransform->SetMatrix(world->GetMatrix());
    double scale[3];
    nodeTransform->GetScale(scale);
    for (double &c : scale)
      c = std::abs(c);
    auto inverse = vtkSmartPointer<vtkMatrix4x4>::New();
    vtkMatrix4x4::Invert(world->GetMatrix(), inverse);
    imageTransform->Identity();
    imageTransform->Concatenate(inverse);
    // From here on a transform is applied after the existing ones: first the inverse takes a world
    // point to its index, then the scale turns that into index x spacing.
    imageTransform->PostMultiply();
    imageTransform->Scale(scale);
  }
  // Kept in world coordinates, since the next lines overwrite the values in g and
  // PressOntoThePlane needs the plane in the world at the end.
  const double worldOrigin[3] = {g.planeOrigin[0], g.planeOrigin[1], g.planeOrigin[2]};
  const double worldNormal[3] = {g.planeNormal[0], g.planeNormal[1], g.planeNormal[2]};
  imageTransform->TransformPoint(worldOrigin, g.planeOrigin);
  imageTransform->TransformNormalAtPoint(worldOrigin, worldNormal, g.planeNormal);

  const int *d = m_VtkImage->GetDimensions();
  const double *sp = m_VtkImage->GetSpacing();
  double *origin = g.planeOrigin;
  double *normal = g.planeNormal;

  // Glyphs belong on voxel centres where a slice of voxels lies in the view;
  // across an oblique image (scanners tilt their slices) the view plane runs
  // through the voxels: one glyph per voxel it passes, on the plane, with
  // that voxel's values.
  const bool rotated = this->IsPlaneRotated(renderer);
  if (!rotated)
    SnapToDominantAxis(origin, normal, d, sp);
  // The planes are used in image coordinates without a transform of their own. The cast selects
  // the overload, as a bare null pointer would fit more than one.
  m_Planes[index]->SetTransform(static_cast<vtkAbstractTransform *>(nullptr));
  m_Planes[index]->SetOrigin(origin);
  m_Planes[index]->SetNormal(normal);

  // An image one voxel thick is its own slice even in a tilted view, so it takes the path through
  // SlicePolyData and the probe.
  const bool acrossVoxels = rotated && !IsThinAcross(d, normal);
  vtkSmartPointer<vtkPolyData> slice =
    acrossVoxels ? VoxelsOnThePlane(m_VtkImage, origin, normal) : this->SlicePolyData(index, normal);
  bool madeGlyphs = false;
  if (slice->GetNumberOfPoints() > 0)
  {
    // Crop to what the view shows: within halfHeight of its horizontal and
    // halfWidth of its vertical centre line.
    double slabNormal[3], slabOrigin[3], worldSlabNormal[3];
    // The direction from the top edge to the centre is the normal of the height slab. Centre and
    // normal are brought into image coordinates, because the slice is cropped there.
    UnitDifference(g.center, g.topMiddle, worldSlabNormal);
    imageTransform->TransformPoint(g.center, slabOrigin);
    imageTransform->TransformNormalAtPoint(g.center, worldSlabNormal, slabNormal);
    m_HeightSlabs[index]->InsideCount = 0;
    m_HeightSlabs[index]->SetPose(slabNormal, slabOrigin);
    m_HeightSlabs[index]->SetThickness(g.halfHeight);
    m_HeightClippers[index]->SetInputData(slice);
    m_HeightClippers[index]->InsideOutOn();
    m_HeightClippers[index]->Update();

    UnitDifference(g.center, g.leftMiddle, worldSlabNormal);
    imageTransform->TransformNormalAtPoint(g.center, worldSlabNormal, slabNormal);
    m_WidthSlabs[index]->InsideCount = 0;
    m_WidthSlabs[index]->SetPose(slabNormal, slabOrigin);
    m_WidthSlabs[index]->SetThickness(g.halfWidth);
    m_WidthClippers[index]->SetInputConnection(m_HeightClippers[index]->GetOutputPort());
    m_WidthClippers[index]->InsideOutOn();
    // The slabs' thickness does not mark them modified.
    m_HeightClippers[index]->Modified();
    m_WidthClippers[index]->Modified();
    m_WidthClippers[index]->Update();

    vtkSmartPointer<vtkPolyData> sampled;
    // The points of an oblique slice carry their voxel ids and are looked up directly. The points
    // from SlicePolyData carry none and are probed for the nearest voxel.
    if (acrossVoxels)
      sampled = WithVoxelValues(m_WidthClippers[index]->GetOutput(), m_VtkImage);
    else
    {
      m_Probe->SetInputData(m_WidthClippers[index]->GetOutput());
      m_Probe->Update();
      sampled = vtkPolyData::SafeDownCast(m_Probe->GetOutput());
    }

    if (sampled != nullptr && sampled->GetNumberOfPoints() > 0)
    {
      vtkAbstractArray *values = m_VtkImage->GetPointData()->GetAbstractArray(0);
      const int count = values->GetNumberOfComponents();
      vtkAppendPolyData *appender = storage->m_GlyphAppenders[index];
      // The old glyphs are dropped only once there are new points to show.
      appender->RemoveAllInputs();
      // An SH image needs a count that fits an SH order. Its 252 components would otherwise pass
      // for sampled directions.
      if (!IsSupportedCount(count) || (m_IsShImage && ShOrderOfCount(count) == 0))
      {
        // Nothing to draw for values of this kind; the view shows no glyphs.
        std::cout << UnsupportedCountMessage << std::endl;
        appender->AddInputData(vtkSmartPointer<vtkPolyData>::New());
        appender->Update();
      }
      else
      {
        // These three must be set before the glyph filter runs, as GlyphMethod reads them during
        // that run.
        shared.m_ValueArrayName = values->GetName();
        shared.m_SixValuesAreSh = m_IsShImage;
        shared.m_ShMrtrix = m_ShMrtrix;

        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        // The normals are computed on the source glyph, before it is moved and copied, and the
        // following filter puts it at the place GlyphMethod wrote into the shared transform.
        normals->SetInputConnection(shared.m_OdfSource->GetOutputPort());
        normals->SplittingOff();
        normals->ConsistencyOff();
        normals->AutoOrientNormalsOff();
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        normals->FlipNormalsOff();
        normals->NonManifoldTraversalOff();

        auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        transform->SetInputConnection(normals->GetOutputPort());
        transform->SetTransform(shared.m_OdfTransform);

        // The ranks have to be on the points before the filter gets them, since they decide which
        // points survive the cap.
        RankByVoxel(sampled, m_VtkImage, normal, shared.m_ToggleGlyphPlacementMode);
        auto glyphs = vtkSmartPointer<vtkMaskedProgrammableGlyphFilter>::New();
        // The cap never exceeds the points at hand: 300 points under a cap of 500 ask for 300
        // glyphs.
        glyphs->SetMaximumNumberOfPoints(
          static_cast<int>(std::min<vtkIdType>(sampled->GetNumberOfPoints(), m_ShowMaxNumber)));
        glyphs->SetRandomMode(shared.m_ToggleGlyphPlacementMode ? 1 : 0);
        glyphs->SetUseMaskPoints(1);
        glyphs->SetSourceConnection(transform->GetOutputPort());
        glyphs->SetInput(sampled);
        glyphs->SetColorModeToColorBySource();
        // GlyphMethod needs this geometry to bring the sampled points back into the world.
        glyphs->Geometry = node->GetData()->GetTimeGeometry()->GetGeometryForTimeStep(0);
        // The filter passes itself as the argument, which is how the static callback learns the
        // current point.
        glyphs->SetGlyphMethod(&Self::GlyphMethod, glyphs.GetPointer());
        try
        {
          glyphs->Update();
        }
        catch (const itk::ExceptionObject &e)
        {
          std::cout << e << std::endl;
        }
        appender->AddInputConnection(glyphs->GetOutputPort());
        appender->Update();
      }
      madeGlyphs = true;
    }
  }
  (void)madeGlyphs; // an empty crop keeps the view's previous glyphs

  vtkPolyDataMapper *mapper = storage->m_PolyMappers[index];
  mapper->ScalarVisibilityOn();
  mapper->SetScalarMode(3); // point field data
  // The mapper takes its colours from this array of the glyphs, by name, and not from the active
  // scalars.
  mapper->SelectColorArray("ODF_COLORS");
  storage->m_Assemblies[index]->VisibilityOn();
  vtkActor *actor = storage->m_Actors[index];
  if (storage->m_Assemblies[index]->GetParts()->IsItemPresent(actor))
    storage->m_Assemblies[index]->RemovePart(actor);
  // Runs on every slice, also when the crop was empty, because the plane may have moved under the
  // glyphs that stay.
  this->PressOntoThePlane(renderer, worldOrigin, worldNormal);
  mapper->SetInputData(storage->m_DrawnGlyphs[index]);
  storage->m_Assemblies[index]->AddPart(actor);
}

// Flattens the glyphs of a view into a thin layer in front of its plane. It starts from the
// appender's output and writes to a separate data set, so repeated calls on the same glyphs do not
// squeeze them twice.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::PressOntoThePlane(BaseRenderer *renderer,
                                                                         const double worldOrigin[3],
                                                                         const double worldNormal[3])
{
  LocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  const int index = this->GetIndex(renderer);
  vtkPolyData *glyphs = storage->m_GlyphAppenders[index]->GetOutput();
  vtkPolyData *drawn = storage->m_DrawnGlyphs[index];
  // Cells, colours and normals are shared with the appender's output. Only the points are replaced
  // below, and an early return leaves the glyphs unpressed.
  drawn->ShallowCopy(glyphs);
  vtkPoints *points = glyphs->GetPoints();
  double n[3] = {worldNormal[0], worldNormal[1], worldNormal[2]};
  const double length = Length(n);
  if (points == nullptr || points->GetNumberOfPoints() == 0 || length == 0.0)
    return;
  for (double &c : n)
    c /= length;
  // Towards the viewer: the 2-D views look along -normal, unless the camera says otherwise.
  if (vtkRenderer *vtk = renderer->GetVtkRenderer())
  {
    double direction[3];
    vtk->GetActiveCamera()->GetDirectionOfProjection(direction);
    // A positive product means that the camera looks along n, so n points away from the viewer and
    // is turned round.
    if (direction[0] * n[0] + direction[1] * n[1] + direction[2] * n[2] > 0)
      for (double &c : n)
        c = -c;
  }
  // The views project in parallel: a point moved along the normal stays where
  // it is shown. Every glyph keeps its depth order, squeezed into 0.02 mm, and
  // its normals (so its shading); the whole lies 0.02 mm in front of the
  // node's own slice, which sits 0.05 mm behind the plane and 0.001 mm nearer
  // the viewer per layer.
  const vtkIdType count = points->GetNumberOfPoints();
  std::vector<double> heights(static_cast<std::size_t>(count));
  double deepest = 0;
  for (vtkIdType id = 0; id < count; ++id)
  {
    double p[3];
    points->GetPoint(id, p);
    double h = 0;
    // The signed distance of the point from the plane, positive towards the viewer.
    for (int c = 0; c < 3; ++c)
      h += (p[c] - worldOrigin[c]) * n[c];
    heights[static_cast<std::size_t>(id)] = h;
    deepest = std::max(deepest, std::abs(h));
  }
  int layer = 0;
  this->GetDataNode()->GetIntProperty("layer", layer, renderer);
  // The first two terms give the height of the node's own slice, and 0.03 lifts the middle of the
  // glyphs above it. For layer 100 that is 0.1 - 0.05 + 0.03 = 0.08.
  const double lift = 1e-3 * layer - 0.05 + 0.03;
  // Maps the largest distance to 0.01. With a deepest point of 2 mm the factor is 0.005, so
  // heights of 2 and -2 end at 0.09 and 0.07 for a lift of 0.08. If all points lie on the plane,
  // the factor is 0 and nothing is divided by zero.
  const double squeeze = deepest > 0 ? 0.01 / deepest : 0.0;
  auto pressed = vtkSmartPointer<vtkPoints>::New();
  pressed->SetDataTypeToDouble();
  pressed->SetNumberOfPoints(count);
  for (vtkIdType id = 0; id < count; ++id)
  {
    double p[3];
    points->GetPoint(id, p);
    const double h = heights[static_cast<std::size_t>(id)];
    // Subtracting h brings the point onto the plane; the other two terms then set its new height.
    for (int c = 0; c < 3; ++c)
      p[c] += (lift + squeeze * h - h) * n[c];
    pressed->SetPoint(id, p);
  }
  drawn->SetPoints(pressed);
}

// Shapes the shared source for the filter's current point: it sets the position, turns the voxel's
// values into 252 samples, and sets colour, scale and normalisation.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GlyphMethod(void *arg)
{
  auto *filter = static_cast<vtkMaskedProgrammableGlyphFilter *>(arg);
  SharedGlyphState &shared = Shared();
  vtkOdfSource *source = shared.m_OdfSource;

  double p[3];
  filter->GetPoint(p);
  Point3D world;
  world.Fill(0);
  if (filter->Geometry.IsNotNull())
  {
    const Vector3D spacing = filter->Geometry->GetSpacing();
    Point3D q;
    for (int i = 0; i < 3; ++i)
      q[i] = p[i] / spacing[i];
    filter->Geometry->IndexToWorld(q, world);
  }
  // Without the reset the translations of successive glyphs would add up.
  shared.m_OdfTransform->Identity();
  shared.m_OdfTransform->Translate(world[0], world[1], world[2]);

  OdfType odf;
  vtkPointData *pointData = filter->GetPointData();
  vtkDataArray *values = pointData != nullptr ? pointData->GetArray(shared.m_ValueArrayName.c_str()) : nullptr;
  if (values == nullptr && pointData != nullptr)
    values = pointData->GetScalars();
  const vtkIdType id = filter->GetPointId();
  const auto &directions = *OdfType::InitializeDirections();
  // The id is checked against the array before the values are read. If the test fails, the ODF
  // stays as constructed.
  if (values != nullptr && id >= 0 && id < values->GetNumberOfTuples())
  {
    const int count = values->GetNumberOfComponents();
    std::vector<double> v(static_cast<std::size_t>(count));
    values->GetTuple(id, v.data());
    if (count == 6 && !shared.m_SixValuesAreSh)
    {
      itk::DiffusionTensor3D<float> tensor;
      for (int i = 0; i < 6; ++i)
        tensor[i] = static_cast<float>(v[i]);
      // Two views of a tensor: the ellipsoid surface, or the diffusivity along each direction
      // computed below.
      if (shared.m_ToggleTensorEllipsoidView)
        odf.InitFromEllipsoid(tensor);
      else
      {
        // The six values are the upper triangle of the symmetric matrix, row by row. The value for
        // a direction g is g * D * g, so a tensor with the diagonal 3, 1, 1 gives 3 along x and 1
        // along y.
        const float xx = tensor[0], xy = tensor[1], xz = tensor[2], yy = tensor[3], yz = tensor[4], zz = tensor[5];
        for (unsigned int d = 0; d < 252; ++d)
        {
          const float x = static_cast<float>(directions(0, d));
          const float y = static_cast<float>(directions(1, d));
          const float z = static_cast<float>(directions(2, d));
          float value = x * (xx * x + xy * y + xz * z) + y * (xy * x + yy * y + yz * z) + z * (xz * x + yz * y + zz * z);
          if (!(value >= 0.0f))
            value = 0.0f; // negative or NaN
          odf[d] = value;
        }
      }
    }
    else if (count == 252)
    {
      for (unsigned int d = 0; d < 252; ++d)
        odf[d] = static_cast<float>(v[d]);
    }
    else if (const int order = ShOrderOfCount(count))
    {
      // Row d of the basis holds the basis functions at direction d, so the sum over the
      // coefficients is the ODF value there. The basis must be of the convention the coefficients
      // were written in.
      const vnl_matrix<float> &basis = shared.m_ShBases[shared.m_ShMrtrix ? 1 : 0][order / 2 - 1];
      for (unsigned int d = 0; d < 252; ++d)
      {
        const float *row = basis[d];
        float value = 0.0f;
        for (int c = 0; c < count; ++c)
          value += row[c] * static_cast<float>(v[static_cast<std::size_t>(c)]);
        odf[d] = value;
      }
    }
    // Any other count was refused before the glyphs were made: all zero.
  }

  if (shared.m_ToggleColourisationMode)
  {
    source->SetUseCustomColor(true);
    Colourise(source, odf);
  }
  else
    source->SetUseCustomColor(false);

  // The labels are the ids of OdfScaleByProperty; any other id leaves the source's last scale
  // unchanged.
  switch (shared.m_ScaleBy)
  {
    case 0:
      source->SetScale(shared.m_Scaling);
      break;
    case 1:
    {
      double sum = 0, squares = 0;
      for (unsigned int d = 0; d < 252; ++d)
      {
        sum += odf[d];
        squares += static_cast<double>(odf[d]) * odf[d];
      }
      const double mean = sum / 252.0;
      double deviation = 0;
      for (unsigned int d = 0; d < 252; ++d)
        deviation += (odf[d] - mean) * (odf[d] - mean);
      // The generalised fractional anisotropy, from 0 for equal values to 1 for a single peak.
      // With one value of 1 among zeros the deviation is 251 / 252 and the squares sum to 1, so
      // the root is of 252 * (251 / 252) / 251 = 1. An ODF of zeros gives 0 instead of 0 / 0.
      const double gfa = squares == 0.0 ? 0.0 : std::sqrt(252.0 * deviation / (251.0 * squares));
      source->SetScale(gfa * shared.m_Scaling);
      break;
    }
    case 2:
      try
      {
        source->SetScale(odf.GetPrincipleCurvature(shared.m_IndexParam1, shared.m_IndexParam2, 0) * shared.m_Scaling);
      }
      catch (const itk::ExceptionObject &)
      {
        source->SetScale(0.0); // no extreme value (all NaN): no glyph
      }
      break;
    default:
      break;
  }
  source->SetNormalization(shared.m_Normalization);
  source->SetOdf(odf);
  // Marks the source as changed so that the pipeline behind it runs again for this glyph.
  source->Modified();
}

template <class TPixelType, int NrOdfDirections>
vtkProp *vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::GetVtkProp(BaseRenderer *renderer)
{
  // Returns the assembly of the renderer's own view; the actor in it is attached by Slice.
  return m_LocalStorageHandler.GetLocalStorage(renderer)->m_Assemblies[this->GetIndex(renderer)];
}

// This and the two passes below draw only while the view's switch is on, which is read anew at
// each pass.
template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::VornRenderOverlay(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (this->IsVisibleOdfs(renderer) && prop->GetVisibility())
    prop->RenderOverlay(renderer->GetVtkRenderer());
}

template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::VornRenderOpaqueGeometry(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (this->IsVisibleOdfs(renderer) && prop->GetVisibility())
    prop->RenderOpaqueGeometry(renderer->GetVtkRenderer());
}

template <class TPixelType, int NrOdfDirections>
void vorn::OdfVtkMapper2D<TPixelType, NrOdfDirections>::VornRenderTranslucentGeometry(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (this->IsVisibleOdfs(renderer) && prop->GetVisibility())
    prop->RenderTranslucentPolygonalGeometry(renderer->GetVtkRenderer());
}

// The member definitions are in this source file, so other files can link against this
// instantiation alone.
template class vorn::OdfVtkMapper2D<float, 252>;

namespace
{
  // The shared glyph source, transform and SH bases exist from library load.
  struct InitializeOdfMapperClassMembers
  {
    InitializeOdfMapperClassMembers() { vorn::OdfVtkMapper2D<float, 252>::InitializeClassMembers(); }
  };
  // Doing this at load moves the cost of the SH bases away from the first slice.
  const InitializeOdfMapperClassMembers initializeOdfMapperClassMembers;
} // namespace
