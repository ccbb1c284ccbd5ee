// The plug-in's identity, activator, resources and declarations.
#include "vornRegistrationPluginTest.h"

#include "ambrelExtensionType.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPluginContext.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPluginLoader>
#include <QRegularExpression>

#include <tinyxml2.h>

namespace
{
  // Serves as plug-in identifier, manifest value and resource folder alike, so the three have to
  // stay equal.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.registration";
  // The order counts: it is compared as a whole with the order of registration in the activator,
  // and entry by entry with the views the plug-in declares.
  const QList<QByteArray> Views{"QvornHeadMotionCorrectionView", "QvornSimpleRegistrationView"};

  // The library name is the symbolic name with underscores for points, between "lib" and ".so".
  QString PluginPath()
  {
    return vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_registration.so";
  }

  // Reads from Qt's resource system. A file that can't be opened gives an empty array, so a
  // missing resource shows up in the caller's check on size or content.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  using RegistrationShell = vorn::RegistrationPluginTest;
} // namespace

TEST_F(RegistrationShell, IdentityManifestAndResources)
{
  // QPluginLoader reads the metadata from the library file without creating the plug-in object.
  const QJsonObject metaData = QPluginLoader(PluginPath()).metaData();
  EXPECT_EQ(SymbolicName, metaData.value("IID").toString());
  EXPECT_EQ("PluginActivator", metaData.value("className").toString());
  EXPECT_TRUE(metaData.value("MetaData").toObject().isEmpty());

  // Asserted before the first resource is read: resources linked into a shared library can be
  // found only once that library is loaded.
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  const QStringList manifest = QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).split('\n', Qt::SkipEmptyParts);
  // Empty parts are skipped, so a final line break doesn't count as a line. The fatal check on the
  // size protects the fixed indices below.
  ASSERT_EQ(6, manifest.size());
  EXPECT_EQ(QString("Plugin-SymbolicName: ") + SymbolicName, manifest[0]);
  // Only the key is fixed here; the value may change without breaking the test. The vendor line is
  // treated the same way.
  EXPECT_TRUE(manifest[1].startsWith("Plugin-ContactAddress: ")) << manifest[1].toStdString();
  EXPECT_EQ("Plugin-Name: Vorn dMRI Registration", manifest[2]);
  EXPECT_EQ("Require-Plugin: org.vorn.gui.qt.rirovarorizedada.controls,org.vorn.gui.qt.common", manifest[3]);
  EXPECT_TRUE(manifest[4].startsWith("Plugin-Vendor: ")) << manifest[4].toStdString();
  EXPECT_EQ("Plugin-Version: 1.0.0", manifest[5]);

  // Data that can't be decoded gives a null image of size 0 x 0, so a missing or broken icon fails
  // the size check.
  const QImage icon = QImage::fromData(Resource("resources/diffusionregistration.png"), "PNG");
  EXPECT_EQ(QSize(48, 48), icon.size());
  EXPECT_TRUE(icon.hasAlphaChannel());

  // The help pages: file name = view id with points as underscores.
  struct Page
  {
    // The title is expected in the title element and, except for the index page, also as the
    // page's keywords. The statements are plain substrings; for the index page they are the file
    // names of the two view pages.
    const char *file, *title;
    QStringList statements;
  };
  const std::vector<Page> pages{
    {"index.html", "Vorn dMRI Registration", {"org_vorn_views_headmotioncorrectionview.html",
                                              "org_vorn_views_simpleregistrationview.html"}},
    {"org_vorn_views_headmotioncorrectionview.html", "Head-Motion Correction",
     {"head motion and eddy currents", "affinely", "first unweighted volume", "whole", "gradient directions are rotated"}},
    {"org_vorn_views_simpleregistrationview.html", "Registration",
     {"registers two images rigidly or affinely", "tractogram", "registration object",
      "earlier registration of two images"}}};
  for (const auto &page : pages)
  {
    // Runs of white space, line breaks included, become one blank, so a statement is found even
    // where the page wraps it over two lines.
    const QString html = QString::fromUtf8(Resource(QString("resources/help/") + page.file)).simplified();
    ASSERT_FALSE(html.isEmpty()) << page.file;
    EXPECT_TRUE(html.contains(QString("<title>%1</title>").arg(page.title))) << page.file;
    if (QString(page.file) != "index.html")
    {
      EXPECT_TRUE(html.contains(QString("<meta name=\"keywords\" content=\"%1\">").arg(page.title))) << page.file;
    }
    for (const QString &statement : page.statements)
      EXPECT_TRUE(html.contains(statement)) << page.file << ": " << statement.toStdString();
  }
}

// Reads the raw XML first, then compares it with what the plug-in registry made of it.
TEST_F(RegistrationShell, PluginXmlDeclaresTwoViewsAndTenKeywords)
{
  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  bool instruction = false;
  // tinyxml2 keeps any "<?...?>" node as a declaration, so the file may hold several at the top
  // level; the loop accepts the expected one at any position among them.
  for (const tinyxml2::XMLNode *node = document.FirstChild(); node != nullptr; node = node->NextSibling())
    if (node->ToDeclaration() != nullptr && QString(node->Value()).simplified() == "Ambrel version=\"0.1\"")
      instruction = true;
  EXPECT_TRUE(instruction);

  const tinyxml2::XMLElement *root = document.FirstChildElement("plugin");
  ASSERT_NE(nullptr, root);
  std::vector<std::vector<std::string>> views, keywords;
  for (const auto *extension = root->FirstChildElement("extension"); extension != nullptr;
       extension = extension->NextSiblingElement("extension"))
  {
    const std::string point = extension->Attribute("point");
    for (const auto *view = extension->FirstChildElement("view"); view != nullptr;
         view = view->NextSiblingElement("view"))
    {
      // A view element under another extension point would be collected all the same, so the point
      // is checked for each one.
      EXPECT_EQ("org.ambrel.ui.views", point);
      const auto *reference = view->FirstChildElement("keywordReference");
      ASSERT_NE(nullptr, reference);
      views.push_back({view->Attribute("id"), view->Attribute("name"), view->Attribute("category"),
                       view->Attribute("class"), view->Attribute("icon"), reference->Attribute("id")});
    }
    for (const auto *keyword = extension->FirstChildElement("keyword"); keyword != nullptr;
         keyword = keyword->NextSiblingElement("keyword"))
    {
      EXPECT_EQ("org.ambrel.ui.keywords", point);
      keywords.push_back({keyword->Attribute("label"), keyword->Attribute("id")});
    }
  }
  const std::vector<std::vector<std::string>> expectedViews{
    {"org.vorn.views.headmotioncorrectionview", "Head-Motion Correction", "Registration",
     "QvornHeadMotionCorrectionView", "resources/diffusionregistration.png",
     "org.vorn.views.headmotioncorrectionview.Keyword"},
    {"org.vorn.views.simpleregistrationview", "Registration", "Registration", "QvornSimpleRegistrationView",
     "resources/diffusionregistration.png", "org.vorn.views.simpleregistrationview.Keyword"}};
  // Comparing the nested vectors checks the number of views, their order and the six values of
  // each view at once.
  EXPECT_EQ(expectedViews, views);
  std::vector<std::vector<std::string>> expectedKeywords;
  // Five labels with two view ids give the ten keywords. For each label the simple registration
  // view comes first, the reverse of the order of the views themselves.
  for (const char *label : {"registration", "motion", "head", "align", "register"})
  {
    expectedKeywords.push_back({label, "org.vorn.views.simpleregistrationview.Keyword"});
    expectedKeywords.push_back({label, "org.vorn.views.headmotioncorrectionview.Keyword"});
  }
  EXPECT_EQ(expectedKeywords, keywords);

  // What the workbench lists: both views, under "Registration".
  const ambrel::PluginDescription *plugin = nullptr;
  for (const auto &description : plugins->GetStartedPlugins())
    if (description.SymbolicName() == SymbolicName)
      plugin = &description;
  ASSERT_NE(nullptr, plugin);
  ASSERT_EQ(2, plugin->views.size());
  for (int i = 0; i < 2; ++i)
  {
    EXPECT_EQ(QString::fromLatin1(Views[i]), plugin->views[i].className);
    EXPECT_EQ("Registration", plugin->views[i].category);
  }
}

// Drives the activator by hand through two rounds of start and stop, with a different context in
// each.
TEST_F(RegistrationShell, StartRegistersBothViewsInOrderEveryTime)
{
  // Loaders for the same library share one plug-in object, so this is the activator that the
  // running plug-in uses too.
  QPluginLoader loader(PluginPath());
  QObject *instance = loader.instance();
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);
  // Asks the plug-in object for its stored context by method name, so the test needs no symbol of
  // the plug-in library. The address travels as an integer, and 0 stands for a null context.
  auto context = [&]()
  {
    quintptr address = 0;
    EXPECT_TRUE(QMetaObject::invokeMethod(instance, "ContextAddress", Q_RETURN_ARG(quintptr, address)));
    return address;
  };

  // The registry records the registrations in order; start again after stop
  // registers both again.
  ambrel::PluginContext first(SymbolicName, ""), second(SymbolicName, "");
  for (ambrel::PluginContext *own : {&first, &second})
  {
    // Emptied in each round, so the list checked below holds the registrations of this start
    // alone.
    ambrel::ExtensionType::clear();
    activator->start(own);
    EXPECT_EQ(Views, ambrel::ExtensionType::registeredTypes());
    EXPECT_EQ(reinterpret_cast<quintptr>(own), context());
    activator->stop(own);
    EXPECT_EQ(0u, context());
    EXPECT_EQ(Views, ambrel::ExtensionType::registeredTypes()); // stop keeps them
  }
  // The last stop left both classes registered, so they can be constructed without another start.
  // The views are destroyed again without ever getting a form, which their destructors have to
  // cope with.
  for (const QByteArray &name : Views)
  {
    QObject *object = ambrel::ExtensionType::construct(name.constData());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(name, object->metaObject()->className());
    ambrel::ExtensionType::destroy(name.constData(), object);
    ambrel::ExtensionType::destroy(name.constData(), nullptr); // ignored
  }
}
