/*
 * Shows a 3-D image in a 2-D view by sampling it at the nearest voxel on the renderer's current
 * world plane and writing finished RGBA colours into a flat slice that a vtkImageActor draws.
 * SetDefaultProperties gives the node an opacity and a level window, which GenerateDataForRenderer
 * later reads back together with the node's lookup table, layer and channel. The actor, slice and
 * placement matrix live in a storage looked up per renderer, so views with different planes do not
 * disturb each other. That storage also remembers the plane time, time step and thick-slice
 * settings last used, and the slice is resampled only when one of them or the generate-data check
 * calls for it.
 */
#include "vornImageVtkMapper2D.h"

#include "vornResliceMethodProperty.h"

#include "vornFloatProperty.h"
#include "vornLevelWindowProperty.h"
#include "vornLookupTableProperty.h"

#include <vtkDataArray.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapper3D.h>
#include <vtkImageProperty.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkSetGet.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  /** The component a scalar image shows. */
  int DisplayChannel(const vorn::DataNode *node, vtkDataArray *scalars, const vorn::BaseRenderer *renderer)
  {
    int channel = 0;
    if (node != nullptr)
      node->GetIntProperty("DisplayChannel", channel, renderer);
    // An out-of-range channel is pulled to the nearest valid one: 7 on a 3-component image shows
    // component 2, and -1 shows component 0. The inner max keeps the upper limit from falling
    // below the lower one, which std::clamp requires.
    return std::clamp(channel, 0, std::max(0, scalars->GetNumberOfComponents() - 1));
  }

  /** Widens range by the values of one component (NaN left out). */
  template <typename T>
  void WidenByComponent(const T *values, vtkIdType tuples, int components, int channel, double range[2])
  {
    for (vtkIdType i = 0; i < tuples; ++i)
    {
      // Components are interleaved tuple by tuple: with 65 components, channel 2 of tuple 1 is at
      // 1 * 65 + 2 = 67.
      const double value = static_cast<double>(values[i * components + channel]);
      if (std::isnan(value))
        continue;
      range[0] = std::min(range[0], value);
      range[1] = std::max(range[1], value);
    }
  }

  /** The range of one component, as vtkDataArray::GetRange gives it (NaN
   *  left out). VTK computes the ranges of all components at once, so for a
   *  DWI of 65 volumes it would read every volume to show one: the other
   *  components are not read here. */
  void ChannelRange(vtkDataArray *scalars, int channel, double range[2])
  {
    const int components = scalars->GetNumberOfComponents();
    if (components <= 1)
    {
      // With a single component there are no others to skip, so VTK's own range serves.
      scalars->GetRange(range, channel);
      return;
    }
    // VTK's start, which a component of NaN only keeps.
    range[0] = scalars->GetDataTypeMax();
    // The range starts inverted so that the first value read replaces both ends; an array without
    // tuples returns it still inverted.
    range[1] = scalars->GetDataTypeMin();
    const vtkIdType tuples = scalars->GetNumberOfTuples();
    if (tuples == 0)
      return;
    switch (scalars->GetDataType())
    {
      // The macro expands to one case per native scalar type, with VTK_TT as that type, so the
      // loop reads the raw array without a virtual call per value.
      vtkTemplateMacro(WidenByComponent(
        static_cast<const VTK_TT *>(scalars->GetVoidPointer(0)), tuples, components, channel, range));
      default: // bits and other packed kinds: VTK's own
        scalars->GetRange(range, channel);
    }
  }

  bool IsColorImage(vtkDataArray *scalars)
  {
    // Only byte data with 3 or 4 components counts as colour; a 3-component float image, for
    // example, is shown as one scalar channel through the level window.
    return scalars->GetDataType() == VTK_UNSIGNED_CHAR &&
           (scalars->GetNumberOfComponents() == 3 || scalars->GetNumberOfComponents() == 4);
  }

  unsigned char ToByte(double value)
  {
    // Rounds to the nearest byte, so 0.5 gives 128. The clamp comes before the cast because
    // converting an out-of-range double to unsigned char is undefined; 1.2 gives 306 and ends as
    // 255.
    return static_cast<unsigned char>(std::clamp(std::floor(value * 255.0 + 0.5), 0.0, 255.0));
  }
} // namespace

vorn::ImageVtkMapper2D::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkImageActor>::New()),
    m_Slice(vtkSmartPointer<vtkImageData>::New()),
    m_Placement(vtkSmartPointer<vtkMatrix4x4>::New())
{
  // The actor keeps these same slice and matrix objects; GenerateDataForRenderer changes their
  // contents in place and never reconnects them.
  m_Actor->SetInputData(m_Slice);
  m_Actor->SetUserMatrix(m_Placement);
  // Nearest interpolation keeps each voxel one flat colour and avoids blending edge voxels with
  // the transparent pixels outside the image.
  m_Actor->GetProperty()->SetInterpolationTypeToNearest();
  // The slice's pixels are voxel centres: draw the edge voxels whole, out to
  // their outer faces.
  m_Actor->GetMapper()->BorderOn();
  // The slice holds display colours already: window and level pass them through.
  m_Actor->GetProperty()->SetColorWindow(255.0);
  m_Actor->GetProperty()->SetColorLevel(127.5);
  m_Actor->VisibilityOff();
}

vorn::ImageVtkMapper2D::LocalStorage::~LocalStorage() = default;

vorn::ImageVtkMapper2D::ImageVtkMapper2D() = default;

vorn::ImageVtkMapper2D::~ImageVtkMapper2D() = default;

const vorn::Image *vorn::ImageVtkMapper2D::GetInput() const
{
  // Gives null when the node's data is not an image, which GenerateDataForRenderer checks for.
  return dynamic_cast<const Image *>(this->GetDataObject());
}

vtkProp *vorn::ImageVtkMapper2D::GetVtkProp(BaseRenderer *renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}

void vorn::ImageVtkMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *storage = m_LSH.GetLocalStorage(renderer);
  DataNode *node = this->GetDataNode();
  auto *image = const_cast<Image *>(this->GetInput());
  const PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
  if (node == nullptr || image == nullptr || !image->IsInitialized() || plane == nullptr)
  {
    storage->m_Actor->VisibilityOff();
    return;
  }
  const itk::ModifiedTimeType planeTime = renderer->GetCurrentWorldPlaneGeometryUpdateTime().GetMTime();
  const unsigned int timeStep = this->GetTimestep();
  // Thick slices: the renderer's plane node asks for a projection over
  // "reslice.thickslices.num" slices on each side (mode 1 maximum, 2 sum,
  // 3 Gaussian-weighted mean; 0 off).
  int thickMode = 0;
  int thickNumber = 0;
  if (DataNode *planeNode = renderer->GetCurrentWorldPlaneGeometryNode())
  {
    if (auto *method = dynamic_cast<ResliceMethodProperty *>(planeNode->GetProperty("reslice.thickslices")))
      thickMode = static_cast<int>(method->GetValueAsId());
    planeNode->GetIntProperty("reslice.thickslices.num", thickNumber);
  }
  // Incomplete or unknown settings collapse to 0/0: mode 2 with 0 slices and mode 0 with 10 slices
  // then compare equal below and cause no resampling.
  if (thickMode <= 0 || thickMode > 3 || thickNumber <= 0)
    thickMode = thickNumber = 0;
  // A further input that affects the slice but is not covered by IsGenerateDataRequired has to be
  // both compared here and recorded below, or a stale slice stays on screen.
  if (!storage->IsGenerateDataRequired(renderer, this, node) && storage->m_PlaneTime == planeTime &&
      storage->m_TimeStep == timeStep && storage->m_ThickSliceMode == thickMode &&
      storage->m_ThickSliceNumber == thickNumber)
    return;
  storage->UpdateGenerateDataTime();
  storage->m_PlaneTime = planeTime;
  storage->m_TimeStep = timeStep;
  storage->m_ThickSliceMode = thickMode;
  storage->m_ThickSliceNumber = thickNumber;

  vtkImageData *volume = image->GetVtkImageData(static_cast<int>(timeStep), 0);
  const BaseGeometry *geometry = image->GetGeometry(timeStep);
  vtkDataArray *scalars = volume != nullptr ? volume->GetPointData()->GetScalars() : nullptr;
  if (scalars == nullptr || geometry == nullptr)
  {
    storage->m_Actor->VisibilityOff();
    return;
  }

  // The slice's pixels are the plane's in-plane voxel centres.
  const BaseGeometry::BoundsArrayType &bounds = plane->GetBounds();
  // With an image geometry, whole indices are voxel centres; otherwise centres lie halfway between
  // them. For bounds 0 to 4 the pixels sit at 0, 1, 2, 3 in the first case and at 0.5, 1.5, 2.5,
  // 3.5 in the second.
  const double offset = plane->GetImageGeometry() ? 0.0 : 0.5;
  // One pixel per index unit of the plane, and at least one so that the slice is never empty.
  const int width = std::max(1, static_cast<int>(std::lround(bounds[1] - bounds[0])));
  const int height = std::max(1, static_cast<int>(std::lround(bounds[3] - bounds[2])));
  const Vector3D planeSpacing = plane->GetSpacing();

  Point3D firstIndex;
  firstIndex[0] = bounds[0] + offset;
  firstIndex[1] = bounds[2] + offset;
  firstIndex[2] = 0.0;
  Point3D firstWorld;
  plane->IndexToWorld(firstIndex, firstWorld);
  Vector3D stepU, stepV, unitU, unitV;
  for (unsigned int i = 0; i < 3; ++i)
  {
    stepU[i] = plane->GetMatrixColumn(0)[i];
    stepV[i] = plane->GetMatrixColumn(1)[i];
    // Dividing out the spacing leaves pure directions for the placement matrix. The slice image
    // carries the spacing itself, so keeping it here too would scale the picture twice.
    unitU[i] = stepU[i] / planeSpacing[0];
    unitV[i] = stepV[i] / planeSpacing[1];
  }
  // Image index of slice pixel (i, j): first + i * di + j * dj.
  Point3D first;
  geometry->WorldToIndex(firstWorld, first);
  Vector3D di, dj;
  // Converting one point and two steps is enough for the whole slice, oblique planes included, and
  // saves a geometry call per pixel.
  geometry->WorldToIndex(stepU, di);
  geometry->WorldToIndex(stepV, dj);

  const int extent[3] = {static_cast<int>(image->GetDimension(0)), static_cast<int>(image->GetDimension(1)),
                         static_cast<int>(image->GetDimension(2))};
  const bool color = IsColorImage(scalars);
  // One slice step along the plane normal (its length is the slice thickness), in image indices.
  Vector3D dn;
  geometry->WorldToIndex(plane->GetNormal(), dn);
  // Colours are not projected. The storage already holds the requested number, so clearing the
  // local copy does not upset the next comparison.
  if (color)
    thickNumber = 0;
  // The weight of slice offset k is stored at k + thickNumber, so 3 slices on each side need 7
  // entries.
  std::vector<double> weights(2 * thickNumber + 1, 1.0);
  if (thickMode == 3)
  {
    // The width grows with the slab but stays at least 1: for 3 slices sigma is 1.5 and the
    // outermost weight is exp(-2), about 0.14.
    const double sigma = std::max(1.0, thickNumber / 2.0);
    for (int k = -thickNumber; k <= thickNumber; ++k)
      weights[k + thickNumber] = std::exp(-0.5 * k * k / (sigma * sigma));
  }
  const int components = scalars->GetNumberOfComponents();
  const int channel = DisplayChannel(node, scalars, renderer);

  LevelWindow levelWindow;
  if (auto *property = dynamic_cast<LevelWindowProperty *>(node->GetProperty("levelwindow", renderer)))
    levelWindow = property->GetLevelWindow();
  else
  {
    // Without a level window property, the window spans the full range of the shown component in
    // this time step.
    double range[2];
    ChannelRange(scalars, channel, range);
    levelWindow.SetRangeMinMax(range[0], range[1]);
    levelWindow.SetWindowBounds(range[0], range[1]);
  }
  vtkLookupTable *table = nullptr;
  if (auto *property = dynamic_cast<LookupTableProperty *>(node->GetProperty("LookupTable", renderer)))
    if (property->GetLookupTable() != nullptr)
      table = property->GetLookupTable()->GetVtkLookupTable();
  double tableRange[2] = {0.0, 1.0};
  if (table != nullptr)
    table->GetTableRange(tableRange);

  vtkImageData *slice = storage->m_Slice;
  slice->SetOrigin(0.0, 0.0, 0.0);
  slice->SetSpacing(planeSpacing[0], planeSpacing[1], 1.0);
  slice->SetExtent(0, width - 1, 0, height - 1, 0, 0);
  slice->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
  auto *out = static_cast<unsigned char *>(slice->GetScalarPointer());
  for (int j = 0; j < height; ++j)
  {
    // The output pointer advances in the loop header so that the continue statements below also
    // move on to the next pixel.
    for (int i = 0; i < width; ++i, out += 4)
    {
      vtkIdType voxel = 0;
      bool inside = true;
      vtkIdType stride = 1;
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        const double index = first[axis] + i * di[axis] + j * dj[axis];
        // Rounding picks the nearest voxel, so an edge voxel covers half a voxel beyond its
        // centre: with extent 10, index 9.4 is inside as 9, while 9.6 becomes 10 and is outside.
        const long rounded = std::lround(index);
        if (rounded < 0 || rounded >= extent[axis])
        {
          inside = false;
          break;
        }
        // Builds the flat voxel number with x running fastest: in a 10 x 20 x 5 image, voxel (3,
        // 2, 1) is 3 + 2 * 10 + 1 * 200 = 223.
        voxel += rounded * stride;
        stride *= extent[axis];
      }
      if (!inside)
      {
        // Zero alpha lets lower layers show through where the plane leaves the image.
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      if (color)
      {
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<unsigned char>(scalars->GetComponent(voxel, c));
        // Colour images without an alpha component are drawn opaque.
        out[3] = components == 4 ? static_cast<unsigned char>(scalars->GetComponent(voxel, 3)) : 255;
        continue;
      }
      double value = scalars->GetComponent(voxel, channel);
      if (thickNumber > 0)
      {
        // Slices outside the image take no part.
        double combined = thickMode == 1 ? value : 0.0;
        // The loop below includes k = 0, the voxel already found inside, so at least one sample
        // contributes.
        double weightSum = 0.0;
        for (int k = -thickNumber; k <= thickNumber; ++k)
        {
          vtkIdType at = 0;
          vtkIdType atStride = 1;
          bool within = true;
          for (unsigned int axis = 0; axis < 3 && within; ++axis)
          {
            const long rounded = std::lround(first[axis] + i * di[axis] + j * dj[axis] + k * dn[axis]);
            within = rounded >= 0 && rounded < extent[axis];
            at += rounded * atStride;
            atStride *= extent[axis];
          }
          if (!within)
            continue;
          const double sample = scalars->GetComponent(at, channel);
          const double weight = weights[k + thickNumber];
          if (thickMode == 1)
            combined = std::max(combined, sample);
          else
            combined += weight * sample;
          weightSum += weight;
        }
        // Dividing by the weights actually used keeps the brightness level near the image border:
        // with 1 slice on each side and one of them outside, two samples of 100 give 160.7 / 1.607
        // = 100. The sum of mode 2 is left undivided, so it grows with the number of slices.
        value = thickMode == 3 && weightSum > 0 ? combined / weightSum : combined;
      }
      const double grey = levelWindow.Map(value);
      if (table != nullptr)
      {
        double rgba[4];
        // The level window is applied first and its result stretched over the table's own range:
        // grey 0.25 with a table range of 0 to 200 looks up 50.
        table->GetColor(tableRange[0] + grey * (tableRange[1] - tableRange[0]), rgba);
        // GetColor fills only the three colour entries, so the alpha is looked up separately.
        rgba[3] = table->GetOpacity(tableRange[0] + grey * (tableRange[1] - tableRange[0]));
        for (int c = 0; c < 4; ++c)
          out[c] = ToByte(rgba[c]);
      }
      else
      {
        out[0] = out[1] = out[2] = ToByte(grey);
        out[3] = 255;
      }
    }
  }
  // The pixels were written through a raw pointer, which VTK cannot notice; this tells the actor
  // that the slice has changed.
  slice->Modified();

  // Place the slice on the plane, a hair behind it (away from the viewer, who
  // looks along -normal): peaks, glyphs and fibers drawn in the plane stay in
  // front of it instead of fighting it for depth. Higher layers sit a hair
  // nearer the viewer.
  int layer = 0;
  node->GetIntProperty("layer", layer, renderer);
  // Computed from the unit axes because the plane's own normal has the slice thickness as its
  // length, which would make the depth offset below depend on the thickness.
  const Vector3D normal = itk::CrossProduct(unitU, unitV);
  vtkMatrix4x4 *placement = storage->m_Placement;
  placement->Identity();
  for (unsigned int row = 0; row < 3; ++row)
  {
    placement->SetElement(row, 0, unitU[row]);
    placement->SetElement(row, 1, unitV[row]);
    placement->SetElement(row, 2, normal[row]);
    // The origin is the centre of the first pixel, shifted along the normal: layer 0 lies 0.05
    // behind the plane and layer 10 lies 0.04 behind it. Layers below 50 stay behind the plane.
    placement->SetElement(row, 3, firstWorld[row] + normal[row] * (1e-3 * layer - 0.05));
  }
  placement->Modified();

  float opacity = 1.0f;
  // Opacity and layer are read after the early return, so a change to either shows only once the
  // slice is generated again.
  node->GetFloatProperty("opacity", opacity, renderer);
  storage->m_Actor->SetOpacity(opacity);
  storage->m_Actor->VisibilityOn();
}

void vorn::ImageVtkMapper2D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  // Added before the image is checked, so a node whose data is absent or uninitialised still gets
  // an opacity.
  node->AddProperty("opacity", FloatProperty::New(1.0f), renderer, overwrite);
  auto *image = dynamic_cast<Image *>(node->GetData());
  if (image == nullptr || !image->IsInitialized())
    return;
  // The default window comes from time step 0 alone and, once stored on the node, takes precedence
  // over the per-step range in GenerateDataForRenderer.
  vtkImageData *volume = image->GetVtkImageData(0, 0);
  vtkDataArray *scalars = volume != nullptr ? volume->GetPointData()->GetScalars() : nullptr;
  if (scalars == nullptr)
    return;
  double range[2];
  ChannelRange(scalars, DisplayChannel(node, scalars, renderer), range);
  LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(range[0], range[1]);
  levelWindow.SetWindowBounds(range[0], range[1]);
  node->AddProperty("levelwindow", LevelWindowProperty::New(levelWindow), renderer, overwrite);
}
