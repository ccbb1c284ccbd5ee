// The plug-in's identity, activator, declarations and perspective.
#include "QvornAbstractView.h"
#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPageLayoutRecorder.h"
#include "ambrelPluginContext.h"
#include "vornViewTestHarness.h"
#include "QvornDialogRecorder.h"
#include "QvornWorkbenchWindow.h"

#include <QFile>
#include <QMap>
#include <QJsonObject>
#include <QPluginLoader>

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace
{
  // The same name serves as the plug-in's IID, the prefix of its resources and the name given to
  // the context, so a change here affects all three.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.tractography";
  // Compared as a list with the registered types, so the order of registration counts too.
  const QList<QByteArray> Classes{"QvornGibbsTractographyPerspective", "QvornStreamlineTractographyPerspective",
                                  "QvornGibbsTrackingView", "QvornStreamlineTrackingView"};

  QString PluginPath()
  {
    return vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_tractography.so";
  }

  // A missing file and an empty one both give an empty array. Resources built into a library are
  // registered when it is loaded, so the plug-in must be loaded before this is called.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
} // namespace

// Loads the plug-in, reads its resources, starts and stops the activator, and then checks the
// declarations against the registrations that start made.
TEST(TractographyShell, IdentityDeclarationsAndRegistrations)
{
  vorn::ViewTestHarness::EnsureApplication();
  QPluginLoader loader(PluginPath());
  // The metadata is available without loading the library; instance() below loads it.
  EXPECT_EQ(SymbolicName, loader.metaData().value("IID").toString());
  EXPECT_EQ("PluginActivator", loader.metaData().value("className").toString());
  QObject *instance = loader.instance();
  // A second loader for the same file returns the same root object, so the activator's state is
  // shared within the process.
  EXPECT_EQ(instance, QPluginLoader(PluginPath()).instance()); // one activator
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);

  const QStringList manifest = QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).split('\n');
  // Asserted because fixed lines are indexed below. Six lines ending in a newline, an empty line
  // and the remainder after the last newline make 8 parts.
  ASSERT_EQ(8, manifest.size()); // six lines, an empty line, the end
  EXPECT_EQ(QString("Plugin-SymbolicName: ") + SymbolicName, manifest[0]);
  EXPECT_EQ("Plugin-Name: Vorn Tractography", manifest[2]);
  EXPECT_EQ("Require-Plugin: org.vorn.gui.qt.common", manifest[3]);
  EXPECT_EQ("Plugin-Version: 1.0.0", manifest[5]);
  for (const char *file : {"resources/tractogram.png", "resources/tract.png", "resources/help/index.html",
                           "resources/help/org_vorn_views_gibbstracking.html",
                           "resources/help/org_vorn_views_streamlinetracking.html"})
    EXPECT_FALSE(Resource(file).isEmpty()) << file;
  for (const char *icon : {"right.png", "stop.png", "upload.png", "download.png"})
    EXPECT_TRUE(QFile::exists(QString(":/QvornTractography/") + icon)) << icon;

  // The registry is shared by the process; clearing it leaves only what start registers for the
  // comparison.
  ambrel::ExtensionType::clear();
  ambrel::PluginContext context(SymbolicName, "");
  activator->start(&context);
  EXPECT_EQ(Classes, ambrel::ExtensionType::registeredTypes());
  quintptr address = 0;
  // The activator is known here only through its interface, so the method is called by name.
  // invokeMethod returns false if it does not exist.
  EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
  EXPECT_EQ(reinterpret_cast<quintptr>(&context), address);
  activator->stop(&context);
  EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
  // After stop the activator must no longer keep the context, which is a local object of this
  // test.
  EXPECT_EQ(0u, address);

  // Every class of "plugin.xml" is registered; the keywords of the Gibbs view.
  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  // Asserted because the root element is dereferenced below and is null after a failed parse.
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  bool instruction = false;
  // tinyxml2 stores any <? ... ?> node as a declaration, so the instruction is found among those;
  // simplified() makes differences in white space irrelevant.
  for (const tinyxml2::XMLNode *node = document.FirstChild(); node != nullptr; node = node->NextSibling())
    if (node->ToDeclaration() != nullptr && QString(node->Value()).simplified() == "eclipse version=\"3.0\"")
      instruction = true;
  EXPECT_TRUE(instruction);
  QMap<QString, int> keywords;
  int declared = 0;
  for (const auto *extension = document.RootElement()->FirstChildElement("extension"); extension != nullptr;
       extension = extension->NextSiblingElement("extension"))
    for (const auto *element = extension->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement())
    {
      // Only elements with a class attribute count as declared types; the others, such as
      // keywords, have none to register.
      if (element->Attribute("class") != nullptr)
      {
        ++declared;
        // Checked after stop, so stopping the activator must leave its types registered.
        EXPECT_TRUE(ambrel::ExtensionType::isRegistered(element->Attribute("class"))) << element->Attribute("class");
        // The string comparison accepts a null pointer, so a missing category is reported as a
        // failure instead of crashing.
        EXPECT_STREQ("Fiber Tractography", element->Attribute("category"));
      }
      if (QString(element->Name()) == "keyword")
        ++keywords[element->Attribute("id")];
    }
  // Equals the number of entries in Classes: two views and two perspectives.
  EXPECT_EQ(4, declared);
  EXPECT_EQ(6, keywords.value("org.vorn.views.gibbstracking.Keyword"));
  EXPECT_EQ(15, keywords.value("org.vorn.views.streamlinetracking.Keyword"));
  // Only the two ids above may occur; a keyword under a mistyped id would add a third entry.
  EXPECT_EQ(2, keywords.size());
}

namespace
{
  // Builds the perspective by class name, lets it lay out a recorder instead of a real page and
  // returns the recorded calls in order. The list is empty if the object is not a perspective.
  QStringList RecordLayout(const char *className)
  {
    QObject *object = ambrel::ExtensionType::construct(className);
    auto *perspective = qobject_cast<ambrel::IPerspectiveFactory *>(object);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the early return follows.
    EXPECT_NE(nullptr, perspective) << className;
    if (perspective == nullptr)
      return {};
    auto layout = std::make_shared<ambrel::PageLayoutRecorder>();
    perspective->CreateInitialLayout(layout);
    // Handed back to the registry that constructed it. The recorder is held separately, so its
    // calls remain readable.
    ambrel::ExtensionType::destroy(className, object);
    return layout->calls;
  }
} // namespace

TEST(TractographyShell, PerspectiveLayouts)
{
  vorn::ViewTestHarness harness(false);
  // Perspectives are constructed by class name, so the plug-ins that register them have to be
  // loaded first.
  ASSERT_GE(harness.LoadPlugins(), 1);
  // The calls are compared as text and in order, so a changed ratio, reference view or sequence
  // fails. The two adjacent literals of CreateFolder form one entry.
  QStringList expected{
    "GetEditorArea()",
    "AddView(org.vorn.views.viewnavigator, 1, 0.3, org.ambrel.ui.editorss, 0)",
    "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, org.ambrel.ui.editorss)",
    "AddStandaloneView(org.vorn.views.controlvisualizationpropertiesview, 0, 4, 0.15, org.vorn.views.datamanager)",
    "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, "
    "org.vorn.views.controlvisualizationpropertiesview)",
    "AddView(org.vorn.views.imagenavigator, 4, 0.7, org.kesp.diffusionimaginginternal.leftcontrols, 0)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.gibbstracking)"};
  EXPECT_EQ(expected, RecordLayout("QvornGibbsTractographyPerspective"));
  // Both perspectives share the first six calls; here the Gibbs view gives way to two views, eight
  // calls in all.
  expected.removeLast();
  expected << "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.streamlinetracking)"
           << "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.segmentation)";
  EXPECT_EQ(expected, RecordLayout("QvornStreamlineTractographyPerspective"));
}

TEST(TractographyShell, WorkbenchOpensBothViewsAndPerspectives)
{
  vorn::ViewTestHarness::EnsureApplication();
  // Created before the window, so dialogs raised while the plug-ins load are recorded as well.
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  for (const char *id : {"org.vorn.views.gibbstracking", "org.vorn.views.streamlinetracking"})
    EXPECT_NE(nullptr, window.ShowView(id)) << id;
  for (const char *id : {"org.vorn.perspectives.tractography1", "org.vorn.perspectives.tractography2"})
    EXPECT_TRUE(window.OpenPerspective(id)) << id;
  // Opening the views and perspectives must not raise a message, which a check of the return
  // values alone would miss.
  EXPECT_TRUE(dialogs.calls.isEmpty());
}
