/*
 * Builds a render window with its own data storage, fills the storage from nodes or files, and
 * turns the drawn window into a PNG or a pass/fail result. Both constructors go through
 * Initialize, which has to succeed first because the other methods use the window or the storage
 * it creates. Calls that change the contents, the view direction or the 3-D slot end in
 * InitializeViews, so the views follow the data before Render draws. Anti-aliasing and view set-up
 * go through the shared RenderingManager and so are not confined to one helper.
 */
#include "vornRenderingTestHelper.h"

#include "vornIOUtil.h"
#include "vornLog.h"
#include "vornNodePredicateDataType.h"
#include "vornRendererPNG.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornUIDGenerator.h"

#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTesting.h>

vorn::RenderingTestHelper::RenderingTestHelper(int width, int height, AntiAliasing antiAliasing)
{
  this->Initialize(width, height, antiAliasing);
}

vorn::RenderingTestHelper::RenderingTestHelper(
  int width, int height, int argc, char *argv[], AntiAliasing antiAliasing)
{
  // The storage has to exist before the file names are read, since each loaded file is added to it
  // at once.
  this->Initialize(width, height, antiAliasing);
  this->SetInputFileNames(argc, argv);
}

vorn::RenderingTestHelper::~RenderingTestHelper()
{
  // Only the helper's references are dropped; a caller still holding the pointer from
  // GetDataStorage keeps the storage alive.
  m_DataStorage = nullptr;
  m_RenderWindow = nullptr;
}

void vorn::RenderingTestHelper::Initialize(int width, int height, AntiAliasing antiAliasing)
{
  // Set on the shared manager before the window is created. Nothing here puts the former value
  // back, so it outlasts this helper.
  RenderingManager::GetInstance()->SetAntiAliasing(antiAliasing);
  // A generated name keeps the renderers of several helpers in one process apart.
  const std::string name = UIDGenerator("UnnamedRenderer_").GetUID();
  m_RenderWindow = RenderWindow::New(nullptr, name.c_str());
  std::string detail;
  if (!m_RenderWindow->SupportsOpenGL(detail))
    throw TestNotRunException(__FILE__, __LINE__) << "OpenGL not supported: " << detail;
  m_DataStorage = StandaloneDataStorage::New().GetPointer();
  m_RenderWindow->GetRenderer()->SetDataStorage(m_DataStorage);
  this->SetMapperIDToRender2D();
  m_RenderWindow->SetSize(width, height);
}

vtkRenderWindow *vorn::RenderingTestHelper::GetVtkRenderWindow()
{
  return m_RenderWindow->GetVtkRenderWindow();
}

vtkRenderer *vorn::RenderingTestHelper::GetVtkRenderer()
{
  return m_RenderWindow->GetRenderer()->GetVtkRenderer();
}

vorn::DataStorage::Pointer vorn::RenderingTestHelper::GetDataStorage()
{
  return m_DataStorage;
}

void vorn::RenderingTestHelper::SetMapperID(BaseRenderer::StandardMapperSlot id)
{
  m_RenderWindow->GetRenderer()->SetMapperID(id);
}

void vorn::RenderingTestHelper::SetMapperIDToRender2D()
{
  this->SetMapperID(BaseRenderer::Standard2D);
}

void vorn::RenderingTestHelper::SetMapperIDToRender3D()
{
  this->SetMapperID(BaseRenderer::Standard3D);
  this->InitializeViews();
}

void vorn::RenderingTestHelper::SetViewDirection(AnatomicalPlane viewDirection)
{
  BaseRenderer::GetInstance(this->GetVtkRenderWindow())
    ->GetSliceNavigationController()
    ->SetDefaultViewDirection(viewDirection);
  this->InitializeViews();
}

void vorn::RenderingTestHelper::ReorientSlices(Point3D point, Vector3D vector)
{
  // Call this after the data is loaded: adding a node or setting a view direction runs
  // InitializeViews again, which sets the views up afresh.
  const SliceNavigationController::Pointer controller =
    BaseRenderer::GetInstance(this->GetVtkRenderWindow())->GetSliceNavigationController();
  controller->ReorientSlices(point, vector);
}

void vorn::RenderingTestHelper::AddNodeToStorage(itk::SmartPointer<DataNode> node)
{
  m_DataStorage->Add(node);
  this->InitializeViews();
}

void vorn::RenderingTestHelper::AddToStorage(const std::string &fileName)
{
  try
  {
    // One file can yield several data objects, and each gets a node of its own. The views are
    // fitted once, after the last one. Only ITK exceptions are caught; any other type reaches the
    // caller.
    for (const BaseData::Pointer &data : IOUtil::Load(fileName, nullptr))
    {
      auto node = DataNode::New();
      node->SetData(data);
      m_DataStorage->Add(node);
    }
    this->InitializeViews();
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_ERROR << "Failed loading test data '" << fileName << "': " << e.GetDescription();
  }
}

void vorn::RenderingTestHelper::SetInputFileNames(int argc, char *argv[])
{
  // Starts at 1 to skip the program name and stops at the first VTK option, whose values are not
  // data files. With "test a.nrrd b.nrrd -T dir -V ref.png", only a.nrrd and b.nrrd are loaded. A
  // file that fails with an ITK exception is logged and the loop goes on to the next.
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    if (argument == "-T" || argument == "-V")
      break;
    this->AddToStorage(argument);
  }
}

void vorn::RenderingTestHelper::SetImageProperty(const char *propertyKey, BaseProperty *property)
{
  auto isImage = NodePredicateDataType::New("Image");
  DataNode *node = m_DataStorage->GetNode(isImage);
  if (node == nullptr)
  {
    VORN_ERROR << "No image in the data storage: the property '" << (propertyKey ? propertyKey : "")
               << "' was not set.";
    return;
  }
  node->SetProperty(propertyKey, property);
}

void vorn::RenderingTestHelper::SetAutomaticallyCloseRenderWindow(bool automaticallyCloseRenderWindow)
{
  m_AutomaticallyCloseRenderWindow = automaticallyCloseRenderWindow;
}

bool vorn::RenderingTestHelper::Render()
{
  if (m_DataStorage.IsNull() || m_DataStorage->GetAll()->empty())
  {
    VORN_ERROR << "No images loaded in data storage!";
    return false;
  }
  // The VTK window is rendered directly, not through RenderingManager, so the renderer has to be
  // prepared by hand first.
  m_RenderWindow->GetRenderer()->PrepareRender();
  this->GetVtkRenderWindow()->Render();
  // Waits until drawing has finished, so that a picture read afterwards is complete.
  this->GetVtkRenderWindow()->WaitForCompletion();
  // Start enters the interactor's event loop and blocks until it is ended; unattended runs need
  // the default setting.
  if (!m_AutomaticallyCloseRenderWindow)
    m_RenderWindow->GetInteractor()->Start();
  return true;
}

void vorn::RenderingTestHelper::SaveAsPNG(std::string fileName)
{
  vtkRenderer *renderer = this->GetVtkRenderer();
  vtkRenderWindow *window = renderer->GetRenderWindow();
  // Remembered so that both the normal and the failing path can restore it; without the catch
  // below, a failed write would leave the window single-buffered for later drawing.
  const bool doubleBuffer = window->GetDoubleBuffer() != 0;
  window->DoubleBufferOff();
  try
  {
    WriteRendererPNG(renderer, fileName, 1);
  }
  catch (...)
  {
    window->SetDoubleBuffer(doubleBuffer);
    throw;
  }
  window->SetDoubleBuffer(doubleBuffer);
}

void vorn::RenderingTestHelper::SaveReferenceScreenShot(std::string fileName)
{
  this->SaveAsPNG(fileName);
}

bool vorn::RenderingTestHelper::CompareRenderWindowAgainstReference(int argc, char *argv[], double threshold)
{
  // An undrawn window must not pass against a reference of an empty scene.
  if (!this->Render())
    return false;
  // Compared with PASSED explicitly because other VTK results, such as NOT_RUN, are non-zero too
  // and would count as true.
  return vtkTesting::Test(argc, argv, this->GetVtkRenderWindow(), threshold) == vtkTesting::PASSED;
}

void vorn::RenderingTestHelper::InitializeViews()
{
  // The geometry spans every node in the storage, so one added node can change the view of all the
  // others.
  const DataStorage::SetOfObjects::ConstPointer nodes = m_DataStorage->GetAll();
  const TimeGeometry::Pointer geometry = m_DataStorage->ComputeBoundingGeometry3D(nodes, nullptr, nullptr, nullptr);
  RenderingManager::GetInstance()->InitializeViews(geometry, RenderingManager::REQUEST_UPDATE_ALL, true);
}
