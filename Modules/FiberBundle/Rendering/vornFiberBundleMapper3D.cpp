/*
 * Turns a bundle's fibers into lines, tubes or ribbons and hands them to VTK through an actor,
 * mapper and assembly kept per renderer. GenerateDataForRenderer reads the node's properties and
 * decides whether the geometry is stale; InternalGenerateData then builds it, and GetVtkProp
 * returns the assembly that holds the result. The shape values, the bundle and the current poly
 * data are members shared by the renderers, while the time of the last generation belongs to one
 * renderer. A shape change is therefore recorded in the bundle's 3-D time, so that views other
 * than the one that noticed it rebuild too.
 */
#include "vornFiberBundleMapper3D.h"

#include "vornBoolProperty.h"
#include "vornClippingProperty.h"
#include "vornColorProperty.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkCellData.h>
#include <vtkIdTypeArray.h>
#include <vtkRibbonFilter.h>
#include <vtkTubeFilter.h>
#include <vtkUnsignedCharArray.h>

namespace
{
  /** Stores the property's value (0 when absent) in `member`; true when it changed. */
  template <typename T>
  bool TakeShape(const vorn::DataNode *node, const char *key, T &member)
  {
    T value = 0;
    // Chosen at compile time: a T other than int goes to the float getter, so members must be int
    // or float.
    if constexpr (std::is_same_v<T, int>)
      node->GetIntProperty(key, value);
    else
      node->GetFloatProperty(key, value);
    if (value == member)
      return false;
    member = value;
    return true;
  }
} // namespace

vorn::FiberBundleMapper3D::LocalStorage3D::LocalStorage3D()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

vorn::FiberBundleMapper3D::LocalStorage3D::~LocalStorage3D() = default;

vorn::FiberBundleMapper3D::FiberBundleMapper3D() : m_Lut(vtkSmartPointer<vtkLookupTable>::New())
{
  // One table serves the mappers of all renderers.
  m_Lut->Build();
}

vorn::FiberBundleMapper3D::~FiberBundleMapper3D() = default;

vorn::BaseData *vorn::FiberBundleMapper3D::GetInput()
{
  return this->GetDataObject();
}

void vorn::FiberBundleMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  // A hidden node returns before its shape values are taken, so a change made meanwhile is noticed
  // at the first call that finds it visible.
  if (!this->IsVisible(renderer))
    return;
  LocalStorage3D *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  // Only a fiber bundle can be drawn; other data leave the view as it was.
  m_Bundle = dynamic_cast<FiberBundle *>(this->GetInput());
  if (m_Bundle == nullptr)
    return;
  // Back to the plain fibers: an earlier generation may have left tubes or ribbons here, which
  // must not become the input of the next one.
  m_PolyData = m_Bundle->GetFiberPolyData();
  DataNode *node = this->GetDataNode();

  bool shapeChanged = TakeShape(node, "shape.tuberadius", m_TubeRadius);
  // TakeShape stands left of || so that it runs even when a change is already known; the other way
  // round, the short circuit would leave later members at their old values.
  shapeChanged = TakeShape(node, "shape.tubesides", m_TubeSides) || shapeChanged;
  shapeChanged = TakeShape(node, "shape.linewidth", m_LineWidth) || shapeChanged;
  shapeChanged = TakeShape(node, "shape.ribbonwidth", m_RibbonWidth) || shapeChanged;
  if (shapeChanged)
    m_Bundle->GetUpdateTime3D().Modified();

  float opacity = 1.0f;
  node->GetFloatProperty("opacity", opacity);
  // One value runs through the four light properties: an absent one takes
  // the value of the one before it.
  vtkProperty *property = storage->m_Actor->GetProperty();
  float light = 1.0f;
  node->GetFloatProperty("light.ambient", light);
  property->SetAmbient(light);
  // With only "light.ambient" set, say to 0.2, diffuse, specular and specular power become 0.2 as
  // well.
  node->GetFloatProperty("light.diffuse", light);
  property->SetDiffuse(light);
  node->GetFloatProperty("light.specular", light);
  property->SetSpecular(light);
  node->GetFloatProperty("light.specularpower", light);
  property->SetSpecularPower(light);
  property->LightingOn();
  property->SetOpacity(opacity);

  // ITK time stamps start at 0 and draw from one global rising counter: 0 means never generated,
  // and stamps of different objects can be compared.
  const itk::ModifiedTimeType last = storage->m_LastUpdateTime.GetMTime();
  if (last == 0 || last < m_Bundle->GetUpdateTime3D().GetMTime())
  {
    this->CalculateTimeStep(renderer);
    this->InternalGenerateData(renderer);
  }
}

// Relies on GenerateDataForRenderer having just set m_Bundle and m_PolyData, because it replaces
// m_PolyData with what it builds.
void vorn::FiberBundleMapper3D::InternalGenerateData(BaseRenderer *renderer)
{
  if (m_Bundle == nullptr || m_PolyData == nullptr)
    return;
  // Attached before the filters run, which carry point data over to the tubes and ribbons.
  if (vtkUnsignedCharArray *colors = m_Bundle->GetFiberColors())
    m_PolyData->GetPointData()->AddArray(colors);
  LocalStorage3D *storage = m_LocalStorageHandler.GetLocalStorage(renderer);

  if (m_TubeRadius > 0.0f || m_RibbonWidth > 0.0f)
  {
    // Tubes and ribbons are cells of their own; each carries the id of its
    // fiber, so a pick on them can be mapped back to the fiber.
    auto withIds = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy shares points and lines but has its own list of cell arrays, so the ids are
    // not added to the bundle's data.
    withIds->ShallowCopy(m_PolyData);
    auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
    ids->SetName(FiberBundle::FIBER_ID_ARRAY);
    ids->SetNumberOfValues(withIds->GetNumberOfCells());
    // The id is the cell's index. The filters copy cell data: with 15 sides, fiber 4 becomes 15
    // strips that all carry id 4.
    for (vtkIdType i = 0; i < withIds->GetNumberOfCells(); ++i)
      ids->SetValue(i, i);
    withIds->GetCellData()->AddArray(ids);
    m_PolyData = withIds;
  }
  if (m_TubeRadius > 0.0f)
  {
    auto tubes = vtkSmartPointer<vtkTubeFilter>::New();
    tubes->SetInputData(m_PolyData);
    // VTK raises side counts below 3 to 3, so an absent property, taken as 0, gives three-sided
    // tubes.
    tubes->SetNumberOfSides(m_TubeSides);
    tubes->SetRadius(m_TubeRadius);
    tubes->Update();
    // The smart pointer keeps the output alive after the filter goes at the end of this block.
    m_PolyData = tubes->GetOutput();
  }
  else if (m_RibbonWidth > 0.0f)
  {
    auto ribbons = vtkSmartPointer<vtkRibbonFilter>::New();
    ribbons->SetInputData(m_PolyData);
    // VTK takes this as the half width: 0.5 draws a band 1.0 wide.
    ribbons->SetWidth(m_RibbonWidth);
    ribbons->Update();
    m_PolyData = ribbons->GetOutput();
  }

  vtkOpenGLPolyDataMapper *mapper = storage->m_Mapper;
  mapper->SetInputData(m_PolyData);
  mapper->SelectColorArray("FIBER_COLORS");
  mapper->ScalarVisibilityOn();
  mapper->SetScalarModeToUsePointFieldData();
  storage->m_Actor->SetMapper(mapper);
  mapper->SetLookupTable(m_Lut);
  // Lines of width 0 would vanish: absent or non-positive widths draw with 1.
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_LineWidth < 1 ? 1 : m_LineWidth));
  // The storage outlives a generation, so the actor is already a part from the second one on.
  if (!storage->m_Assembly->GetParts()->IsItemPresent(storage->m_Actor))
    storage->m_Assembly->AddPart(storage->m_Actor);

  DataNode *node = this->GetDataNode();
  auto *clipping = dynamic_cast<ClippingProperty *>(node->GetProperty("3DClipping"));
  if (clipping == nullptr)
  {
    // Fills in what the node lacks and keeps existing values. A "3DClipping" of another type
    // therefore stays, the second cast is null too, and nothing is cut.
    SetDefaultProperties(node, nullptr, false);
    clipping = dynamic_cast<ClippingProperty *>(node->GetProperty("3DClipping"));
  }
  // The mapper is reused, so planes of earlier generations would otherwise add up and cut more
  // each time.
  mapper->RemoveAllClippingPlanes();
  if (clipping != nullptr)
  {
    Vector3D normal = clipping->GetNormal();
    const Point3D origin = clipping->GetOrigin();
    bool flip = false;
    node->GetBoolProperty("3DClippingPlaneFlip", flip);
    // VTK keeps the side the normal points to: (0, 0, 1) at the origin shows z above 0, flipped it
    // shows z below 0.
    if (flip)
      normal = -normal;
    // A zero normal has no direction to cut along, so the bundle is drawn whole.
    if (normal.GetNorm() > 0.0)
    {
      auto plane = vtkSmartPointer<vtkPlane>::New();
      plane->SetOrigin(origin[0], origin[1], origin[2]);
      plane->SetNormal(normal[0], normal[1], normal[2]);
      mapper->AddClippingPlane(plane);
    }
  }
  // Stamped last, to be newer than a shape change noted in the same call. The early return above
  // leaves it alone, so the next call tries again.
  storage->m_LastUpdateTime.Modified();
}

vtkPolyData *vorn::FiberBundleMapper3D::GetPolyData() const
{
  return m_PolyData;
}

vtkProp *vorn::FiberBundleMapper3D::GetVtkProp(BaseRenderer *renderer)
{
  // Until the first generation the assembly has no parts and draws nothing.
  return m_LocalStorageHandler.GetLocalStorage(renderer)->m_Assembly;
}

void vorn::FiberBundleMapper3D::UpdateShaderParameter(BaseRenderer *) {}

void vorn::FiberBundleMapper3D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("3DClipping", ClippingProperty::New(), renderer, overwrite);
  node->AddProperty("3DClippingPlaneId", IntProperty::New(-1), renderer, overwrite);
  node->AddProperty("3DClippingPlaneFlip", BoolProperty::New(false), renderer, overwrite);
  node->AddProperty("opacity", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("pickable", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("shape.linewidth", IntProperty::New(1), renderer, overwrite);
  // Radius and ribbon width of 0 select plain lines; the side count matters only once the radius
  // is positive.
  node->AddProperty("shape.tuberadius", FloatProperty::New(0.0f), renderer, overwrite);
  node->AddProperty("shape.tubesides", IntProperty::New(15), renderer, overwrite);
  node->AddProperty("shape.ribbonwidth", FloatProperty::New(0.0f), renderer, overwrite);
  // With all four light values present, none falls back on the one before it.
  node->AddProperty("light.ambient", FloatProperty::New(0.05f), renderer, overwrite);
  node->AddProperty("light.diffuse", FloatProperty::New(0.9f), renderer, overwrite);
  node->AddProperty("light.specular", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("light.specularpower", FloatProperty::New(16.0f), renderer, overwrite);
  node->AddProperty("light.ambientcolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("light.diffusecolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("light.specularcolor", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
}
