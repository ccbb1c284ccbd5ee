// The plug-in's activator, perspectives and declarations.
#include "vornReconstructionPluginTest.h"

#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPageLayoutRecorder.h"
#include "ambrelPluginContext.h"

#include <QFile>
#include <QPluginLoader>

namespace
{
  // Serves three purposes below: the key under which the started plug-in is looked up, part of the
  // resource path, and the identity of the test's own context.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.reconstruction";
  // Two tests pick entries by position: index 2 is the Q-ball view and index 5 the maxima view.
  // Reordering the list changes what they exercise.
  const std::vector<const char *> Classes{"QvornReconstructionPerspective",
                                          "QvornQuantificationPerspective",
                                          "QvornQBallReconstructionView",
                                          "QvornDiffusionQuantificationView",
                                          "QvornTensorReconstructionView",
                                          "QvornOdfMaximaExtractionView"};

  using ReconstructionShell = vorn::ReconstructionPluginTest;
} // namespace

// Compares three sources with each other: the class registry, the plug-in's parsed description and
// the resources reachable at run time.
TEST_F(ReconstructionShell, RegistersItsClassesAndDeclaresThem)
{
  // The fixture loaded the plug-ins before this body runs, so the registry and the description
  // list are already filled. A plug-in that did not start ends the test here.
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  for (const char *name : Classes)
  {
    ASSERT_TRUE(ambrel::ExtensionType::isRegistered(name)) << name;
    // The registry builds the object from its name alone. The meta-object must report the same
    // name, which catches a class registered under another one's name. The object goes back
    // through destroy with that name rather than through delete.
    QObject *object = ambrel::ExtensionType::construct(name);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ(name, object->metaObject()->className());
    ambrel::ExtensionType::destroy(name, object);
  }
  ambrel::ExtensionType::destroy(Classes[2], nullptr); // ignored

  // Stays null when no started plug-in carries the name, and the assertion after the loop stops
  // the test before the pointer is used.
  const ambrel::PluginDescription *plugin = nullptr;
  for (const auto &description : plugins->GetStartedPlugins())
    if (description.SymbolicName() == SymbolicName)
      plugin = &description;
  ASSERT_NE(nullptr, plugin);
  EXPECT_EQ("Vorn Reconstruction", plugin->headers.value("Plugin-Name"));
  EXPECT_EQ("1.0.0", plugin->headers.value("Plugin-Version"));
  EXPECT_EQ((QStringList{"org.vorn.gui.qt.rirovarorizedada.controls", "org.vorn.gui.qt.common"}),
            plugin->RequiredPlugins());

  // Every class attribute names a registered class.
  const std::vector<std::pair<QString, QString>> views{
    {"org.vorn.views.qballreconstruction", "QvornQBallReconstructionView"},
    {"org.vorn.views.diffusionquantification", "QvornDiffusionQuantificationView"},
    {"org.vorn.views.tensorreconstruction", "QvornTensorReconstructionView"},
    {"org.vorn.views.odfmaximaextraction", "QvornOdfMaximaExtractionView"}};
  // A fatal check, because the loop below indexes the plug-in's list by the positions of the
  // expected one. The order of the declarations is compared too.
  ASSERT_EQ(views.size(), std::size_t(plugin->views.size()));
  for (std::size_t i = 0; i < views.size(); ++i)
  {
    EXPECT_EQ(views[i].first, plugin->views[int(i)].id);
    EXPECT_EQ(views[i].second, plugin->views[int(i)].className);
  }
  ASSERT_EQ(2, plugin->perspectives.size());
  EXPECT_EQ("QvornReconstructionPerspective", plugin->perspectives[0].className);
  EXPECT_EQ("QvornQuantificationPerspective", plugin->perspectives[1].className);
  // The leading ":/" addresses Qt's resource system, so the files are looked up among the
  // resources registered in this process, not on disk.
  const QString root = QString(":/") + SymbolicName + "/resources/";
  for (const char *file : {"odf.png", "quantification.png", "tensor.png", "odf_peaks.png", "help/index.html",
                           "help/org_vorn_views_qballreconstruction.html", "help/org_vorn_views_tensorreconstruction.html",
                           "help/org_vorn_views_diffusionquantification.html",
                           "help/org_vorn_views_odfmaximaextraction.html"})
    EXPECT_TRUE(QFile::exists(root + file)) << file;
}

// Drives the activator by hand with a context of its own and checks the address it holds after
// each step.
TEST_F(ReconstructionShell, ContextHeldFromStartToStop)
{
  QPluginLoader loader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_reconstruction.so");
  QObject *instance = loader.instance();
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);
  // Reads the held address by method name through the meta-object, so the test needs no
  // declaration of the activator class. A call that cannot be made fails the expectation and
  // yields 0.
  auto context = [&]()
  {
    quintptr address = 0;
    EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
    return address;
  };
  // Lives on the stack, so start and stop must both happen within this body; after stop the
  // activator must no longer point at it.
  ambrel::PluginContext own(SymbolicName, "");
  activator->start(&own);
  EXPECT_EQ(reinterpret_cast<quintptr>(&own), context());
  activator->stop(&own);
  EXPECT_EQ(0u, context());
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered(Classes[5])); // stop keeps the registrations
}

TEST_F(ReconstructionShell, PerspectiveLayouts)
{
  // One string holds the calls both perspectives share, with a bar after each call. The folder and
  // image navigator calls span two literals, which the language joins, so they have no bar in
  // between.
  const QString common =
    "GetEditorArea()|"
    "AddStandaloneViewPlaceholder(org.vorn.views.viewnavigator, 1, 0.3, org.ambrel.ui.editorss, 0)|"
    "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, org.ambrel.ui.editorss)|"
    "AddStandaloneView(org.vorn.views.controlvisualizationpropertiesview, 0, 4, 0.15, org.vorn.views.datamanager)|"
    "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, "
    "org.vorn.views.controlvisualizationpropertiesview)|"
    "AddStandaloneViewPlaceholder(org.vorn.views.imagenavigator, 4, 0.7, "
    "org.kesp.diffusionimaginginternal.leftcontrols, 0)|";
  // The views each perspective adds to the shared folder, in the order in which it must add them.
  const std::vector<std::pair<const char *, QStringList>> cases{
    {"QvornReconstructionPerspective",
     {"org.vorn.views.tensorreconstruction", "org.vorn.views.qballreconstruction", "org.vorn.views.odfmaximaextraction"}},
    {"QvornQuantificationPerspective",
     {"org.vorn.views.diffusionquantification", "org.vorn.views.imagestatistics", "org.vorn.views.segmentation"}}};
  for (const auto &c : cases)
  {
    QObject *object = ambrel::ExtensionType::construct(c.first);
    auto *perspective = qobject_cast<ambrel::IPerspectiveFactory *>(object);
    ASSERT_NE(nullptr, perspective) << c.first;
    // A fresh recorder per perspective, so the calls of the first do not show up in the list of
    // the second.
    auto layout = std::make_shared<ambrel::PageLayoutRecorder>();
    perspective->CreateInitialLayout(layout);
    // The string ends in a bar; skipping empty parts drops the empty entry that would otherwise
    // follow the last call.
    QStringList expected = common.split('|', Qt::SkipEmptyParts);
    for (const QString &id : c.second)
      expected << QString("AddView(org.kesp.diffusionimaginginternal.leftcontrols, %1)").arg(id);
    // List equality covers order and count, so an extra, missing or swapped layout call fails.
    EXPECT_EQ(expected, layout->calls) << c.first;
    ambrel::ExtensionType::destroy(c.first, object);
  }
}
