// The plug-in's activator, declarations and resources.
#include "vornDenoisingPluginTest.h"

#include "ambrelExtensionType.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPluginContext.h"

#include <QFile>
#include <QPluginLoader>
#include <QResource>

namespace
{
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.denoising";
  using DenoisingShell = vorn::DenoisingPluginTest;
} // namespace

// Follows the view from its registration to a constructed object, then compares the manifest, the
// view declaration and the embedded files with what the plug-in should announce.
TEST_F(DenoisingShell, RegistersTheViewAndDeclaresIt)
{
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  ASSERT_TRUE(ambrel::ExtensionType::isRegistered("QvornDenoisingView"));
  QObject *object = ambrel::ExtensionType::construct("QvornDenoisingView");
  ASSERT_NE(nullptr, object);
  // The factory returns a plain QObject pointer; the meta-object still gives the real class of the
  // object behind it.
  EXPECT_STREQ("QvornDenoisingView", object->metaObject()->className());
  ambrel::ExtensionType::destroy("QvornDenoisingView", object);
  ambrel::ExtensionType::destroy("QvornDenoisingView", nullptr); // ignored

  const ambrel::PluginDescription *plugin = nullptr;
  for (const auto &description : plugins->GetStartedPlugins())
    if (description.SymbolicName() == SymbolicName)
      plugin = &description;
  // The pointer stays null when no started plug-in has the symbolic name, and the assertion ends
  // the test before it is dereferenced.
  ASSERT_NE(nullptr, plugin);
  EXPECT_EQ("Vorn DWI Denoising", plugin->headers.value("Plugin-Name"));
  EXPECT_EQ("1.0.0", plugin->headers.value("Plugin-Version"));
  EXPECT_FALSE(plugin->headers.value("Plugin-ContactAddress").isEmpty());
  EXPECT_FALSE(plugin->headers.value("Plugin-Vendor").isEmpty());
  // The lists are compared with their order, so swapping the two required plug-ins fails as well.
  EXPECT_EQ((QStringList{"org.vorn.gui.qt.rirovarorizedada.controls", "org.vorn.gui.qt.common"}),
            plugin->RequiredPlugins());
  ASSERT_EQ(1, plugin->views.size());
  EXPECT_EQ("org.vorn.views.denoisingview", plugin->views[0].id);
  EXPECT_EQ("Denoising", plugin->views[0].name);
  EXPECT_EQ("Preprocessing", plugin->views[0].category);
  EXPECT_EQ("QvornDenoisingView", plugin->views[0].className);
  EXPECT_EQ("resources/denoisingicon.png", plugin->views[0].icon);
  EXPECT_TRUE(plugin->perspectives.isEmpty());

  // Resources, stored uncompressed.
  const QString root = QString(":/") + SymbolicName + "/";
  for (const char *file : {"META-INF/MANIFEST.MF", "plugin.xml", "resources/denoisingicon.png",
                           "resources/help/org_vorn_views_denoisingview.html"})
  {
    // A misspelt or unlisted resource path gives an invalid QResource, so this is checked before
    // the compression is read.
    QResource resource(root + file);
    ASSERT_TRUE(resource.isValid()) << file;
    EXPECT_EQ(QResource::NoCompression, resource.compressionAlgorithm()) << file;
  }
  QFile xml(root + "plugin.xml");
  ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
  const QByteArray text = xml.readAll();
  EXPECT_TRUE(text.contains("keywordReference id=\"org.vorn.views.denoisingview.Keyword\""));
  EXPECT_TRUE(text.contains("point=\"org.ambrel.ui.keywords\""));
}

// Drives start and stop by hand with a context made by the test, so the stored pointer can be
// compared with a known address.
TEST_F(DenoisingShell, ContextHeldFromStartToStop)
{
  QPluginLoader loader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_denoising.so");
  QObject *instance = loader.instance();
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);
  EXPECT_EQ(SymbolicName, loader.metaData().value("IID").toString());
  EXPECT_EQ("PluginActivator", loader.metaData().value("className").toString());
  auto context = [&]()
  {
    // The accessor is called by name through the meta-object, so the test needs no symbol of the
    // plug-in library. The context comes back as an integer, 0 standing for null.
    quintptr address = 0;
    EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
    return address;
  };
  // This context lives on the stack, so stop must run before the test ends or the activator would
  // keep a dangling pointer.
  ambrel::PluginContext own(SymbolicName, "");
  activator->start(&own);
  EXPECT_EQ(reinterpret_cast<quintptr>(&own), context());
  activator->stop(&own);
  EXPECT_EQ(0u, context());
  // Stopping clears the context only; the registration of the view outlives it.
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered("QvornDenoisingView"));
}
