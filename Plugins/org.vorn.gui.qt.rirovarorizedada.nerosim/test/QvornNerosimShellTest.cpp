// The simulation plug-in's shell: registrations, context, perspective,
// manifest and declarations.
#include "vornNerosimViewTest.h"

#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPageLayoutRecorder.h"
#include "ambrelPluginContext.h"

#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QResource>

#include <tinyxml2.h>

namespace
{
  // Serves as the expected plug-in id and as the first part of its resource paths.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.nerosim";

  // A file that can't be opened gives an empty array, so a single isEmpty() check covers both a
  // missing and an empty resource.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  using NerosimShell = vorn::NerosimViewTest;
} // namespace

// The activator is started by hand with a context of the test's own, so its address can be
// compared before and after stop().
TEST_F(NerosimShell, StartRegistersInOrderAndKeepsTheContextUntilStop)
{
  QPluginLoader loader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_nerosim.so");
  // The metadata is available before the library is loaded; instance() below does the loading.
  EXPECT_EQ(SymbolicName, loader.metaData().value("IID").toString());
  EXPECT_EQ("PluginActivator", loader.metaData().value("className").toString());
  QObject *instance = loader.instance();
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);
  // The activator is asked by method name through Qt's meta-object system, so the test needs no
  // declaration of its class. 0 means that no context is held.
  auto context = [&]() {
    quintptr address = 0;
    EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
    return address;
  };

  // Registrations are shared by the whole process, and the fixture has started plug-ins already.
  // Emptying the list leaves only what the start() call below adds.
  ambrel::ExtensionType::clear();
  // Has to outlive the stop() call, since the activator keeps its address until then.
  ambrel::PluginContext own(SymbolicName, "");
  activator->start(&own);
  QList<QByteArray> expected{"QvornRuappSyntheticDataGenerationPerspective", "QvornNerosimView",
                             "QvornFieldmapGeneratorView"};
  QList<QByteArray> registered = ambrel::ExtensionType::registeredTypes();
  // The fiber generation view joins the list last once its sources are part of the plug-in.
  if (registered.size() == 4)
    expected << "QvornFiberGenerationView";
  // Three or four names pass, but only in this order, and a fourth must be the fiber generation
  // view. Any other number fails, because the expected list is extended for exactly four.
  EXPECT_EQ(expected, registered);
  EXPECT_EQ(reinterpret_cast<quintptr>(&own), context());
  // Every registered name must also produce an object, and the object's class name must equal the
  // name it was registered under.
  for (const QByteArray &name : registered)
  {
    QObject *object = ambrel::ExtensionType::construct(name.constData());
    ASSERT_NE(nullptr, object) << name.constData();
    EXPECT_EQ(name, QByteArray(object->metaObject()->className()));
    // Objects go back through the registry that made them, under the same name.
    ambrel::ExtensionType::destroy(name.constData(), object);
  }
  activator->stop(&own);
  EXPECT_EQ(0u, context());
  // Stopping drops the context but leaves the types registered.
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered("QvornNerosimView"));
}

// The recorder writes each layout call down as text, so one comparison of lists checks the calls,
// their arguments and their order. The order matters: views and folders are placed relative to
// something named earlier, and the left folder must exist before the three views are added to it.
TEST_F(NerosimShell, PerspectiveStacksTheThreeViews)
{
  QObject *object = ambrel::ExtensionType::construct("QvornRuappSyntheticDataGenerationPerspective");
  auto *perspective = qobject_cast<ambrel::IPerspectiveFactory *>(object);
  ASSERT_NE(nullptr, perspective);
  auto layout = std::make_shared<ambrel::PageLayoutRecorder>();
  perspective->CreateInitialLayout(layout);
  // There are nine entries. Two of them are split over two literals, which the compiler joins
  // because no comma stands between them.
  const QStringList expected{
    "GetEditorArea()",
    "AddStandaloneViewPlaceholder(org.vorn.views.viewnavigator, 1, 0.3, org.ambrel.ui.editorss, 0)",
    "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, org.ambrel.ui.editorss)",
    "AddStandaloneView(org.vorn.views.controlvisualizationpropertiesview, 0, 4, 0.15, org.vorn.views.datamanager)",
    "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, "
    "org.vorn.views.controlvisualizationpropertiesview)",
    "AddStandaloneViewPlaceholder(org.vorn.views.imagenavigator, 4, 0.7, "
    "org.kesp.diffusionimaginginternal.leftcontrols, 0)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.nerosimview)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.fibergenerationview)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.fieldmapgenerator)"};
  EXPECT_EQ(expected, layout->calls);
  ambrel::ExtensionType::destroy("QvornRuappSyntheticDataGenerationPerspective", object);
}

TEST_F(NerosimShell, ManifestDeclarationsKeywordsIconsAndHelp)
{
  // Here the plug-in is used as the fixture started it, since its resources are read from the
  // running process.
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  // The manifest is compared as a whole, including the empty line that ends it.
  EXPECT_EQ("Plugin-SymbolicName: org.vorn.gui.qt.rirovarorizedada.nerosim\nPlugin-Name: Vorn Nerosim\n"
            "Require-Plugin: org.vorn.gui.qt.rirovarorizedada.controls,org.vorn.gui.qt.common\n"
            "Plugin-Version: 1.0.0\n\n",
            QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).toStdString());
  // Compression is asked of QResource because QFile unpacks a resource while reading it, so the
  // content alone wouldn't show a difference between the two files.
  EXPECT_EQ(QResource::NoCompression,
            QResource(QString(":/") + SymbolicName + "/META-INF/MANIFEST.MF").compressionAlgorithm());
  EXPECT_EQ(QResource::ZlibCompression, QResource(QString(":/") + SymbolicName + "/plugin.xml").compressionAlgorithm());

  const QByteArray text = Resource("plugin.xml");
  ASSERT_TRUE(text.contains("<?Ambrel version=\"0.1\"?>"));
  tinyxml2::XMLDocument document;
  // Parsing has to succeed before the elements are walked, hence an assertion that ends the test.
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  const auto *extension = document.FirstChildElement("plugin")->FirstChildElement("extension");
  ASSERT_STREQ("org.ambrel.ui.views", extension->Attribute("point"));
  // A null description means that the view must have no description element at all.
  struct View
  {
    const char *id, *name, *cls, *icon, *description;
  };
  const std::vector<View> views{
    {"org.vorn.views.nerosimview", "Nerosim", "QvornNerosimView", "resources/models.png",
     "Diffusion weighted MRI data simulation tool."},
    {"org.vorn.views.fieldmapgenerator", "Fieldmap Generator", "QvornFieldmapGeneratorView", "resources/fieldmap.png",
     nullptr},
    {"org.vorn.views.fibergenerationview", "Fiber Generator", "QvornFiberGenerationView", "resources/phantom.png",
     nullptr}};
  // The views are walked in step with the expected list: the assertion in the loop catches one too
  // few, and the null check after the loop one too many.
  const auto *view = extension->FirstChildElement("view");
  for (const View &expected : views)
  {
    ASSERT_NE(nullptr, view) << expected.id;
    EXPECT_STREQ(expected.id, view->Attribute("id"));
    EXPECT_STREQ(expected.name, view->Attribute("name"));
    EXPECT_STREQ("Simulated data", view->Attribute("category"));
    EXPECT_STREQ(expected.cls, view->Attribute("class"));
    EXPECT_STREQ(expected.icon, view->Attribute("icon"));
    const auto *description = view->FirstChildElement("description");
    // A missing description is compared as an empty text, which gives a readable failure instead
    // of an access through null.
    if (expected.description)
      EXPECT_STREQ(expected.description, description ? description->GetText() : "");
    else
      EXPECT_EQ(nullptr, description);
    // All three views refer to the same keyword group, the one named after the Nerosim view.
    EXPECT_STREQ("org.vorn.views.nerosimview.Keyword", view->FirstChildElement("keywordReference")->Attribute("id"));
    view = view->NextSiblingElement("view");
  }
  EXPECT_EQ(nullptr, view);

  // Extensions are taken in document order: views, then perspectives, then keywords.
  extension = extension->NextSiblingElement("extension");
  ASSERT_STREQ("org.ambrel.ui.perspectives", extension->Attribute("point"));
  const auto *perspective = extension->FirstChildElement("perspective");
  EXPECT_STREQ("org.vorn.perspectives.syntheticdata", perspective->Attribute("id"));
  EXPECT_STREQ("Nerosim MRI Simulations", perspective->Attribute("name"));
  EXPECT_STREQ("QvornRuappSyntheticDataGenerationPerspective", perspective->Attribute("class"));
  EXPECT_STREQ("resources/syntheticdata.png", perspective->Attribute("icon"));
  EXPECT_STREQ("org.vorn.perspectives.syntheticdata.Keyword",
               perspective->FirstChildElement("keywordReference")->Attribute("id"));

  extension = extension->NextSiblingElement("extension");
  ASSERT_STREQ("org.ambrel.ui.keywords", extension->Attribute("point"));
  std::vector<std::string> keywords;
  // Labels are collected in document order, so the comparison below also fails when keywords are
  // merely rearranged.
  for (const auto *k = extension->FirstChildElement("keyword"); k != nullptr; k = k->NextSiblingElement("keyword"))
  {
    EXPECT_STREQ("org.vorn.views.nerosimview.Keyword", k->Attribute("id"));
    keywords.push_back(k->Attribute("label"));
  }
  const std::vector<std::string> expectedKeywords{
    "diffusion", "signal",   "simulation", "data",     "synthetic",     "numeric", "ball",    "dot",
    "astrosticks", "k-space", "acquisition", "artifact", "artefact", "gibbs ringing", "spikes", "distortions",
    "aliasing", "noise",   "nerosim",    "rician",   "ghost",         "fieldmap", "generator", "fourier"};
  EXPECT_EQ(expectedKeywords, keywords);

  for (const char *file : {"syntheticdata.png", "upload.png", "download.png", "stop.png", "models.png", "right.png",
                           "fieldmap.png", "help/index.html", "help/org_vorn_views_nerosimview.html",
                           "help/org_vorn_views_fieldmapgenerator.html"})
    EXPECT_FALSE(Resource(QString("resources/") + file).isEmpty()) << file;
  // These four icons are also expected under a second prefix that doesn't start with the symbolic
  // name, so Resource() can't be used for them.
  for (const char *icon : {"right.png", "stop.png", "upload.png", "download.png"})
    EXPECT_TRUE(QFile::exists(QString(":/QvornNerosim/") + icon)) << icon;
}
