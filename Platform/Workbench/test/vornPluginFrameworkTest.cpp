/*
 * Checks the class registry, the description parser and the plug-in framework, from single calls
 * up to real libraries. The framework test copies built test plug-ins into a temporary folder and
 * loads them. Each plug-in registers a class named "started:" plus its symbolic name when started,
 * so the process-wide registry shows which ones ran.
 */
#include "ambrelExtensionType.h"
#include "ambrelPluginDescription.h"
#include "ambrelPluginFramework.h"
#include "vornViewTestHarness.h"

#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

namespace
{
  // Counts calls of Destroy, to show that the registry uses the registered function and not a
  // plain delete.
  int destroyed = 0;
  QObject *MakeA() { return new QObject(); }
  QObject *MakeB()
  {
    // The object name tells this function's objects from those of MakeA, which have none.
    auto *object = new QObject();
    object->setObjectName("B");
    return object;
  }
  void Destroy(QObject *object)
  {
    ++destroyed;
    delete object;
  }
} // namespace

TEST(ExtensionType, RegisterConstructDestroyReplace)
{
  vorn::ViewTestHarness::EnsureApplication();
  EXPECT_EQ(0, ambrel::ExtensionType::registerType("", Destroy, MakeA));
  EXPECT_EQ(0, ambrel::ExtensionType::registerType("NoCreate", Destroy, nullptr));
  const int id = ambrel::ExtensionType::registerType("TestClass", Destroy, MakeA);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered("TestClass"));
  QObject *object = ambrel::ExtensionType::construct("TestClass");
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(object->objectName().isEmpty());
  destroyed = 0;
  ambrel::ExtensionType::destroy("TestClass", object);
  ambrel::ExtensionType::destroy("TestClass", nullptr);
  // Two destroy calls but a count of 1: the null object never reaches the registered function.
  EXPECT_EQ(1, destroyed);

  // A name registered again replaces the functions and keeps its id.
  EXPECT_EQ(id, ambrel::ExtensionType::registerType("TestClass", Destroy, MakeB));
  object = ambrel::ExtensionType::construct("TestClass");
  EXPECT_EQ("B", object->objectName());
  ambrel::ExtensionType::destroy("TestClass", object);
  EXPECT_EQ(nullptr, ambrel::ExtensionType::construct("Unknown"));
  // Registered twice, listed once.
  EXPECT_EQ(1, ambrel::ExtensionType::registeredTypes().count("TestClass"));
}

TEST(PluginDescription, ManifestAndDeclaration)
{
  ambrel::PluginDescription description;
  // Covers CRLF and LF line ends, an attribute after ';', a blank entry after the last comma and a
  // line without a colon.
  description.headers = ambrel::PluginDescription::ParseManifest(
    "Plugin-SymbolicName: org.a\r\nRequire-Plugin: org.b, org.c;resolution:=optional ,\nno colon line\n");
  EXPECT_EQ("org.a", description.SymbolicName());
  EXPECT_EQ((QStringList{"org.b", "org.c"}), description.RequiredPlugins());

  // The keyword extension and the keywordReference must be passed over without disturbing the
  // views and perspectives around them.
  ASSERT_TRUE(description.ParsePluginXml(R"(<?xml version="1.0"?><?Ambrel version="0.1"?><plugin>
    <extension point="org.ambrel.ui.keywords"><keyword id="k" label="x"/></extension>
    <extension point="org.ambrel.ui.perspectives"><perspective id="p" name="P" class="PClass" icon="p.svg">
      <description>Views for P.</description></perspective></extension>
    <extension point="org.ambrel.ui.views"><view id="v" name="V" category="Data" class="VClass" icon="v.png">
      <description>A view</description><keywordReference id="k"/></view></extension></plugin>)"));
  ASSERT_EQ(1, description.views.size());
  EXPECT_EQ("VClass", description.views[0].className);
  EXPECT_EQ("Data", description.views[0].category);
  EXPECT_EQ("A view", description.views[0].description);
  ASSERT_EQ(1, description.perspectives.size());
  EXPECT_EQ("Views for P.", description.perspectives[0].description);

  QString error;
  // Well formed as far as it goes, but the text ends with both elements open, which the reader
  // reports as an error.
  EXPECT_FALSE(description.ParsePluginXml("<plugin><extension>", &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(PluginFramework, RequirePluginOrderAndBadLibraries)
{
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  // "second" can start at once, "first" needs "second", and "orphan" requires a plug-in that is
  // not in the folder.
  for (const char *name : {"first", "second", "orphan"})
  {
    const QString file = QString("liborg_vorn_test_%1.so").arg(name);
    ASSERT_TRUE(QFile::copy(QString(VORN_TEST_PLUGIN_DIR) + "/" + file, QString::fromStdString(folder.Path().string()) + "/" + file));
  }
  {
    // The name matches "lib*.so", so the framework tries to load it. The enclosing block closes
    // the file, and so writes it out, before LoadFolder runs.
    QFile garbage(QString::fromStdString(folder.Path().string()) + "/libgarbage.so");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is no shared library");
  }

  vorn::testing::CapturingLogBackend log;
  ambrel::PluginFramework framework;
  // Four libraries less the garbage file and the orphan leave 2.
  EXPECT_EQ(2, framework.LoadFolder(QString::fromStdString(folder.Path().string())));
  // "first" sorts first by name but requires "second".
  EXPECT_EQ((QStringList{"org.vorn.test.second", "org.vorn.test.first"}), framework.GetStartedSymbolicNames());
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered("started:org.vorn.test.second"));
  EXPECT_FALSE(ambrel::ExtensionType::isRegistered("started:org.vorn.test.orphan"));
  // Index 1 is "first", which started after "second"; its view shows that plugin.xml was read from
  // the library's own resources.
  ASSERT_EQ(1, framework.GetStartedPlugins()[1].views.size());
  EXPECT_EQ("QvornTestfirstView", framework.GetStartedPlugins()[1].views[0].className);

  // One Warn line for each library skipped, naming it.
  std::vector<std::string> warnings;
  for (const auto &record : log.Records())
    if (record.level == vorn::Warn)
      warnings.push_back(record.message);
  // The order is fixed: the garbage file fails while libraries are being loaded, the orphan is
  // reported only after the starting loop has ended.
  ASSERT_EQ(2u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("libgarbage.so"));
  EXPECT_NE(std::string::npos, warnings[1].find("liborg_vorn_test_orphan.so"));
  // The warning must name the missing requirement as well as the library.
  EXPECT_NE(std::string::npos, warnings[1].find("org.vorn.test.missing"));
}
