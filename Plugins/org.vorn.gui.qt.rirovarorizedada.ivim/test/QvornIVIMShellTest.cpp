// The IVIM plug-in's shell: metadata, manifest and declarations from the Qt
// resources, the activator's registrations in order, the perspective's layout.
#include "QvornRuappIVIMPerspective.h"
#include "vornIVIMPluginTestData.h"
#include "vornPluginActivator.h"

#include "ambrelExtensionType.h"
#include "ambrelPageLayoutRecorder.h"
#include "ambrelPluginContext.h"
#include "vornViewTestHarness.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPluginLoader>

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace
{
  // The same string serves as the plug-in's IID, as the resource prefix and as the name given to
  // the plug-in contexts.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.ivim";

  // Reads a file below the plug-in's resource prefix, so "plugin.xml" becomes
  // ":/org.vorn.gui.qt.rirovarorizedada.ivim/plugin.xml". A resource that cannot be opened gives
  // an empty array, which then fails the caller's comparison, parse or image check.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
} // namespace

TEST(IvimShell, MetadataManifestAndDeclarations)
{
  vorn::ViewTestHarness::EnsureApplication();
  // metaData() reads the JSON that Q_PLUGIN_METADATA embeds in the library and creates no
  // activator. Its className entry leaves out the namespace vorn.
  const QJsonObject metaData =
      QPluginLoader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_ivim.so").metaData();
  EXPECT_EQ(SymbolicName, metaData.value("IID").toString());
  EXPECT_EQ("PluginActivator", metaData.value("className").toString());

  // The manifest is compared as a whole, including the empty line at its end, so a changed
  // version, order or line break fails here.
  EXPECT_EQ("Plugin-SymbolicName: org.vorn.gui.qt.rirovarorizedada.ivim\nPlugin-Name: Vorn IVIM\n"
            "Require-Plugin: org.vorn.gui.qt.common\nPlugin-Version: 1.0.0\n\n",
            QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).toStdString());

  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  // An empty text is a parse error too, so a missing plugin.xml stops the test here.
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  const tinyxml2::XMLElement *plugin = document.FirstChildElement("plugin");
  ASSERT_NE(nullptr, plugin);
  // The lookup depends on the order in plugin.xml: the first extension element holds the views,
  // the next one the perspectives.
  const tinyxml2::XMLElement *views = plugin->FirstChildElement("extension");
  ASSERT_NE(nullptr, views);
  EXPECT_STREQ("org.ambrel.ui.views", views->Attribute("point"));
  const tinyxml2::XMLElement *view = views->FirstChildElement("view");
  ASSERT_NE(nullptr, view);
  EXPECT_STREQ("org.vorn.views.ivim", view->Attribute("id"));
  EXPECT_STREQ("IVIM", view->Attribute("name"));
  EXPECT_STREQ("Quantification", view->Attribute("category"));
  // The class attribute has to match the name under which the activator registers the class; the
  // next test compares those names.
  EXPECT_STREQ("QvornIVIMView", view->Attribute("class"));
  EXPECT_STREQ("resources/IVIM_48.png", view->Attribute("icon"));
  EXPECT_STREQ("org.vorn.views.ivim.Keyword", view->FirstChildElement("keywordReference")->Attribute("id"));
  const tinyxml2::XMLElement *perspectives = views->NextSiblingElement("extension");
  ASSERT_NE(nullptr, perspectives);
  EXPECT_STREQ("org.ambrel.ui.perspectives", perspectives->Attribute("point"));
  const tinyxml2::XMLElement *perspective = perspectives->FirstChildElement("perspective");
  ASSERT_NE(nullptr, perspective);
  EXPECT_STREQ("org.vorn.perspectives.ivim", perspective->Attribute("id"));
  EXPECT_STREQ("Intra-Voxel Incoherent Motion (IVIM)", perspective->Attribute("name"));
  EXPECT_STREQ("QvornRuappIVIMPerspective", perspective->Attribute("class"));
  EXPECT_STREQ("resources/ivim.png", perspective->Attribute("icon"));
  EXPECT_STREQ("org.vorn.perspectives.ivim.Keyword",
               perspective->FirstChildElement("keywordReference")->Attribute("id"));

  // fromData gives a null image for empty as well as for undecodable bytes, so this covers both a
  // missing and a broken icon.
  for (const char *icon : {"resources/IVIM_48.png", "resources/ivim.png"})
    EXPECT_FALSE(QImage::fromData(Resource(icon)).isNull()) << icon;
  const QString index = QString::fromUtf8(Resource("resources/help/index.html"));
  EXPECT_TRUE(index.contains("<title>Vorn IVIM</title>"));
  const QString page = QString::fromUtf8(Resource("resources/help/org_vorn_views_ivim.html"));
  EXPECT_TRUE(page.contains("<title>Intra-voxel incoherent motion estimation (IVIM)</title>"));
  EXPECT_TRUE(page.contains("IVIM fit methods"));
  EXPECT_TRUE(page.contains("Suggested Readings"));
}

TEST(IvimShell, ActivatorRegistersThePerspectiveThenTheViewAndStopClearsTheContext)
{
  vorn::ViewTestHarness::EnsureApplication();
  // The registry is reached through static functions and shared within the process. It is emptied
  // first because the list of registered types is compared exactly below.
  ambrel::ExtensionType::clear();
  ambrel::PluginContext context(SymbolicName, "liborg_vorn_gui_qt_rirovarorizedada_ivim.so");
  vorn::PluginActivator activator;
  // The context pointer is static and shared by all activators, so null here also requires that no
  // activator started earlier is still running.
  EXPECT_EQ(nullptr, vorn::PluginActivator::GetPluginContext());
  activator.start(&context);
  // The list keeps the order of the registerClass calls in start, so swapping those two lines
  // fails here.
  EXPECT_EQ(QList<QByteArray>({"QvornRuappIVIMPerspective", "QvornIVIMView"}),
            ambrel::ExtensionType::registeredTypes());
  EXPECT_EQ(&context, vorn::PluginActivator::GetPluginContext());

  // The registry builds the object from its class name and returns a QObject; the cast to the
  // perspective also rejects null. The object goes back through destroy with the same name.
  QObject *perspective = ambrel::ExtensionType::construct("QvornRuappIVIMPerspective");
  ASSERT_NE(nullptr, qobject_cast<QvornRuappIVIMPerspective *>(perspective));
  ambrel::ExtensionType::destroy("QvornRuappIVIMPerspective", perspective);

  activator.stop(&context);
  EXPECT_EQ(nullptr, vorn::PluginActivator::GetPluginContext());
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered("QvornIVIMView")); // stop does not undo the registration
}

TEST(IvimShell, PluginInstanceStartsAndTheRegistryCreatesTheView)
{
  // The test links the plug-in, so the framework's manifest scan (which looks for resources the
  // library brings) cannot see it here; the workbench smoke test loads it through the framework.
  vorn::ViewTestHarness::EnsureApplication();
  // instance() loads the library and creates its root object. If that fails it returns null, the
  // cast passes the null on, and errorString tells the reason.
  QPluginLoader loader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_ivim.so");
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(loader.instance());
  ASSERT_NE(nullptr, activator) << loader.errorString().toStdString();
  ambrel::PluginContext context(SymbolicName, loader.fileName());
  activator->start(&context);
  // The view can be created by name only after start has registered it. The harness lives to the
  // end of the test, so stop runs while the harness still exists.
  vorn::ViewTestHarness harness;
  EXPECT_NE(nullptr, harness.CreateView("QvornIVIMView"));
  activator->stop(&context);
}

// Hands the perspective a recorder in place of a real page layout and compares the calls it
// receives, written as text, with a complete ordered list.
TEST(IvimShell, PerspectivePlacesTheIvimViewFirstInTheFolderBelowThePixelValueView)
{
  auto recorder = std::make_shared<ambrel::PageLayoutRecorder>();
  QvornRuappIVIMPerspective perspective;
  perspective.CreateInitialLayout(recorder);
  const QString editor = ambrel::PageLayoutRecorder::EditorAreaId();
  const QString folderId = "org.kesp.diffusionimaginginternal.leftcontrols";
  // Order and arguments both count. A part that others are placed against comes first: the data
  // manager before the pixel value view, that view before the folder, the folder before the views
  // added to it. The IVIM view leads the AddView calls.
  const QStringList expected{
      "GetEditorArea()",
      "AddStandaloneViewPlaceholder(org.vorn.views.viewnavigator, 1, 0.3, " + editor + ", 0)",
      "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, " + editor + ")",
      "AddStandaloneView(org.vorn.views.pixelvalue, 0, 4, 0.025, org.vorn.views.datamanager)",
      "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, org.vorn.views.pixelvalue)",
      "AddStandaloneViewPlaceholder(org.vorn.views.imagenavigator, 4, 0.7, "
      "org.kesp.diffusionimaginginternal.leftcontrols, 0)",
      "AddView(" + folderId + ", org.vorn.views.ivim)",
      "AddView(" + folderId + ", org.vorn.views.segmentation)",
      "AddView(" + folderId + ", org.vorn.views.imagestatistics)",
      "AddView(" + folderId + ", org.vorn.views.diffusionpreprocessing)"};
  EXPECT_EQ(expected, recorder->calls);
}
