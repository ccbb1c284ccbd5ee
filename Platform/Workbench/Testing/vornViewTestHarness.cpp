/*
 * Builds the surroundings a view needs and creates views in them by registered class name. The
 * application comes before any widget, then the site, then the optional render window part, which
 * the site is given as a raw pointer. Teardown runs the other way, starting with the newest view.
 */
#include "vornViewTestHarness.h"

#include "QvornAbstractView.h"
#include "QvornApplication.h"
#include "ambrelExtensionType.h"

QApplication *vorn::ViewTestHarness::EnsureApplication()
{
  if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
    return application;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QvornApplication::SetDefaultSurfaceFormat();
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "VornViewTest";
  static char *argv[] = {name, nullptr};
  static QvornApplication *application = new QvornApplication(argc, argv);
  return application;
}

QString vorn::ViewTestHarness::PluginFolder()
{
  EnsureApplication();
  return ambrel::PluginFramework::DefaultPluginFolder();
}

vorn::ViewTestHarness::ViewTestHarness(bool withRenderWindowPart) : m_Storage(StandaloneDataStorage::New())
{
  EnsureApplication();
  m_Site = std::make_unique<QvornViewSite>(m_Storage);
  if (withRenderWindowPart)
  {
    m_Part = std::make_unique<RecordingRenderWindowPart>(m_Storage);
    m_Site->SetRenderWindowPart(m_Part.get());
  }
}

vorn::ViewTestHarness::~ViewTestHarness()
{
  // Views go first (they may still hold the part), then the site.
  for (auto it = m_Views.rbegin(); it != m_Views.rend(); ++it)
  {
    // The QPointer is null if the view was already deleted elsewhere. The view goes before the
    // widget that holds its controls, and while m_Plugins still exists.
    if (it->view)
      ambrel::ExtensionType::destroy(it->className.constData(), it->view.data());
    it->widget.reset();
  }
  m_Views.clear();
  m_Site.reset();
}

int vorn::ViewTestHarness::LoadPlugins(const QString &folder)
{
  return m_Plugins.LoadFolder(folder.isEmpty() ? PluginFolder() : folder);
}

QvornAbstractView *vorn::ViewTestHarness::CreateView(const char *className)
{
  QObject *object = ambrel::ExtensionType::construct(className);
  auto *view = qobject_cast<QvornAbstractView *>(object);
  if (view == nullptr)
  {
    // Reached with null for an unknown class, which destroy ignores, or with a registered object
    // that is not a view, which is released here.
    ambrel::ExtensionType::destroy(className, object);
    return nullptr;
  }
  CreatedView created;
  created.className = className;
  created.view = view;
  created.widget = std::make_unique<QWidget>();
  // The site is set first so that the view can use it while creating its controls.
  view->SetSite(m_Site.get());
  view->CreateQtPartControl(created.widget.get());
  m_Views.push_back(std::move(created));
  return view;
}

QWidget *vorn::ViewTestHarness::GetViewWidget(QvornAbstractView *view) const
{
  for (const auto &created : m_Views)
    if (created.view == view)
      return created.widget.get();
  return nullptr;
}

vorn::DataNode::Pointer vorn::ViewTestHarness::AddNode(BaseData *data, const std::string &name, DataNode *parent)
{
  auto node = DataNode::New();
  node->SetData(data);
  node->SetName(name);
  // Added last, so whatever reacts to the new node finds its data and name in place.
  m_Storage->Add(node, parent);
  return node;
}

void vorn::ViewTestHarness::Select(const QList<DataNode::Pointer> &nodes)
{
  m_Site->SetDataManagerSelection(nodes);
}
