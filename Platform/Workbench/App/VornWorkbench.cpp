// The workbench host: VornWorkbench [--plugin-dir DIR] [--smoke-test] [files...]
#include "QvornApplication.h"
#include "QvornWorkbenchWindow.h"
#include "ambrelPluginFramework.h"
#include "vornProcessThreads.h"

#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
  // The views' filters share the pools the apps get: sized by the CPU set.
  vorn::ConfigureProcessThreads();
  // Comes before the application object, because on some platforms Qt needs the default surface
  // format before that is constructed.
  QvornApplication::SetDefaultSurfaceFormat();
  QvornApplication application(argc, argv);
  QvornApplication::setApplicationName("VornWorkbench");

  QString pluginFolder;
  bool smokeTest = false;
  QStringList files;
  // Taken from Qt rather than argv, so options that Qt handles itself, such as -platform, are
  // already gone. Entry 0 is the program name, hence the loop from 1.
  const QStringList arguments = QvornApplication::arguments();
  QTextStream err(stderr);
  for (int i = 1; i < arguments.size(); ++i)
  {
    const QString &argument = arguments[i];
    if (argument == "--plugin-dir")
    {
      if (i + 1 >= arguments.size())
      {
        err << "VornWorkbench: --plugin-dir needs a folder\n";
        return 1;
      }
      // Steps over the folder too, or the next round would take it for a file to open.
      pluginFolder = arguments[++i];
    }
    else if (argument == "--smoke-test")
      smokeTest = true;
    else if (argument == "--help" || argument == "-h")
    {
      QTextStream(stdout) << "Usage: VornWorkbench [--plugin-dir DIR] [--smoke-test] [files...]\n"
                             "  --plugin-dir DIR  load the plug-ins of DIR (default: VORN_PLUGIN_PATH, else "
                             "<program folder>/../plugins)\n"
                             "  --smoke-test      open every view and perspective of the plug-ins offscreen and exit\n";
      return 0;
    }
    else
      files << argument;
  }
  if (pluginFolder.isEmpty())
    pluginFolder = ambrel::PluginFramework::DefaultPluginFolder();

  // Widgets need a living application object; declared after it, the window is also destroyed
  // before it.
  QvornWorkbenchWindow window;
  window.LoadPlugins(pluginFolder);
  if (smokeTest)
  {
    QTextStream out(stdout);
    // The test's result becomes the exit code, and the files are handed to the test instead of
    // OpenFiles.
    return window.RunSmokeTest(out, files);
  }
  window.OpenFiles(files);
  window.resize(1280, 800);
  window.show();
  return QvornApplication::exec();
}
